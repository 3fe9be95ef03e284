// The sheet is laid out in a grid of tiles with gaps, each tile under a dark strip that carries
// the frame number in the panels' bitmap font at twice its size.
#include "tools/kempt/contact_sheet.h"

#include "hostapp/panels/bitmap_font.h"
#include "tools/kempt/frame_images.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace kempt::cli {

namespace {

// Builds the sheet in memory as one RGB image and writes it as a PNG at the end. The first frame
// gives the tile height and so the size of the sheet, which is held against MAX_SHEET_PIXELS
// before its pixels are allocated. The frames are then read one after another, compared with the
// first one's size, labelled and scaled into their cells. A bad layout, an oversized sheet or a
// frame of another size throws before the output is touched.
constexpr int LABEL_SCALE = 2;
// The 4 extra pixels leave a margin around the text, which is drawn 2 pixels below the top of the
// strip.
constexpr int LABEL_HEIGHT = host::bitmapFont::LINE_HEIGHT * LABEL_SCALE + 4;
constexpr int GAP = 4;
constexpr std::uint8_t BACKGROUND = 24;
constexpr std::uint8_t INK = 235;

// Sets only the ink pixels, so the background shows through. Clipping is at the sheet's right and
// bottom edges alone: x0 and y0 must not be negative.
void drawLabel(RgbImage &target, int x0, int y0, const std::string &text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        for (int row = 0; row < host::bitmapFont::GLYPH_HEIGHT; ++row)
            for (int column = 0; column < host::bitmapFont::GLYPH_WIDTH; ++column) {
                if (!host::bitmapFont::pixel(text[i], column, row))
                    continue;
                for (int dy = 0; dy < LABEL_SCALE; ++dy)
                    for (int dx = 0; dx < LABEL_SCALE; ++dx) {
                        // The column is found in font pixels and then scaled, so each font pixel
                        // becomes a 2 x 2 block.
                        const int x =
                            x0 + (int(i) * host::bitmapFont::ADVANCE + column) * LABEL_SCALE + dx;
                        const int y = y0 + row * LABEL_SCALE + dy;
                        if (x < target.width && y < target.height)
                            std::fill_n(target.at(x, y), 3, INK);
                    }
            }
}

std::string sizeOf(const RgbImage &image)
{
    return std::to_string(image.width) + " x " + std::to_string(image.height);
}

} // namespace

void writeContactSheet(const std::vector<SheetFrame> &frames, const ContactSheetLayout &layout,
                       const std::string &output)
{
    if (frames.empty())
        throw std::runtime_error("no frames to put on a contact sheet");
    if (layout.columns < 1 || layout.tileWidth < 8 || layout.tileWidth > 4096)
        throw std::runtime_error("a contact sheet needs 1 or more columns and tiles 8 to 4096 "
                                 "pixels wide");

    RgbImage first = readRgbImage(frames.front().path);
    // A 1920 x 1080 first frame in 320-pixel tiles gives a tile height of 180; a very wide frame
    // that would round to 0 gets 1.
    const int tileWidth = layout.tileWidth;
    // In 64 bits: a frame's shape may ask for a tile far beyond int, which is refused below.
    const std::int64_t tileHeight =
        std::max<std::int64_t>(1, std::llround(double(first.height) * tileWidth / first.width));
    // Three frames with 4 columns asked for make a sheet 3 tiles wide, with no empty column.
    const std::int64_t columns =
        std::min<std::int64_t>(layout.columns, std::int64_t(frames.size()));
    // Rounds up: 10 frames in 4 columns need (10 + 3) / 4 = 3 rows.
    const std::int64_t rows = (std::int64_t(frames.size()) + columns - 1) / columns;
    const std::int64_t cellHeight = LABEL_HEIGHT + tileHeight;
    const std::int64_t width = GAP + columns * (tileWidth + GAP);
    const std::int64_t height = GAP + rows * (cellHeight + GAP);
    // Multiplied as doubles, since the product could pass 64 bits. Below the limit, each side also
    // fits the int casts that follow.
    if (double(width) * double(height) > double(MAX_SHEET_PIXELS))
        throw FramePictureError(
            "a contact sheet of " + std::to_string(frames.size()) +
                (frames.size() == 1 ? " frame of " : " frames of ") + sizeOf(first) + " would be " +
                std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
                std::to_string(MAX_SHEET_PIXELS) + " kempt makes",
            "Tile fewer frames (--every N), fewer columns or narrower tiles (--tile-width).");

    RgbImage sheet;
    sheet.width = int(width);
    sheet.height = int(height);
    sheet.pixels.assign(std::size_t(sheet.width) * std::size_t(sheet.height) * 3, BACKGROUND);

    // Kept apart because `first` is moved from in the loop's first pass.
    const int firstWidth = first.width, firstHeight = first.height;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const RgbImage frame = i == 0 ? std::move(first) : readRgbImage(frames[i].path);
        if (frame.width != firstWidth || frame.height != firstHeight)
            throw FramePictureError(
                frames[i].path + " is " + sizeOf(frame) + " pixels, " + frames.front().path + " " +
                    std::to_string(firstWidth) + " x " + std::to_string(firstHeight) +
                    ": a contact sheet's frames are of one size",
                "Render the frames again at one size (a frame of another size is often left "
                "from an earlier render), or make a sheet of each size.");
        const int x0 = GAP + int(i % columns) * (tileWidth + GAP);
        // The division must come before the multiplication: with 4 columns, frame index 5 gives
        // row 1, and x0 above gives column 1.
        const int y0 = GAP + int(std::int64_t(i) / columns * (cellHeight + GAP));
        drawLabel(sheet, x0 + 2, y0 + 2, "frame " + std::to_string(frames[i].number));
        drawScaled(frame, sheet, x0, y0 + LABEL_HEIGHT, tileWidth, int(tileHeight));
    }
    writePng(sheet, output); // throws an OutputError naming the file
}

} // namespace kempt::cli
