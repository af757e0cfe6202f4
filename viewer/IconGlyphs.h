// The tool-bar and activity-bar glyphs. The frame names each glyph by its
// code in the Windows icon font the bars were drawn with; on Linux they come
// from the Material Icons font (Debian fonts-material-design-icons-iconfont),
// and one table maps each code to that font's code point.
#pragma once

#include <QChar>
#include <QFont>
#include <map>

using UINT = unsigned int;

// The code points of the icon font, by the frame's glyph codes.
const std::map<UINT, char16_t>& IconGlyphTable();

// The character to draw for glyph code, from IconFont(); the code itself
// when the table has no entry for it.
QChar IconGlyph(UINT code);

// The icon font at the given character height in pixels, normal weight.
QFont IconFont(int pixelSize);
