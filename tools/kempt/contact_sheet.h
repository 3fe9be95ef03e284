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

/// Tiles `frames` in rows of `layout.columns`, each under a strip with its frame number, and
/// writes the sheet as an RGB PNG at `output` (all or nothing). Throws std::runtime_error
/// naming the file that cannot be read or written.
void writeContactSheet(const std::vector<SheetFrame> &frames, const ContactSheetLayout &layout,
                       const std::string &output);

} // namespace kempt::cli
