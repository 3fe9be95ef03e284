// Contact sheets: rendered frames tiled in one picture, each with its frame number, so that a
// sequence's motion can be seen at a glance.
#pragma once

#include <string>
#include <vector>

namespace kempt::cli {

struct SheetFrame {
    int number = 0;
    std::string path; // an 8-bit PNG, JPEG, TGA or BMP
};

struct ContactSheetLayout {
    int columns = 4;
    int tileWidth = 320; // frames are scaled to this width, keeping their shape
};

/// The most pixels a sheet may have (768 MiB of RGB while it is made).
constexpr long long MAX_SHEET_PIXELS = 1LL << 28;

/// Tiles `frames` in rows of `layout.columns`, each under a strip with its frame number, and
/// writes the sheet as an RGB PNG at `output` (all or nothing). The frames must all be of the
/// first one's size. Throws FramePictureError for a frame that cannot be read or is of another
/// size and for a sheet beyond MAX_SHEET_PIXELS, host::OutputError when the sheet cannot be
/// written.
void writeContactSheet(const std::vector<SheetFrame> &frames, const ContactSheetLayout &layout,
                       const std::string &output);

} // namespace kempt::cli
