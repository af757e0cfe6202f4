#include "viewer/doctools/QpdfWriter.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "viewer/doctools/DecidedPage.h"
#include "viewer/doctools/WidgetLooks.h"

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

// Reads every node of the page tree once, heeding progress between them,
// so that qpdf's own walk of it (getAllPages, which cannot be stopped)
// finds them read. Each node is visited once: a loop costs nothing.
void ReadPageTree(QPDF& pdf, const Progress& progress) {
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> pending{pdf.getRoot().getKey("/Pages")};
  while (!pending.empty()) {
    progress.Heed();
    QPDFObjectHandle node = pending.back();
    pending.pop_back();
    if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second))
      continue;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray())
      for (QPDFObjectHandle kid : kids.aitems()) pending.push_back(kid);
  }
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
// they belong to, a run of pages of one source at a time. qpdf copies the
// whole tree below an annotation's top-level field once a call: a call a
// page copied a shared parent with all its kids again for every page, so a
// form whose widgets hang under one parent grew by its whole tree a page
// (gigabytes, then the kernel ended the program), and one field split into
// a field a page. So a run lasts while its pages share a top-level field;
// a page whose fields share none with the run starts a new one (each page
// of most forms is a run of its own, and a stop is heard between them). A
// page without fields (links only, say) stays in a run that holds a field,
// so that a field with widgets on both sides of it is copied once, up to a
// bound that keeps such a run's copy brief. A run also ends before a page
// that repeats an annotation it holds already, so that no two pages share
// one.
class AnnotationRun {
 public:
  AnnotationRun(QPDFAcroFormDocumentHelper& outForm, OpenSourceDocument& source)
      : m_outForm(outForm), m_source(source) {}

  // copy: the page as copied into the output; original: the source's page.
  void Add(QPDFObjectHandle copy, QPDFObjectHandle original) {
    QPDFObjectHandle annots = original.getKey("/Annots");
    if (!annots.isArray() || annots.getArrayNItems() == 0) return;
    std::vector<QPDFObjectHandle> own;
    std::set<QPDFObjGen> tops;
    bool repeats = false;
    bool sharesField = false;
    for (QPDFObjectHandle annot : annots.aitems()) {
      if (!annot.isDictionary()) continue;  // nothing a viewer draws
      if (annot.isIndirect() && m_held.count(annot.getObjGen()) != 0) repeats = true;
      QPDFObjectHandle top = m_source.form->getFieldForAnnotation(QPDFAnnotationObjectHelper(annot))
                                 .getTopLevelField()
                                 .getObjectHandle();
      if (top.isIndirect() && tops.insert(top.getObjGen()).second)
        sharesField = sharesField || m_tops.count(top.getObjGen()) != 0;
      own.push_back(annot);
    }
    const bool joins = tops.empty()
                           ? !m_tops.empty() && m_withoutField + own.size() <= kWithoutFieldBound
                           : sharesField;
    if (repeats || !joins) Flush();
    m_withoutField = tops.empty() ? m_withoutField + own.size() : 0;
    for (QPDFObjectHandle& annot : own)
      if (annot.isIndirect()) m_held.insert(annot.getObjGen());
    m_tops.insert(tops.begin(), tops.end());
    m_annots.insert(m_annots.end(), own.begin(), own.end());
    m_pages.push_back({copy, own.size()});
  }

  // Copies the annotations and fields of the pages added since the last
  // flush and gives each page its own.
  void Flush() {
    if (m_pages.empty()) return;
    std::vector<QPDFObjectHandle> copied;
    std::vector<QPDFObjectHandle> fields;
    std::set<QPDFObjGen> sourceFields;
    m_outForm.transformAnnotations(QPDFObjectHandle::newArray(m_annots), copied, fields,
                                   sourceFields, QPDFMatrix(), m_source.pdf.get(),
                                   m_source.form.get());
    if (copied.size() != m_annots.size())
      throw std::runtime_error("the annotations of a page could not be copied");
    auto next = copied.begin();
    for (RunPage& page : m_pages) {
      const auto end = next + static_cast<std::ptrdiff_t>(page.annotations);
      page.copy.replaceKey("/Annots",
                           QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>(next, end)));
      next = end;
    }
    m_outForm.addAndRenameFormFields(fields);
    m_pages.clear();
    m_annots.clear();
    m_held.clear();
    m_tops.clear();
    m_withoutField = 0;
  }

 private:
  // Annotations of pages without fields a run carries since its last page
  // with a field: the links of many pages, copied in a few milliseconds.
  static constexpr std::size_t kWithoutFieldBound = 1000;

  struct RunPage {
    QPDFObjectHandle copy;
    std::size_t annotations;
  };
  QPDFAcroFormDocumentHelper& m_outForm;
  OpenSourceDocument& m_source;
  std::vector<RunPage> m_pages;
  std::vector<QPDFObjectHandle> m_annots;
  std::set<QPDFObjGen> m_held;  // the run's annotations
  std::set<QPDFObjGen> m_tops;  // their top-level fields
  std::size_t m_withoutField = 0;
};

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
    if (!source.pdf) {
      source.pdf = OpenSource(from);
      progress.Heed();
      ReadPageTree(*source.pdf, progress);
      source.pages = QPDFPageDocumentHelper(*source.pdf).getAllPages();
      // qpdf's walks of a field tree cost more than linear time in its
      // depth: a tree deeper than forms are made is refused first.
      if (FieldsTooDeep(*source.pdf, source.pages, progress)) {
        report.tooDeepSource = range.source;
        throw std::runtime_error(std::string("form fields nested too deep: ") + from.description);
      }
      // qpdf's reading of the form cannot be stopped; the walk above has
      // read its objects, so it costs the least it can.
      progress.Heed();
      source.form = std::make_unique<QPDFAcroFormDocumentHelper>(*source.pdf);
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
  // A password drawn in clear is masked whatever the output asks viewers;
  // page by page, so that a stop is heard on a large form.
  const Progress masks = progress.Within(50, 100);
  for (OpenSourceDocument& source : opened) {
    if (!source.carried || !source.form->hasAcroForm()) continue;
    const long long count = static_cast<long long>(source.pages.size());
    for (long long p = 0; p < count; ++p) {
      masks.Heed(p, count);
      std::vector<QPDFPageObjectHelper> one{source.pages[static_cast<std::size_t>(p)]};
      MaskPasswordLooks(*source.pdf, *source.form, one);
    }
  }
  return entries;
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
    const int last = pages[i].last < 0 ? static_cast<int>(source.pages.size()) - 1 : pages[i].last;
    total += std::max(0, last - pages[i].first + 1);
  }
  const Progress copying = progress.Within(0, 50);
  long long copied = 0;
  std::vector<QPDFObjectHandle> copies;
  for (int i = 0; i < pageCount; ++i) {
    const OvidexQpdfPages& range = pages[i];
    OpenSourceDocument& source = opened[static_cast<std::size_t>(range.source)];
    const int last = range.last < 0 ? static_cast<int>(source.pages.size()) - 1 : range.last;
    // The pages' widgets become fields of the new form (the copy alone
    // would share them and leave their fields behind).
    AnnotationRun annotations(outForm, source);
    const bool hasForm = source.form->hasAcroForm();
    for (int p = range.first; p <= last; ++p) {
      copying.Heed(copied++, total);
      QPDFPageObjectHelper page = source.pages[static_cast<std::size_t>(p)];
      outPages.addPage(page, false);
      copies.push_back(out.copyForeignObject(page.getObjectHandle()));
      if (hasForm) annotations.Add(copies.back(), page.getObjectHandle());
    }
    annotations.Flush();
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
    const std::unique_ptr<QPDF> pdf = OpenSource(*source);
    WriteThrough(*pdf, sink, context, [newPassword](QPDFWriter& writer) {
      writer.setR6EncryptionParameters(newPassword, newPassword, true, true, true, true, true, true,
                                       qpdf_r3p_full, true);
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
    document->source = std::make_unique<CDecidedPageSource>(OpenSource(*source), source->data,
                                                            source->size, source->pageCount);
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
