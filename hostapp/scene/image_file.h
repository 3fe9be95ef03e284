// Image files as the image list reads them (PNG, JPEG, TGA, BMP), decoded to 8-bit RGB. The
// size is read from the header first, so that a small file that claims a huge picture is
// refused before any memory is taken for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kempt::host {

/// The most pixels an image may have: 16384 x 8192, 384 MiB as RGB. Textures and mapping images
/// of real scenes stay far below (8192 x 8192 is half of it).
constexpr std::int64_t MAX_IMAGE_PIXELS = std::int64_t(1) << 27;

/// A count (not negative) in groups of three digits: 134217728 as "134,217,728". Inline, so
/// that the scene reader's message on frame sizes needs no image decoder.
inline std::string groupedDigits(std::int64_t value)
{
    std::string digits = std::to_string(value);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), ",");
    return digits;
}

struct ImagePixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb; // rows from the top, three bytes a pixel
    std::string problem;            // why nothing was read; empty when the pixels are there
};

/// Decodes an image held in memory.
ImagePixels decodeImage(const unsigned char *bytes, std::size_t size);

/// Reads and decodes the image file at `path`. What is not a regular file (a directory, a FIFO,
/// a device) is refused without waiting on it.
ImagePixels readImageFile(const std::string &path);

} // namespace kempt::host
