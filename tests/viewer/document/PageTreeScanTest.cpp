// The page tree read from its bytes: the same pages in the same order as
// qpdf's getAllPages, with /Annots where qpdf sees it, on every signed
// fixture and on trees written to test the reading (plain and in object
// streams); nothing at all where qpdf would read the tree its own way.
#include "viewer/document/PageTreeScan.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <qpdf/QPDF.hh>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/MiniPdf.h"
#include "support/OpenSslCli.h"

namespace {

using testsupport::MiniPdf;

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

TEST(PageTreeScan, EverySignedFixtureReadsAsQpdfReadsIt) {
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
    const auto scanned = Scan(bytes, password);
    ASSERT_TRUE(scanned.has_value());
    ExpectSamePages(*scanned, QpdfPages(bytes, password));
    ++compared;
  }
  EXPECT_GT(compared, 30);
}

// Dictionaries written every way the syntax allows around the two keys the
// reading looks for.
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
       {"<< /Kids [3 0 R 4 0 R] /Count 2 >>", "<< /Parent 2 0 R /Kids [] >>", kPage}},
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
    }
  }
}

// Trees qpdf reads in its own ways (cutting a loop, copying a page listed
// twice, following an indirect /Kids): not read from the bytes at all.
TEST(PageTreeScan, TreesQpdfReadsItsOwnWayAreLeftToIt) {
  const TreeCase cases[] = {
      {"a loop",
       {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"}},
      {"a page listed twice", {"<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>", kPage}},
      {"an indirect /Kids", {"<< /Type /Pages /Kids 3 0 R /Count 1 >>", "[4 0 R]", kPage}},
      {"a direct page in /Kids",
       {"<< /Type /Pages /Kids [<< /Type /Page /MediaBox [0 0 9 9] >>] /Count 1 >>"}},
      {"a kid that is no object", {"<< /Type /Pages /Kids [9 0 R] /Count 1 >>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Scan(TreeDocument(c.bodies)).has_value());
  }
}

}  // namespace
