#include "viewer/IconGlyphs.h"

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

QChar IconGlyph(UINT code) {
  const auto& table = IconGlyphTable();
  const auto it = table.find(code);
  return it != table.end() ? QChar(it->second) : QChar(static_cast<char16_t>(code));
}

QFont IconFont(int pixelSize) {
  QFont font(QStringLiteral("Material Icons"));
  font.setPixelSize(pixelSize);
  font.setWeight(QFont::Normal);
  // Only the icon font has these code points: no other family may stand in.
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}
