/*
 * Keeps a picture as rows of three-byte pixels, top row first, and draws into it in software.
 * Shapes, text and copied images end in setPixel, which drops whatever falls outside, so callers
 * may pass positions beyond the edges. Rectangles and lines are also clipped beforehand, to keep
 * huge coordinates from causing huge loops. Resizing discards the old content.
 */
#include "hostapp/panels/panel_image.h"

#include "hostapp/panels/bitmap_font.h"
#include "hostapp/services/png_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kempt::host {

PanelImage::PanelImage(int width, int height, Rgb fill)
{
    resize(width, height, fill);
}

void PanelImage::resize(int width, int height, Rgb fill)
{
    // A negative size counts as 0 and leaves an empty picture, on which drawing has no effect.
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    bytes_.assign(size_t(width_) * size_t(height_) * 3, 0);
    // The parameter hides the method of the same name, hence this->.
    this->fill(fill);
}

void PanelImage::fill(Rgb color)
{
    // Written as i + 2 < size, not as a subtraction, because an empty buffer's unsigned size would
    // wrap around.
    for (size_t i = 0; i + 2 < bytes_.size(); i += 3) {
        bytes_[i] = color.r;
        bytes_[i + 1] = color.g;
        bytes_[i + 2] = color.b;
    }
}

void PanelImage::setPixel(int x, int y, Rgb color)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    // In a picture 100 wide, (5, 2) starts at byte (2 * 100 + 5) * 3 = 615.
    std::uint8_t *p = &bytes_[(size_t(y) * size_t(width_) + size_t(x)) * 3];
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
}

Rgb PanelImage::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return {};
    const std::uint8_t *p = &bytes_[(size_t(y) * size_t(width_) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

void PanelImage::fillRect(int x, int y, int width, int height, Rgb color)
{
    // Clip in 64 bits: plug-ins may pass any int.
    long long x0 = std::max<long long>(x, 0);
    long long y0 = std::max<long long>(y, 0);
    // The right edge is exclusive: x = -5 with width 20 fills columns 0 to 14.
    long long x1 = std::min<long long>((long long)x + width, width_);
    long long y1 = std::min<long long>((long long)y + height, height_);
    for (long long row = y0; row < y1; ++row)
        for (long long column = x0; column < x1; ++column)
            setPixel(int(column), int(row), color);
}

namespace {

// Liang-Barsky: cuts the segment to the box; false when nothing of it is inside.
bool clipSegment(double &x1, double &y1, double &x2, double &y2, double left, double top,
                 double right, double bottom)
{
    // t0 and t1 bound the visible part of the segment, from 0 at its start to 1 at its end. Edges
    // being entered raise t0, edges being left lower t1.
    double t0 = 0, t1 = 1;
    double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - left, right - x1, y1 - top, bottom - y1};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so it is either wholly outside or not limited by
        // it; dividing by zero is avoided.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // The new start is held in ax and ay until the new end has been computed from the old start.
    double ax = x1 + t0 * dx, ay = y1 + t0 * dy;
    x2 = x1 + t1 * dx;
    y2 = y1 + t1 * dy;
    x1 = ax;
    y1 = ay;
    return true;
}

} // namespace

void PanelImage::line(int x1, int y1, int x2, int y2, Rgb color)
{
    bool inside1 = x1 >= 0 && y1 >= 0 && x1 < width_ && y1 < height_;
    bool inside2 = x2 >= 0 && y2 >= 0 && x2 < width_ && y2 < height_;
    if (!inside1 || !inside2) {
        // Plug-ins may pass any int: cut the line to the picture before walking it.
        double ax = x1, ay = y1, bx = x2, by = y2;
        // The box reaches one pixel past the picture, where setPixel drops the ends: (-10, 5) to
        // (20, 5) is cut to start at x = -1.
        if (!clipSegment(ax, ay, bx, by, -1, -1, width_, height_))
            return;
        x1 = int(std::lround(ax));
        y1 = int(std::lround(ay));
        x2 = int(std::lround(bx));
        y2 = int(std::lround(by));
    }
    int dx = std::abs(x2 - x1);
    // Bresenham's method with dy kept negative. Both tests below may pass in one round, giving a
    // diagonal step: (0, 0) to (3, 1) visits (0, 0), (1, 0), (2, 1), (3, 1).
    int dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1;
    int sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        setPixel(x1, y1, color);
        if (x1 == x2 && y1 == y2)
            break;
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x1 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y1 += sy;
        }
    }
}

void PanelImage::frame(int x, int y, int width, int height, Rgb color)
{
    if (width <= 0 || height <= 0)
        return;
    fillRect(x, y, width, 1, color);
    fillRect(x, y + height - 1, width, 1, color);
    fillRect(x, y, 1, height, color);
    fillRect(x + width - 1, y, 1, height, color);
}

void PanelImage::bevel(int x, int y, int width, int height, bool sunken, Rgb light, Rgb dark)
{
    if (width <= 0 || height <= 0)
        return;
    Rgb topLeft = sunken ? dark : light;
    Rgb bottomRight = sunken ? light : dark;
    fillRect(x, y, width, 1, topLeft);
    fillRect(x, y, 1, height, topLeft);
    // Painted last, so these edges own the top right and bottom left corners.
    fillRect(x, y + height - 1, width, 1, bottomRight);
    fillRect(x + width - 1, y, 1, height, bottomRight);
}

int PanelImage::text(int x, int y, std::string_view text, Rgb color)
{
    int left = x;
    for (char c : text) {
        for (int row = 0; row < bitmapFont::GLYPH_HEIGHT; ++row)
            for (int column = 0; column < bitmapFont::GLYPH_WIDTH; ++column)
                if (bitmapFont::pixel(c, column, row))
                    setPixel(left + column, y + row, color);
        left += bitmapFont::ADVANCE;
    }
    // The advance counts characters that fell outside the picture too.
    return left - x;
}

void PanelImage::blitRgbaBottomUp(const std::uint8_t *rgba, int width, int height, int x, int y)
{
    for (int row = 0; row < height; ++row) {
        // The source holds its bottom row first: with height 3, target row 0 reads source row 2.
        // The alpha byte is skipped.
        const std::uint8_t *source = rgba + size_t(height - 1 - row) * size_t(width) * 4;
        for (int column = 0; column < width; ++column, source += 4)
            setPixel(x + column, y + row, {source[0], source[1], source[2]});
    }
}

PanelImage PanelImage::crop(int x, int y, int width, int height) const
{
    PanelImage part(std::max(width, 0), std::max(height, 0), {});
    // Positions outside this picture come back from pixel as a default Rgb, so the part keeps the
    // requested size.
    for (int row = 0; row < part.height_; ++row)
        for (int column = 0; column < part.width_; ++column)
            part.setPixel(column, row, pixel(x + column, y + row));
    return part;
}

void PanelImage::writePng(const std::string &path) const
{
    // The host:: prefix is needed because the method hides the free function.
    host::writePng(path, {width_, height_, 3, bytes_.data(), 0});
}

} // namespace kempt::host
