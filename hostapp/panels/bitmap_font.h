#pragma once

#include <string_view>

namespace kempt::host {

/// The panels' built-in font: 5 x 9 pixel glyphs (7 above the baseline row's bottom, 2 for
/// descenders) on a 6-pixel advance, printable ASCII; other bytes show as '?'.
namespace bitmapFont {

constexpr int GLYPH_WIDTH = 5;
constexpr int GLYPH_HEIGHT = 9;
constexpr int ADVANCE = 6;
constexpr int LINE_HEIGHT = 11;

inline int textWidth(std::string_view text)
{
    return int(text.size()) * ADVANCE;
}

/// Whether pixel (column, row) of the glyph of c is set; column 0..4, row 0..8 from the top.
bool pixel(char c, int column, int row);

} // namespace bitmapFont

} // namespace kempt::host
