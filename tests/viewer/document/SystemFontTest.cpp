// Fonts a document names but does not embed: Korean, Japanese and Chinese
// text in the usual Windows and Acrobat font names is drawn from the system's
// fonts (glyphs where pdftoppm draws them) and its text can be extracted.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/SystemFontInfo.h"
#include "support/MiniPdf.h"
#include "viewer/document/PdfDocument.h"

namespace {

using testsupport::MiniPdf;

struct CjkLine {
  const char* font;      // /BaseFont, not embedded
  const char* subtype;   // of the descendant font
  const char* ordering;  // Adobe character collection
  const char* encoding;  // a predefined CMap of the collection
  int flags;             // font descriptor flags: 4 symbolic, 2 serif
  std::u16string text;
  const char* codes;  // the text in the encoding, hex; null: UTF-16
};

// The names and encodings Korean, Japanese and Chinese documents use, in
// Unicode and in the national code pages.
const std::vector<CjkLine>& Lines() {
  static const std::vector<CjkLine> lines = {
      {"HYGoThic-Medium", "CIDFontType0", "Korea1", "UniKS-UCS2-H", 4, u"전자서명 검증", nullptr},
      {"Batang", "CIDFontType2", "Korea1", "UniKS-UCS2-H", 6, u"바탕체 문서", nullptr},
      {"Gulim", "CIDFontType2", "Korea1", "KSCms-UHC-H", 4, u"전자서명 검증",
       "C0FCC0DABCADB8ED20B0CBC1F5"},
      {"MS-Mincho", "CIDFontType2", "Japan1", "90ms-RKSJ-H", 6, u"電子署名の検証",
       "93648E718F9096BC82CC8C9F8FD8"},
      {"STSong-Light", "CIDFontType0", "GB1", "UniGB-UCS2-H", 6, u"电子签名验证", nullptr},
      {"SimHei", "CIDFontType2", "GB1", "GBK-EUC-H", 4, u"电子签名验证",
       "B5E7D7D3C7A9C3FBD1E9D6A4"},
      {"MingLiU", "CIDFontType2", "CNS1", "ETen-B5-H", 6, u"電子簽名驗證",
       "B971A46CC3B1A657C5E7C3D2"},
  };
  return lines;
}

constexpr int kPageWidth = 300;
constexpr int kLineHeight = 40;
constexpr int kFontSize = 24;

int PageHeight() { return kLineHeight * static_cast<int>(Lines().size()) + 20; }

// Baseline of line i, in page points from the bottom.
int Baseline(std::size_t i) { return PageHeight() - kLineHeight * static_cast<int>(i + 1); }

std::string Utf16Hex(const std::u16string& text) {
  std::string hex;
  char digits[5];
  for (char16_t c : text) {
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(c));
    hex += digits;
  }
  return hex;
}

std::string CjkDocument() {
  MiniPdf pdf;
  std::string fonts;
  std::string content;
  for (std::size_t i = 0; i < Lines().size(); ++i) {
    const CjkLine& line = Lines()[i];
    const std::string name = line.font;
    const int descriptor = pdf.add(
        "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + std::to_string(line.flags) +
        " /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700"
        " /StemV 80 >>");
    const int cid = pdf.add(
        "<< /Type /Font /Subtype /" + std::string(line.subtype) + " /BaseFont /" + name +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (" + line.ordering +
        ") /Supplement 0 >> /FontDescriptor " + std::to_string(descriptor) + " 0 R /DW 1000 >>");
    const int type0 =
        pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /" +
                line.encoding + " /DescendantFonts [" + std::to_string(cid) + " 0 R] >>");
    fonts += " /F" + std::to_string(i) + " " + std::to_string(type0) + " 0 R";
    content += "BT /F" + std::to_string(i) + " " + std::to_string(kFontSize) + " Tf 10 " +
               std::to_string(Baseline(i)) + " Td <" +
               (line.codes ? std::string(line.codes) : Utf16Hex(line.text)) + "> Tj ET\n";
  }
  const int stream = pdf.addStream(content);
  // The page, then its page tree (the next object), then the catalogue.
  const std::string tree = std::to_string(stream + 2);
  const int page = pdf.add("<< /Type /Page /Parent " + tree + " 0 R /MediaBox [0 0 " +
                           std::to_string(kPageWidth) + " " + std::to_string(PageHeight()) +
                           "] /Resources << /Font <<" + fonts + " >> >> /Contents " +
                           std::to_string(stream) + " 0 R >>");
  pdf.add("<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  return pdf.build(pdf.add("<< /Type /Catalog /Pages " + tree + " 0 R >>"));
}

// A grey page, one byte a pixel, top row first.
struct GreyPage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;

  // Dark pixels in the band of line i.
  int InkOfLine(std::size_t i) const {
    const int top = height - Baseline(i) - kLineHeight + 8;
    int ink = 0;
    for (int y = std::max(0, top); y < std::min(height, top + kLineHeight); ++y)
      for (int x = 0; x < width; ++x)
        if (pixels[static_cast<std::size_t>(y * width + x)] < 128) ++ink;
    return ink;
  }
};

GreyPage RenderOurs(CPdfDocument& doc) {
  GreyPage out;
  FPDF_PAGE page = FPDF_LoadPage(doc.m_doc, 0);
  if (page == nullptr) return out;
  out.width = kPageWidth;
  out.height = PageHeight();
  FPDF_BITMAP bitmap = FPDFBitmap_Create(out.width, out.height, 0);
  FPDFBitmap_FillRect(bitmap, 0, 0, out.width, out.height, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(bitmap, page, 0, 0, out.width, out.height, 0, 0);
  const auto* bgrx = static_cast<const unsigned char*>(FPDFBitmap_GetBuffer(bitmap));
  const int stride = FPDFBitmap_GetStride(bitmap);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const unsigned char* p = bgrx + y * stride + x * 4;
      out.pixels.push_back(static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3));
    }
  FPDFBitmap_Destroy(bitmap);
  FPDF_ClosePage(page);
  return out;
}

// pdftoppm's rendering of the same page at 72 dpi (a binary PGM).
GreyPage RenderPeer(const QString& pdf, const QString& prefix) {
  GreyPage out;
  if (QProcess::execute("pdftoppm", {"-r", "72", "-gray", "-singlefile", pdf, prefix}) != 0)
    return out;
  QFile file(prefix + ".pgm");
  if (!file.open(QIODevice::ReadOnly)) return out;
  const QByteArray bytes = file.readAll();
  const QList<QByteArray> header = bytes.left(64).split('\n');
  if (header.size() < 4 || header[0] != "P5") return out;
  const QList<QByteArray> size = header[1].split(' ');
  out.width = size.value(0).toInt();
  out.height = size.value(1).toInt();
  const qsizetype start = header[0].size() + header[1].size() + header[2].size() + 3;
  if (bytes.size() - start < qsizetype{out.width} * out.height) return {};
  out.pixels.assign(bytes.begin() + start,
                    bytes.begin() + start + qsizetype{out.width} * out.height);
  return out;
}

std::u16string ExtractLine(FPDF_TEXTPAGE text, std::size_t i) {
  const double top = Baseline(i) + kFontSize;
  const double bottom = Baseline(i) - 6;
  const int count = FPDFText_GetBoundedText(text, 0, top, kPageWidth, bottom, nullptr, 0);
  std::vector<unsigned short> buffer(static_cast<std::size_t>(std::max(count, 0)) + 1, 0);
  FPDFText_GetBoundedText(text, 0, top, kPageWidth, bottom, buffer.data(), count);
  std::u16string s(buffer.begin(), buffer.begin() + std::max(count, 0));
  while (!s.empty() && (s.back() == 0 || s.back() == u' ')) s.pop_back();
  return s;
}

class SystemFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "viewer_font_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
  }
};

TEST_F(SystemFonts, NonEmbeddedCjkTextIsDrawnWherePdftoppmDrawsIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath("cjk.pdf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const std::string bytes = CjkDocument();
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  file.close();

  CPdfDocument doc;
  ASSERT_TRUE(doc.Open(path));
  const GreyPage ours = RenderOurs(doc);
  const GreyPage peer = RenderPeer(path, dir.filePath("peer"));
  ASSERT_EQ(ours.width, peer.width);
  ASSERT_EQ(ours.height, peer.height);

  FPDF_PAGE page = FPDF_LoadPage(doc.m_doc, 0);
  ASSERT_NE(page, nullptr);
  FPDF_TEXTPAGE text = FPDFText_LoadPage(page);
  for (std::size_t i = 0; i < Lines().size(); ++i) {
    const CjkLine& line = Lines()[i];
    const int mine = ours.InkOfLine(i);
    const int theirs = peer.InkOfLine(i);
    // The same glyphs from the same Noto faces: as much ink, give or take
    // anti-aliasing and the faces' own choice of weight.
    EXPECT_GT(theirs, 200) << line.font << ": pdftoppm drew nothing";
    EXPECT_GT(mine, theirs * 6 / 10) << line.font << " ours " << mine << " pdftoppm " << theirs;
    EXPECT_LT(mine, theirs * 16 / 10) << line.font << " ours " << mine << " pdftoppm " << theirs;
    EXPECT_EQ(ExtractLine(text, i), line.text) << line.font;
  }
  FPDFText_ClosePage(text);
  FPDF_ClosePage(page);
}

// The families fontconfig's configuration lists for a generic style
// ("serif", "sans-serif", "monospace") in a language: the system's own
// account of which fonts have that style.
std::vector<std::string> GenericFamilies(const std::string& generic, const std::string& lang) {
  std::vector<std::string> families;
  FcPattern* pattern =
      FcNameParse(reinterpret_cast<const FcChar8*>((generic + ":lang=" + lang).c_str()));
  if (pattern == nullptr) return families;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i)
    families.emplace_back(reinterpret_cast<const char*>(family));
  FcPatternDestroy(pattern);
  return families;
}

// Whether the face at path has a glyph for every character of text, as
// fontconfig reads the font file itself.
bool FaceCovers(const std::string& path, int faceIndex, const std::u16string& text) {
  int count = 0;
  FcPattern* face =
      FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), faceIndex, nullptr, &count);
  if (face == nullptr) return false;
  FcCharSet* chars = nullptr;
  bool covers = FcPatternGetCharSet(face, FC_CHARSET, 0, &chars) == FcResultMatch;
  for (char16_t c : text) covers = covers && FcCharSetHasChar(chars, c) != FcFalse;
  FcPatternDestroy(face);
  return covers;
}

// A document's font name finds a face that draws its script in its style:
// any family the system counts to that style for the language and that has
// the characters (fonts-noto-cjk gives one, fonts-ipafont or fonts-vlgothic
// another), or the installed family itself when the name is one.
TEST(SystemFontMatch, WindowsAndAcrobatNamesFindTheirStyleAndScript) {
  struct Case {
    const char* face;
    int charset;
    int pitchFamily;
    const char* style;  // generic family asked for, or the installed family itself
    const char* lang;
    std::u16string text;
    bool exact;
  };
  const Case cases[] = {
      {"HYGoThic-Medium", FXFONT_HANGEUL_CHARSET, 0, "sans-serif", "ko", u"전자서명 검증", false},
      {"Batang", FXFONT_HANGEUL_CHARSET, 0, "serif", "ko", u"바탕체 문서", false},
      {"Gulim", FXFONT_HANGEUL_CHARSET, FXFONT_FF_FIXEDPITCH, "monospace", "ko", u"전자서명",
       false},
      {"MS-Mincho", FXFONT_SHIFTJIS_CHARSET, FXFONT_FF_ROMAN, "serif", "ja", u"電子署名の検証",
       false},
      {"SimHei", FXFONT_GB2312_CHARSET, 0, "sans-serif", "zh-cn", u"电子签名验证", false},
      {"MingLiU", FXFONT_CHINESEBIG5_CHARSET, FXFONT_FF_ROMAN, "serif", "zh-tw", u"電子簽名驗證",
       false},
      {"ABCDEF+Noto Sans CJK KR,Bold", FXFONT_HANGEUL_CHARSET, 0, "Noto Sans CJK KR", "ko",
       u"전자서명", true},
      {"DejaVuSans-Bold", FXFONT_ANSI_CHARSET, 0, "DejaVu Sans", "en", u"Signature", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    const platform::SystemFontMatch match =
        platform::MatchSystemFont(FXFONT_FW_NORMAL, false, c.charset, c.pitchFamily, c.face);
    ASSERT_FALSE(match.path.empty());
    EXPECT_EQ(match.exact, c.exact);
    EXPECT_TRUE(FaceCovers(match.path, match.faceIndex, c.text)) << match.family;
    if (c.exact) {
      EXPECT_EQ(match.family, c.style);
    } else {
      const std::vector<std::string> styled = GenericFamilies(c.style, c.lang);
      EXPECT_NE(std::find(styled.begin(), styled.end(), match.family), styled.end())
          << match.family << " is no " << c.style << " family";
    }
  }
}

// A system without the Noto CJK faces but with others that have the
// characters (ghostscript's Droid Sans Fallback, the IPA fonts) finds a face
// for the Chinese scripts that has them: the one that holds the most of the
// language's characters, not the first face with one common character (IPA
// Gothic has no simplified forms). Korean, which none of them has (Droid
// Sans Fallback holds one syllable), finds no face rather than one without
// its glyphs.
TEST(SystemFontMatch, WithoutNotoCjkAFaceThatHasTheCharactersIsFound) {
  const char* droid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
  if (!QFile::exists(droid)) GTEST_SKIP() << "fonts-droid-fallback is not installed";
  FcConfig* system = FcConfigReference(nullptr);
  FcConfig* bare = FcConfigCreate();
  for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", droid})
    if (QFile::exists(file)) FcConfigAppFontAddFile(bare, reinterpret_cast<const FcChar8*>(file));
  ASSERT_TRUE(FcConfigSetCurrent(bare));
  FcConfigDestroy(bare);
  const struct {
    const char* face;
    int charset;
    std::u16string text;
  } cases[] = {
      {"SimHei", FXFONT_GB2312_CHARSET, u"电子签名验证"},
      {"MingLiU", FXFONT_CHINESEBIG5_CHARSET, u"電子簽名驗證"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    const platform::SystemFontMatch match =
        platform::MatchSystemFont(FXFONT_FW_NORMAL, false, c.charset, 0, c.face);
    EXPECT_TRUE(FaceCovers(match.path, match.faceIndex, c.text)) << match.path;
  }
  EXPECT_EQ(platform::MatchSystemFont(FXFONT_FW_NORMAL, false, FXFONT_HANGEUL_CHARSET, 0,
                                      "HYGoThic-Medium")
                .path,
            "");
  FcConfigSetCurrent(system);
  FcConfigDestroy(system);
}

}  // namespace
