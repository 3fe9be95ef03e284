// Frames are decoded with stb_image, scaled down by area averaging (each tile pixel is the mean
// of the source pixels it covers, so thin fibers thin out instead of flickering), labelled with
// the panels' bitmap font, and encoded with stb_image_write.
#include "tools/kempt/contact_sheet.h"

#include "hostapp/mesh/file_io.h"
#include "hostapp/panels/bitmap_font.h"

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace kempt::cli {

namespace {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // rows from the top, three bytes a pixel

    std::uint8_t *at(int x, int y) { return &pixels[(std::size_t(y) * width + x) * 3]; }
};

constexpr int labelScale = 2;
constexpr int labelHeight = host::bitmapFont::lineHeight * labelScale + 4;
constexpr int gap = 4;

RgbImage readFrame(const std::string &path)
{
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void *)> data(
        stbi_load(path.c_str(), &width, &height, &channels, 3), stbi_image_free);
    if (!data)
        throw std::runtime_error(path + ": cannot be read as an image (" +
                                 (stbi_failure_reason() ? stbi_failure_reason() : "unknown") +
                                 ")");
    RgbImage image{width, height, {}};
    image.pixels.assign(data.get(), data.get() + std::size_t(width) * height * 3);
    return image;
}

/// Area-averaged scaling of `source` into a `width` x `height` rectangle of `target` at (x0, y0).
void drawScaled(const RgbImage &source, RgbImage &target, int x0, int y0, int width, int height)
{
    const double sx = double(source.width) / width;
    const double sy = double(source.height) / height;
    for (int y = 0; y < height; ++y) {
        const int rowBegin = int(y * sy);
        const int rowEnd = std::max(rowBegin + 1, std::min(source.height, int((y + 1) * sy)));
        for (int x = 0; x < width; ++x) {
            const int colBegin = int(x * sx);
            const int colEnd = std::max(colBegin + 1, std::min(source.width, int((x + 1) * sx)));
            unsigned sum[3] = {0, 0, 0};
            for (int r = rowBegin; r < rowEnd; ++r)
                for (int c = colBegin; c < colEnd; ++c)
                    for (int k = 0; k < 3; ++k)
                        sum[k] += source.pixels[(std::size_t(r) * source.width + c) * 3 + k];
            const unsigned count = unsigned((rowEnd - rowBegin) * (colEnd - colBegin));
            std::uint8_t *out = target.at(x0 + x, y0 + y);
            for (int k = 0; k < 3; ++k)
                out[k] = std::uint8_t((sum[k] + count / 2) / count);
        }
    }
}

void drawLabel(RgbImage &target, int x0, int y0, const std::string &text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        for (int row = 0; row < host::bitmapFont::glyphHeight; ++row)
            for (int column = 0; column < host::bitmapFont::glyphWidth; ++column) {
                if (!host::bitmapFont::pixel(text[i], column, row))
                    continue;
                for (int dy = 0; dy < labelScale; ++dy)
                    for (int dx = 0; dx < labelScale; ++dx) {
                        const int x = x0 + (int(i) * host::bitmapFont::advance + column) *
                                               labelScale + dx;
                        const int y = y0 + row * labelScale + dy;
                        if (x < target.width && y < target.height)
                            std::fill_n(target.at(x, y), 3, std::uint8_t(235));
                    }
            }
}

void appendBytes(void *context, void *data, int size)
{
    auto *bytes = static_cast<std::vector<std::uint8_t> *>(context);
    bytes->insert(bytes->end(), static_cast<std::uint8_t *>(data),
                  static_cast<std::uint8_t *>(data) + size);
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

    RgbImage first = readFrame(frames.front().path);
    const int tileWidth = layout.tileWidth;
    const int tileHeight = std::max(1, int(double(first.height) * tileWidth / first.width + 0.5));
    const int columns = std::min<int>(layout.columns, int(frames.size()));
    const int rows = int((frames.size() + columns - 1) / columns);
    const int cellHeight = labelHeight + tileHeight;

    RgbImage sheet;
    sheet.width = gap + columns * (tileWidth + gap);
    sheet.height = gap + rows * (cellHeight + gap);
    sheet.pixels.assign(std::size_t(sheet.width) * sheet.height * 3, 24);

    for (std::size_t i = 0; i < frames.size(); ++i) {
        const RgbImage frame = i == 0 ? std::move(first) : readFrame(frames[i].path);
        const int x0 = gap + int(i % columns) * (tileWidth + gap);
        const int y0 = gap + int(i / columns) * (cellHeight + gap);
        drawLabel(sheet, x0 + 2, y0 + 2, "frame " + std::to_string(frames[i].number));
        drawScaled(frame, sheet, x0, y0 + labelHeight, tileWidth, tileHeight);
    }

    std::vector<std::uint8_t> png;
    if (!stbi_write_png_to_func(appendBytes, &png, sheet.width, sheet.height, 3,
                                sheet.pixels.data(), sheet.width * 3))
        throw std::runtime_error(output + ": the contact sheet could not be encoded");
    host::writeFileAtomically(output, png); // throws MeshError, a runtime_error, naming it
}

} // namespace kempt::cli
