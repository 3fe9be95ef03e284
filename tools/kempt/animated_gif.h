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

/// Writes the frames at `paths`, in order, as one looping GIF at `output` (all or nothing).
/// Throws std::runtime_error naming what failed.
void writeAnimatedGif(const std::vector<std::string> &paths, const GifOptions &options,
                      const std::string &output);

} // namespace kempt::cli
