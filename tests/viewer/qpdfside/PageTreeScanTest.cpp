// The pages as the engine numbers them, beside the engine itself: on every
// signed fixture and on trees the engine walks its own way (loops, a /Count
// that lies, kids that are no page), each number holds the page the engine
// loads under it; on plain trees (also in object streams) that is qpdf's
// getAllPages too.
#include "viewer/qpdfside/PageTreeScan.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pdfium_api.h"
#include "support/MiniPdf.h"
#include "support/OpenSslCli.h"

namespace {

using testsupport::MiniPdf;

class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { FPDF_InitLibrary(); }
};

[[maybe_unused]] ::testing::Environment* const g_engine =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

struct Opened {
  std::string bytes;
  QPDF pdf;
};

bool Open(Opened& opened, const std::string& password = "") {
  try {
    opened.pdf.setSuppressWarnings(true);
    opened.pdf.processMemoryFile("document", opened.bytes.data(), opened.bytes.size(),
                                 password.c_str());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::vector<ScannedPage>> Scan(const std::string& bytes,
                                             const std::string& password = "") {
  Opened opened{bytes, {}};
  if (!Open(opened, password)) return std::nullopt;
  return ScanPageTree(opened.pdf, reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size());
}

// qpdf's own reading, on a QPDF of its own (getAllPages changes the tree).
std::vector<ScannedPage> QpdfPages(const std::string& bytes, const std::string& password = "") {
  Opened opened{bytes, {}};
  std::vector<ScannedPage> pages;
  if (!Open(opened, password)) return pages;
  for (QPDFObjectHandle page : opened.pdf.getAllPages())
    pages.push_back({page.getObjGen(), page.hasKey("/Annots")});
  return pages;
}

// Where the scan read a page's /Annots from its bytes: the entries qpdf
// reads, and each that qpdf takes for a widget one that may be.
void ExpectSameAnnots(QPDF& pdf, const ScannedPage& scanned) {
  if (!scanned.annots) return;
  QPDFObjectHandle annots = pdf.getObjectByObjGen(scanned.object).getKey("/Annots");
  ASSERT_TRUE(annots.isArray());
  ASSERT_EQ(scanned.annots->size(), static_cast<std::size_t>(annots.getArrayNItems()));
  for (int k = 0; k < annots.getArrayNItems(); ++k) {
    QPDFObjectHandle annot = annots.getArrayItem(k);
    const ScannedAnnot& ours = (*scanned.annots)[static_cast<std::size_t>(k)];
    ASSERT_TRUE(annot.isIndirect()) << "entry " << k;
    EXPECT_EQ(ours.object, annot.getObjGen()) << "entry " << k;
    const bool widget = annot.isDictionary() && annot.getKey("/Subtype").isNameAndEquals("/Widget");
    EXPECT_TRUE(ours.maybeWidget || !widget) << "entry " << k;
  }
}

void ExpectSamePages(const std::vector<ScannedPage>& scanned,
                     const std::vector<ScannedPage>& expected) {
  ASSERT_EQ(scanned.size(), expected.size());
  for (std::size_t p = 0; p < expected.size(); ++p) {
    EXPECT_EQ(scanned[p].object, expected[p].object) << "page " << p;
    EXPECT_EQ(scanned[p].hasAnnots, expected[p].hasAnnots) << "page " << p;
  }
}

// The same document rewritten by qpdf with its dictionaries in object
// streams and a cross-reference stream.
std::string InObjectStreams(const std::string& bytes) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string id = std::to_string(::getpid());
  const std::string in = (dir / ("ovidex-scan-in-" + id + ".pdf")).string();
  const std::string out = (dir / ("ovidex-scan-out-" + id + ".pdf")).string();
  testsupport::writeFile(in, bytes);
  const int rc =
      testsupport::runUnchecked("qpdf --object-streams=generate " + testsupport::shellQuote(in) +
                                " " + testsupport::shellQuote(out))
          .exitCode;
  // Exit code 3: written, with warnings.
  std::string rewritten = rc == 0 || rc == 3 ? testsupport::readFile(out) : std::string();
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  return rewritten;
}

// A catalog (object 1) and the given objects after it, numbered from 2:
// the root of the page tree is the first of them.
std::string TreeDocument(const std::vector<std::string>& bodies) {
  MiniPdf pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  for (const std::string& body : bodies) pdf.add(body);
  return pdf.build(1);
}

// A tree named for the trace, as TreeDocument takes it.
struct TreeCase {
  const char* name;
  std::vector<std::string> bodies;
};

const char* const kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";

// What the engine shows of one page: its width and its annotations'
// rectangles; loaded is false where it loads no page under the number.
struct EnginePage {
  bool loaded = false;
  float width = 0;
  std::vector<std::vector<float>> rects;
};

EnginePage EnginePageOf(FPDF_DOCUMENT doc, int index) {
  EnginePage shown;
  FPDF_PAGE page = FPDF_LoadPage(doc, index);
  if (page == nullptr) return shown;
  shown.loaded = true;
  shown.width = FPDF_GetPageWidthF(page);
  for (int k = 0; k < FPDFPage_GetAnnotCount(page); ++k) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, k);
    FS_RECTF r{};
    if (annot != nullptr && FPDFAnnot_GetRect(annot, &r))
      shown.rects.push_back({r.left, r.bottom, r.right, r.top});
    if (annot != nullptr) FPDFPage_CloseAnnot(annot);
  }
  FPDF_ClosePage(page);
  return shown;
}

// The same of the page object the scan names, read with qpdf.
EnginePage ScannedPageOf(QPDF& pdf, const ScannedPage& scanned) {
  EnginePage shown;
  if (scanned.object == QPDFObjGen()) return shown;
  QPDFObjectHandle page = pdf.getObjectByObjGen(scanned.object);
  shown.loaded = true;
  // The engine's width: the crop box's, else the media box's (either
  // inherited, letter size without), turned with the page.
  const auto inherited = [&](const char* key) {
    QPDFObjectHandle node = page;
    for (int up = 0; up < 32 && node.isDictionary() && !node.hasKey(key); ++up)
      node = node.getKey("/Parent");
    return node.isDictionary() ? node.getKey(key) : QPDFObjectHandle::newNull();
  };
  double box[4] = {0, 0, 612, 792};
  QPDFObjectHandle array =
      inherited("/CropBox").isArray() ? inherited("/CropBox") : inherited("/MediaBox");
  for (int i = 0; array.isArray() && array.getArrayNItems() == 4 && i < 4; ++i)
    array.getArrayItem(i).getValueAsNumber(box[i]);
  long long rotate = 0;
  inherited("/Rotate").getValueAsInt(rotate);
  const bool turned = (rotate % 180 + 180) % 180 == 90;
  shown.width = static_cast<float>(std::fabs(turned ? box[3] - box[1] : box[2] - box[0]));
  QPDFObjectHandle annots = page.getKey("/Annots");
  for (int k = 0; annots.isArray() && k < annots.getArrayNItems(); ++k) {
    QPDFObjectHandle rect = annots.getArrayItem(k).getKey("/Rect");
    std::vector<float> corners;
    for (int i = 0; rect.isArray() && i < rect.getArrayNItems(); ++i) {
      double value = 0;
      rect.getArrayItem(i).getValueAsNumber(value);
      corners.push_back(static_cast<float>(value));
    }
    if (corners.size() == 4) shown.rects.push_back(corners);
  }
  return shown;
}

// The scan of bytes beside the engine's pages, every number asked for in
// order, and once more in reverse on a document of its own (the engine
// fills its numbers as they are asked for). unnamed: numbers where the
// engine loads a page the scan cannot name (a page written into /Kids).
void ExpectEngineNumbering(const std::string& bytes, const std::string& password = "",
                           const std::vector<int>& unnamed = {}) {
  Opened opened{bytes, {}};
  ASSERT_TRUE(Open(opened, password));
  const auto scanned =
      ScanPageTree(opened.pdf, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  ASSERT_TRUE(scanned.has_value());
  for (bool reverse : {false, true}) {
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument(bytes.data(), static_cast<int>(bytes.size()),
                                             password.empty() ? nullptr : password.c_str());
    ASSERT_NE(doc, nullptr);
    const int count = FPDF_GetPageCount(doc);
    EXPECT_EQ(static_cast<std::size_t>(count), scanned->size());
    for (int n = 0; n < count && static_cast<std::size_t>(n) < scanned->size(); ++n) {
      const int p = reverse ? count - 1 - n : n;
      const EnginePage engine = EnginePageOf(doc, p);
      if (std::find(unnamed.begin(), unnamed.end(), p) != unnamed.end()) {
        EXPECT_TRUE(engine.loaded) << "page " << p;
        EXPECT_EQ((*scanned)[p].object, QPDFObjGen()) << "page " << p;
        continue;
      }
      const EnginePage ours = ScannedPageOf(opened.pdf, (*scanned)[p]);
      EXPECT_EQ(ours.loaded, engine.loaded) << "page " << p;
      EXPECT_EQ(ours.width, engine.width) << "page " << p;
      EXPECT_EQ(ours.rects, engine.rects) << "page " << p;
    }
    FPDF_CloseDocument(doc);
  }
}

TEST(PageTreeScan, EverySignedFixtureNumbersItsPagesAsTheEngineDoes) {
  int compared = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(OVIDEX_FIXTURE_DIR) + "/signed")) {
    if (entry.path().extension() != ".pdf") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string password =
        entry.path().filename() == "two-encrypted-password.pdf" ? "fixture-user" : "";
    const std::string bytes = testsupport::readFile(entry.path().string());
    Opened opened{bytes, {}};
    if (!Open(opened, password)) continue;  // the one qpdf cannot read
    ExpectEngineNumbering(bytes, password);
    ++compared;
  }
  EXPECT_GT(compared, 30);
}

// Dictionaries written every way the syntax allows around the keys the
// reading looks for: the engine's pages, which are qpdf's here.
TEST(PageTreeScan, TreesWrittenEveryWayReadAsQpdfReadsThem) {
  const TreeCase cases[] = {
      {"two levels, /Annots on the second page",
       {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 3 0 R /Annots [7 0 R] /MediaBox [0 0 200 200] >>",
        "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>"}},
      {"keys spelled with # escapes, comments, no spaces",
       {"<</Type/Pages/K#69ds[3 0 R 4 0 R]%a comment /Kids\n/Count 2>>", kPage,
        "<</Type/Page/Parent 2 0 R/Ann#6fts[]/MediaBox[0 0 200 200]>>"}},
      {"the keys inside strings, nested values and references only",
       {"<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /T (a /Kids [9 0 R] \\) /Annots) /MediaBox [0 0 200 200] "
        "/Resources << /Kids [1 0 R] /Annots [] >> /X [<< /Annots 1 >> [/Kids]] >>",
        "<< /Type /Page /Parent 2 0 R /Y <2F4B696473> /Z 12 0 R /Annots 5 0 R >>", "[]"}},
      {"a node without /Type, a page with /Kids missing",
       {"<< /Kids [3 0 R 4 0 R] /Count 1 >>", "<< /Parent 2 0 R /Kids [] >>", kPage}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plain = TreeDocument(c.bodies);
    const std::string packed = InObjectStreams(plain);
    ASSERT_FALSE(packed.empty());
    for (const std::string* bytes : {&plain, &packed}) {
      const auto scanned = Scan(*bytes);
      ASSERT_TRUE(scanned.has_value());
      ExpectSamePages(*scanned, QpdfPages(*bytes));
      ExpectEngineNumbering(*bytes);
    }
  }
}

// Annotations written every way around /Subtype: only those whose
// /Subtype plainly names something else are taken for no widget, and the
// entries read from the bytes are those qpdf reads.
TEST(PageTreeScan, AnnotationsReadFromTheirBytesAreQpdfsAndNoWidgetIsMissed) {
  const std::string tree = "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>";
  const auto page = [](const std::string& annots) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " + annots + " >>";
  };
  struct Case {
    const char* subtype;  // the annotation's /Subtype as written (object 8)
    bool noWidget;        // what the scan may take it for
  };
  const Case cases[] = {
      {"/Subtype /Link", true},
      {"/Subtype/Text", true},
      {"/Subtype /Widget", false},
      {"/Subtype /Wid#67et", false},
      {"/Sub#74ype /Widget /Subtype /Link", false},
      {"/Subtype /Link /Subtype /Widget", false},
      {"/Subtype 7 0 R", false},
      {"/A << /Subtype /Link >>", false},
      {"/T (/Subtype /Link) /Subtype /Widget", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subtype);
    const std::string annot = std::string("<< /Type /Annot ") + c.subtype + " /Rect [0 0 9 9] >>";
    // Page 3 lists it and a link (object 9), page 4 a reference to an array
    // of both, page 5 an array with a direct widget (read through qpdf).
    const std::string plain = TreeDocument(
        {tree, page("[8 0 R 9 0 R]"), page("6 0 R"), page("[8 0 R << /Subtype /Widget >>]"),
         "[9 0 R 8 0 R]", "/Widget", annot, "<< /Subtype /Link /Rect [0 0 1 1] >>"});
    const std::string packed = InObjectStreams(plain);
    ASSERT_FALSE(packed.empty());
    for (const std::string* bytes : {&plain, &packed}) {
      Opened opened{*bytes, {}};
      ASSERT_TRUE(Open(opened));
      const auto scanned = ScanPageTree(
          opened.pdf, reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
      ASSERT_TRUE(scanned.has_value());
      ASSERT_EQ(scanned->size(), 3u);
      ASSERT_TRUE((*scanned)[0].annots.has_value());
      ASSERT_TRUE((*scanned)[1].annots.has_value());
      EXPECT_FALSE((*scanned)[2].annots.has_value());
      for (const ScannedPage& p : *scanned) ExpectSameAnnots(opened.pdf, p);
      // qpdf writes the object streams' dictionaries anew, one key once.
      if (bytes == &plain) {
        EXPECT_EQ((*(*scanned)[0].annots)[0].maybeWidget, !c.noWidget);
      }
      EXPECT_FALSE((*(*scanned)[0].annots)[1].maybeWidget);
    }
  }
}

// A page of its own width, so that the engine's page tells which it is.
std::string PageOfWidth(int width, int parent = 2) {
  return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 " +
         std::to_string(width) + " 200] /Annots [<< /Subtype /Link /Rect [" +
         std::to_string(width / 2) + " 1 " + std::to_string(width / 2 + 5) + " 9] >>] >>";
}

// A chain of levels nodes below the root (objects 3, 4, ...), then a page.
std::vector<std::string> Chain(int levels) {
  std::vector<std::string> bodies{"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
  for (int level = 0; level < levels; ++level)
    bodies.push_back("<< /Type /Pages /Kids [" + std::to_string(level + 4) + " 0 R] /Count 1 >>");
  bodies.push_back(PageOfWidth(333, levels + 2));
  return bodies;
}

// Trees that qpdf reads its own way or not at all, and that the engine
// walks in its own: each number holds the engine's page.
TEST(PageTreeScan, TreesTheEngineWalksItsOwnWayAreNumberedAsItNumbersThem) {
  struct Case {
    const char* name;
    std::vector<std::string> bodies;
    std::vector<int> unnamed;
  };
  const Case cases[] = {
      {"the root lists itself, a node with /Count 0 before a page",
       {"<< /Type /Pages /Kids [3 0 R 5 0 R 2 0 R] /Count 2 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 0 >>", PageOfWidth(110, 3),
        PageOfWidth(120)},
       {}},
      {"a loop between two nodes, a page on the way down",
       {"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R] /Count 1 >>", PageOfWidth(110, 3),
        PageOfWidth(120)},
       {}},
      {"a /Count of one over three pages",
       {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 1 >>", PageOfWidth(110), PageOfWidth(120),
        PageOfWidth(130)},
       {}},
      {"a /Count of five over two pages",
       {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 5 >>", PageOfWidth(110), PageOfWidth(120)},
       {}},
      {"no /Count anywhere, a /Type /Page with /Kids",
       {"<< /Type /Pages /Kids [3 0 R 4 0 R] >>", "<< /Type /Pages /Kids [5 0 R 6 0 R] >>",
        "<< /Type /Page /Kids [7 0 R] /MediaBox [0 0 140 200] >>", PageOfWidth(110, 3),
        PageOfWidth(120, 3), PageOfWidth(150)},
       {}},
      {"a page listed twice",
       {"<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>", PageOfWidth(110)},
       {}},
      {"a kid that is no object, a kid that is a number",
       {"<< /Type /Pages /Kids [9 0 R 3 0 R 7 4 0 R] /Count 4 >>", PageOfWidth(110),
        PageOfWidth(120)},
       {}},
      {"an indirect /Kids",
       {"<< /Type /Pages /Kids 3 0 R /Count 2 >>", "[4 0 R 5 0 R]", PageOfWidth(110),
        PageOfWidth(120)},
       {}},
      {"a page written into /Kids",
       {"<< /Type /Pages /Kids [<< /Type /Page /MediaBox [0 0 9 9] >> 3 0 R] /Count 2 >>",
        PageOfWidth(110)},
       {0}},
      {"a page that is a stream",
       {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /MediaBox [0 0 9 9] /Length 0 >>\nstream\n\nendstream", PageOfWidth(110)},
       {0}},
      {"1023 levels below the root", Chain(1023), {}},
      {"1024 levels below the root: past the engine's depth", Chain(1024), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectEngineNumbering(TreeDocument(c.bodies), "", c.unnamed);
  }
}

// A node whose /Kids is no array: the engine makes it a page or none by the
// order pages are asked for, so no number is given at all.
TEST(PageTreeScan, ANumberingTheOrderOfAskingDecidesIsNone) {
  EXPECT_FALSE(
      Scan(TreeDocument({"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                         "<< /Type /Pages /Kids 7 /MediaBox [0 0 9 9] >>", PageOfWidth(110)}))
          .has_value());
}

}  // namespace
