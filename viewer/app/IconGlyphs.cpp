/*
 * Maps the frame's glyph codes to code points of an installed icon font and draws single glyphs of
 * that font centred in a box. The font's bytes are read once from its TrueType file and kept for
 * the rest of the process. IconFont builds raw fonts from those bytes at a given size.
 * DrawIconGlyph looks each code up through IconGlyph and paints the matching glyph.
 */
#include "viewer/app/IconGlyphs.h"

#include <QFile>
#include <QGlyphRun>
#include <QPainter>
#include <QStandardPaths>

namespace {

const QByteArray& IconFontData() {
  // Read on the first call and cached in a function-local static. A missing or unreadable file
  // leaves an empty array for the whole run, so the file is never looked for again.
  static const QByteArray data = [] {
    QFile file(QStandardPaths::locate(
        QStandardPaths::GenericDataLocation,
        QStringLiteral("fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  return data;
}

}  // namespace

const std::map<UINT, char16_t>& IconGlyphTable() {
  static const std::map<UINT, char16_t> table = {
      {0xE8E5, 0xE2C8},  // open: folder_open
      {0xE749, 0xE8AD},  // print
      {0xE8A3, 0xE8FF},  // zoom_in
      {0xEE49, 0xE900},  // zoom_out
      {0xE9A6, 0xEA10},  // fit page: fit_screen
      {0xE73F, 0xE85B},  // actual size: aspect_ratio
      {0xE892, 0xE5DC},  // first_page
      {0xE76B, 0xE5CB},  // previous: chevron_left
      {0xE76C, 0xE5CC},  // next: chevron_right
      {0xE893, 0xE5DD},  // last_page
      {0xEB95, 0xE8E8},  // signatures: verified_user
      {0xE8A9, 0xE8F0},  // thumbnails: view_module
      {0xE718, 0xE98B},  // bookmarks
  };
  return table;
}

char16_t IconGlyph(UINT code) {
  const auto& table = IconGlyphTable();
  const auto it = table.find(code);
  // Codes with no entry pass through unchanged, cut down to 16 bits by the cast.
  return it != table.end() ? it->second : static_cast<char16_t>(code);
}

QRawFont IconFont(int pixelSize) {
  if (IconFontData().isEmpty()) return {};
  return QRawFont(IconFontData(), pixelSize);
}

void DrawIconGlyph(QPainter& painter, const QRawFont& font, const QRectF& box, UINT code) {
  if (!font.isValid()) return;
  const QList<quint32> indexes = font.glyphIndexesForString(QString(QChar(IconGlyph(code))));
  // Glyph index 0 is the font's missing-glyph box; returning here draws nothing instead of that
  // box.
  if (indexes.isEmpty() || indexes.first() == 0) return;
  const QList<QPointF> advances = font.advancesForGlyphIndexes(indexes);
  // Centred as a text cell: the advance across, ascent plus descent down.
  const qreal width = advances.isEmpty() ? 0 : advances.first().x();
  const qreal height = font.ascent() + font.descent();
  // Example: an advance of 24, ascent 18 and descent 6 in a box centred at (50, 40) gives a
  // baseline x of 50 - 12 = 38 and a y of 40 - 12 + 18 = 46.
  const QPointF baseline(box.center().x() - width / 2,
                         box.center().y() - height / 2 + font.ascent());
  QGlyphRun run;
  run.setRawFont(font);
  run.setGlyphIndexes({indexes.first()});
  run.setPositions({QPointF(0, 0)});
  painter.drawGlyphRun(baseline, run);
}
