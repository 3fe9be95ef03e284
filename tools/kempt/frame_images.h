// 8-bit RGB pictures of rendered frames: reading, scaling down and writing as PNG, for contact
// sheets and animations.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kempt::cli {

/// A frame that a picture of frames cannot use, or a picture that cannot be made of them: the
/// problem, and advice for the user.
class FramePictureError : public std::runtime_error {
public:
    FramePictureError(const std::string &problem, const std::string &advice)
        : std::runtime_error(problem), advice_(advice)
    {
    }
    const std::string &advice() const { return advice_; }

private:
    std::string advice_;
};

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // rows from the top, three bytes a pixel

    std::uint8_t *at(int x, int y) { return &pixels[(std::size_t(y) * width + x) * 3]; }
    const std::uint8_t *at(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * 3]; }
};

/// Runs `write`, which makes a picture of frames, and reports what stops it as the problem and
/// its advice (a full disk, a folder that cannot be written, a frame it cannot use); `command`
/// names the command's help for anything else. True when the picture was written.
bool writeFramePicture(const std::function<void()> &write, const std::string &command);

/// A PNG, JPEG, TGA or BMP file as RGB (alpha dropped). Throws FramePictureError naming it.
RgbImage readRgbImage(const std::string &path);

/// Area-averaged scaling of `source` into the `width` x `height` rectangle of `target` at
/// (x0, y0): each target pixel is the mean of the source pixels it covers, so thin fibers thin
/// out instead of flickering from frame to frame.
void drawScaled(const RgbImage &source, RgbImage &target, int x0, int y0, int width, int height);

/// Writes `image` as a PNG file (all or nothing). Throws host::OutputError naming it.
void writePng(const RgbImage &image, const std::string &path);

} // namespace kempt::cli
