// The text of form fields as the qpdf writer module draws it: values read
// from PDF text strings, and the fonts a drawn value is written in.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <string>

// A PDF text string as Unicode: UTF-16BE after a byte-order mark, UTF-8
// after its mark, else PDFDocEncoding. hyperref's `unicode` option writes
// its choice values with a second mark and every zero byte after it
// doubled; that form reads as the value it stands for.
std::u32string DecodeTextString(const std::string& bytes);

// A font a field's value is drawn in, and how text is written in it.
class FieldFont {
 public:
  enum class Coding { None, Standard, WinAnsi, Ucs2 };

  FieldFont() = default;
  // hangul: a Unicode CMap font whose character collection holds Hangul
  // (only the Korean one does).
  FieldFont(QPDFObjectHandle font, Coding coding, bool hangul = false)
      : m_font(font), m_coding(coding), m_hangul(hangul) {}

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
  bool m_hangul = false;
};

// Fonts of our own for text a field's font cannot write, made once for a
// document: Helvetica for WinAnsi text, else an unembedded CJK font over the
// Unicode CMap of the text's script (Korean when it holds Hangul, else
// Japanese), which viewers draw from the system's fonts, as they draw
// Acrobat's CJK fields.
class FallbackFonts {
 public:
  explicit FallbackFonts(QPDF& pdf) : m_pdf(pdf) {}
  // Unusable when no font of ours has every character of text.
  FieldFont For(const std::u32string& text);
  FieldFont ZapfDingbats();

 private:
  QPDFObjectHandle Made(const std::string& key);

  QPDF& m_pdf;
  std::map<std::string, QPDFObjectHandle> m_made;
};
