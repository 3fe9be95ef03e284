#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kempt::host {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb &, const Rgb &) = default;
};

/// An RGB picture of a panel, row 0 at the top. Every drawing call clips to the picture.
class PanelImage {
public:
    PanelImage() = default;
    PanelImage(int width, int height, Rgb fill);

    int width() const { return width_; }
    int height() const { return height_; }
    /// Three bytes per pixel, rows top to bottom.
    const std::vector<std::uint8_t> &bytes() const { return bytes_; }

    void resize(int width, int height, Rgb fill);
    void fill(Rgb color);
    void setPixel(int x, int y, Rgb color);
    /// Black outside the picture.
    Rgb pixel(int x, int y) const;
    void fillRect(int x, int y, int width, int height, Rgb color);
    void line(int x1, int y1, int x2, int y2, Rgb color);
    /// A one-pixel outline.
    void frame(int x, int y, int width, int height, Rgb color);
    /// A two-tone frame: light top and left with dark bottom and right when raised, the other
    /// way round when sunken.
    void bevel(int x, int y, int width, int height, bool sunken, Rgb light, Rgb dark);
    /// Text in the built-in font with the top of its glyph cells at y; returns its width.
    int text(int x, int y, std::string_view text, Rgb color);
    /// Copies RGBA pixels stored bottom row first (as OpenGL reads them) with their top-left
    /// corner at (x, y), dropping alpha.
    void blitRgbaBottomUp(const std::uint8_t *rgba, int width, int height, int x, int y);
    /// The part inside the rectangle; parts outside the picture are black.
    PanelImage crop(int x, int y, int width, int height) const;

    /// Writes a PNG file (all or nothing). Throws OutputError when it cannot be written.
    void writePng(const std::string &path) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> bytes_;
};

} // namespace kempt::host
