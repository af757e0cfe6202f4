#include "viewer/doctools/TextTool.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "platform/OutputFile.h"
#include "viewer/doctools/FileWrite.h"
#include "viewer/document/PdfHandles.h"

namespace {

// Code points that no text file should carry: noncharacters (U+FDD0..U+FDEF
// and the last two of every plane) and control characters other than tab
// and the line breaks.
bool IsUnwanted(char32_t c) {
  if (c == u'\t' || c == u'\n' || c == u'\r') return false;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c >= 0xFDD0 && c <= 0xFDEF) return true;
  return (c & 0xFFFE) == 0xFFFE;
}

// All n characters of text; characters outside the BMP come back as
// surrogate pairs.
QString TextOf(FPDF_TEXTPAGE text, int n) {
  std::vector<unsigned short> buffer(2 * static_cast<std::size_t>(n) + 2, 0);
  FPDFText_GetText(text, 0, n, buffer.data());
  buffer.back() = 0;
  return CleanExtractedText(QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data())));
}

// One line of the engine's text and the box its drawn characters cover.
struct TextLine {
  QString text;
  double left = 0;
  double right = 0;
  double bottom = 0;
  double top = 0;
  int drawn = 0;  // characters with a box of their own

  void Add(double l, double r, double b, double t) {
    if (drawn++ == 0) {
      left = l, right = r, bottom = b, top = t;
      return;
    }
    left = std::min(left, l), right = std::max(right, r);
    bottom = std::min(bottom, b), top = std::max(top, t);
  }
  // Two characters or more stacked down the page.
  bool Vertical() const { return drawn >= 2 && top - bottom >= 1.5 * (right - left); }
};

// Characters of lines across the page that, outnumbering those of stacked
// lines, show a page of horizontal text: more than a running head and a
// page number hold.
constexpr int kAcrossCharsOfAHorizontalPage = 200;

// The engine's lines (split where it put its line breaks) with their boxes;
// nullopt as soon as the lines read so far show a page of horizontal text,
// which is how almost every page ends this early.
std::optional<std::vector<TextLine>> LinesOf(FPDF_TEXTPAGE text, int n) {
  std::vector<TextLine> lines(1);
  int acrossChars = 0;
  int verticalChars = 0;
  for (int i = 0; i < n; ++i) {
    const char32_t c = FPDFText_GetUnicode(text, i);
    if (c == u'\n') {
      const TextLine& ended = lines.back();
      (ended.Vertical() ? verticalChars : acrossChars) += ended.drawn;
      if (acrossChars >= kAcrossCharsOfAHorizontalPage && acrossChars > verticalChars)
        return std::nullopt;
      lines.emplace_back();
      continue;
    }
    if (c == u'\r') continue;
    TextLine& line = lines.back();
    line.text += QString::fromUcs4(&c, 1);
    double l = 0, r = 0, b = 0, t = 0;
    if (c != u' ' && FPDFText_IsGenerated(text, i) == 0 &&
        FPDFText_GetCharBox(text, i, &l, &r, &b, &t) && r > l && t > b)
      line.Add(l, r, b, t);
  }
  std::erase_if(lines, [](const TextLine& line) { return line.text.isEmpty(); });
  return lines;
}

// Vertical columns, right to left and each top to bottom, as they are read.
// The engine gives such columns left to right.
void SortColumns(std::vector<TextLine>& columns) {
  std::stable_sort(columns.begin(), columns.end(), [](const TextLine& a, const TextLine& b) {
    return a.left + a.right > b.left + b.right;
  });
  // Lines whose boxes share a column stay top to bottom.
  for (std::size_t i = 1; i < columns.size(); ++i) {
    for (std::size_t j = i; j > 0; --j) {
      TextLine& before = columns[j - 1];
      TextLine& after = columns[j];
      const bool sameColumn = after.right > before.left && before.right > after.left;
      if (!sameColumn || after.top <= before.top) break;
      std::swap(before, after);
    }
  }
}

// The text of a page written in vertical columns, columns from right to left
// and each top to bottom, as it is read; nullopt when the page is not
// written that way (the engine's order stands then). Lines across the page
// wholly above or below the columns, such as a running head or a page
// number, keep their place before or after them; a line across the columns
// themselves means the page is not vertical text.
std::optional<QString> VerticalPageText(FPDF_TEXTPAGE text, int n) {
  std::optional<std::vector<TextLine>> found = LinesOf(text, n);
  if (!found) return std::nullopt;
  std::vector<TextLine>& lines = *found;
  double columnsTop = 0;
  double columnsBottom = 0;
  int verticalChars = 0;
  for (const TextLine& line : lines) {
    if (!line.Vertical()) continue;
    columnsTop = verticalChars == 0 ? line.top : std::max(columnsTop, line.top);
    columnsBottom = verticalChars == 0 ? line.bottom : std::min(columnsBottom, line.bottom);
    verticalChars += line.drawn;
  }
  const auto vertical = std::count_if(lines.begin(), lines.end(),
                                      [](const TextLine& line) { return line.Vertical(); });
  if (vertical < 2) return std::nullopt;
  std::vector<TextLine> above, columns, below;
  int acrossChars = 0;
  for (TextLine& line : lines) {
    const bool outside = line.drawn > 0 && !line.Vertical() &&
                         (line.bottom >= columnsTop || line.top <= columnsBottom);
    if (line.drawn >= 2 && !line.Vertical() && !outside) return std::nullopt;
    if (outside) acrossChars += line.drawn;
    auto& group = !outside ? columns : line.bottom >= columnsTop ? above : below;
    group.push_back(std::move(line));
  }
  // Mostly text across the page with a few stacked lines (a table's turned
  // headers) is not a vertical page.
  if (acrossChars >= verticalChars) return std::nullopt;
  SortColumns(columns);
  const auto topDown = [](const TextLine& a, const TextLine& b) { return a.top > b.top; };
  std::stable_sort(above.begin(), above.end(), topDown);
  std::stable_sort(below.begin(), below.end(), topDown);
  QStringList texts;
  for (const auto* group : {&above, &columns, &below})
    for (const TextLine& line : *group) texts << line.text;
  return CleanExtractedText(texts.join(QStringLiteral("\r\n")));
}

// The text of a loaded text page with n characters, in reading order.
QString ReadingText(FPDF_TEXTPAGE text, int n) {
  if (std::optional<QString> columns = VerticalPageText(text, n)) return *std::move(columns);
  return TextOf(text, n);
}

// The page rotation (quarter turns clockwise) under which most of the n
// characters of text stand upright.
int UprightRotation(FPDF_TEXTPAGE text, int n) {
  std::array<int, 4> votes{};
  for (int i = 0; i < n; ++i) {
    const float angle = FPDFText_GetCharAngle(text, i);
    if (!(angle >= 0)) continue;
    const int quarter = static_cast<int>(std::lround(angle / (std::numbers::pi / 2))) % 4;
    ++votes[(4 - quarter) % 4];
  }
  return static_cast<int>(std::max_element(votes.begin(), votes.end()) - votes.begin());
}

// The text of a copy of the page turned by rotation; null when the copy
// cannot be made. The open document is left as it is.
std::optional<QString> TurnedPageText(FPDF_DOCUMENT doc, int pageIndex, int rotation) {
  const pdfhandle::Document copy(FPDF_CreateNewDocument());
  if (!copy || !FPDF_ImportPagesByIndex(copy.get(), doc, &pageIndex, 1, 0)) return std::nullopt;
  const pdfhandle::Page page(FPDF_LoadPage(copy.get(), 0));
  if (!page) return std::nullopt;
  FPDFPage_SetRotation(page.get(), rotation);
  const pdfhandle::TextPage text(FPDFText_LoadPage(page.get()));
  if (!text) return std::nullopt;
  const int n = FPDFText_CountChars(text.get());
  return n > 0 ? ReadingText(text.get(), n) : QString();
}

}  // namespace

QString GetPageText(FPDF_DOCUMENT doc, int pageIndex) {
  const pdfhandle::Page page(FPDF_LoadPage(doc, pageIndex));
  if (!page) return {};
  const pdfhandle::TextPage text(FPDFText_LoadPage(page.get()));
  if (!text) return {};
  const int n = FPDFText_CountChars(text.get());
  if (n <= 0) return {};
  // The engine orders characters as the page is shown, and reads text that
  // shows upside down or across the screen out of order (words or lines
  // reversed). Read from a copy turned so that the text stands upright, the
  // page gives its text in reading order.
  const int upright = UprightRotation(text.get(), n);
  if (upright != FPDFPage_GetRotation(page.get())) {
    if (std::optional<QString> turned = TurnedPageText(doc, pageIndex, upright))
      return *std::move(turned);
  }
  return ReadingText(text.get(), n);
}

QString CleanExtractedText(const QString& text) {
  QString clean;
  clean.reserve(text.size() + 16);
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t unit = text[i].unicode();
    if (QChar::isSurrogate(unit)) {
      const bool pair = QChar::isHighSurrogate(unit) && i + 1 < n && text[i + 1].isLowSurrogate();
      if (!pair) {
        clean += QChar(QChar::ReplacementCharacter);  // half a pair stands for nothing
        continue;
      }
      if (!IsUnwanted(QChar::surrogateToUcs4(unit, text[i + 1].unicode())))
        clean.append(text.constData() + i, 2);
      ++i;
      continue;
    }
    // The engine marks the hyphen that ends a line, the break after it
    // dropped, with U+FFFE: the hyphen and the break come back.
    if (unit == 0xFFFE) {
      clean += u'-';
      const bool breakFollows = i + 1 < n && (text[i + 1] == u'\r' || text[i + 1] == u'\n');
      if (!breakFollows) clean += QStringLiteral("\r\n");
      continue;
    }
    if (!IsUnwanted(unit)) clean += QChar(unit);
  }
  return clean;
}

QString JoinPageTexts(const std::vector<QString>& texts) {
  QString joined;
  for (const QString& text : texts) {
    if (!joined.isEmpty()) joined += QStringLiteral("\r\n");
    joined += text;
  }
  return joined;
}

QString ExtractText(FPDF_DOCUMENT doc, const std::vector<int>& indices) {
  std::vector<QString> texts;
  texts.reserve(indices.size());
  for (int index : indices) texts.push_back(GetPageText(doc, index));
  return JoinPageTexts(texts);
}

QByteArray Utf16TextFileBytes(const QString& text) {
  QByteArray bytes(2 + 2 * text.size(), Qt::Uninitialized);
  bytes[0] = '\xFF';
  bytes[1] = '\xFE';
  qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data() + 2);
  return bytes;
}

bool WriteUtf16TextFile(const QString& path, const QString& text, QString& error) {
  OutputFile file;
  if (!file.Open(path) || !file.Write(Utf16TextFileBytes(text)) || !file.Commit()) {
    error = SaveFailedText(file.ErrorText());
    return false;
  }
  return true;
}
