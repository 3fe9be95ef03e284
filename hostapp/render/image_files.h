// Writing rendered frames: RGBA PNG, and the depth buffer as a 32-bit float OpenEXR image.
// Both go through an OutputFile (hostapp/services/output_file.h): written to a temporary file
// beside the target that is removed on an error or an interrupt, and renamed into place, so a
// failed write leaves no partial file (and an existing file as it was).
#pragma once

#include "hostapp/render/renderer.h"
#include "hostapp/services/output_file.h"

#include <string>

namespace kempt::host::render {

/// "cannot write PATH: reason".
using ImageWriteError = OutputError;

/// Throws ImageWriteError.
void writePng(const FrameImage &image, const std::string &path);

/// One channel "Z" of 32-bit floats, scan lines from the top, ZIP compression; pixels that see
/// nothing hold BACKGROUND_DEPTH. Throws ImageWriteError.
void writeDepthExr(const FrameImage &image, const std::string &path);

/// Whether a file can be made in the folder of `path` (a temporary one is created and removed
/// again). Fills `reason` when it cannot.
bool canWriteBeside(const std::string &path, std::string &reason);

} // namespace kempt::host::render
