// Animated GIFs of rendered frames, written with giflib: each frame scaled down, reduced to its
// own 256-colour palette by median cut, and shown for a fixed delay, looping for ever.
#pragma once

#include <string>
#include <vector>

namespace kempt::cli {

struct GifOptions {
    int width = 320;         // frames are scaled to this width, keeping their shape
    int delayHundredths = 4; // per frame: 4/100 s is 25 frames a second
};

/// The most pixels a GIF's side may have: its sizes are 16-bit.
constexpr int MAX_GIF_SIDE = 65535;

/// Writes the frames at `paths`, in order, as one looping GIF at `output` (all or nothing).
/// The frames must all be of the first one's size. Throws FramePictureError for a frame that
/// cannot be read, is of another size or would make the GIF taller than MAX_GIF_SIDE,
/// host::OutputError when the GIF cannot be written, std::runtime_error when it cannot be
/// encoded.
void writeAnimatedGif(const std::vector<std::string> &paths, const GifOptions &options,
                      const std::string &output);

} // namespace kempt::cli
