// The text of form fields as the qpdf writer module draws it: values read
// from PDF text strings, and the fonts a drawn value is written in.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A PDF text string as Unicode: UTF-16BE after a byte-order mark, UTF-8
// after its mark, else PDFDocEncoding. hyperref's `unicode` option writes
// its choice values with a second mark and every zero byte after it
// doubled; that form reads as the value it stands for.
std::u32string DecodeTextString(const std::string& bytes);

// The value of key in dict; null when dict is no dictionary. qpdf only
// warns when a key is asked of another type in an object read from a file,
// but throws for one it made or copied into a document (as the page drawn
// without the engine's form is), where a look would be judged otherwise.
QPDFObjectHandle KeyOf(QPDFObjectHandle dict, const std::string& key);

// A font a field's value is drawn in, and how text is written in it.
class FieldFont {
 public:
  // Mapped: a simple font of ours whose codes stand for the characters
  // its Codes name.
  enum class Coding { None, Standard, WinAnsi, Ucs2, Mapped };
  // The character collection of a Unicode CMap font: only the Korean one
  // holds Hangul, only the simplified Chinese one every simplified form.
  enum class Collection { Other, Korea1, Japan1, GB1, CNS1 };
  using Codes = std::map<char32_t, unsigned char>;

  FieldFont() = default;
  FieldFont(QPDFObjectHandle font, Coding coding, Collection collection = Collection::Other)
      : m_font(font), m_coding(coding), m_collection(collection) {}
  FieldFont(QPDFObjectHandle font, std::shared_ptr<const Codes> codes)
      : m_font(font), m_coding(Coding::Mapped), m_codes(std::move(codes)) {}

  // The font named name in resources, when it can be used to draw text:
  // a simple Latin font or a Type0 font over a Unicode CMap.
  static FieldFont FromResources(QPDFObjectHandle resources, const std::string& name);
  bool Usable() const { return m_coding != Coding::None; }
  QPDFObjectHandle Font() const { return m_font; }
  // The bytes that show text in this font; false when a character has no
  // code in it.
  bool Encode(const std::u32string& text, std::string& out) const;
  // The advance of c in thousandths of the font size.
  double Advance(char32_t c) const;
  double Width(const std::u32string& text, double size) const;

 private:
  QPDFObjectHandle m_font;
  Coding m_coding = Coding::None;
  Collection m_collection = Collection::Other;
  std::shared_ptr<const Codes> m_codes;
};

// The scripts our fonts draw apart: one font has the glyphs of a run of
// one script. Neutral characters (ASCII, blanks) every font has.
enum class Script { Neutral, Alphabetic, Korean, Japanese, Simplified, Traditional };
struct ScriptRun {
  Script script;
  std::u32string text;
};
// text cut where its script changes: Hangul, kana, simplified and
// traditional Han apart from each other and from other alphabets. Han that
// the CJK collections share goes with the CJK text before it (else after
// it, else simplified Chinese, as a lone Han text is drawn); neutral
// characters go with the run before them (else after them).
std::vector<ScriptRun> ScriptRuns(const std::u32string& text);

// Fonts of our own for text a field's font cannot write, made once for a
// document and drawn by viewers from the system's fonts (as they draw
// Acrobat's CJK fields): Helvetica for WinAnsi text; for CJK text an
// unembedded font over the Unicode CMap of the character collection its
// characters belong to (Korean with Hangul, Japanese with kana, traditional
// Chinese with a traditional form, else simplified Chinese); for other
// alphabets (Greek, Cyrillic, Latin beyond WinAnsi) a sans font whose
// codes name their characters' glyphs.
class FallbackFonts {
 public:
  explicit FallbackFonts(QPDF& pdf) : m_pdf(pdf) {}
  // text without the characters no font of ours can draw (emoji, private
  // use, control characters but line breaks).
  static std::u32string Drawable(const std::u32string& text);
  // Unusable when no font of ours has every character of text.
  FieldFont For(const std::u32string& text);
  FieldFont ZapfDingbats();

 private:
  QPDFObjectHandle Made(const std::string& key);
  FieldFont Alphabetic(const std::u32string& text);

  QPDF& m_pdf;
  std::map<std::string, QPDFObjectHandle> m_made;
};

// What a look's content shows as text, as far as its fonts tell.
struct ShownText {
  bool showsText = false;   // a text operator with a string
  bool drawsOther = false;  // an image or a form of its own, not judged
  bool readable = true;     // every string read back through its font
  std::u32string text;
  // Each shown string's text and the height of its baseline in the look's
  // space; and the vertical spans of the rectangles filled in a colour
  // other than white (a list's highlighted rows).
  struct Line {
    std::u32string text;
    double y = 0;
  };
  std::vector<Line> lines;
  std::vector<std::pair<double, double>> highlights;
};

// Reads looks back as text. The fonts and ToUnicode CMaps of many looks are
// read once each (a CMap per stream however many fonts name it), and the
// codes held all together are bounded: past the bound a font reads as not
// readable.
class LookTextReader {
 public:
  LookTextReader();
  ~LookTextReader();
  LookTextReader(const LookTextReader&) = delete;
  LookTextReader& operator=(const LookTextReader&) = delete;
  ShownText Read(QPDFObjectHandle look);

  struct Cache;

 private:
  std::unique_ptr<Cache> m_cache;
};

// One look read back on its own.
ShownText ReadShownText(QPDFObjectHandle look);
