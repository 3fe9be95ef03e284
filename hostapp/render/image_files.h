// Writing rendered frames: RGBA PNG, and the depth buffer as a 32-bit float OpenEXR image.
// Both are written to a temporary file beside the target and renamed into place, so a failed
// write leaves no partial file (and an existing file as it was).
#pragma once

#include "hostapp/render/renderer.h"

#include <stdexcept>
#include <string>

namespace kempt::host::render {

class ImageWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Throws ImageWriteError ("cannot write PATH: reason").
void writePng(const FrameImage &image, const std::string &path);

/// One channel "Z" of 32-bit floats, scan lines from the top, ZIP compression; pixels that see
/// nothing hold BACKGROUND_DEPTH. Throws ImageWriteError.
void writeDepthExr(const FrameImage &image, const std::string &path);

/// Whether a file can be made in the folder of `path` (it is created and removed again).
/// Fills `reason` when it cannot.
bool canWriteBeside(const std::string &path, std::string &reason);

} // namespace kempt::host::render
