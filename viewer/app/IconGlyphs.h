// The tool-bar and activity-bar glyphs. The frame names each glyph by its
// code in the Windows icon font the bars were drawn with; on Linux they come
// from the Material Icons font (Debian fonts-material-design-icons-iconfont),
// and one table maps each code to that font's code point.
#pragma once

#include <QRawFont>
#include <QRectF>
#include <map>

class QPainter;
using UINT = unsigned int;

// The code points of the icon font, by the frame's glyph codes.
const std::map<UINT, char16_t>& IconGlyphTable();

// The code point to draw for glyph code; the code itself when the table has
// no entry for it.
char16_t IconGlyph(UINT code);

// The icon font at the given character height in pixels, read from its
// TrueType file: the font database also lists the package's web-font copies
// under the same name, which the PDF engine's FreeType (the one the process
// uses) cannot open. Invalid when the font is not installed.
QRawFont IconFont(int pixelSize);

// Draws glyph code of font centred in box on one line, in the pen's colour.
void DrawIconGlyph(QPainter& painter, const QRawFont& font, const QRectF& box, UINT code);
