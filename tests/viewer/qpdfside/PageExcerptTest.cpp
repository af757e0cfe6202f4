// A page copied from an excerpt of its file is the page copied from the
// whole file, and a file that does not read plainly gets no excerpt.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "pdfium_api.h"
#include "support/MiniPdf.h"
#include "viewer/document/PageExcerpt.h"
#include "viewer/document/QpdfWriter.h"

namespace {

std::string FileBytes(const std::string& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
      bytes.append(chunk, got);
    std::fclose(file);
  }
  return bytes;
}

const unsigned char* Data(const std::string& bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

void Append(void* context, const unsigned char* data, size_t size) {
  if (data != nullptr)
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), size);
}

void Ignore(void*, const char*) {}

int EnginePages(const std::string& bytes) {
  FPDF_InitLibrary();
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  const int pages = doc != nullptr ? FPDF_GetPageCount(doc) : -1;
  if (doc != nullptr) FPDF_CloseDocument(doc);
  return pages;
}

// The copy qpdf writes of page index, without the /ID it makes anew each
// time.
std::string Copied(OvidexQpdfDocument* doc, int index, int forPaper) {
  std::string bytes;
  if (doc == nullptr || ovidex_qpdf_decided_page(doc, index, forPaper, Append, Ignore, &bytes) == 0)
    return "(no copy)";
  return std::regex_replace(bytes, std::regex("/ID \\[<[0-9a-f]*><[0-9a-f]*>\\]"), "");
}

std::string Fixture(const std::string& name) {
  return std::string(OVIDEX_FIXTURE_DIR "/doctools/") + name;
}

// Every page of bytes copied from its excerpt and from the whole file.
void ExpectExcerptCopiesAlike(const std::string& bytes) {
  const int pages = EnginePages(bytes);
  ASSERT_GT(pages, 0);
  OvidexQpdfSource source{};
  source.description = "whole";
  source.data = Data(bytes);
  source.size = bytes.size();
  source.password = "";
  source.pageCount = pages;
  OvidexQpdfDocument* whole = ovidex_qpdf_open_document(&source, Ignore, nullptr);
  ASSERT_NE(whole, nullptr);
  CPageExcerpts excerpts(Data(bytes), bytes.size());
  for (int index = 0; index < pages; ++index) {
    const auto tail = excerpts.Tail(index, pages);
    ASSERT_TRUE(tail) << "page " << index;
    OvidexQpdfDocument* excerpt = ovidex_qpdf_open_page_excerpt(
        Data(bytes), bytes.size(), tail->data(), tail->size(), Ignore, nullptr);
    ASSERT_NE(excerpt, nullptr) << "page " << index;
    for (int forPaper : {0, 1})
      EXPECT_EQ(Copied(excerpt, 0, forPaper), Copied(whole, index, forPaper))
          << "page " << index << (forPaper != 0 ? " on paper" : " on screen");
    ovidex_qpdf_close_document(excerpt);
  }
  ovidex_qpdf_close_document(whole);
}

class ExcerptOfRealForms : public ::testing::TestWithParam<const char*> {};

// Real producers' forms (LibreOffice, PDFBox's fills, pdflatex's hyperref,
// pdftk, Acrobat), with fields on several pages, shared looks, choices,
// NeedAppearances and passwords: each page on screen and on paper, the
// bytes qpdf writes alike.
TEST_P(ExcerptOfRealForms, EveryPageCopiesAsFromTheWholeFile) {
  const std::string bytes = FileBytes(Fixture(GetParam()));
  ASSERT_FALSE(bytes.empty());
  ExpectExcerptCopiesAlike(bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Producers, ExcerptOfRealForms,
    ::testing::Values("acrobat-cjk-form.pdf", "hyperref-large-form.pdf",
                      "hyperref-unicode-form.pdf", "libreoffice-choices-form.pdf",
                      "libreoffice-pin-form.pdf", "libreoffice-repeated-form.pdf",
                      "mixed-script-form.pdf", "needs-appearances-form.pdf",
                      "pdfbox-filled-form.pdf", "pdfbox-real-pin.pdf", "pdftk-filled-form.pdf",
                      "print-flags-form.pdf", "rotated.pdf", "shared-look-form.pdf",
                      "stale-look-form.pdf", "widget-grid.pdf"),
    [](const ::testing::TestParamInfo<const char*>& param) {
      return std::regex_replace(std::string(param.param), std::regex("[^A-Za-z0-9]"), "_");
    });

// A two-page form built by hand: page 1 inherits its resources, box and
// rotation from the tree, its widget's value and type come from a parent
// field, a format action, a link to page 2 and a popup hang off it.
std::string HandBuiltForm(const std::string& pageExtra = "") {
  testsupport::MiniPdf pdf;
  const int catalog = pdf.add("");
  const int tree = pdf.add("");
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int look = pdf.addStream("/Tx BMC BT /F1 12 Tf 2 6 Td (Parent value) Tj ET EMC",
                                 " /Type /XObject /Subtype /Form /BBox [0 0 120 20] /Resources "
                                 "<< /Font << /F1 3 0 R >> >>");
  const int field = pdf.add("");
  const int widget = pdf.add("");
  const int format = pdf.add("<< /S /JavaScript /JS (AFNumber_Format(2,0,0,0,\"\",true);) >>");
  const int content = pdf.addStream("BT /F1 12 Tf 20 150 Td (Page one) Tj ET");
  const int page1 = pdf.add("");
  const int page2 = pdf.add("<< /Type /Page /Parent 2 0 R /Contents " +
                            std::to_string(pdf.addStream("")) + " 0 R >>");
  const auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " /AcroForm << /Fields [" +
                       ref(field) + "] /DA (/F1 0 Tf 0 g) /DR << /Font << /F1 " + ref(font) +
                       " >> >> >> >>");
  pdf.set(tree, "<< /Type /Pages /Kids [" + ref(page1) + " " + ref(page2) +
                    "] /Count 2 /MediaBox [0 0 200 200] /Rotate 90 /Resources << /Font << /F1 " +
                    ref(font) + " >> >> >>");
  pdf.set(field, "<< /FT /Tx /T (amount) /V (Parent value) /Kids [" + ref(widget) + "] >>");
  pdf.set(widget, "<< /Type /Annot /Subtype /Widget /Parent " + ref(field) + " /P " + ref(page1) +
                      " /Rect [20 40 140 60] /F 4 /AP << /N " + ref(look) + " >> /AA << /F " +
                      ref(format) + " >> /A << /S /GoTo /D [" + ref(page2) + " /Fit] >> >>");
  pdf.set(page1, "<< /Type /Page /Parent " + ref(tree) + " /Contents " + ref(content) +
                     " /Annots [" + ref(widget) + "]" + pageExtra + " >>");
  return pdf.build(catalog);
}

// bytes with an update appended that marks object number free: qpdf reads
// it as null from then on.
std::string WithObjectFreed(const std::string& bytes, int number) {
  const std::size_t previous = std::stoul(bytes.substr(bytes.rfind("startxref") + 10));
  const std::size_t size = std::stoul(bytes.substr(bytes.find("/Size ") + 6));
  char row[32];
  std::snprintf(row, sizeof row, "%010d 00001 f \n", 0);
  const std::size_t xref = bytes.size();
  return bytes + "xref\n" + std::to_string(number) + " 1\n" + row + "trailer\n<< /Size " +
         std::to_string(size) + " /Root 1 0 R /Prev " + std::to_string(previous) +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

TEST(PageExcerpt, WhatThePageInheritsAndItsFieldsComeWithIt) {
  const std::string bytes = HandBuiltForm();
  ExpectExcerptCopiesAlike(bytes);
  // Entries the page holds as null, or as a reference to nothing, are the
  // tree's.
  ExpectExcerptCopiesAlike(HandBuiltForm(" /Rotate null /MediaBox 99 0 R"));
  CPageExcerpts excerpts(Data(bytes), bytes.size());
  const auto tail = excerpts.Tail(0, 2);
  ASSERT_TRUE(tail);
  OvidexQpdfDocument* excerpt = ovidex_qpdf_open_page_excerpt(
      Data(bytes), bytes.size(), tail->data(), tail->size(), Ignore, nullptr);
  const std::string copy = Copied(excerpt, 0, 0);
  ovidex_qpdf_close_document(excerpt);
  EXPECT_NE(copy.find("(Parent value) Tj"), std::string::npos) << "the widget's look";
  EXPECT_NE(copy.find("/Rotate 90"), std::string::npos) << "what the page inherits";
}

TEST(PageExcerpt, AnObjectAnUpdateFreedReadsAsQpdfReadsIt) {
  // The parent field freed: the widget keeps its own look, without the
  // field's value or type.
  ExpectExcerptCopiesAlike(WithObjectFreed(HandBuiltForm(), 5));
  // The widget freed: the page has no annotation left.
  ExpectExcerptCopiesAlike(WithObjectFreed(HandBuiltForm(), 6));
}

// Files whose pages qpdf alone numbers as the engine does, or reads at all.
TEST(PageExcerpt, AFileThatDoesNotReadPlainlyGetsNone) {
  const std::string form = HandBuiltForm();
  // Before the cross-reference the text keeps its length, so that every
  // offset holds.
  const auto replaced = [&form](const std::string& from, const std::string& to) {
    std::string bytes = form;
    const std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_TRUE(from.size() == to.size() || at > bytes.find("\nxref\n")) << from;
    return at == std::string::npos ? bytes : bytes.replace(at, from.size(), to);
  };
  const std::string encrypted = replaced("trailer\n<< ", "trailer\n<< /Encrypt 3 0 R ");
  struct Case {
    const char* what;
    std::string bytes;
    int pageCount;
  };
  const Case cases[] = {
      {"the tree's /Count one more than its leaves", replaced("/Count 2", "/Count 3"), 3},
      {"the engine counting other pages than the tree", form, 3},
      {"a page listed twice", replaced("[9 0 R 11 0 R]", "[9 0 R 9 0 R ]"), 2},
      {"the tree's root among its own kids", replaced("[9 0 R 11 0 R]", "[9 0 R 2 0 R ]"), 2},
      {"encrypted", encrypted, 2},
      {"the last startxref lost", replaced("startxref", "startXref"), 2},
      {"an object not where its row says", replaced("9 0 obj", "9 1 obj"), 2},
      {"a row of 19 bytes", replaced(" 00000 n \n", " 00000 n\n "), 2},
      {"a page whose entry names another page as it stands", HandBuiltForm(" /Thumb 11 0 R"), 2},
  };
  for (const Case& c : cases) {
    CPageExcerpts excerpts(Data(c.bytes), c.bytes.size());
    EXPECT_FALSE(excerpts.Tail(0, c.pageCount)) << c.what;
  }
  CPageExcerpts excerpts(Data(encrypted), encrypted.size());
  EXPECT_FALSE(excerpts.Tail(0, 2));
  EXPECT_TRUE(excerpts.Encrypted());
}

}  // namespace
