#include "viewer/document/QpdfWriter.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "viewer/qpdfside/DecidedPage.h"
#include "viewer/qpdfside/QpdfInPlace.h"
#include "viewer/qpdfside/WidgetLooks.h"

namespace {

// qpdf's output in large blocks to the caller's sink.
class SinkPipeline : public Pipeline {
 public:
  SinkPipeline(OvidexQpdfSink sink, void* context)
      : Pipeline("output sink", nullptr), m_sink(sink), m_context(context) {
    m_buffer.reserve(kBlock);
  }

  void write(unsigned char const* data, size_t len) override {
    m_buffer.append(reinterpret_cast<const char*>(data), len);
    if (m_buffer.size() >= kBlock) Flush();
  }
  void finish() override { Flush(); }

 private:
  static constexpr size_t kBlock = 256 * 1024;

  // qpdf finishes pipelines from destructors, where a throw would end the
  // program: the sink keeps a failed write and the caller reads it after the run.
  void Flush() {
    if (!m_buffer.empty())
      m_sink(m_context, reinterpret_cast<const unsigned char*>(m_buffer.data()), m_buffer.size());
    m_buffer.clear();
  }

  OvidexQpdfSink m_sink;
  void* m_context;
  std::string m_buffer;
};

// Opens source as qpdf reads it, warnings kept quiet (a damaged file is
// repaired as qpdf does).
std::unique_ptr<QPDF> OpenSource(const OvidexQpdfSource& source) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  const char* password = source.password != nullptr ? source.password : "";
  if (source.data != nullptr)
    pdf->processMemoryFile(source.description, reinterpret_cast<const char*>(source.data),
                           source.size, password);
  else
    pdf->processFile(source.path, password);
  return pdf;
}

// Stops a run whose progress receiver said so.
struct Stopped : std::runtime_error {
  Stopped() : std::runtime_error("cancelled") {}
};

// Tells progress how far a run is, percent within [from, to] of the whole,
// and stops the run when asked.
class Progress {
 public:
  Progress(OvidexQpdfProgress progress, void* context, int from = 0, int to = 100)
      : m_progress(progress), m_context(context), m_from(from), m_to(to) {}
  // percent (0-100) of this span.
  void At(int percent) const {
    const int whole = m_from + (m_to - m_from) * std::clamp(percent, 0, 100) / 100;
    if (m_progress != nullptr && m_progress(m_context, whole) == 0) throw Stopped();
  }
  // The span [from, to] (percent of this one) as a run of its own.
  Progress Within(int from, int to) const {
    return Progress(m_progress, m_context, m_from + (m_to - m_from) * from / 100,
                    m_from + (m_to - m_from) * to / 100);
  }
  // Stops the run when asked, where no new percent is known: asked often,
  // from every loop over a document's objects, so a stop is heard soon.
  void Heed() const { At(m_last); }
  void Heed(long long done, long long total) const {
    m_last = static_cast<int>(100 * done / std::max(total, 1LL));
    At(m_last);
  }

 private:
  OvidexQpdfProgress m_progress;
  void* m_context;
  int m_from;
  int m_to;
  mutable int m_last = 0;
};

// qpdf's writing progress as the last part of a run's.
class WriteProgress : public QPDFWriter::ProgressReporter {
 public:
  explicit WriteProgress(Progress progress) : m_progress(progress) {}
  void reportProgress(int percent) override { m_progress.At(percent); }

 private:
  Progress m_progress;
};

void WriteThrough(QPDF& pdf, OvidexQpdfSink sink, void* context,
                  const std::function<void(QPDFWriter&)>& configure = {}) {
  SinkPipeline pipeline(sink, context);
  QPDFWriter writer(pdf);
  writer.setOutputPipeline(&pipeline);
  if (configure) configure(writer);
  writer.write();
  pipeline.finish();
  sink(context, nullptr, 0);
}

// Runs work, turning what it throws into one call of failure.
int Guarded(OvidexQpdfFailure failure, void* context, const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    failure(context, e.what());
    return 0;
  } catch (...) {
    // An exception cannot cross into the C caller.
    failure(context, "qpdf failed");
    return 0;
  }
  return 1;
}

// A source with its pages and form, read once however many ranges use it.
struct OpenSourceDocument {
  std::unique_ptr<QPDF> pdf;
  std::vector<QPDFPageObjectHelper> pages;
  std::unique_ptr<QPDFAcroFormDocumentHelper> form;
  bool carried = false;  // some of its pages go to the output
};

bool NeedsAppearances(QPDF& pdf) {
  QPDFObjectHandle need = pdf.getRoot().getKey("/AcroForm").getKey("/NeedAppearances");
  return need.isBool() && need.getBoolValue();
}

// The form-wide entries that copying the annotations leaves to the caller: the
// signature fields as the sources had them (never append-only: no signature
// comes along), NeedAppearances when every source that brings a form has
// it, and the first such source's /DA when the output has none.
struct FormEntries {
  int forms = 0;
  int formsNeedingAppearances = 0;
  long long sigFlags = 0;
  std::string defaultAppearance;
  bool hasDefaultAppearance = false;

  void Add(QPDF& source) {
    QPDFObjectHandle form = source.getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return;
    ++forms;
    if (NeedsAppearances(source)) ++formsNeedingAppearances;
    QPDFObjectHandle flags = form.getKey("/SigFlags");
    if (flags.isInteger()) sigFlags |= flags.getIntValue();
    QPDFObjectHandle da = form.getKey("/DA");
    if (!hasDefaultAppearance && da.isString()) {
      defaultAppearance = da.getStringValue();
      hasDefaultAppearance = true;
    }
  }

  bool EveryFormNeedsAppearances() const { return forms > 0 && formsNeedingAppearances == forms; }

  void WriteTo(QPDF& out) const {
    QPDFObjectHandle form = out.getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return;
    if (EveryFormNeedsAppearances())
      form.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
    else
      form.removeKey("/NeedAppearances");
    const long long kAppendOnly = 2;
    if ((sigFlags & ~kAppendOnly) != 0)
      form.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(sigFlags & ~kAppendOnly));
    else
      form.removeKey("/SigFlags");
    if (!form.hasKey("/DA") && hasDefaultAppearance)
      form.replaceKey("/DA", QPDFObjectHandle::newString(defaultAppearance));
  }
};

// Field chains deeper than this (or /Parent loops) are cut there.
constexpr int kMaxFieldDepth = OVIDEX_QPDF_MAX_FIELD_DEPTH;

// Whether a form nests fields deeper than kMaxFieldDepth: down its /Kids
// from /Fields, or up the /Parent chain of a widget on pages. Each node is
// visited once and each chain followed at most that far, so a hostile tree
// costs linear time.
bool FieldsTooDeep(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& pages,
                   const Progress& progress) {
  QPDFObjectHandle fields = pdf.getRoot().getKey("/AcroForm").getKey("/Fields");
  std::set<QPDFObjGen> seen;
  std::vector<std::pair<QPDFObjectHandle, int>> pending;
  if (fields.isArray())
    for (QPDFObjectHandle field : fields.aitems()) pending.emplace_back(field, 1);
  while (!pending.empty()) {
    // Each node read may resolve an object from the file.
    progress.Heed();
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second))
      continue;
    if (depth > kMaxFieldDepth) return true;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray())
      for (QPDFObjectHandle kid : kids.aitems()) pending.emplace_back(kid, depth + 1);
  }
  for (const QPDFPageObjectHelper& page : pages) {
    QPDFObjectHandle annots = QPDFPageObjectHelper(page).getObjectHandle().getKey("/Annots");
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle annot : annots.aitems()) {
      progress.Heed();
      // A /Parent loop is cut where it comes round, as qpdf's walks cut it.
      std::vector<QPDFObjGen> chain;
      int depth = 0;
      for (QPDFObjectHandle node = annot; node.isDictionary() && node.hasKey("/Parent");
           node = node.getKey("/Parent")) {
        if (node.isIndirect()) {
          if (std::find(chain.begin(), chain.end(), node.getObjGen()) != chain.end()) break;
          chain.push_back(node.getObjGen());
        }
        if (++depth > kMaxFieldDepth) return true;
      }
    }
  }
  return false;
}

// Calls visit on each dictionary of the trees below roots, down their
// /Kids, a node before its kids. Each node is visited once: a loop costs
// nothing.
void VisitTrees(std::vector<QPDFObjectHandle> pending,
                const std::function<void(QPDFObjectHandle&)>& visit) {
  std::set<QPDFObjGen> seen;
  while (!pending.empty()) {
    QPDFObjectHandle node = pending.back();
    pending.pop_back();
    if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second))
      continue;
    visit(node);
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray())
      for (QPDFObjectHandle kid : kids.aitems()) pending.push_back(kid);
  }
}

// Reads every node of the page tree once, heeding progress between them,
// so that qpdf's own walk of it (getAllPages, which cannot be stopped)
// finds them read.
void ReadPageTree(QPDF& pdf, const Progress& progress) {
  VisitTrees({pdf.getRoot().getKey("/Pages")}, [&progress](QPDFObjectHandle&) { progress.Heed(); });
}

// Takes the signature value off the field of widget, if it is a signed
// signature field: the value is the first /V up the /Parent chain, and the
// field is a signature field when the first /FT up the chain is /Sig.
// True when a value was taken off.
bool DropSignatureValue(QPDFObjectHandle widget) {
  QPDFObjectHandle type = QPDFObjectHandle::newNull();
  QPDFObjectHandle valueHolder = QPDFObjectHandle::newNull();
  std::set<QPDFObjGen> seen;
  QPDFObjectHandle node = widget;
  for (int depth = 0; depth < kMaxFieldDepth && node.isDictionary(); ++depth) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
    if (type.isNull() && node.hasKey("/FT")) type = node.getKey("/FT");
    if (valueHolder.isNull() && node.hasKey("/V")) valueHolder = node;
    node = node.getKey("/Parent");
  }
  if (!type.isName() || type.getName() != "/Sig" || valueHolder.isNull()) return false;
  valueHolder.removeKey("/V");
  return true;
}

// Signed signature fields on page, left unsigned; returns how many.
int DropSignatureValues(QPDFObjectHandle page) {
  QPDFObjectHandle annots = page.getKey("/Annots");
  if (!annots.isArray()) return 0;
  int dropped = 0;
  for (int i = 0; i < annots.getArrayNItems(); ++i) {
    QPDFObjectHandle annot = annots.getArrayItem(i);
    if (annot.isDictionary() && annot.getKey("/Subtype").isNameAndEquals("/Widget") &&
        DropSignatureValue(annot))
      ++dropped;
  }
  return dropped;
}

// Gives copied pages annotations of their own, and the output the fields
// they belong to, each top-level field of one source copied once for the
// whole output. qpdf copies the whole tree below an annotation's top-level
// field once a call: a call a page copied a shared parent with all its kids
// again for every page, so a form whose widgets hang under one parent grew
// by its whole tree a page, and a field whose widgets stood on both sides
// of another field's page, of a page of links or of an inserted file became
// two ("name", "name+1"). So the pages are read first (Plan), and the first
// page that holds a widget of a field copies that field with its widgets on
// every page the output carries; later pages take their copies. Each page
// is one call, so a stop is heard between pages. An annotation that a
// page repeats (two pages, or one page twice) gets a copy of its own.
class AnnotationCopier {
 public:
  AnnotationCopier(QPDFAcroFormDocumentHelper& outForm, OpenSourceDocument& source)
      : m_outForm(outForm), m_source(source) {}

  // Reads original, a page of the source the output carries, in the order
  // of the output: every page is planned before any is copied.
  void Plan(QPDFObjectHandle original) {
    PlannedPage planned;
    QPDFObjectHandle annots = original.getKey("/Annots");
    planned.annotated = annots.isArray() && annots.getArrayNItems() > 0;
    if (!planned.annotated && original.hasKey("/Annots")) planned.unannotated = annots;
    if (planned.annotated)
      for (QPDFObjectHandle annot : annots.aitems()) {
        if (!annot.isDictionary()) continue;  // nothing a viewer draws
        Planned entry{annot, std::nullopt, false};
        if (annot.isIndirect()) {
          entry.repeat = !m_planned.insert(annot.getObjGen()).second;
          QPDFObjectHandle top =
              m_source.form->getFieldForAnnotation(QPDFAnnotationObjectHelper(annot))
                  .getTopLevelField()
                  .getObjectHandle();
          if (top.isIndirect()) entry.top = top.getObjGen();
          if (entry.top && !entry.repeat) m_widgets[*entry.top].push_back(annot);
        }
        planned.annots.push_back(entry);
      }
    m_pages.push_back(std::move(planned));
  }

  // Gives copy (the next planned page as copied into the output) copies of
  // its annotations; progress hears how far the copy of a large field is.
  void Copy(QPDFObjectHandle copy, const Progress& progress) {
    if (m_pages.empty()) throw std::logic_error("a page copied that was not planned");
    const PlannedPage page = std::move(m_pages.front());
    m_pages.pop_front();
    if (!page.annotated) {
      // The copy was made without /Annots (AddPageCopy): it gets what stood there.
      if (page.unannotated) copy.replaceKey("/Annots", CopyOfValue(*page.unannotated));
      return;
    }
    const std::vector<Planned>& planned = page.annots;
    // One call for the page's annotations without a field and the widgets
    // of the fields first met here, on whatever page they stand; one for
    // its repeats, apart.
    std::vector<QPDFObjectHandle> fresh;
    std::vector<QPDFObjectHandle> repeats;
    std::vector<std::size_t> places;  // each entry's place in fresh or repeats
    // The fields first met here in the order qpdf's one call would list
    // them: nullopt for the next field of that call, else a tree of our own.
    std::vector<std::optional<std::size_t>> fieldOrder;
    std::vector<OwnTree> ownTrees;
    // The state of the output's /DR that qpdf's call would have met.
    const bool resourcesApart = ResourcesApart();
    for (const Planned& entry : planned) {
      places.push_back(entry.repeat ? repeats.size() : fresh.size());
      if (entry.repeat) {
        repeats.push_back(entry.annot);
      } else if (!entry.top) {
        fresh.push_back(entry.annot);
      } else if (m_copiedTops.insert(*entry.top).second) {
        std::vector<QPDFObjectHandle> nodes =
            CopyTreeInSlices(m_source.pdf->getObject(*entry.top), progress.Within(0, 50));
        std::vector<QPDFObjectHandle>& widgets = m_widgets[*entry.top];
        if (resourcesApart && OwnTransformFits(nodes, widgets)) {
          fieldOrder.emplace_back(ownTrees.size());
          ownTrees.push_back({std::move(nodes), std::move(widgets)});
        } else {
          fieldOrder.emplace_back(std::nullopt);
          fresh.insert(fresh.end(), widgets.begin(), widgets.end());
        }
        widgets = {};
      }
    }
    std::vector<QPDFObjectHandle> freshFields;
    const std::vector<QPDFObjectHandle> copiedFresh = Transform(fresh, &freshFields);
    if (!ownTrees.empty()) {
      // qpdf's call merges the source's /DR into the output's once it
      // meets a field; where it met none, that merge is made here.
      if (freshFields.empty()) MergeResources();
      std::vector<QPDFObjectHandle> fields;
      std::size_t next = 0;
      for (const std::optional<std::size_t>& own : fieldOrder) {
        if (own)
          fields.push_back(TransformOwnTree(ownTrees[*own], progress.Within(50, 100)));
        else if (next < freshFields.size())
          fields.push_back(freshFields[next++]);
      }
      fields.insert(fields.end(), freshFields.begin() + static_cast<std::ptrdiff_t>(next),
                    freshFields.end());
      freshFields = fields;
    }
    AddFields(freshFields, progress);
    std::vector<QPDFObjectHandle> repeatFields;
    const std::vector<QPDFObjectHandle> copiedRepeats = Transform(repeats, &repeatFields);
    AddFields(repeatFields, progress);
    for (std::size_t i = 0; i < fresh.size(); ++i)
      if (fresh[i].isIndirect()) m_copies.emplace(fresh[i].getObjGen(), copiedFresh[i]);
    std::vector<QPDFObjectHandle> annots;
    for (std::size_t i = 0; i < planned.size(); ++i) {
      const Planned& entry = planned[i];
      QPDFObjectHandle placed;
      if (entry.repeat) {
        placed = copiedRepeats[places[i]];
      } else if (!entry.top) {
        placed = copiedFresh[places[i]];
        if (entry.annot.isIndirect()) m_copies.erase(entry.annot.getObjGen());
      } else {
        const auto found = m_copies.find(entry.annot.getObjGen());
        if (found == m_copies.end())
          throw std::runtime_error("the annotations of a page could not be copied");
        placed = found->second;
        m_copies.erase(found);
      }
      // A widget copied with its field before its page was has lost its page.
      if (QPDFObjectHandle(entry.annot).hasKey("/P")) placed.replaceKey("/P", copy);
      annots.push_back(placed);
    }
    copy.replaceKey("/Annots", QPDFObjectHandle::newArray(annots));
  }

 private:
  struct Planned {
    QPDFObjectHandle annot;
    std::optional<QPDFObjGen> top;  // its top-level field
    bool repeat;
  };
  struct PlannedPage {
    bool annotated = false;  // an /Annots array with anything in it
    std::vector<Planned> annots;
    std::optional<QPDFObjectHandle> unannotated;  // /Annots of a page not annotated
  };

  // value (of the source) as qpdf's copy of a page holding it would have it.
  QPDFObjectHandle CopyOfValue(QPDFObjectHandle value) {
    QPDF& out = m_outForm.getQPDF();
    if (value.isIndirect()) return out.copyForeignObject(value);
    return out.copyForeignObject(m_source.pdf->makeIndirectObject(value)).shallowCopy();
  }

  // Nodes of a field tree copied between two heeds of progress.
  static constexpr std::size_t kSlice = 256;

  // qpdf copies a field's whole tree in one call, which a stop cannot cut:
  // a form whose 100,000 fields hang under one parent takes seconds. So a
  // large tree is copied first, node by node, each node's /Kids and /Parent
  // taken off for its copy (in the source's memory only, never written) and
  // put back after, between the copies as between the originals; qpdf's
  // copier keeps every copy, and the one call later finds them made. A
  // tree that links its nodes otherwise (kids not indirect dictionaries,
  // an indirect /Kids array, a node met twice) is left to that one call.
  // The nodes copied, top first; none when the tree was left.
  std::vector<QPDFObjectHandle> CopyTreeInSlices(QPDFObjectHandle top, const Progress& progress) {
    std::vector<QPDFObjectHandle> nodes;
    if (!TreeNodes(top, nodes) || nodes.size() <= kSlice) return {};
    struct Links {
      std::optional<QPDFObjectHandle> kids;
      std::optional<QPDFObjectHandle> parent;
    };
    std::vector<Links> links;
    links.reserve(nodes.size());
    for (QPDFObjectHandle& node : nodes) {
      Links& link = links.emplace_back();
      if (node.hasKey("/Kids")) link.kids = node.getKey("/Kids");
      if (node.hasKey("/Parent")) link.parent = node.getKey("/Parent");
      node.removeKey("/Kids");
      node.removeKey("/Parent");
    }
    const auto putBack = [&] {
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (links[i].kids) nodes[i].replaceKey("/Kids", *links[i].kids);
        if (links[i].parent) nodes[i].replaceKey("/Parent", *links[i].parent);
      }
    };
    QPDF& out = m_outForm.getQPDF();
    std::vector<QPDFObjectHandle> copies;
    copies.reserve(nodes.size());
    try {
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i % kSlice == 0)
          progress.Heed(static_cast<long long>(i), static_cast<long long>(nodes.size()));
        copies.push_back(out.copyForeignObject(nodes[i]));
      }
    } catch (...) {
      putBack();
      throw;
    }
    putBack();
    // Each original's copy, as the copier maps it; a /Parent outside the
    // tree is asked of the copier, which has it.
    std::map<QPDFObjGen, std::size_t> places;
    for (std::size_t i = 0; i < nodes.size(); ++i) places.emplace(nodes[i].getObjGen(), i);
    const auto copyOf = [&](QPDFObjectHandle original) {
      const auto found = places.find(original.getObjGen());
      return found != places.end() ? copies[found->second] : out.copyForeignObject(original);
    };
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (i % kSlice == 0) progress.Heed();
      if (auto& kids = links[i].kids) {
        std::vector<QPDFObjectHandle> copied;
        if (kids->isArray())
          for (QPDFObjectHandle kid : kids->aitems()) copied.push_back(copyOf(kid));
        copies[i].replaceKey("/Kids", kids->isArray() ? QPDFObjectHandle::newArray(copied)
                                                      : QPDFObjectHandle::newNull());
      }
      if (auto& parent = links[i].parent)
        copies[i].replaceKey("/Parent",
                             parent->isIndirect() ? copyOf(*parent) : QPDFObjectHandle::newNull());
    }
    return nodes;
  }

  // The nodes of the tree below top, down its /Kids, top first; false when
  // they are linked otherwise than one indirect dictionary a node, each
  // /Kids a direct array and each /Parent indirect.
  static bool TreeNodes(QPDFObjectHandle top, std::vector<QPDFObjectHandle>& nodes) {
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> pending{top};
    while (!pending.empty()) {
      QPDFObjectHandle node = pending.back();
      pending.pop_back();
      if (!node.isDictionary() || !node.isIndirect() || !seen.insert(node.getObjGen()).second)
        return false;
      QPDFObjectHandle parent = node.getKey("/Parent");
      if (!parent.isNull() && !parent.isIndirect()) return false;
      QPDFObjectHandle kids = node.getKey("/Kids");
      if (kids.isIndirect() || (!kids.isNull() && !kids.isArray())) return false;
      nodes.push_back(node);
      if (kids.isArray())
        for (QPDFObjectHandle kid : kids.aitems()) pending.push_back(kid);
    }
    return true;
  }

  // Copies annots (their fields with them) into the output, each once, in
  // one call of qpdf; the copies in order, the copied fields in fields.
  std::vector<QPDFObjectHandle> Transform(const std::vector<QPDFObjectHandle>& annots,
                                          std::vector<QPDFObjectHandle>* fields) {
    if (annots.empty()) return {};
    std::vector<QPDFObjectHandle> copied;
    std::set<QPDFObjGen> sourceFields;
    m_outForm.transformAnnotations(QPDFObjectHandle::newArray(annots), copied, *fields,
                                   sourceFields, QPDFMatrix(), m_source.pdf.get(),
                                   m_source.form.get());
    if (copied.size() != annots.size())
      throw std::runtime_error("the annotations of a page could not be copied");
    return copied;
  }

  // A large field's tree (nodes, top first, copied by CopyTreeInSlices)
  // with its widgets on the pages carried.
  struct OwnTree {
    std::vector<QPDFObjectHandle> nodes;
    std::vector<QPDFObjectHandle> widgets;
  };

  // qpdf's pass over a field's copy (transformAnnotations) is one call over
  // the whole tree, which a stop cannot cut: seconds for 100,000 widgets.
  // Where pages are copied unscaled and the source's resource names meet
  // none in the output's /DR, the pass does only what TransformOwnTree
  // does, so that is done here, heeding progress. Else, and for a tree
  // whose /Parent links do not mirror its /Kids, qpdf's call stays.
  bool OwnTransformFits(const std::vector<QPDFObjectHandle>& nodes,
                        const std::vector<QPDFObjectHandle>& widgets) const {
    if (nodes.empty() || QPDFObjectHandle(nodes.front()).hasKey("/Parent")) return false;
    std::set<QPDFObjGen> inTree;
    for (QPDFObjectHandle node : nodes) inTree.insert(node.getObjGen());
    for (QPDFObjectHandle node : nodes) {
      QPDFObjectHandle kids = node.getKey("/Kids");
      if (!kids.isArray()) continue;
      for (QPDFObjectHandle kid : kids.aitems())
        if (kid.getKey("/Parent").getObjGen() != node.getObjGen()) return false;
    }
    for (QPDFObjectHandle widget : widgets)
      if (!inTree.count(widget.getObjGen())) return false;
    return true;
  }

  // Whether qpdf's merge of the source's /DR into the output's would find
  // no name in both (its map of renamed names empty, so that it rewrites no
  // /DA and no look's resources).
  bool ResourcesApart() const {
    QPDFObjectHandle from = m_source.pdf->getRoot().getKey("/AcroForm");
    if (!from.isDictionary()) return false;
    QPDFObjectHandle fromDr = from.getKey("/DR");
    if (fromDr.isNull()) return true;
    if (!fromDr.isDictionary()) return false;
    QPDFObjectHandle form = m_outForm.getQPDF().getRoot().getKey("/AcroForm");
    if (form.isNull()) return true;
    if (!form.isDictionary()) return false;
    QPDFObjectHandle dr = form.getKey("/DR");
    if (dr.isNull()) return true;
    if (!dr.isDictionary()) return false;
    for (const std::string& type : fromDr.getKeys()) {
      QPDFObjectHandle names = fromDr.getKey(type);
      if (!names.isDictionary() || !dr.hasKey(type)) continue;
      QPDFObjectHandle ours = dr.getKey(type);
      if (!ours.isDictionary()) return false;
      for (const std::string& name : names.getKeys())
        if (ours.hasKey(name)) return false;
    }
    return true;
  }

  // The output's /DR with the source's merged in, as qpdf's call makes it
  // on meeting its first field.
  void MergeResources() {
    QPDF& out = m_outForm.getQPDF();
    QPDFObjectHandle fromDr = m_source.pdf->getRoot().getKey("/AcroForm").getKey("/DR");
    if (fromDr.isDictionary()) {
      if (!fromDr.isIndirect()) fromDr = m_source.pdf->makeIndirectObject(fromDr);
      fromDr = out.copyForeignObject(fromDr);
    }
    QPDFObjectHandle form = out.getRoot().getKey("/AcroForm");
    if (!form.isDictionary())
      form = out.getRoot().replaceKeyAndGetNew(
          "/AcroForm", out.makeIndirectObject(QPDFObjectHandle::newDictionary()));
    QPDFObjectHandle dr = form.getKey("/DR");
    if (!dr.isDictionary()) dr = QPDFObjectHandle::newDictionary();
    dr.makeResourcesIndirect(out);
    if (!dr.isIndirect()) dr = form.replaceKeyAndGetNew("/DR", out.makeIndirectObject(dr));
    std::map<std::string, std::map<std::string, std::string>> renamed;
    if (fromDr.isDictionary()) {
      fromDr.makeResourcesIndirect(out);
      dr.mergeResources(fromDr, &renamed);
    }
    if (m_source.form->getNeedAppearances()) m_outForm.setNeedAppearances(true);
  }

  // What qpdf's transformAnnotations does to a field's tree and its widgets
  // for the unscaled copy of a page, its resource names apart: each node
  // copied again (the copier's copy stays unreferenced), linked to its
  // parent's and kids' copies, given the source form's /DA and /Q where it
  // would inherit the output's, its /DR the output's; each widget's looks
  // copied, a /Matrix and /Rect written as qpdf writes them. Progress is
  // heeded every kSlice nodes and widgets. The copy of the top field.
  QPDFObjectHandle TransformOwnTree(const OwnTree& tree, const Progress& progress) {
    QPDF& out = m_outForm.getQPDF();
    QPDFObjectHandle fromForm = m_source.pdf->getRoot().getKey("/AcroForm");
    QPDFObjectHandle outForm = out.getRoot().getKey("/AcroForm");
    const auto text = [](QPDFObjectHandle form) {
      return form.getKey("/DA").isString() ? form.getKey("/DA").getUTF8Value() : std::string();
    };
    const auto quadding = [](QPDFObjectHandle form) {
      return form.getKey("/Q").isInteger() ? form.getKey("/Q").getIntValueAsInt() : 0;
    };
    const std::string fromDa = text(fromForm);
    const int fromQ = quadding(fromForm);
    const bool overrideDa = fromDa != text(outForm);
    const bool overrideQ = fromQ != quadding(outForm);
    const QPDFObjectHandle dr = outForm.getKey("/DR");
    const auto inherits = [](QPDFObjectHandle node, const std::string& key) {
      return node.hasKey(key) ||
             !QPDFFormFieldObjectHelper(node).getInheritableFieldValue(key).isNull();
    };
    std::map<QPDFObjGen, QPDFObjectHandle> copies;  // the copier's copy -> ours
    const auto copyOf = [&](QPDFObjectHandle copied) {
      QPDFObjectHandle own = out.makeIndirectObject(copied.shallowCopy());
      copies.emplace(copied.getObjGen(), own);
      return own;
    };
    // Each node is copied (with its parent) and then walked.
    const long long total = static_cast<long long>(2 * tree.nodes.size() + tree.widgets.size());
    long long done = 0;
    const auto heed = [&] {
      if (++done % kSlice == 0) progress.Heed(done, total);
    };
    const QPDFObjectHandle top = copyOf(out.copyForeignObject(tree.nodes.front()));
    // Parents before kids, level by level, as qpdf's walk goes.
    std::deque<QPDFObjectHandle> pending{top};
    for (; !pending.empty(); pending.pop_front()) {
      heed();
      QPDFObjectHandle node = pending.front();
      QPDFObjectHandle parent = node.getKey("/Parent");
      if (parent.isIndirect()) {
        const auto found = copies.find(parent.getObjGen());
        if (found != copies.end()) node.replaceKey("/Parent", found->second);
      }
      QPDFObjectHandle kids = node.getKey("/Kids");
      if (kids.isArray())
        for (int i = 0; i < kids.getArrayNItems(); ++i) {
          heed();
          QPDFObjectHandle kid = kids.getArrayItem(i);
          if (copies.count(kid.getObjGen())) continue;
          QPDFObjectHandle own = copyOf(kid);
          kids.setArrayItem(i, own);
          pending.push_back(own);
        }
      if (overrideDa && !inherits(node, "/DA") &&
          QPDFFormFieldObjectHelper(node).getDefaultAppearance() != fromDa)
        node.replaceKey("/DA", QPDFObjectHandle::newUnicodeString(fromDa));
      if (overrideQ && !inherits(node, "/Q") &&
          QPDFFormFieldObjectHelper(node).getQuadding() != fromQ)
        node.replaceKey("/Q", QPDFObjectHandle::newInteger(fromQ));
      if (node.hasKey("/DR")) node.replaceKey("/DR", dr);
    }
    for (const QPDFObjectHandle& widget : tree.widgets) {
      heed();
      const auto found = copies.find(out.copyForeignObject(widget).getObjGen());
      if (found == copies.end())
        throw std::runtime_error("the annotations of a page could not be copied");
      QPDFObjectHandle annot = found->second;
      CopyLooks(annot);
      annot.replaceKey("/Rect", QPDFObjectHandle::newFromRectangle(QPDFMatrix().transformRectangle(
                                    annot.getKey("/Rect").getArrayAsRectangle())));
      m_copies.emplace(widget.getObjGen(), annot);
    }
    return top;
  }

  // Gives annot looks of its own, each stream of /AP (one level down or
  // two) copied, a /Matrix rewritten as qpdf's unscaled copy rewrites it.
  static void CopyLooks(QPDFObjectHandle annot) {
    QPDFObjectHandle looks = annot.getKey("/AP");
    if (!looks.isDictionary()) return;
    std::vector<QPDFObjectHandle> streams;
    const auto copyStream = [&streams](QPDFObjectHandle holder, const std::string& key) {
      QPDFObjectHandle copy = holder.getKey(key).copyStream();
      holder.replaceKey(key, copy);
      streams.push_back(copy);
    };
    for (const std::string& key : looks.getKeys()) {
      QPDFObjectHandle look = looks.getKey(key);
      if (look.isStream()) {
        copyStream(looks, key);
      } else if (look.isDictionary()) {
        for (const std::string& state : look.getKeys())
          if (look.getKey(state).isStream()) copyStream(look, state);
      }
    }
    for (QPDFObjectHandle& stream : streams) {
      QPDFObjectHandle dict = stream.getDict();
      QPDFObjectHandle matrix = dict.getKey("/Matrix");
      if (!matrix.isArray()) continue;
      QPDFMatrix unscaled(matrix.getArrayAsMatrix());
      unscaled.concat(QPDFMatrix());
      dict.replaceKey("/Matrix", QPDFObjectHandle::newFromMatrix(unscaled));
    }
  }

  // Adds fields (copies of top-level fields of the source) to the output's
  // form, a name another file brought already told apart as qpdf tells it
  // ("name+1"). A name keeps its suffix for the whole source, so that
  // fields the source itself names alike (one on each page, say) stay alike.
  void AddFields(const std::vector<QPDFObjectHandle>& fields, const Progress& progress) {
    // A kid's name holds its parent's, told apart before it.
    std::size_t visited = 0;
    VisitTrees(fields, [&](QPDFObjectHandle& node) {
      if (++visited % kSlice == 0) progress.Heed();
      if (!node.getKey("/T").isString()) return;
      const std::string name = QPDFFormFieldObjectHelper(node).getFullyQualifiedName();
      const auto [named, first] = m_suffixes.try_emplace(name);
      for (int n = 1; first && !m_outForm.getFieldsWithQualifiedName(name + named->second).empty();
           ++n)
        named->second = "+" + std::to_string(n);
      if (!named->second.empty())
        node.replaceKey("/T", QPDFObjectHandle::newUnicodeString(node.getKey("/T").getUTF8Value() +
                                                                 named->second));
    });
    for (const QPDFObjectHandle& field : fields)
      m_outForm.addFormField(QPDFFormFieldObjectHelper(field));
  }

  QPDFAcroFormDocumentHelper& m_outForm;
  OpenSourceDocument& m_source;
  std::deque<PlannedPage> m_pages;  // planned, not yet copied
  std::set<QPDFObjGen> m_planned;   // the annotations planned
  // The widgets of each top-level field on the pages planned, until the
  // field is copied.
  std::map<QPDFObjGen, std::vector<QPDFObjectHandle>> m_widgets;
  std::set<QPDFObjGen> m_copiedTops;
  // Copies of widgets made with their field, until their page takes them.
  std::map<QPDFObjGen, QPDFObjectHandle> m_copies;
  // What each full name of the source's fields became: "" or "+n".
  std::map<std::string, std::string> m_suffixes;
};

// Adds page to the output and returns its copy; without its /Annots when
// without (an AnnotationCopier gives the copy its own): qpdf would copy with
// them the whole tree of each field they belong to, in one call that a stop
// cannot cut. The source's page is put back as it was.
QPDFObjectHandle AddPageCopy(QPDF& out, QPDFPageDocumentHelper& outPages, QPDFPageObjectHelper page,
                             bool without) {
  QPDFObjectHandle original = page.getObjectHandle();
  std::optional<QPDFObjectHandle> annots;
  if (without && original.hasKey("/Annots")) {
    annots = original.getKey("/Annots");
    original.removeKey("/Annots");
  }
  const auto putBack = [&] {
    if (annots) original.replaceKey("/Annots", *annots);
  };
  QPDFObjectHandle copy;
  try {
    outPages.addPage(page, false);
    copy = out.copyForeignObject(original);
  } catch (...) {
    putBack();
    throw;
  }
  putBack();
  return copy;
}

// Reads from into source: its pages and its form. False (the form left
// unread) when its fields nest deeper than forms are made: qpdf's walks of
// a field tree cost more than linear time in its depth, so such a tree is
// refused first.
bool ReadSource(const OvidexQpdfSource& from, OpenSourceDocument& source,
                const Progress& progress) {
  source.pdf = OpenSource(from);
  progress.Heed();
  ReadPageTree(*source.pdf, progress);
  source.pages = QPDFPageDocumentHelper(*source.pdf).getAllPages();
  if (FieldsTooDeep(*source.pdf, source.pages, progress)) return false;
  // qpdf's reading of the form cannot be stopped; the walk above has read
  // its objects, so it costs the least it can.
  progress.Heed();
  source.form = std::make_unique<QPDFAcroFormDocumentHelper>(*source.pdf);
  return true;
}

std::runtime_error FieldsTooDeepError(const OvidexQpdfSource& from) {
  return std::runtime_error(std::string("form fields nested too deep: ") + from.description);
}

// Opens each source a range names, once, and checks every range against
// it before a page is copied; a source refused says so in report.
std::vector<OpenSourceDocument> OpenSources(const OvidexQpdfSource* sources, int sourceCount,
                                            const OvidexQpdfPages* pages, int pageCount,
                                            const Progress& progress,
                                            OvidexQpdfCopyReport& report) {
  std::vector<OpenSourceDocument> opened(static_cast<std::size_t>(std::max(sourceCount, 0)));
  for (int i = 0; i < pageCount; ++i) {
    progress.Heed(i, pageCount);
    const OvidexQpdfPages& range = pages[i];
    if (range.source < 0 || range.source >= sourceCount)
      throw std::invalid_argument("no such source");
    const OvidexQpdfSource& from = sources[range.source];
    OpenSourceDocument& source = opened[static_cast<std::size_t>(range.source)];
    if (!source.pdf && !ReadSource(from, source, progress)) {
      report.tooDeepSource = range.source;
      throw FieldsTooDeepError(from);
    }
    const int count = static_cast<int>(source.pages.size());
    if (from.pageCount >= 0 && count != from.pageCount) {
      report.disagreeingSource = range.source;
      report.treePages = count;
      throw std::runtime_error(std::string("the page tree disagrees with itself: ") +
                               from.description);
    }
    const int last = range.last < 0 ? count - 1 : range.last;
    if (range.first < 0 || last >= count || (range.first > last && range.last >= 0))
      throw std::invalid_argument(std::string("page out of range: ") + from.description);
    if (range.first <= last) source.carried = true;
  }
  return opened;
}

// Masks every password field's look that shows anything but masks, on
// every page of source; page by page, so that a stop is heard on a large
// form. Every copy the tools write goes through here.
void MaskPasswords(OpenSourceDocument& source, const Progress& progress) {
  if (!source.form->hasAcroForm()) return;
  const long long count = static_cast<long long>(source.pages.size());
  for (long long p = 0; p < count; ++p) {
    progress.Heed(p, count);
    std::vector<QPDFPageObjectHelper> one{source.pages[static_cast<std::size_t>(p)]};
    MaskPasswordLooks(*source.pdf, *source.form, one);
  }
}

// Readies the forms of the sources carried for copying: the looks of
// the widgets that relied on NeedAppearances where the output will not ask
// for it, and every password drawn in clear masked. Returns the form-wide
// entries for the output.
FormEntries PrepareForms(std::vector<OpenSourceDocument>& opened, const Progress& progress) {
  FormEntries entries;
  for (OpenSourceDocument& source : opened)
    if (source.carried && source.form->hasAcroForm()) entries.Add(*source.pdf);
  // Without the flag on the output, the widgets of the sources that
  // relied on it get the looks their viewers drew, where they have none.
  const Progress looks = progress.Within(0, 50);
  if (!entries.EveryFormNeedsAppearances())
    for (OpenSourceDocument& source : opened)
      if (source.carried && NeedsAppearances(*source.pdf))
        MakeMissingLooks(*source.pdf, *source.form, source.pages, [&looks] { looks.Heed(); });
  // A password drawn in clear is masked whatever the output asks viewers.
  const Progress masks = progress.Within(50, 100);
  for (OpenSourceDocument& source : opened)
    if (source.carried) MaskPasswords(source, masks);
  return entries;
}

// The last page (0-based) of range in source.
int LastOf(const OpenSourceDocument& source, const OvidexQpdfPages& range) {
  return range.last < 0 ? static_cast<int>(source.pages.size()) - 1 : range.last;
}

// Writes through sink a new PDF of the pages in order from the prepared
// sources: the copy is the first half of progress, qpdf's writing the rest.
void WriteCopy(std::vector<OpenSourceDocument>& opened, const FormEntries& entries,
               const OvidexQpdfPages* pages, int pageCount, OvidexQpdfSink sink, void* context,
               const Progress& progress, OvidexQpdfCopyReport& report) {
  QPDF out;
  out.emptyPDF();
  QPDFPageDocumentHelper outPages(out);
  QPDFAcroFormDocumentHelper outForm(out);
  long long total = 0;
  for (int i = 0; i < pageCount; ++i) {
    const OpenSourceDocument& source = opened[static_cast<std::size_t>(pages[i].source)];
    total += std::max(0, LastOf(source, pages[i]) - pages[i].first + 1);
  }
  // The pages' widgets become fields of the new form (the copy alone would
  // share them and leave their fields behind): each source's pages are
  // read before any is copied, so that a field is copied once, whatever
  // stands between its widgets.
  std::map<int, AnnotationCopier> annotations;
  const Progress planning = progress.Within(0, 10);
  long long planned = 0;
  for (int i = 0; i < pageCount; ++i) {
    OpenSourceDocument& source = opened[static_cast<std::size_t>(pages[i].source)];
    if (!source.form->hasAcroForm()) continue;
    AnnotationCopier& copier =
        annotations.try_emplace(pages[i].source, outForm, source).first->second;
    const int last = LastOf(source, pages[i]);
    for (int p = pages[i].first; p <= last; ++p) {
      planning.Heed(planned++, total);
      copier.Plan(source.pages[static_cast<std::size_t>(p)].getObjectHandle());
    }
  }
  const Progress copying = progress.Within(10, 50);
  long long copied = 0;
  std::vector<QPDFObjectHandle> copies;
  for (int i = 0; i < pageCount; ++i) {
    const OvidexQpdfPages& range = pages[i];
    OpenSourceDocument& source = opened[static_cast<std::size_t>(range.source)];
    const auto copier = annotations.find(range.source);
    const int last = LastOf(source, range);
    for (int p = range.first; p <= last; ++p) {
      copying.Heed(copied++, total);
      QPDFPageObjectHelper page = source.pages[static_cast<std::size_t>(p)];
      copies.push_back(AddPageCopy(out, outPages, page, copier != annotations.end()));
      if (copier != annotations.end())
        copier->second.Copy(copies.back(),
                            copying.Within(static_cast<int>(100 * (copied - 1) / total),
                                           static_cast<int>(100 * copied / total)));
    }
    copying.Heed();
  }
  for (QPDFObjectHandle& copy : copies) report.signaturesNotCarried += DropSignatureValues(copy);
  entries.WriteTo(out);
  WriteProgress writeProgress(progress.Within(50, 100));
  WriteThrough(out, sink, context, [&](QPDFWriter& writer) {
    writer.registerProgressReporter(
        std::shared_ptr<QPDFWriter::ProgressReporter>(&writeProgress, [](auto*) {}));
  });
}

// Copies the pages of ovidex_qpdf_copy_pages, its report in report.
void CopyPages(const OvidexQpdfSource* sources, int sourceCount, const OvidexQpdfPages* pages,
               int pageCount, OvidexQpdfSink sink, void* context, const Progress& progress,
               OvidexQpdfCopyReport& report) {
  std::vector<OpenSourceDocument> opened =
      OpenSources(sources, sourceCount, pages, pageCount, progress.Within(0, 5), report);
  const FormEntries entries = PrepareForms(opened, progress.Within(5, 10));
  WriteCopy(opened, entries, pages, pageCount, sink, context, progress.Within(10, 100), report);
}

// Writes each part of ovidex_qpdf_split_pages from the one source, read and
// prepared once; its report in report.
void SplitPages(const OvidexQpdfSource& source, const OvidexQpdfPages* parts, int partCount,
                const OvidexQpdfSplitSinks& sinks, void* context, const Progress& progress,
                OvidexQpdfCopyReport& report) {
  std::vector<OpenSourceDocument> opened =
      OpenSources(&source, 1, parts, partCount, progress.Within(0, 5), report);
  const FormEntries entries = PrepareForms(opened, progress.Within(5, 10));
  for (int i = 0; i < partCount; ++i) {
    const Progress part = progress.Within(10 + 90 * i / std::max(partCount, 1),
                                          10 + 90 * (i + 1) / std::max(partCount, 1));
    part.At(0);
    if (sinks.begin(context, i) == 0) continue;
    std::string failed;
    try {
      WriteCopy(opened, entries, &parts[i], 1, sinks.sink, context, part, report);
    } catch (const Stopped&) {
      sinks.end(context, i, 0, nullptr);
      throw;
    } catch (const std::exception& e) {
      failed = e.what();
    }
    sinks.end(context, i, failed.empty() ? 1 : 0, failed.empty() ? nullptr : failed.c_str());
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int ovidex_qpdf_encrypt(
    const OvidexQpdfSource* source, const char* newPassword, OvidexQpdfSink sink,
    OvidexQpdfFailure failure, void* context) {
  return Guarded(failure, context, [&] {
    // The copy keeps the document as it is, its passwords masked as in
    // every other copy.
    OpenSourceDocument document;
    const Progress unheard(nullptr, nullptr);
    if (!ReadSource(*source, document, unheard)) throw FieldsTooDeepError(*source);
    MaskPasswords(document, unheard);
    WriteThrough(*document.pdf, sink, context, [newPassword](QPDFWriter& writer) {
      if (newPassword != nullptr)
        writer.setR6EncryptionParameters(newPassword, newPassword, true, true, true, true, true,
                                         true, qpdf_r3p_full, true);
      else
        writer.setPreserveEncryption(false);
    });
  });
}

extern "C" __attribute__((visibility("default"))) int ovidex_qpdf_copy_pages(
    const OvidexQpdfSource* sources, int sourceCount, const OvidexQpdfPages* pages, int pageCount,
    OvidexQpdfSink sink, OvidexQpdfFailure failure, OvidexQpdfProgress progressReceiver,
    void* context, OvidexQpdfCopyReport* report) {
  *report = {0, -1, 0, -1, 0};
  const Progress progress(progressReceiver, context);
  return Guarded(failure, context, [&] {
    try {
      CopyPages(sources, sourceCount, pages, pageCount, sink, context, progress, *report);
    } catch (const Stopped&) {
      report->cancelled = 1;
      throw;
    }
  });
}

extern "C" __attribute__((visibility("default"))) int ovidex_qpdf_split_pages(
    const OvidexQpdfSource* source, const OvidexQpdfPages* parts, int partCount,
    const OvidexQpdfSplitSinks* sinks, OvidexQpdfFailure failure,
    OvidexQpdfProgress progressReceiver, void* context, OvidexQpdfCopyReport* report) {
  *report = {0, -1, 0, -1, 0};
  const Progress progress(progressReceiver, context);
  return Guarded(failure, context, [&] {
    try {
      SplitPages(*source, parts, partCount, *sinks, context, progress, *report);
    } catch (const Stopped&) {
      report->cancelled = 1;
      throw;
    }
  });
}

struct OvidexQpdfDocument {
  std::unique_ptr<CDecidedPageSource> source;
};

extern "C" __attribute__((visibility("default"))) OvidexQpdfDocument* ovidex_qpdf_open_document(
    const OvidexQpdfSource* source, OvidexQpdfFailure failure, void* context) {
  auto document = std::make_unique<OvidexQpdfDocument>();
  const int opened = Guarded(failure, context, [&] {
    // Read as the form-field reader reads it: a damaged file's objects are
    // those the reader placed its widgets by, and every copy of them is
    // checked for nesting.
    std::unique_ptr<QPDF> pdf =
        source->data != nullptr
            ? OpenInPlace(source->data, source->size,
                          source->password != nullptr ? source->password : "", -1)
            : OpenSource(*source);
    document->source = std::make_unique<CDecidedPageSource>(std::move(pdf), source->data,
                                                            source->size, source->pageCount);
  });
  return opened != 0 ? document.release() : nullptr;
}

extern "C" __attribute__((visibility("default"))) OvidexQpdfDocument* ovidex_qpdf_open_page_excerpt(
    const unsigned char* data, size_t size, const char* tail, size_t tailSize,
    OvidexQpdfFailure failure, void* context) {
  auto document = std::make_unique<OvidexQpdfDocument>();
  const int opened = Guarded(failure, context, [&] {
    document->source = std::make_unique<CDecidedPageSource>(
        OpenWithTail(data, size, std::string(tail, tailSize)), nullptr, 0, 1);
  });
  return opened != 0 ? document.release() : nullptr;
}

extern "C" __attribute__((visibility("default"))) int ovidex_qpdf_decided_page(
    OvidexQpdfDocument* document, int index, int forPaper, OvidexQpdfSink sink,
    OvidexQpdfFailure failure, void* context) {
  return Guarded(failure, context, [&] {
    if (index < 0 || index >= document->source->PageCount())
      throw std::invalid_argument("page out of range");
    const std::unique_ptr<QPDF> page =
        document->source->Copy(index, forPaper != 0 ? DrawnFor::Paper : DrawnFor::Screen);
    // Drawn at once from memory: its streams go through as they are.
    WriteThrough(*page, sink, context, [](QPDFWriter& writer) {
      writer.setDecodeLevel(qpdf_dl_none);
      writer.setCompressStreams(false);
    });
  });
}

extern "C" __attribute__((visibility("default"))) void ovidex_qpdf_close_document(
    OvidexQpdfDocument* document) {
  delete document;
}
