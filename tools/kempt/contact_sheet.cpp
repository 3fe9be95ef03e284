// The sheet is laid out in a grid of tiles with gaps, each tile under a dark strip that carries
// the frame number in the panels' bitmap font at twice its size.
#include "tools/kempt/contact_sheet.h"

#include "hostapp/panels/bitmap_font.h"
#include "tools/kempt/frame_images.h"

#include <algorithm>
#include <stdexcept>

namespace kempt::cli {

namespace {

constexpr int labelScale = 2;
constexpr int labelHeight = host::bitmapFont::lineHeight * labelScale + 4;
constexpr int gap = 4;
constexpr std::uint8_t background = 24;
constexpr std::uint8_t ink = 235;

void drawLabel(RgbImage &target, int x0, int y0, const std::string &text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        for (int row = 0; row < host::bitmapFont::glyphHeight; ++row)
            for (int column = 0; column < host::bitmapFont::glyphWidth; ++column) {
                if (!host::bitmapFont::pixel(text[i], column, row))
                    continue;
                for (int dy = 0; dy < labelScale; ++dy)
                    for (int dx = 0; dx < labelScale; ++dx) {
                        const int x =
                            x0 + (int(i) * host::bitmapFont::advance + column) * labelScale + dx;
                        const int y = y0 + row * labelScale + dy;
                        if (x < target.width && y < target.height)
                            std::fill_n(target.at(x, y), 3, ink);
                    }
            }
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
    const int tileWidth = layout.tileWidth;
    const int tileHeight = std::max(1, int(double(first.height) * tileWidth / first.width + 0.5));
    const int columns = std::min<int>(layout.columns, int(frames.size()));
    const int rows = int((frames.size() + columns - 1) / columns);
    const int cellHeight = labelHeight + tileHeight;

    RgbImage sheet;
    sheet.width = gap + columns * (tileWidth + gap);
    sheet.height = gap + rows * (cellHeight + gap);
    sheet.pixels.assign(std::size_t(sheet.width) * sheet.height * 3, background);

    for (std::size_t i = 0; i < frames.size(); ++i) {
        const RgbImage frame = i == 0 ? std::move(first) : readRgbImage(frames[i].path);
        const int x0 = gap + int(i % columns) * (tileWidth + gap);
        const int y0 = gap + int(i / columns) * (cellHeight + gap);
        drawLabel(sheet, x0 + 2, y0 + 2, "frame " + std::to_string(frames[i].number));
        drawScaled(frame, sheet, x0, y0 + labelHeight, tileWidth, tileHeight);
    }
    writePng(sheet, output); // throws an OutputError naming the file
}

} // namespace kempt::cli
