// The signature list on real signed files (made by pdfsig and by our CMS
// writer) and its worker behind a fake verification library.
#include "viewer/document/SignatureList.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <thread>

#include "platform/HelperProcess.h"
#include "platform/PostMessage.h"
#include "platform/ProgramFolder.h"
#include "support/FakeVerifier.h"
#include "support/LargeForm.h"
#include "support/MiniPdf.h"
#include "viewer/document/DecidedPages.h"
#include "viewer/document/FieldReaderWire.h"
#include "viewer/document/PdfDocument.h"
#include "viewer/document/SignatureFields.h"
#include "viewer/document/SignatureScan.h"
#include "viewer/document/SignatureWidgets.h"
#include "viewer/document/ViewerMessages.h"

namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "viewer_siglist_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* instance = new QCoreApplication(argc, argv);
  return *instance;
}

std::string FixturePath(const std::string& name) {
  return std::string(OVIDEX_FIXTURE_DIR) + "/signed/" + name;
}

// A fixture opened through the document object, as the page view opens it.
class OpenDocument {
 public:
  explicit OpenDocument(const std::string& name) {
    m_document.Open(QString::fromStdString(FixturePath(name)));
  }

  // The signatures with their widgets into list, which borrows the file:
  // it must be cleared before this document goes.
  bool Collect(CSignatureList& list) const {
    return list.Collect(m_document.m_doc, m_document.m_formHandle, m_document.FileData(),
                        static_cast<int>(m_document.FileSize()), u"ko");
  }
  bool loaded() const { return m_document.IsOpen() && m_document.m_formHandle != nullptr; }
  std::vector<std::uint8_t> bytes() const {
    return {m_document.FileData(), m_document.FileData() + m_document.FileSize()};
  }
  CPdfDocument& document() { return m_document; }

 private:
  CPdfDocument m_document;
};

// Stands in for the page view: keeps every WM_SIGNATURE_EVENT posted to it.
class EventRecorder : public QObject {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> events;

  // Delivers posted events until n have arrived (or ten seconds passed).
  bool WaitFor(std::size_t n) {
    QElapsedTimer timer;
    timer.start();
    while (events.size() < n && timer.elapsed() < 10000) {
      QCoreApplication::sendPostedEvents(this);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return events.size() >= n;
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() != platform::PostedMessageEvent::eventType()) return QObject::event(e);
    const auto* m = static_cast<platform::PostedMessageEvent*>(e);
    if (m->message() == WM_SIGNATURE_EVENT) events.emplace_back(m->wParam(), m->lParam());
    return true;
  }
};

class SignatureListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    fakeverifier::Reset({});
    list.SetVerifier(fakeverifier::Verifier());
  }
  // A document that outlives the test's lists, whose workers read its file
  // (also when a test stops early).
  OpenDocument& Open(const std::string& name) {
    return *m_documents.emplace_back(std::make_unique<OpenDocument>(name));
  }

  std::vector<std::unique_ptr<OpenDocument>> m_documents;
  CSignatureList list;
  EventRecorder recorder;
};

// "[0 - 1091], [7715 - 7944]" of each signature, as pdfsig reports them.
std::vector<std::vector<std::pair<long, long>>> PeerRanges(const std::string& name) {
  QProcess pdfsig;
  pdfsig.start(QStringLiteral("pdfsig"),
               {QStringLiteral("-nocert"), QString::fromStdString(FixturePath(name))});
  pdfsig.waitForFinished(60000);
  const QString out = QString::fromUtf8(pdfsig.readAllStandardOutput());
  std::vector<std::vector<std::pair<long, long>>> ranges;
  const QRegularExpression line(QStringLiteral("Signed Ranges: (.*)"));
  const QRegularExpression pair(QStringLiteral("\\[(\\d+) - (\\d+)\\]"));
  for (auto it = line.globalMatch(out); it.hasNext();) {
    ranges.emplace_back();
    for (auto p = pair.globalMatch(it.next().captured(1)); p.hasNext();) {
      const auto m = p.next();
      ranges.back().emplace_back(m.captured(1).toLong(), m.captured(2).toLong());
    }
  }
  return ranges;
}

TEST_F(SignatureListTest, CollectsEachSignatureAsPendingWithWhatPdfsigReports) {
  OpenDocument& doc = Open("two-pages.pdf");
  ASSERT_TRUE(doc.loaded());
  ASSERT_TRUE(doc.Collect(list));
  ASSERT_EQ(list.size(), 2u);
  const auto peer = PeerRanges("two-pages.pdf");
  ASSERT_EQ(peer.size(), 2u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const SignatureRecord& r = list[i];
    EXPECT_EQ(r.index, static_cast<int>(i));
    EXPECT_EQ(r.label, i == 0 ? u"서명 1" : u"서명 2");
    const SignatureState state = list.StateOf(i);
    EXPECT_TRUE(state.pending);
    EXPECT_EQ(state.result, -1);
    EXPECT_EQ(r.subFilter, u"adbe.pkcs7.detached");
    EXPECT_EQ(r.reason, i == 0 ? u"Fixture SigA" : u"Fixture SigB");
    EXPECT_EQ(r.signingTime.substr(0, 2), u"D:");
    EXPECT_EQ(r.rangeFault, signedrange::RangeFault::None);
    // pdfsig's ranges are [start - end); the record keeps them, and the
    // signed bytes are those parts of the file joined.
    std::vector<signedrange::Part> parts;
    std::vector<std::uint8_t> expected;
    const std::vector<std::uint8_t> bytes = doc.bytes();
    for (auto [start, end] : peer[i]) {
      parts.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)});
      expected.insert(expected.end(), bytes.begin() + start, bytes.begin() + end);
    }
    EXPECT_EQ(r.signedParts, parts) << i;
    EXPECT_EQ(list.SignedBytes(i), expected) << i;
    EXPECT_GT(r.contents.size(), 1000u);
    EXPECT_EQ(r.contents[0], 0x30);  // a DER SEQUENCE
  }
  EXPECT_EQ(list[0].page, 0);
  EXPECT_EQ(list[1].page, 1);
  EXPECT_EQ(list[0].rect, (SignatureRect{20, 260, 220, 200}));
  EXPECT_EQ(list[1].rect, (SignatureRect{20, 140, 120, 100}));
}

TEST_F(SignatureListTest, EachSignatureGetsItsOwnWidgetOrNone) {
  struct Case {
    const char* file;
    std::vector<int> pages;  // per signature
    std::vector<SignatureRect> rects;
  };
  const SignatureRect a{20, 260, 220, 200};
  const SignatureRect b{20, 140, 120, 100};
  const Case cases[] = {
      // The text field's widget comes first on the page and does not count.
      {"text-first.pdf", {0}, {b}},
      // The invisible signature keeps its empty widget; the next one its own.
      {"invisible-first.pdf", {0, 0}, {SignatureRect{}, b}},
      // An unsigned field is a signature without value, on its own widget.
      {"unsigned-first.pdf", {0, 0}, {a, b}},
      // A field without widget gets none; the next one still gets its own.
      {"no-widget.pdf", {-1, 0}, {SignatureRect{}, b}},
      {"added-two.pdf", {0, 0}, {SignatureRect{}, SignatureRect{}}},
      // /Fields lists page 2's field first: each signature still finds the
      // widget of its own field, not the first one in page order.
      {"fields-page-2-first.pdf", {1, 0}, {b, a}},
  };
  for (const Case& c : cases) {
    OpenDocument& doc = Open(c.file);
    ASSERT_TRUE(doc.loaded()) << c.file;
    ASSERT_TRUE(doc.Collect(list)) << c.file;
    ASSERT_EQ(list.size(), c.pages.size()) << c.file;
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].page, c.pages[i]) << c.file << " #" << i;
      EXPECT_EQ(list[i].rect, c.rects[i]) << c.file << " #" << i;
    }
  }
}

// Places name widgets for both sides: a claimed place becomes a picture
// only where the engine shows a widget with that rectangle, of a signature
// field or of none it knows, and no other signature claims it.
TEST(SignatureWidgets, EachSignatureGetsTheConfirmedPlacesNoOtherClaims) {
  const SignatureRect r{10, 60, 110, 20};
  const SignatureRect s{200, 60, 300, 20};
  const std::vector<SignatureWidget> engine = {{{0, 0, r}, FPDF_FORMFIELD_SIGNATURE},
                                               {{0, 1, s}, -1},
                                               {{1, 0, r}, FPDF_FORMFIELD_UNKNOWN},
                                               {{1, 1, s}, FPDF_FORMFIELD_TEXTFIELD},
                                               {{2, 0, SignatureRect{10.00002, 60, 110, 20}}, -1}};
  using Places = std::vector<WidgetPlace>;
  struct Case {
    const char* what;
    std::vector<Places> claims;
    std::vector<Places> expected;
  };
  const Case cases[] = {
      {"each its own, in any order", {{{0, 1, s}}, {{0, 0, r}}}, {{{0, 1, s}}, {{0, 0, r}}}},
      {"one field's widgets on two pages", {{{0, 0, r}, {1, 0, r}}}, {{{0, 0, r}, {1, 0, r}}}},
      {"a place two signatures claim goes to neither",
       {{{0, 0, r}, {1, 0, r}}, {{0, 0, r}}},
       {{{1, 0, r}}, {}}},
      {"one signature naming a place twice draws once", {{{0, 0, r}, {0, 0, r}}}, {{{0, 0, r}}}},
      {"another rectangle there", {{{0, 1, r}}}, {{}}},
      {"no widget there", {{{5, 0, r}}, {{0, 7, r}}}, {{}, {}}},
      {"the engine's text field", {{{1, 1, s}}}, {{}}},
      {"a float's rounding is the same rectangle",
       {{{2, 0, r}}},
       {{{2, 0, SignatureRect{10.00002, 60, 110, 20}}}}},
      {"no claim at all", {{}}, {{}}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceWidgets(engine, c.claims), c.expected) << c.what;
}

TEST_F(SignatureListTest, DocumentFindsWidgetsPageByPageAfterTheRecords) {
  OpenDocument& doc = Open("two-pages.pdf");
  CPdfDocument& document = doc.document();
  ASSERT_TRUE(document.IsOpen());
  EXPECT_EQ(document.m_nPageCount, 2);
  ASSERT_TRUE(document.CollectSignatures(u"ko"));
  const CSignatureList& records = document.m_sigList;
  // Before the first page nothing is read, neither the engine's form nor
  // the file.
  EXPECT_TRUE(records.empty());
  EXPECT_FALSE(document.SignatureWidgetsFound());
  ASSERT_TRUE(document.ReadSignatureFields());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].fieldName, u"SigA");
  EXPECT_EQ(records[1].fieldName, u"SigB");
  EXPECT_FALSE(document.SignatureWidgetsFound());
  EXPECT_EQ(records[0].page, -1);  // the records come before any page is loaded
  // No time at all still scans one page a call: two calls for two pages.
  EXPECT_FALSE(document.FindSignatureWidgets(std::chrono::milliseconds(0)));
  EXPECT_EQ(records[0].page, -1);  // matched only once every widget is known
  EXPECT_TRUE(document.FindSignatureWidgets(std::chrono::milliseconds(0)));
  EXPECT_TRUE(document.SignatureWidgetsFound());
  EXPECT_EQ(records[0].page, 0);
  EXPECT_EQ(records[1].page, 1);
  EXPECT_EQ(records[1].rect, (SignatureRect{20, 140, 120, 100}));
  EXPECT_EQ(records.PositionOf(1), 1);
  EXPECT_EQ(records.PositionOf(7), -1);

  // Closing lets go of everything; a new collection starts a new search.
  document.Close();
  EXPECT_FALSE(document.IsOpen());
  EXPECT_EQ(document.FileData(), nullptr);
  EXPECT_EQ(document.m_nPageCount, 0);
  EXPECT_TRUE(document.m_sigList.empty());
}

// Five pages, either in one /Kids or as two subtrees of two and three, and
// one unsigned signature field whose widget sits on the fourth; its /P names
// that page, none, or the first page (which does not list it).
std::string FivePagesWithAWidget(bool nested, const std::string& pageEntry) {
  testsupport::MiniPdf pdf;
  const int catalog = pdf.add("");
  const int root = pdf.add("");
  const int left = nested ? pdf.add("") : root;
  const int right = nested ? pdf.add("") : root;
  const int widget = pdf.add("");
  std::vector<int> pages;
  for (int i = 0; i < 5; ++i) {
    const int parent = i < 2 ? left : right;
    pages.push_back(pdf.add(
        "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 200 200]" +
        (i == 3 ? " /Annots [" + std::to_string(widget) + " 0 R]" : "") + " >>"));
  }
  const auto refs = [&](int from, int to) {
    std::string kids;
    for (int i = from; i < to; ++i)
      kids += std::to_string(pages[static_cast<std::size_t>(i)]) + " 0 R ";
    return kids;
  };
  if (nested) {
    pdf.set(root, "<< /Type /Pages /Kids [" + std::to_string(left) + " 0 R " +
                      std::to_string(right) + " 0 R] /Count 5 >>");
    pdf.set(left, "<< /Type /Pages /Parent " + std::to_string(root) + " 0 R /Kids [" + refs(0, 2) +
                      "] /Count 2 >>");
    pdf.set(right, "<< /Type /Pages /Parent " + std::to_string(root) + " 0 R /Kids [" + refs(2, 5) +
                       "] /Count 3 >>");
  } else {
    pdf.set(root, "<< /Type /Pages /Kids [" + refs(0, 5) + "] /Count 5 >>");
  }
  const std::string p = pageEntry == "own"     ? " /P " + std::to_string(pages[3]) + " 0 R"
                        : pageEntry == "first" ? " /P " + std::to_string(pages[0]) + " 0 R"
                                               : "";
  pdf.set(widget,
          "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Sig) /Rect [10 10 60 40]" + p + " >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(root) +
                       " 0 R /AcroForm << /Fields [" + std::to_string(widget) + " 0 R] >> >>");
  return pdf.build(catalog);
}

QString WriteTemp(const QTemporaryDir& dir, const char* name, const std::string& bytes) {
  const QString path = dir.filePath(QString::fromLatin1(name));
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  return path;
}

// The field tree tells on which page a signature's widget is (where the
// engine finds it), whatever its /P says, so that the search for the widgets
// loads that page alone.
TEST_F(SignatureListTest, WidgetSearchLoadsOnlyThePagesTheFieldTreeNames) {
  struct Case {
    bool nested;
    const char* pageEntry;
  } cases[] = {{false, "own"}, {true, "own"}, {true, "none"}, {false, "first"}};
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.nested ? "nested" : "flat") + " /P " + c.pageEntry);
    const QString path = WriteTemp(dir, "five.pdf", FivePagesWithAWidget(c.nested, c.pageEntry));
    CPdfDocument document;
    ASSERT_TRUE(document.Open(path));
    const QByteArray bytes = [&] {
      QFile file(path);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const auto fields = ReadSignatureFields(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            static_cast<std::size_t>(bytes.size()), {});
    ASSERT_TRUE(fields.has_value());
    ASSERT_EQ(fields->size(), 1u);
    // The engine's own pages are the oracle: where it finds the widget.
    std::vector<int> engine;
    for (int p = 0; p < document.m_nPageCount; ++p) {
      FPDF_PAGE page = FPDF_LoadPage(document.m_doc, p);
      if (FPDFPage_GetAnnotCount(page) > 0) engine.push_back(p);
      FPDF_ClosePage(page);
    }
    ASSERT_EQ(engine, std::vector<int>{3});
    ASSERT_EQ((*fields)[0].widgets.size(), 1u);
    EXPECT_EQ((*fields)[0].widgets[0].page, engine[0]);

    // One page a call at least: a search over the named page alone is done
    // after one call.
    ASSERT_TRUE(document.CollectSignatures(u"ko"));
    ASSERT_TRUE(document.ReadSignatureFields());
    int calls = 1;
    while (!document.FindSignatureWidgets(std::chrono::milliseconds(0))) ++calls;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(document.m_sigList[0].page, 3);
  }
}

// Forms far larger than people sign by hand are listed whole, named by the
// field tree, without the engine's form: its pages are drawn without form
// fields (an engine form of that size takes minutes to build).
// The reader reads the document as it was opened: from the file while
// nobody wrote it, from the bytes kept in memory once another program
// rewrote the file (here with a document of three other signatures).
TEST_F(SignatureListTest, ReaderReadsTheDocumentAsOpenedEvenOnceTheFileIsRewritten) {
  QTemporaryDir dir;
  const std::string original = FixturePath("tree-two-pages.pdf");
  for (const bool rewritten : {false, true}) {
    SCOPED_TRACE(rewritten ? "rewritten" : "untouched");
    const QString path = dir.filePath(QStringLiteral("document.pdf"));
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(QString::fromStdString(original), path));
    CPdfDocument document;
    ASSERT_TRUE(document.Open(path));
    if (rewritten) {
      const std::string command =
          "cp '" + FixturePath("three.pdf") + "' '" + QFile::encodeName(path).toStdString() + "'";
      ASSERT_EQ(std::system(command.c_str()), 0);
    }
    ASSERT_TRUE(document.CollectSignatures(u"ko"));
    ASSERT_TRUE(document.ReadSignatureFields());
    ASSERT_EQ(document.m_sigList.size(), 1u);
    EXPECT_EQ(document.m_sigList[0].fieldName, u"sig1");
  }
}

// The reader's request and answer are taken whole or not at all: a request
// cut short, one naming more bytes than its document holds, none or no
// document at all, every shorter prefix of the answer and one byte more are
// refused (and read within bounds, under ASan).
TEST_F(SignatureListTest, ReaderRequestOrAnswerCutShortOrExtendedIsRefused) {
  const std::vector<std::uint8_t> bytes = OpenDocument("tree-two-pages.pdf").bytes();
  QTemporaryDir dir;
  const QString path = WriteTemp(
      dir, "document.pdf", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const int document = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(document, 0);
  const QString reader = platform::PathBesideProgram(QStringLiteral("ovidex-fieldreader"));
  // A password of no bytes and the document's length, cut to cut bytes.
  const auto run = [&](std::uint64_t length, std::size_t cut, int fd) {
    std::string request(4, '\0');
    fieldwire::WireWriter(request).U64(length);
    request.resize(std::min(cut, request.size()));
    return platform::RunHelper(
        reader, {{reinterpret_cast<const std::uint8_t*>(request.data()), request.size()}},
        {std::chrono::milliseconds(0), nullptr, fd});
  };
  const auto answer = run(bytes.size(), SIZE_MAX, document);
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->exitCode, 0);
  const struct {
    const char* name;
    std::uint64_t length;
    std::size_t cut;
    int fd;
  } refused[] = {{"longer than the file", bytes.size() + 1, SIZE_MAX, document},
                 {"no bytes", 0, SIZE_MAX, document},
                 {"cut short", bytes.size(), 9, document},
                 {"no document", bytes.size(), SIZE_MAX, -1}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const auto bad = run(c.length, c.cut, c.fd);
    ASSERT_TRUE(bad.has_value());
    EXPECT_EQ(bad->exitCode, 2);
    EXPECT_TRUE(bad->output.empty());
  }
  ::close(document);
  const auto whole = DecodeSignatureFields(answer->output);
  ASSERT_TRUE(whole.has_value());
  const auto read = ReadSignatureFields(bytes.data(), bytes.size(), {});
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(whole->size(), 1u);
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*whole)[0].name, (*read)[0].name);
  EXPECT_EQ((*whole)[0].contents, (*read)[0].contents);
  EXPECT_EQ((*whole)[0].widgets.size(), 2u);
  for (std::size_t length = 0; length < answer->output.size(); ++length)
    EXPECT_FALSE(DecodeSignatureFields(answer->output.substr(0, length)).has_value()) << length;
  EXPECT_FALSE(DecodeSignatureFields(answer->output + "E").has_value());
  // The form's size comes once, after the fields and before the end mark.
  const std::string count = answer->output.substr(answer->output.size() - 10, 9);
  const std::string fields = answer->output.substr(0, answer->output.size() - 10);
  ASSERT_EQ(count[0], fieldwire::kCountTag);
  for (const std::string& changed :
       {fields + "E", fields + count + count + "E", count + fields + "E", fields + "E" + count})
    EXPECT_FALSE(DecodeSignatureFields(changed).has_value());
  // The work ahead comes first: as many objects as qpdf's cross-reference
  // table lists; it is taken only ahead of the fields.
  const std::string objects = answer->output.substr(0, 9);
  ASSERT_EQ(objects[0], fieldwire::kObjectsTag);
  fieldwire::WireReader in(reinterpret_cast<const std::uint8_t*>(objects.data()) + 1, 8);
  std::uint64_t told = 0;
  ASSERT_TRUE(in.U64(told));
  QProcess qpdf;
  qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--show-xref"), path});
  ASSERT_TRUE(qpdf.waitForFinished(60000));
  EXPECT_EQ(told, static_cast<std::uint64_t>(
                      QString::fromUtf8(qpdf.readAllStandardOutput()).count(QLatin1Char('\n'))));
  const std::string rest = answer->output.substr(9);
  EXPECT_TRUE(DecodeSignatureFields(objects + objects + rest).has_value());
  EXPECT_TRUE(DecodeSignatureFields(rest).has_value());
  EXPECT_FALSE(DecodeSignatureFields(rest.substr(0, rest.size() - 10) + objects +
                                     rest.substr(rest.size() - 10))
                   .has_value());
}

// The reader's own engine reads the signatures as the program's engine
// does (the oracle: this process's engine on the same bytes), so that the
// records made from its answer are those the program's engine would make,
// also where the engine and the field tree disagree.
TEST_F(SignatureListTest, ReadersEngineReadsTheSignaturesAsTheProgramsEngine) {
  for (const char* name : {"one.pdf", "two-pages.pdf", "nested-pdfsig.pdf", "forged-topsig.pdf",
                           "forged-names.pdf", "annots-only-pdfsig.pdf", "no-widget.pdf"}) {
    SCOPED_TRACE(name);
    OpenDocument& doc = Open(name);
    ASSERT_TRUE(doc.document().IsOpen());
    FPDF_DOCUMENT engineDoc = doc.document().m_doc;
    const std::vector<std::uint8_t> bytes = doc.bytes();
    std::optional<EngineSignatureList> engine;
    const auto fields = ReadSignatureFields(bytes.data(), bytes.size(), {}, nullptr, nullptr,
                                            nullptr, nullptr, &engine);
    ASSERT_TRUE(fields.has_value());
    ASSERT_TRUE(engine.has_value());
    EXPECT_EQ(engine->count, FPDF_GetSignatureCount(engineDoc));
    for (const EngineSignatureValue& value : engine->values) {
      FPDF_SIGNATURE sig = FPDF_GetSignatureObject(engineDoc, value.index);
      ASSERT_EQ(value.present, sig != nullptr) << value.index;
      if (sig == nullptr) continue;
      std::vector<std::uint8_t> contents(FPDFSignatureObj_GetContents(sig, nullptr, 0));
      FPDFSignatureObj_GetContents(sig, contents.data(), contents.size());
      std::vector<int> range(FPDFSignatureObj_GetByteRange(sig, nullptr, 0));
      FPDFSignatureObj_GetByteRange(sig, range.data(), range.size());
      EXPECT_EQ(value.contents, contents) << value.index;
      EXPECT_EQ(value.byteRange, range) << value.index;
    }
    const auto records = [&](const EngineSignatureList* given) {
      CSignatureList made;
      EXPECT_TRUE(
          made.CollectRecords(engineDoc, SignedFile::Borrowed(bytes.data(), bytes.size()), u"en"));
      made.AddFields(engineDoc, &*fields, FieldReaderFault::None, nullptr, given);
      std::vector<std::tuple<std::u16string, std::vector<std::uint8_t>, std::u16string,
                             std::vector<WidgetPlace>>>
          seen;
      for (std::size_t i = 0; i < made.size(); ++i)
        seen.emplace_back(made[i].fieldName, made[i].contents, made[i].subFilter,
                          made[i].claimedWidgets);
      return seen;
    };
    EXPECT_EQ(records(&*engine), records(nullptr));
  }
}

// Where the reader gives no answer, a page copier's engine reads the
// engine's whole list (the oracle: this process's engine on the same
// bytes, which the window's thread walked before), so the list made without
// the field tree is the same whichever engine read it: the hostile shapes
// (forged names and counts, values on kids, ranges that misdescribe the
// file, encryption) included. The copier's answer is taken whole or not at
// all (read within bounds, under ASan).
TEST_F(SignatureListTest, CopiersEngineListsTheSignaturesAsTheProgramsEngine) {
  for (const char* name :
       {"one.pdf", "three.pdf", "nested-pdfsig.pdf", "forged-topsig.pdf", "forged-names.pdf",
        "forged-count-loop.pdf", "tree-kid-widget.pdf", "tree-listed-twice.pdf", "no-widget.pdf",
        "unsigned-first.pdf", "range-past-end.pdf", "range-wide-gap.pdf", "two-encrypted.pdf",
        "timestamped.pdf", "two-damaged.pdf"}) {
    SCOPED_TRACE(name);
    OpenDocument& doc = Open(name);
    ASSERT_TRUE(doc.document().IsOpen());
    FPDF_DOCUMENT engineDoc = doc.document().m_doc;
    const std::vector<std::uint8_t> bytes = doc.bytes();
    const auto answer = CopierSignatureAnswer(doc.document().OpenedFile().get(), {}, nullptr);
    ASSERT_TRUE(answer.has_value());
    const auto whole = DecodeCopierSignatures(*answer);
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(whole->whole);
    EXPECT_EQ(whole->count, FPDF_GetSignatureCount(engineDoc));
    const auto scanned =
        ScanSignatureValues(bytes.data(), bytes.size(), HasEncryptedStrings(engineDoc));
    const auto records = [&](const EngineSignatureList* given) {
      CSignatureList made;
      EXPECT_TRUE(
          made.CollectRecords(engineDoc, SignedFile::Borrowed(bytes.data(), bytes.size()), u"en"));
      made.AddFields(engineDoc, nullptr, FieldReaderFault::NotRun, &scanned, given,
                     given == nullptr);
      std::vector<std::tuple<std::vector<std::uint8_t>, std::u16string, std::u16string,
                             std::u16string, signedrange::RangeFault, std::vector<std::uint8_t>>>
          seen;
      for (std::size_t i = 0; i < made.size(); ++i)
        seen.emplace_back(made[i].contents, made[i].subFilter, made[i].reason, made[i].signingTime,
                          made[i].rangeFault, made.SignedBytes(i));
      return seen;
    };
    const auto walked = records(nullptr);
    EXPECT_FALSE(walked.empty());
    EXPECT_EQ(records(&*whole), walked);
    if (std::string(name) != "three.pdf") continue;
    for (std::size_t length = 0; length < answer->size(); ++length)
      EXPECT_FALSE(DecodeCopierSignatures(answer->substr(0, length)).has_value()) << length;
    EXPECT_FALSE(DecodeCopierSignatures(*answer + "S").has_value());
  }
}

// The reader counts the whole form, whatever its fields' types: every field
// and widget kid of the tree at every depth, each once however often it is
// listed or reached through a cycle, and every widget only the pages hold.
TEST_F(SignatureListTest, ReaderCountsEveryFieldAndKidOnceWhateverItsType) {
  testsupport::MiniPdf pdf;
  const auto widget = [](const std::string& rest) {
    return "<< /Type /Annot /Subtype /Widget /Rect [10 10 60 40] /P 3 0 R " + rest + " >>";
  };
  pdf.add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 9 0 R 4 0 R] >> >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
      "/Annots [6 0 R 7 0 R 9 0 R 10 0 R 11 0 R 12 0 R] >>");
  pdf.add("<< /T (a) /Kids [5 0 R 8 0 R] >>");                              // 4: a
  pdf.add("<< /T (b) /FT /Tx /Parent 4 0 R /Kids [6 0 R 7 0 R 4 0 R] >>");  // 5: a.b, a loop
  pdf.add(widget("/Parent 5 0 R"));                                         // 6, 7: its widgets
  pdf.add(widget("/Parent 5 0 R"));
  pdf.add("<< /T (c) /FT /Ch /Parent 4 0 R /Kids [8 0 R] >>");   // 8: lists itself
  pdf.add(widget("/T (t) /FT /Tx"));                             // 9: listed, its own widget
  pdf.add(widget("/T (x) /FT /Btn"));                            // 10: on the page only
  pdf.add(widget("/Parent 4 0 R"));                              // 11: a does not list it
  pdf.add("<< /Type /Annot /Subtype /Link /Rect [0 0 5 5] >>");  // 12: no widget
  const std::string bytes = pdf.build(1);
  std::uint64_t count = 0;
  const auto fields = ReadSignatureFields(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          bytes.size(), {}, nullptr, nullptr, &count);
  ASSERT_TRUE(fields.has_value());
  EXPECT_TRUE(fields->empty());
  // a, b, c, t; b's two widgets; the two widgets of the page alone.
  EXPECT_EQ(count, 8u);
}

// A field without a value of its own takes the one on a widget kid its
// /Kids lists (as poppler's signer writes it), and only there: its own
// value comes first, a widget that names it as /Parent without being listed
// gives it none, and a kid with its own /T is a field of its own.
TEST_F(SignatureListTest, ReaderTakesAValueFromAListedWidgetKidOnly) {
  testsupport::MiniPdf pdf;
  const auto widget = [](const std::string& rest) {
    return "<< /Type /Annot /Subtype /Widget /Rect [10 10 60 40] /P 3 0 R " + rest + " >>";
  };
  const auto value = [](const char* contents) {
    return std::string("/V << /Type /Sig /Contents <") + contents + "> >>";
  };
  pdf.add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 6 0 R 8 0 R 10 0 R] >> >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
      "/Annots [5 0 R 7 0 R 9 0 R 11 0 R 12 0 R] >>");
  pdf.add("<< /T (own) /FT /Sig " + value("01") + " /Kids [5 0 R] >>");  // 4
  pdf.add(widget("/Parent 4 0 R " + value("02")));                       // 5
  pdf.add("<< /T (onKid) /FT /Sig /Kids [7 0 R] >>");                    // 6
  pdf.add(widget("/Parent 6 0 R " + value("03")));                       // 7
  pdf.add("<< /T (parentOnly) /FT /Sig /Kids [9 0 R] >>");               // 8
  pdf.add(widget("/Parent 8 0 R"));                                      // 9
  pdf.add("<< /T (withNamedKid) /FT /Sig /Kids [11 0 R] >>");            // 10
  pdf.add(widget("/T (named) /Parent 10 0 R " + value("04")));           // 11
  pdf.add(widget("/Parent 8 0 R " + value("05")));                       // 12: not listed
  const std::string bytes = pdf.build(1);
  const auto fields =
      ReadSignatureFields(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), {});
  ASSERT_TRUE(fields.has_value());
  std::map<std::u16string, std::pair<std::vector<std::uint8_t>, bool>> values;
  for (const SignatureField& field : *fields) {
    if (field.isSignature) values[field.name] = {field.contents, field.valueOnKid};
  }
  const std::map<std::u16string, std::pair<std::vector<std::uint8_t>, bool>> expected = {
      {u"own", {{0x01}, false}},
      {u"onKid", {{0x03}, true}},
      {u"parentOnly", {{}, false}},
      {u"withNamedKid.named", {{0x04}, false}},
  };
  EXPECT_EQ(values, expected);
}

TEST_F(SignatureListTest, LargeFormIsListedAndDrawnWithoutTheEnginesForm) {
  QTemporaryDir dir;
  for (const auto shape : {testsupport::FormShape::TopLevel, testsupport::FormShape::OneParent}) {
    const bool topLevel = shape == testsupport::FormShape::TopLevel;
    SCOPED_TRACE(topLevel ? "top-level" : "one parent");
    const QString path = WriteTemp(dir, "form.pdf", testsupport::LargeFormDocument(1500, shape));
    CPdfDocument document;
    ASSERT_TRUE(document.Open(path));
    ASSERT_TRUE(document.CollectSignatures(u"ko"));
    ASSERT_TRUE(document.ReadSignatureFields());
    const CSignatureList& records = document.m_sigList;
    ASSERT_EQ(records.size(), 1500u);
    EXPECT_EQ(records[0].fieldName, topLevel ? u"s0" : u"form.s0");
    EXPECT_EQ(records[1499].fieldName, topLevel ? u"s1499" : u"form.s1499");
    EXPECT_EQ(records[1499].label, u"서명 1500");
    EXPECT_TRUE(records.StateOf(1499).pending);

    FPDF_PAGE page = FPDF_LoadPage(document.m_doc, 0);
    EXPECT_TRUE(CPdfDocument::MayDrawAnnotations(page));
    EXPECT_FALSE(document.MayDrawFormFields(page));
    EXPECT_EQ(document.m_formHandle, nullptr);
    FPDF_ClosePage(page);
  }
  // A form of ordinary size keeps the engine's form once it was counted, and
  // the page held back meanwhile is drawn again.
  OpenDocument& doc = Open("two-pages.pdf");
  CPdfDocument& document = doc.document();
  FPDF_PAGE page = FPDF_LoadPage(document.m_doc, 0);
  EXPECT_FALSE(document.MayDrawFormFields(page));
  ASSERT_TRUE(document.CollectSignatures(u"ko"));
  ASSERT_TRUE(document.ReadSignatureFields());
  EXPECT_TRUE(document.TakeHeldBackFormFields());
  EXPECT_FALSE(document.TakeHeldBackFormFields());
  EXPECT_TRUE(document.MayDrawFormFields(page));
  EXPECT_NE(document.m_formHandle, nullptr);
  FPDF_ClosePage(page);
}

// Forms whose fields all hang under one parent, with their widgets spread
// over the pages or without any: the engine's form is never built for them,
// and a small one of the same shape is drawn with its fields. Either way the
// page held back meanwhile is drawn again, with its widgets' looks.
TEST_F(SignatureListTest, NestedFormsAreCountedBeforeTheEngineBuildsThem) {
  QTemporaryDir dir;
  struct Case {
    int fields, perPage;
    const char* type;
    bool drawn;
  };
  for (const Case& c :
       {Case{3000, 600, "/Sig", false}, Case{3000, 0, "/Sig", false}, Case{30, 10, "/Sig", true},
        Case{30, 0, "/Sig", true}, Case{3000, 600, "/Tx", false}, Case{3000, 0, "/Tx", false},
        Case{30, 10, "/Tx", true}}) {
    SCOPED_TRACE(std::to_string(c.fields) + " " + c.type + " fields, " + std::to_string(c.perPage) +
                 " a page");
    const bool signatures = std::string(c.type) == "/Sig";
    const QString path = WriteTemp(
        dir, "paged.pdf", testsupport::PagedFormDocument(c.fields, c.perPage, true, c.type));
    CPdfDocument document;
    ASSERT_TRUE(document.Open(path));
    FPDF_PAGE page = FPDF_LoadPage(document.m_doc, 0);
    EXPECT_FALSE(document.MayDrawFormFields(page));
    ASSERT_TRUE(document.CollectSignatures(u"ko"));
    document.ReadSignatureFields();
    EXPECT_EQ(document.m_sigList.size(), signatures ? static_cast<std::size_t>(c.fields) : 0u);
    EXPECT_TRUE(document.TakeHeldBackFormFields());
    EXPECT_EQ(document.MayDrawFormFields(page), c.drawn);
    EXPECT_EQ(document.m_formHandle != nullptr, c.drawn);
    FPDF_ClosePage(page);
  }
}

TEST_F(SignatureListTest, DocumentWithoutSignaturesGivesNoRecords) {
  OpenDocument& doc = Open("two-pages.pdf");
  ASSERT_TRUE(doc.Collect(list));
  CSignatureList empty;
  EXPECT_FALSE(empty.Collect(nullptr, nullptr, doc.bytes().data(), 10, nullptr));
  EXPECT_FALSE(list.Collect(nullptr, nullptr, nullptr, 0, nullptr));
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(list.StartWorker(&recorder));
}

TEST_F(SignatureListTest, WorkerReportsEveryResultOnceInIndexOrder) {
  fakeverifier::Reset({{0, 0}, {1, 1}, {2, -1}});
  OpenDocument& doc = Open("three.pdf");
  ASSERT_TRUE(doc.Collect(list));
  ASSERT_EQ(list.size(), 3u);
  ASSERT_TRUE(list.StartWorker(&recorder));
  ASSERT_TRUE(recorder.WaitFor(3));
  list.StopWorker();
  QCoreApplication::sendPostedEvents(&recorder);
  const std::vector<std::pair<WPARAM, LPARAM>> expected = {{0, 0}, {1, 1}, {2, -1}};
  EXPECT_EQ(recorder.events, expected);
  EXPECT_EQ(fakeverifier::Calls(), 3);
  EXPECT_FALSE(list.IsWorkerRunning());
  const SignatureState valid = list.StateOf(0);
  EXPECT_FALSE(valid.pending);
  EXPECT_EQ(valid.result, 0);
  EXPECT_TRUE(valid.reasonText.empty());
  EXPECT_EQ(list.StateOf(1).reasonText, u"reason of 1");
  EXPECT_EQ(list.StateOf(2).reasonText, u"reason of 2");
}

// A range that misdescribes the file is refused without asking the library:
// one not from the start or past the end is invalid; one whose gap is not
// the value as it stands there (wider than it) leaves a value the viewer
// cannot reconcile with the signed bytes: not checked, never invalid.
TEST_F(SignatureListTest, ByteRangeThatMisdescribesTheFileIsRefusedWithoutAskingTheLibrary) {
  for (const auto& [file, code] :
       {std::pair{"range-not-from-start.pdf", 1}, std::pair{"range-wide-gap.pdf", -1},
        std::pair{"range-past-end.pdf", 1}}) {
    fakeverifier::Reset({{0, 0}});  // the library would call it valid
    recorder.events.clear();
    OpenDocument& doc = Open(file);
    ASSERT_TRUE(doc.Collect(list)) << file;
    ASSERT_TRUE(list.StartWorker(&recorder));
    ASSERT_TRUE(recorder.WaitFor(1)) << file;
    list.StopWorker();
    EXPECT_EQ(recorder.events.front(), (std::pair<WPARAM, LPARAM>{0, code})) << file;
    EXPECT_EQ(fakeverifier::Calls(), 0) << file;
    const SignatureState state = list.StateOf(0);
    EXPECT_EQ(state.result, code) << file;
    EXPECT_NE(state.reasonText.find(u"/ByteRange"), std::u16string::npos) << file;
    EXPECT_TRUE(list[0].signedParts.empty()) << file << ": bytes that are never sent";
  }
}

TEST_F(SignatureListTest, SoundRangesOfOurWriterGoToTheLibrary) {
  for (const char* file : {"cades.pdf", "p256.pdf", "tampered.pdf"}) {
    OpenDocument& doc = Open(file);
    ASSERT_TRUE(doc.Collect(list)) << file;
    EXPECT_EQ(list[0].rangeFault, signedrange::RangeFault::None) << file;
  }
  OpenDocument& cades = Open("cades.pdf");
  ASSERT_TRUE(cades.Collect(list));
  EXPECT_EQ(list[0].subFilter, u"ETSI.CAdES.detached");
}

int HeldAtTheGate() {
  const std::lock_guard<std::mutex> hold(fakeverifier::state().mutex);
  return fakeverifier::state().waiting;
}

// A verification can wait on the network for many seconds: clearing the
// list (as closing the document does) lets go of its worker at once. The
// worker ends after the verification under way, the two after it never
// start, and its result reaches nobody.
TEST_F(SignatureListTest, ClosingDuringASlowVerificationNeverWaitsForIt) {
  fakeverifier::Reset({{0, 0}, {1, 0}, {2, 0}});
  fakeverifier::SetGate(false);
  OpenDocument& doc = Open("three.pdf");
  ASSERT_TRUE(doc.Collect(list));
  ASSERT_TRUE(list.StartWorker(&recorder));
  ASSERT_TRUE(fakeverifier::WaitForWaiting(1));
  list.Clear();
  EXPECT_EQ(HeldAtTheGate(), 1);  // returned while the verification still waits
  EXPECT_FALSE(list.IsWorkerRunning());
  EXPECT_TRUE(list.empty());
  fakeverifier::SetGate(true);
  ASSERT_TRUE(CSignatureList::WaitForAllWorkers(std::chrono::seconds(10)));
  EXPECT_EQ(fakeverifier::Calls(), 1);
  QCoreApplication::sendPostedEvents(&recorder);
  EXPECT_TRUE(recorder.events.empty());  // results of a closing document
}

TEST_F(SignatureListTest, DestroyingTheListLeavesItsWorkerToEndByItself) {
  fakeverifier::Reset({});
  fakeverifier::SetGate(false);
  OpenDocument& doc = Open("three.pdf");
  {
    CSignatureList local;
    local.SetVerifier(fakeverifier::Verifier());
    ASSERT_TRUE(doc.Collect(local));
    ASSERT_TRUE(local.StartWorker(&recorder));
    ASSERT_TRUE(fakeverifier::WaitForWaiting(1));
  }
  EXPECT_EQ(HeldAtTheGate(), 1);
  fakeverifier::SetGate(true);
  ASSERT_TRUE(CSignatureList::WaitForAllWorkers(std::chrono::seconds(10)));
  EXPECT_EQ(fakeverifier::Calls(), 1);
  QCoreApplication::sendPostedEvents(&recorder);
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(SignatureListTest, CodeAndReasonComeFromTheSameVerification) {
  // Two lists verify the same indexes at once; each reason names its caller.
  fakeverifier::Reset({{0, 1}, {1, 1}, {2, 1}});
  {
    const std::lock_guard<std::mutex> hold(fakeverifier::state().mutex);
    fakeverifier::state().reasonNamesCaller = true;
    fakeverifier::state().pauseAfterStore = std::chrono::milliseconds(3);
  }
  OpenDocument& doc = Open("three.pdf");
  CSignatureList other;
  other.SetVerifier(fakeverifier::Verifier());
  EventRecorder otherRecorder;
  ASSERT_TRUE(doc.Collect(list));
  ASSERT_TRUE(doc.Collect(other));
  ASSERT_TRUE(list.StartWorker(&recorder));
  ASSERT_TRUE(other.StartWorker(&otherRecorder));
  ASSERT_TRUE(recorder.WaitFor(3));
  ASSERT_TRUE(otherRecorder.WaitFor(3));
  list.StopWorker();
  other.StopWorker();
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list.StateOf(i).reasonText, fakeverifier::CallerName(&recorder)) << i;
    EXPECT_EQ(other.StateOf(i).reasonText, fakeverifier::CallerName(&otherRecorder)) << i;
  }
}

}  // namespace
