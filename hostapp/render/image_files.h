// Writing rendered frames: PNG (opaque RGB, or RGBA for compositing), and the depth buffer as a
// 32-bit float OpenEXR image. Both go through an OutputFile (hostapp/services/output_file.h):
// written to a temporary file beside the target that is removed on an error or an interrupt,
// and renamed into place, so a failed write leaves no partial file (and an existing file as it
// was).
#pragma once

#include "hostapp/render/renderer.h"
#include "hostapp/services/output_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kempt::host::render {

/// "cannot write PATH: reason".
using ImageWriteError = OutputError;

/// How a frame's PNG holds the pixels that geometry covers only in part or not at all.
struct PngFrameLayout {
    /// false: RGB, the frame as it looks, with the background colour wherever nothing covers.
    /// true: RGBA, alpha the share of the pixel that geometry covers (0 where nothing does),
    /// colour unassociated as PNG defines it: the colour of what covers the pixel alone.
    bool alpha = false;
    /// The scene's background colour, which the renderer mixed into partly covered pixels and
    /// which the RGBA layout takes out of them again.
    Vec3 background{0.0, 0.0, 0.0};
};

/// The bytes of `image` in `layout`: 3 a pixel without alpha, 4 with it.
std::vector<std::uint8_t> pngPixels(const FrameImage &image, const PngFrameLayout &layout);

/// Writes pngPixels(image, layout). Throws ImageWriteError.
void writePng(const FrameImage &image, const std::string &path, const PngFrameLayout &layout = {});

/// One channel "Z" of 32-bit floats, scan lines from the top, ZIP compression; pixels that see
/// nothing hold BACKGROUND_DEPTH. Throws ImageWriteError.
void writeDepthExr(const FrameImage &image, const std::string &path);

/// Whether a file can be made in the folder of `path` (a temporary one is created and removed
/// again). Fills `reason` when it cannot.
bool canWriteBeside(const std::string &path, std::string &reason);

} // namespace kempt::host::render
