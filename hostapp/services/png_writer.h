// PNG files written with libpng through an OutputFile, so that every write error is reported
// and a failed write leaves no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kempt::host {

/// 8-bit pixels, rows from the top, `channels` bytes a pixel: 3 for RGB, 4 for RGBA.
struct PngPixels {
    int width = 0;
    int height = 0;
    int channels = 3;
    const std::uint8_t *data = nullptr;
    std::size_t rowBytes = 0; // 0: width * channels
};

/// Writes `pixels` as a PNG file at `path` (all or nothing). Throws OutputError ("cannot write
/// PATH: reason"), also for a picture with no pixels.
void writePng(const std::string &path, const PngPixels &pixels);

} // namespace kempt::host
