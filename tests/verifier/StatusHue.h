// The colour of a status picture (green check mark, red cross, amber
// question mark), read at the top of its disc, clear of the glyph.
#pragma once

#include <QColor>
#include <QImage>

enum class Hue { Green, Red, Amber, None };

inline Hue HueOf(const QColor& c) {
  if (!c.isValid()) return Hue::None;
  if (c.green() > c.red() && c.green() > c.blue()) return Hue::Green;
  if (c.red() > 150 && c.green() < 100) return Hue::Red;
  if (c.red() > 150 && c.green() > 100 && c.blue() < 100) return Hue::Amber;
  return Hue::None;
}

// The hue of a 48 x 48 picture; None for an image of another size.
inline Hue PictureHue(const QImage& picture) {
  if (picture.size() != QSize(48, 48)) return Hue::None;
  return HueOf(picture.pixelColor(24, 6));
}
