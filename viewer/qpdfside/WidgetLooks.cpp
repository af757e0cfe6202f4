#include "viewer/qpdfside/WidgetLooks.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <map>
#include <set>
#include <string>

#include "viewer/qpdfside/FieldText.h"

namespace {

// Field flags (/Ff) and annotation flags (/F) the looks depend on.
constexpr int kMultiline = 1 << 12;
constexpr int kPassword = 1 << 13;
constexpr int kRadio = 1 << 15;
constexpr int kPushbutton = 1 << 16;
constexpr int kCombo = 1 << 17;
constexpr int kComb = 1 << 24;
constexpr int kHidden = 1 << 1;

std::string Number(double value) { return QUtil::double_to_string(value, 3); }

// What a /DA string asks for: the font resource, its size (0: fit the
// widget) and the text colour operator.
struct DefaultAppearance {
  std::string font;
  double size = 0;
  std::string colour = "0 g";
};

// A name token with its #xx escapes undone.
std::string DecodeName(const std::string& token) {
  std::string name;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '#' && i + 2 < token.size() &&
        std::isxdigit(static_cast<unsigned char>(token[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(token[i + 2]))) {
      name += static_cast<char>(std::stoi(token.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      name += token[i];
    }
  }
  return name;
}

DefaultAppearance ParseDefaultAppearance(const std::string& da) {
  std::vector<std::string> tokens;
  std::string token;
  for (char c : da) {
    const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
    if ((space || c == '/') && !token.empty()) {
      tokens.push_back(token);
      token.clear();
    }
    if (!space) token += c;
  }
  if (!token.empty()) tokens.push_back(token);
  DefaultAppearance parsed;
  std::vector<std::string> operands;
  // Numbers are written again as numbers, so nothing else of the string
  // reaches the look.
  auto number = [](const std::string& t, double& value) {
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    return end != t.c_str() && *end == '\0' && std::isfinite(value);
  };
  for (const std::string& t : tokens) {
    const bool operand = t[0] == '/' || std::isdigit(static_cast<unsigned char>(t[0])) ||
                         t[0] == '.' || t[0] == '-' || t[0] == '+';
    if (operand) {
      operands.push_back(t);
      continue;
    }
    const std::size_t n = operands.size();
    double value = 0;
    if (t == "Tf" && n >= 2 && operands[n - 2][0] == '/' && number(operands[n - 1], value)) {
      parsed.font = DecodeName(operands[n - 2]);
      parsed.size = std::clamp(value, 0.0, 1000.0);
    } else if ((t == "g" && n >= 1) || (t == "rg" && n >= 3) || (t == "k" && n >= 4)) {
      const std::size_t count = t == "g" ? 1 : t == "rg" ? 3 : 4;
      std::string colour;
      for (std::size_t i = n - count; i < n && number(operands[i], value); ++i)
        colour += Number(value) + " ";
      if (std::count(colour.begin(), colour.end(), ' ') == static_cast<long>(count))
        parsed.colour = colour + t;
    }
    operands.clear();
  }
  return parsed;
}

// The space a widget's look draws in: its rectangle, turned as /MK /R asks.
struct LookBox {
  double width = 0;
  double height = 0;
  std::string matrix;  // empty when not turned
};

LookBox BoxOf(QPDFAnnotationObjectHelper& widget) {
  const QPDFObjectHandle::Rectangle rect = widget.getRect();
  LookBox box{std::abs(rect.urx - rect.llx), std::abs(rect.ury - rect.lly), {}};
  QPDFObjectHandle rotation = KeyOf(widget.getObjectHandle().getKey("/MK"), "/R");
  // Only quarter turns are meant; any other number reads as none.
  const double r = rotation.isNumber() ? std::fmod(rotation.getNumericValue(), 360.0) : 0;
  const int turn = r == 90 || r == -270    ? 90
                   : r == 180 || r == -180 ? 180
                   : r == 270 || r == -90  ? 270
                                           : 0;
  if (turn == 90 || turn == 270) std::swap(box.width, box.height);
  if (turn == 90) box.matrix = "[0 1 -1 0 0 0]";
  if (turn == 180) box.matrix = "[-1 0 0 -1 0 0]";
  if (turn == 270) box.matrix = "[0 -1 1 0 0 0]";
  return box;
}

// The fill or stroke operator for a colour array of /MK (gray, RGB or
// CMYK); empty for none (an empty array is transparent).
std::string ColourOperator(QPDFObjectHandle colour, bool stroke) {
  if (!colour.isArray()) return {};
  const int n = colour.getArrayNItems();
  const char* op = n == 1   ? (stroke ? "G" : "g")
                   : n == 3 ? (stroke ? "RG" : "rg")
                   : n == 4 ? (stroke ? "K" : "k")
                            : nullptr;
  if (op == nullptr) return {};
  std::string text;
  for (int i = 0; i < n; ++i) {
    QPDFObjectHandle component = colour.getArrayItem(i);
    if (!component.isNumber()) return {};
    text += Number(component.getNumericValue()) + " ";
  }
  return text + op;
}

// The background and border /MK and /BS ask for, and the border's width
// (0 without one), which the content keeps clear of.
struct Frame {
  std::string content;
  double border = 0;
};

Frame FrameOf(QPDFAnnotationObjectHelper& widget, const LookBox& box) {
  QPDFObjectHandle annot = widget.getObjectHandle();
  QPDFObjectHandle mk = annot.getKey("/MK");
  Frame frame;
  if (!mk.isDictionary()) return frame;
  double width = 1;
  std::string style = "/S";
  std::string dash;
  QPDFObjectHandle bs = annot.getKey("/BS");
  QPDFObjectHandle border = annot.getKey("/Border");
  if (bs.isDictionary()) {
    if (bs.getKey("/W").isNumber()) width = bs.getKey("/W").getNumericValue();
    if (bs.getKey("/S").isName()) style = bs.getKey("/S").getName();
    QPDFObjectHandle d = bs.getKey("/D");
    std::string lengths;
    if (d.isArray())
      for (QPDFObjectHandle length : d.aitems())
        if (length.isNumber()) lengths += Number(length.getNumericValue()) + " ";
    dash = "[" + (lengths.empty() ? std::string("3") : lengths) + "] 0 d ";
  } else if (border.isArray() && border.getArrayNItems() >= 3 &&
             border.getArrayItem(2).isNumber()) {
    width = border.getArrayItem(2).getNumericValue();
  }
  const double w = box.width;
  const double h = box.height;
  const std::string fill = ColourOperator(mk.getKey("/BG"), false);
  if (!fill.empty())
    frame.content += "q " + fill + " 0 0 " + Number(w) + " " + Number(h) + " re f Q\n";
  const std::string stroke = ColourOperator(mk.getKey("/BC"), true);
  if (stroke.empty() || width <= 0 || width * 2 >= std::min(w, h)) return frame;
  frame.border = width;
  const std::string half = Number(width / 2);
  if (style == "/U") {
    frame.content += "q " + stroke + " " + Number(width) + " w 0 " + half + " m " + Number(w) +
                     " " + half + " l S Q\n";
    return frame;
  }
  frame.content += "q " + stroke + " " + Number(width) + " w " + (style == "/D" ? dash : "") +
                   half + " " + half + " " + Number(w - width) + " " + Number(h - width) +
                   " re S Q\n";
  // Beveled and inset borders take twice the width inside.
  if (style == "/B" || style == "/I") frame.border = width * 2;
  return frame;
}

// Whether a content stream paints anything.
class PaintFinder : public QPDFObjectHandle::ParserCallbacks {
 public:
  void handleObject(QPDFObjectHandle object) override {
    static const std::set<std::string> kPainting = {"Tj", "TJ", "'", "\"", "Do", "f",  "F",  "f*",
                                                    "S",  "s",  "B", "B*", "b",  "b*", "sh", "BI"};
    if (object.isOperator() && kPainting.count(object.getOperatorValue()) != 0) paints = true;
  }
  void handleEOF() override {}
  bool paints = false;
};

bool HasArea(QPDFObjectHandle stream) {
  QPDFObjectHandle bbox = stream.getDict().getKey("/BBox");
  if (!bbox.isArray() || bbox.getArrayNItems() != 4) return false;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    if (!bbox.getArrayItem(i).isNumber()) return false;
    v[i] = bbox.getArrayItem(i).getNumericValue();
  }
  return std::abs(v[2] - v[0]) > 0 && std::abs(v[3] - v[1]) > 0;
}

// True when stream has an area to draw in and, when ink is asked for,
// paints something. A stream qpdf cannot read counts as drawn: it is the
// producer's, not ours to judge.
bool UsableLook(QPDFObjectHandle stream, bool inkExpected) {
  if (!stream.isStream() || !HasArea(stream)) return false;
  if (!inkExpected) return true;
  PaintFinder finder;
  try {
    stream.parseAsContents(&finder);
  } catch (const std::exception&) {
    return true;
  }
  return finder.paints;
}

// A new look: a form XObject over box with the fonts it uses.
QPDFObjectHandle NewLook(QPDF& pdf, const LookBox& box, const std::string& content,
                         const std::map<std::string, QPDFObjectHandle>& fonts) {
  QPDFObjectHandle look = pdf.newStream(content);
  QPDFObjectHandle dict = look.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  dict.replaceKey("/BBox", QPDFObjectHandle::newArray(
                               QPDFObjectHandle::Rectangle(0, 0, box.width, box.height)));
  if (!box.matrix.empty()) dict.replaceKey("/Matrix", QPDFObjectHandle::parse(box.matrix));
  QPDFObjectHandle fontDict = QPDFObjectHandle::newDictionary();
  for (const auto& [name, font] : fonts) fontDict.replaceKey(name, font);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/Font", fontDict);
  dict.replaceKey("/Resources", resources);
  return look;
}

// Gives widget look as its normal appearance; a dictionary another widget
// may share is copied, not changed.
void ReplaceNormalLook(QPDFAnnotationObjectHelper& widget, QPDFObjectHandle look) {
  QPDFObjectHandle annot = widget.getObjectHandle();
  QPDFObjectHandle ap = annot.getKey("/AP");
  QPDFObjectHandle newAp = ap.isDictionary() ? ap.shallowCopy() : QPDFObjectHandle::newDictionary();
  newAp.replaceKey("/N", look);
  annot.replaceKey("/AP", newAp);
}

std::string HexString(const std::string& bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string hex = "<";
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex + ">";
}

// A PDF text string: UTF-16BE after its byte-order mark.
std::string Utf16Text(const std::u32string& text) {
  std::string bytes("\xFE\xFF");
  auto unit = [&](char32_t u) {
    bytes += static_cast<char>((u >> 8) & 0xFF);
    bytes += static_cast<char>(u & 0xFF);
  };
  for (char32_t c : text) {
    if (c < 0x10000) {
      unit(c);
    } else {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return bytes;
}

// The field a widget belongs to, read through its /Parent chain.
struct FieldOfWidget {
  QPDFFormFieldObjectHelper field;
  std::string type;
  int flags = 0;
  explicit FieldOfWidget(QPDFObjectHandle widget) : field(widget) {
    type = field.getInheritableFieldValueAsName("/FT");
    QPDFObjectHandle ff = field.getInheritableFieldValue("/Ff");
    flags = ff.isInteger() ? static_cast<int>(ff.getIntValue()) : 0;
  }
};

// The items of a choice field: what each shows and what it stands for.
struct ChoiceItem {
  std::u32string shown;
  std::string exported;  // the raw string /V holds when it is chosen
};

std::vector<ChoiceItem> ItemsOf(QPDFFormFieldObjectHelper& field) {
  std::vector<ChoiceItem> items;
  QPDFObjectHandle opt = field.getInheritableFieldValue("/Opt");
  if (!opt.isArray()) return items;
  for (QPDFObjectHandle entry : opt.aitems()) {
    if (entry.isString()) {
      items.push_back({DecodeTextString(entry.getStringValue()), entry.getStringValue()});
    } else if (entry.isArray() && entry.getArrayNItems() >= 2 && entry.getArrayItem(0).isString() &&
               entry.getArrayItem(1).isString()) {
      items.push_back({DecodeTextString(entry.getArrayItem(1).getStringValue()),
                       entry.getArrayItem(0).getStringValue()});
    }
  }
  return items;
}

// The items a list shows chosen: those /I names, else those whose export
// value /V holds.
std::set<int> ChosenItems(QPDFFormFieldObjectHelper& field, const std::vector<ChoiceItem>& items,
                          const std::vector<std::u32string>& values) {
  std::set<int> chosen;
  QPDFObjectHandle indices = field.getInheritableFieldValue("/I");
  if (indices.isArray()) {
    for (QPDFObjectHandle i : indices.aitems())
      if (i.isInteger()) chosen.insert(static_cast<int>(i.getIntValue()));
  } else {
    for (std::size_t i = 0; i < items.size(); ++i)
      for (const std::u32string& value : values)
        if (DecodeTextString(items[i].exported) == value) chosen.insert(static_cast<int>(i));
  }
  return chosen;
}

// The values /V holds, as text.
std::vector<std::u32string> ValuesOf(QPDFFormFieldObjectHelper& field) {
  std::vector<std::u32string> values;
  QPDFObjectHandle v = field.getInheritableFieldValue("/V");
  if (v.isString()) values.push_back(DecodeTextString(v.getStringValue()));
  if (v.isArray())
    for (QPDFObjectHandle item : v.aitems())
      if (item.isString()) values.push_back(DecodeTextString(item.getStringValue()));
  return values;
}

// Greedy lines of text no wider than width: at blanks where a line has
// them, else between characters (as CJK text breaks).
template <class Measure>
std::vector<std::u32string> WrapLines(const std::u32string& text, const Measure& measure,
                                      double size, double width) {
  std::vector<std::u32string> lines;
  std::u32string paragraph;
  auto wrapParagraph = [&](const std::u32string& para) {
    std::u32string line;
    std::size_t lastBlank = std::u32string::npos;
    for (char32_t c : para) {
      line += c;
      if (c == U' ') lastBlank = line.size() - 1;
      if (measure.Width(line, size) <= width || line.size() == 1) continue;
      if (lastBlank != std::u32string::npos && lastBlank > 0) {
        lines.push_back(line.substr(0, lastBlank));
        line = line.substr(lastBlank + 1);
      } else {
        lines.push_back(line.substr(0, line.size() - 1));
        line = line.substr(line.size() - 1);
      }
      lastBlank = line.find_last_of(U' ');
    }
    lines.push_back(line);
  };
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == U'\n' || text[i] == U'\r') {
      wrapParagraph(paragraph);
      paragraph.clear();
      if (i + 1 < text.size() && text[i] == U'\r' && text[i + 1] == U'\n') ++i;
    } else {
      paragraph += text[i];
    }
  }
  return lines;
}

// What a widget's text look is drawn from: the field's font where it can
// write every line, else ours; a text no one font writes is drawn in runs,
// each script in a font that has its glyphs (the resources /FV, /FV1, ...).
struct TextStyle {
  std::vector<FieldFont> fonts;
  std::map<Script, std::size_t> byScript;  // empty: fonts[0] draws all
  double size = 0;
  std::string colour;

  struct Run {
    std::size_t font;
    std::u32string text;
  };
  // text in the runs that are drawn: a run no font writes is left out.
  std::vector<Run> Runs(const std::u32string& text) const {
    if (byScript.empty()) return {{0, text}};
    std::vector<Run> runs;
    std::string encoded;
    for (const ScriptRun& run : ScriptRuns(text)) {
      // The script's font, else (a piece read apart from its neighbours)
      // any font that writes it.
      const auto found = byScript.find(run.script);
      std::size_t font = found != byScript.end() ? found->second : fonts.size();
      if (font == fonts.size() || !fonts[font].Encode(run.text, encoded)) font = Writer(run.text);
      if (font == fonts.size()) continue;
      if (!runs.empty() && runs.back().font == font)
        runs.back().text += run.text;
      else
        runs.push_back({font, run.text});
    }
    return runs;
  }
  // The first font that writes text; fonts.size() for none.
  std::size_t Writer(const std::u32string& text) const {
    std::string encoded;
    std::size_t font = 0;
    while (font < fonts.size() && !fonts[font].Encode(text, encoded)) ++font;
    return font;
  }
  std::u32string Drawn(const std::u32string& text) const {
    std::u32string drawn;
    for (const Run& run : Runs(text)) drawn += run.text;
    return drawn;
  }
  double Width(const std::u32string& text, double fontSize) const {
    double width = 0;
    for (const Run& run : Runs(text)) width += fonts[run.font].Width(run.text, fontSize);
    return width;
  }
  static std::string Resource(std::size_t font) {
    return font == 0 ? "/FV" : "/FV" + std::to_string(font);
  }
  // One line of text at (x, y): in one font, in the font set before the
  // lines; in several, each run with its own.
  std::string Show(const std::u32string& text, double x, double y) const {
    std::string line = "1 0 0 1 " + Number(x) + " " + Number(y) + " Tm";
    std::string encoded;
    for (const Run& run : Runs(text)) {
      fonts[run.font].Encode(run.text, encoded);
      if (fonts.size() > 1) line += " " + Resource(run.font) + " " + Number(size) + " Tf";
      line += " " + HexString(encoded) + " Tj";
    }
    return line + "\n";
  }
};

class LookMaker {
 public:
  explicit LookMaker(QPDF& pdf) : m_pdf(pdf), m_fallback(pdf) {}

  // Text and choice widgets: a look for the value. False when no font
  // can write it.
  bool MakeVariableTextLook(QPDFAnnotationObjectHelper& widget, FieldOfWidget& field);
  // Check boxes and radio buttons: looks for the on and off states where
  // they have none.
  void MakeButtonLooks(QPDFAnnotationObjectHelper& widget, FieldOfWidget& field);

 private:
  bool StyleFor(QPDFAnnotationObjectHelper& widget, FieldOfWidget& field,
                const std::vector<std::u32string>& texts, TextStyle& style);
  FieldFont FieldFontOf(QPDFAnnotationObjectHelper& widget, FieldOfWidget& field,
                        const std::string& name);

  QPDF& m_pdf;
  FallbackFonts m_fallback;
};

// The field's font: from the widget's own resources (as LibreOffice
// writes them), else the form's.
FieldFont LookMaker::FieldFontOf(QPDFAnnotationObjectHelper& widget, FieldOfWidget& field,
                                 const std::string& name) {
  FieldFont own = FieldFont::FromResources(widget.getObjectHandle().getKey("/DR"), name);
  return own.Usable() ? own : FieldFont::FromResources(field.field.getDefaultResources(), name);
}

bool LookMaker::StyleFor(QPDFAnnotationObjectHelper& widget, FieldOfWidget& field,
                         const std::vector<std::u32string>& texts, TextStyle& style) {
  const DefaultAppearance da = ParseDefaultAppearance(field.field.getDefaultAppearance());
  style.size = da.size;
  style.colour = da.colour;
  std::u32string all;
  for (const std::u32string& text : texts)
    for (char32_t c : text)
      if (c != U'\n' && c != U'\r') all += c;
  std::string encoded;
  const FieldFont own = FieldFontOf(widget, field, da.font);
  const auto writes = [&](const FieldFont& font, const std::u32string& text) {
    return font.Usable() && font.Encode(text, encoded);
  };
  if (writes(own, all)) {
    style.fonts = {own};
    return true;
  }
  const FieldFont ours = m_fallback.For(all);
  if (writes(ours, all)) {
    style.fonts = {ours};
    return true;
  }
  // No one font writes it all: a font for each script, the field's where
  // it writes that script's characters.
  std::map<Script, std::u32string> byScript;
  for (const std::u32string& text : texts)
    for (const ScriptRun& run : ScriptRuns(text)) byScript[run.script] += run.text;
  for (const auto& [script, text] : byScript) {
    const FieldFont font = writes(own, text) ? own : m_fallback.For(text);
    if (!writes(font, text)) continue;
    std::size_t index = 0;
    while (index < style.fonts.size() && !style.fonts[index].Font().isSameObjectAs(font.Font()))
      ++index;
    if (index == style.fonts.size()) style.fonts.push_back(font);
    style.byScript[script] = index;
  }
  return !style.fonts.empty();
}

bool LookMaker::MakeVariableTextLook(QPDFAnnotationObjectHelper& widget, FieldOfWidget& field) {
  const bool choice = field.type == "/Ch";
  const bool list = choice && (field.flags & kCombo) == 0;
  std::vector<ChoiceItem> items = choice ? ItemsOf(field.field) : std::vector<ChoiceItem>();
  std::vector<std::u32string> values = ValuesOf(field.field);
  // A combo box shows the chosen item's text, a text field its value.
  std::u32string shown = values.empty() ? std::u32string() : values.front();
  if (choice && !list)
    for (const ChoiceItem& item : items)
      if (DecodeTextString(item.exported) == shown) shown = item.shown;
  if (!choice && (field.flags & kPassword) != 0) shown.assign(shown.size(), U'*');

  const bool multiline = !choice && (field.flags & kMultiline) != 0;
  // One line's field shows a line break as a blank.
  if (!multiline)
    std::replace_if(
        shown.begin(), shown.end(), [](char32_t c) { return c == U'\n' || c == U'\r'; }, U' ');
  // Characters no font draws (emoji) leave the rest to be drawn; the text
  // they stood in still reads whole (ActualText).
  const std::u32string whole = shown;
  shown = FallbackFonts::Drawable(shown);
  for (ChoiceItem& item : items) item.shown = FallbackFonts::Drawable(item.shown);
  std::vector<std::u32string> texts{shown};
  if (list) {
    texts.clear();
    for (const ChoiceItem& item : items) texts.push_back(item.shown);
  }
  TextStyle style;
  if (!StyleFor(widget, field, texts, style)) return false;

  const LookBox box = BoxOf(widget);
  const Frame frame = FrameOf(widget, box);
  const double pad = frame.border + 2;
  const double innerWidth = std::max(1.0, box.width - 2 * pad);
  const double innerHeight = std::max(1.0, box.height - 2 * frame.border);
  double size = style.size;
  if (size <= 0) {
    size = (multiline || list) ? 12 : std::min(12.0, innerHeight * 0.7);
    if (!multiline && !list) {
      const double width = style.Width(shown, size);
      if (width > innerWidth) size = std::max(4.0, size * innerWidth / width);
    }
  }

  std::string body = "/Tx BMC\nq " + Number(frame.border) + " " + Number(frame.border) + " " +
                     Number(box.width - 2 * frame.border) + " " +
                     Number(box.height - 2 * frame.border) + " re W n\n";
  style.size = size;
  std::string text;
  const double lineHeight = size * 1.15;
  if (list) {
    QPDFObjectHandle ti = field.field.getInheritableFieldValue("/TI");
    const long long top =
        ti.isInteger() ? std::clamp(ti.getIntValue(), 0LL, static_cast<long long>(items.size()))
                       : 0;
    const std::set<int> chosen = ChosenItems(field.field, items, values);
    double y = box.height - frame.border - 1;
    for (std::size_t i = static_cast<std::size_t>(top); i < items.size() && y > frame.border; ++i) {
      y -= lineHeight;
      if (chosen.count(static_cast<int>(i)) != 0)
        body += "q 0.6 0.757 0.855 rg " + Number(frame.border) + " " + Number(y) + " " +
                Number(box.width - 2 * frame.border) + " " + Number(lineHeight) + " re f Q\n";
      text += style.Show(items[i].shown, pad, y + (lineHeight - size) / 2 + 0.22 * size);
    }
  } else if (multiline) {
    double y = box.height - pad - size * 0.9;
    for (const std::u32string& line : WrapLines(shown, style, size, innerWidth)) {
      text += style.Show(line, pad, y);
      y -= lineHeight;
    }
  } else {
    const double baseline = (box.height - size) / 2 + 0.22 * size;
    QPDFObjectHandle maxLen = field.field.getInheritableFieldValue("/MaxLen");
    if (!choice && (field.flags & kComb) != 0 && maxLen.isInteger() && maxLen.getIntValue() > 0) {
      const double cell = box.width / static_cast<double>(maxLen.getIntValue());
      for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::u32string one(1, shown[i]);
        text += style.Show(one, static_cast<double>(i) * cell + (cell - style.Width(one, size)) / 2,
                           baseline);
      }
    } else {
      const double width = style.Width(shown, size);
      const int quadding = field.field.getQuadding();
      const double x = quadding == 1   ? (box.width - width) / 2
                       : quadding == 2 ? box.width - pad - width
                                       : pad;
      text += style.Show(shown, x, baseline);
    }
  }
  if (!text.empty()) {
    const bool dropped = !list && whole != style.Drawn(shown);
    if (dropped) body += "/Span << /ActualText " + HexString(Utf16Text(whole)) + " >> BDC\n";
    body += "BT\n/FV " + Number(size) + " Tf " + style.colour + "\n" + text + "ET\n";
    if (dropped) body += "EMC\n";
  }
  body += "Q\nEMC\n";
  std::map<std::string, QPDFObjectHandle> fonts;
  for (std::size_t i = 0; i < style.fonts.size(); ++i)
    fonts[TextStyle::Resource(i)] = style.fonts[i].Font();
  ReplaceNormalLook(widget, NewLook(m_pdf, box, frame.content + body, fonts));
  return true;
}

// ZapfDingbats advances of the marks check boxes and radio buttons use.
double DingbatAdvance(char c) {
  switch (c) {
    case '4':
      return 846;
    case 'l':
      return 791;
    case 'H':
      return 816;
    case 'u':
      return 759;
    case 'n':
      return 761;
    case '8':
      return 776;
    default:
      return 800;
  }
}

void LookMaker::MakeButtonLooks(QPDFAnnotationObjectHelper& widget, FieldOfWidget& field) {
  QPDFObjectHandle annot = widget.getObjectHandle();
  QPDFObjectHandle ap = annot.getKey("/AP");
  QPDFObjectHandle normal = KeyOf(ap, "/N");
  // The widget's own on state: the one its looks or /AS name. A check box
  // that is a field of its own and names none is on for its value; a kid
  // of a field that names none is never on, as no value can choose it.
  std::string on;
  for (QPDFObjectHandle states : {normal, KeyOf(ap, "/D")})
    if (states.isDictionary())
      for (const std::string& key : states.getKeys())
        if (on.empty() && key != "/Off") on = key;
  QPDFObjectHandle as = annot.getKey("/AS");
  if (on.empty() && as.isName() && as.getName() != "/Off") on = as.getName();
  QPDFObjectHandle value = field.field.getInheritableFieldValue("/V");
  const bool kid = annot.getKey("/Parent").isDictionary();
  if (on.empty() && !kid && (field.flags & kRadio) == 0)
    on = value.isName() && value.getName() != "/Off" ? value.getName() : "/Yes";
  // The value chooses; /AS only speaks for a field without one.
  const bool chosen = !on.empty() && value.isName() && value.getName() == on;
  const std::string state = value.isName() ? (chosen ? on : "/Off")
                            : as.isName()  ? as.getName()
                                           : "/Off";
  QPDFObjectHandle current =
      normal.isDictionary() ? normal.getKey(state) : QPDFObjectHandle::newNull();
  if (UsableLook(current, state != "/Off")) {
    if (as.isName() && as.getName() != state)
      annot.replaceKey("/AS", QPDFObjectHandle::newName(state));
    return;
  }

  const LookBox box = BoxOf(widget);
  const Frame frame = FrameOf(widget, box);
  const DefaultAppearance da = ParseDefaultAppearance(field.field.getDefaultAppearance());
  QPDFObjectHandle caption = KeyOf(annot.getKey("/MK"), "/CA");
  const std::string ca = caption.isString() ? caption.getStringValue() : std::string();
  const char mark = !ca.empty() ? ca[0] : (field.flags & kRadio) != 0 ? 'l' : '4';
  const double inner = std::max(1.0, std::min(box.width, box.height) - 2 * frame.border);
  // Size 0 fits the mark to the box, as poppler draws it.
  const double size =
      da.size > 0 ? da.size : 0.9 * inner * 1000 / std::max(DingbatAdvance(mark), 700.0);
  const double x = (box.width - DingbatAdvance(mark) * size / 1000) / 2;
  const double y = (box.height - 0.7 * size) / 2;
  std::string encoded;
  std::string markText = "q BT /FZ " + Number(size) + " Tf " + da.colour + " " + Number(x) + " " +
                         Number(y) + " Td " + HexString(std::string(1, mark)) + " Tj ET Q\n";
  QPDFObjectHandle onLook =
      NewLook(m_pdf, box, frame.content + markText, {{"/FZ", m_fallback.ZapfDingbats().Font()}});
  QPDFObjectHandle offLook = NewLook(m_pdf, box, frame.content, {});

  // Only the states without a usable look get ours.
  QPDFObjectHandle states =
      normal.isDictionary() ? normal.shallowCopy() : QPDFObjectHandle::newDictionary();
  bool made = false;
  if (!on.empty() && !UsableLook(states.getKey(on), true)) {
    states.replaceKey(on, onLook);
    made = true;
  }
  if (!UsableLook(states.getKey("/Off"), false)) {
    states.replaceKey("/Off", offLook);
    made = true;
  }
  // A state that names no look of either kind (a producer's slip) is left
  // as its viewers drew it.
  if (!made) return;
  QPDFObjectHandle newAp = ap.isDictionary() ? ap.shallowCopy() : QPDFObjectHandle::newDictionary();
  newAp.replaceKey("/N", states);
  annot.replaceKey("/AP", newAp);
  annot.replaceKey("/AS", QPDFObjectHandle::newName(!on.empty() && state == on ? on : "/Off"));
}

// What decides whether a text or choice look fits more than one widget:
// the value and the /MK it is drawn with.
std::string LookKey(QPDFAnnotationObjectHelper& widget, FieldOfWidget& field) {
  return field.field.getInheritableFieldValue("/V").unparse() + "|" +
         widget.getObjectHandle().getKey("/MK").unparse() + "|" +
         field.field.getDefaultAppearance();
}

// Text without blanks, line breaks and marks that draw nothing: a look
// wraps and spaces its value as it likes.
std::u32string Compact(const std::u32string& text) {
  std::u32string compact;
  for (char32_t c : text)
    if (c > U' ' && c != 0xA0 && c != 0xFEFF && !(c >= 0x200B && c <= 0x200F) &&
        !(c >= 0x2028 && c <= 0x202E) && !(c >= 0x2060 && c <= 0x206F))
      compact += c;
  return compact;
}

bool IsRightToLeft(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF);
}

// text with its right-to-left runs turned round: the order some producers
// write Hebrew and Arabic in.
std::u32string VisualOrder(std::u32string text) {
  for (auto start = text.begin(); start != text.end();) {
    if (!IsRightToLeft(*start)) {
      ++start;
      continue;
    }
    auto end = std::find_if_not(start, text.end(), IsRightToLeft);
    std::reverse(start, end);
    start = end;
  }
  return text;
}

// Whether drawn (compacted) reads as value: whole, in either order of its
// right-to-left runs, or without what no font draws (a producer leaves an
// emoji out as we do).
bool ReadsAs(const std::u32string& drawn, const std::u32string& value) {
  const std::u32string whole = Compact(value);
  if (drawn == whole || drawn == VisualOrder(whole)) return true;
  const std::u32string drawable = Compact(FallbackFonts::Drawable(value));
  return !drawable.empty() && drawable != whole && drawn == drawable;
}

// Characters a look shows in place of a password's.
bool IsMask(char32_t c) { return c == U'*' || c == 0x2022 || c == 0x2217 || c == 0x25CF; }

// Whether a list's look highlights the rows of the chosen items and no
// other: a row counts as highlighted where its text stands within a filled
// rectangle lower than the look (one as high is a background). Chosen
// items scrolled out of the look are not asked for.
bool ShowsSelection(QPDFObjectHandle look, const ShownText& shown, FieldOfWidget& field) {
  const std::vector<ChoiceItem> items = ItemsOf(field.field);
  const std::set<int> chosen = ChosenItems(field.field, items, ValuesOf(field.field));
  std::set<std::u32string> chosenTexts;
  for (int i : chosen)
    if (i >= 0 && static_cast<std::size_t>(i) < items.size())
      chosenTexts.insert(Compact(items[static_cast<std::size_t>(i)].shown));
  QPDFObjectHandle bbox = look.getDict().getKey("/BBox");
  const double height =
      std::abs(bbox.getArrayItem(3).getNumericValue() - bbox.getArrayItem(1).getNumericValue());
  std::set<std::u32string> highlighted;
  std::set<std::u32string> drawn;
  for (const ShownText::Line& line : shown.lines) {
    const std::u32string text = Compact(line.text);
    if (text.empty()) continue;
    drawn.insert(text);
    for (const auto& [low, high] : shown.highlights)
      if (high - low < 0.9 * height && line.y >= low && line.y <= high) highlighted.insert(text);
  }
  for (const std::u32string& text : highlighted)
    if (chosenTexts.count(text) == 0) return false;
  for (const std::u32string& text : chosenTexts)
    if (drawn.count(text) != 0 && highlighted.count(text) == 0) return false;
  return true;
}

// Whether a password look is small enough to be read: such looks take a
// few hundred bytes, and one far larger (whose content, once inflated,
// could be larger still) is not read and counts as showing the secret.
bool SmallLook(QPDFObjectHandle look) {
  constexpr std::size_t kMaxPasswordLookBytes = 64 << 10;
  return look.getRawStreamData()->getSize() <= kMaxPasswordLookBytes;
}

bool IsPassword(const FieldOfWidget& field) {
  return field.type == "/Tx" && (field.flags & kPassword) != 0;
}

// Whether the producer's look of a text or choice widget shows what the
// field holds, as a viewer honouring NeedAppearances would draw it: its
// text must read back as the value (in whatever script: our fonts need not
// draw it) and a list's highlight must mark the chosen items. A look that
// shows no text for a value (a background, an empty "/Tx BMC EMC") is
// none; one whose text reads back as another value, or does not read back
// at all (codes its font cannot tell, as pdftk-java's .notdef fills), is
// stale. A password field's look may show masks only, never the secret.
// A look that draws images or forms of its own is the producer's to judge;
// so is readable text a format action drew (Acrobat's number and date
// formats).
bool ShowsValue(QPDFObjectHandle look, FieldOfWidget& field, LookTextReader& reader) {
  if (!look.isStream() || !HasArea(look)) return false;
  if (IsPassword(field) && !SmallLook(look)) return false;
  const ShownText shown = reader.Read(look);
  const std::vector<std::u32string> values = ValuesOf(field.field);
  const std::u32string value = values.empty() ? std::u32string() : values.front();
  const std::u32string drawn = Compact(shown.text);
  if (IsPassword(field))
    return !shown.drawsOther && shown.readable && std::all_of(drawn.begin(), drawn.end(), IsMask) &&
           drawn.empty() == Compact(value).empty();
  if (shown.drawsOther) return true;
  const bool list = field.type == "/Ch" && (field.flags & kCombo) == 0;
  if (list) {
    QPDFObjectHandle opt = field.field.getInheritableFieldValue("/Opt");
    if (!opt.isArray() || opt.getArrayNItems() == 0) return true;
    return shown.showsText && shown.readable && ShowsSelection(look, shown, field);
  }
  if (!shown.showsText) return Compact(value).empty();
  if (!shown.readable) return false;
  QPDFObjectHandle actions = field.field.getInheritableFieldValue("/AA");
  if (actions.isDictionary() && actions.hasKey("/F")) return true;
  if (ReadsAs(drawn, value)) return true;
  // A combo box may show the item's text for its export value.
  if (field.type == "/Ch")
    for (const ChoiceItem& item : ItemsOf(field.field))
      if (DecodeTextString(item.exported) == value && ReadsAs(drawn, item.shown)) return true;
  return false;
}

// Whether a password look shows mask characters only, or nothing: any
// other text, text its fonts do not tell, or an image or form of its own
// may hold the secret.
bool ShowsMasksOnly(QPDFObjectHandle look, LookTextReader& reader) {
  if (!look.isStream()) return true;  // none: nothing is drawn
  if (!SmallLook(look)) return false;
  const ShownText shown = reader.Read(look);
  const std::u32string drawn = Compact(shown.text);
  return !shown.drawsOther && shown.readable && std::all_of(drawn.begin(), drawn.end(), IsMask);
}

// The looks an appearance entry (/N, /D or /R) holds: one stream, or a
// dictionary of them by state (one level, as appearances are written).
std::vector<QPDFObjectHandle> LooksOf(QPDFObjectHandle entry) {
  if (!entry.isDictionary()) return {entry};
  std::vector<QPDFObjectHandle> looks;
  for (const std::string& state : entry.getKeys()) looks.push_back(entry.getKey(state));
  return looks;
}

// The look states other than the normal one: the down and rollover looks.
constexpr const char* kOtherStates[] = {"/D", "/R"};

// Whether any look state of a password widget shows anything but masks.
bool ShowsSecret(QPDFAnnotationObjectHelper& widget, LookTextReader& reader) {
  QPDFObjectHandle ap = widget.getAppearanceDictionary();
  for (const char* key : {"/N", "/D", "/R"})
    for (QPDFObjectHandle look : LooksOf(KeyOf(ap, key)))
      if (!ShowsMasksOnly(look, reader)) return true;
  return false;
}

// Gives the down and rollover states of a password widget whose looks
// show anything but masks its normal look, which by now shows masks only:
// a viewer shows them while the pointer is over or presses the widget.
void MaskOtherStates(QPDFAnnotationObjectHelper& widget, LookTextReader& reader) {
  QPDFObjectHandle annot = widget.getObjectHandle();
  QPDFObjectHandle ap = annot.getKey("/AP");
  if (!ap.isDictionary()) return;
  QPDFObjectHandle normal = ap.getKey("/N");
  QPDFObjectHandle newAp = QPDFObjectHandle::newNull();
  for (const char* key : kOtherStates) {
    if (!ap.hasKey(key)) continue;
    const std::vector<QPDFObjectHandle> looks = LooksOf(ap.getKey(key));
    const bool masked = std::all_of(looks.begin(), looks.end(), [&](QPDFObjectHandle look) {
      return ShowsMasksOnly(look, reader);
    });
    if (masked) continue;
    // A dictionary another widget may share is copied, not changed.
    if (newAp.isNull()) newAp = ap.shallowCopy();
    if (normal.isStream())
      newAp.replaceKey(key, normal);
    else
      newAp.removeKey(key);
  }
  if (!newAp.isNull()) annot.replaceKey("/AP", newAp);
}

// A look that shows nothing, for a password field no look of ours can
// mask.
void ClearLook(QPDF& pdf, QPDFAnnotationObjectHelper& widget) {
  ReplaceNormalLook(widget, NewLook(pdf, BoxOf(widget), "", {}));
}

// A fresh look for a text or choice widget; a password field that no look
// of ours can mask shows nothing.
void Redraw(QPDF& pdf, LookMaker& maker, QPDFAnnotationObjectHelper& widget, FieldOfWidget& field) {
  if (!maker.MakeVariableTextLook(widget, field) && IsPassword(field)) ClearLook(pdf, widget);
}

// A password widget's looks as every output shows them: the normal look
// masks the value (ShowsValue, else redrawn), and so does every other
// state.
void MaskPassword(QPDF& pdf, LookMaker& maker, LookTextReader& reader,
                  QPDFAnnotationObjectHelper& widget, FieldOfWidget& field) {
  if (!ShowsValue(KeyOf(widget.getAppearanceDictionary(), "/N"), field, reader))
    Redraw(pdf, maker, widget, field);
  MaskOtherStates(widget, reader);
}

void MakeLookIfMissing(QPDF& pdf, LookMaker& maker, LookTextReader& reader,
                       QPDFAnnotationObjectHelper& widget,
                       std::map<QPDFObjGen, std::set<std::string>>& sharers) {
  FieldOfWidget field(widget.getObjectHandle());
  if (field.type == "/Btn") {
    if ((field.flags & kPushbutton) == 0) maker.MakeButtonLooks(widget, field);
    return;
  }
  if (field.type != "/Tx" && field.type != "/Ch") return;
  QPDFObjectHandle normal = KeyOf(widget.getAppearanceDictionary(), "/N");
  const bool shared = normal.isIndirect() && sharers[normal.getObjGen()].size() > 1;
  if (shared) Redraw(pdf, maker, widget, field);
  if (IsPassword(field)) return MaskPassword(pdf, maker, reader, widget, field);
  if (!shared && !ShowsValue(normal, field, reader)) Redraw(pdf, maker, widget, field);
}

// The visible widgets on pages.
std::vector<QPDFAnnotationObjectHelper> VisibleWidgets(QPDFAcroFormDocumentHelper& form,
                                                       std::vector<QPDFPageObjectHelper>& pages) {
  std::vector<QPDFAnnotationObjectHelper> widgets;
  for (QPDFPageObjectHelper& page : pages)
    for (QPDFAnnotationObjectHelper& widget : form.getWidgetAnnotationsForPage(page))
      if ((widget.getFlags() & kHidden) == 0) widgets.push_back(widget);
  return widgets;
}

}  // namespace

void MakeMissingLooks(QPDF& pdf, QPDFAcroFormDocumentHelper& form,
                      std::vector<QPDFPageObjectHelper>& pages, const std::function<void()>& heed) {
  // heed is asked outside every try below: what it throws ends the run.
  const auto heard = [&heed] {
    if (heed) heed();
  };
  std::vector<QPDFAnnotationObjectHelper> widgets;
  for (QPDFPageObjectHelper& page : pages) {
    heard();
    std::vector<QPDFPageObjectHelper> one{page};
    for (QPDFAnnotationObjectHelper& widget : VisibleWidgets(form, one)) widgets.push_back(widget);
  }
  // A text or choice look drawn for one value cannot stand for another.
  std::map<QPDFObjGen, std::set<std::string>> sharers;
  for (QPDFAnnotationObjectHelper& widget : widgets) {
    heard();
    try {
      QPDFObjectHandle normal = KeyOf(widget.getAppearanceDictionary(), "/N");
      FieldOfWidget field(widget.getObjectHandle());
      if (normal.isStream() && normal.isIndirect() && (field.type == "/Tx" || field.type == "/Ch"))
        sharers[normal.getObjGen()].insert(LookKey(widget, field));
    } catch (const std::exception&) {
      // Read again, and left alone, below.
    }
  }
  LookMaker maker(pdf);
  LookTextReader reader;
  for (QPDFAnnotationObjectHelper& widget : widgets) {
    heard();
    try {
      MakeLookIfMissing(pdf, maker, reader, widget, sharers);
    } catch (const std::exception&) {
      // A widget qpdf cannot read keeps what it has; the others go on.
    }
  }
}

void MaskPasswordLooks(QPDF& pdf, QPDFAcroFormDocumentHelper& form,
                       std::vector<QPDFPageObjectHelper>& pages) {
  LookMaker maker(pdf);
  LookTextReader reader;
  for (QPDFAnnotationObjectHelper& widget : VisibleWidgets(form, pages)) {
    try {
      FieldOfWidget field(widget.getObjectHandle());
      if (IsPassword(field)) MaskPassword(pdf, maker, reader, widget, field);
    } catch (const std::exception&) {
      // A widget qpdf cannot read keeps what it has; the others go on.
    }
  }
}

bool PasswordShownInClear(QPDFObjectHandle widget) {
  FieldOfWidget field(widget);
  if (!IsPassword(field)) return false;
  QPDFAnnotationObjectHelper annotation(widget);
  LookTextReader reader;
  return ShowsSecret(annotation, reader);
}
