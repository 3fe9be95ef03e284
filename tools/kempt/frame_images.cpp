/*
 * Loads frames as packed RGB, averages them into a rectangle of a larger picture and writes the
 * result as PNG. Reading turns an unusable file into a FramePictureError that carries advice.
 * Callers hand the whole job to writeFramePicture, which catches what the steps throw, prints it
 * and leaves them a plain true or false.
 */
#include "tools/kempt/frame_images.h"

#include "hostapp/scene/image_file.h"
#include "hostapp/services/output_file.h"
#include "hostapp/services/png_writer.h"
#include "tools/kempt/commands.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kempt::cli {

bool writeFramePicture(const std::function<void()> &write, const std::string &command)
{
    // The std::exception handler has to stay last: FramePictureError derives from it, and its
    // advice would be lost.
    try {
        write();
        return true;
    } catch (const FramePictureError &e) {
        printError(e.what(), e.advice());
    } catch (const host::OutputError &e) {
        printError(e.what(), e.outOfSpace() ? "Make room on that disk, or give -o a folder on "
                                              "another."
                                            : "Check that the folder exists and can be written.");
    } catch (const std::exception &e) {
        printError(e.what(), "See " + command + " --help.");
    }
    return false;
}

RgbImage readRgbImage(const std::string &path)
{
    // Read as the scene's images are: no FIFO waited on, no picture beyond the pixel bound, no
    // damaged PNG or JPEG handed to the decoder.
    host::ImagePixels read = host::readImageFile(path);
    if (!read.problem.empty())
        throw FramePictureError(path + ": cannot be read as an image (" + read.problem + ")",
                                "The frames must be PNG, JPEG, TGA or BMP images.");
    return RgbImage{read.width, read.height, std::move(read.rgb)};
}

// The source needs at least one pixel and the rectangle must lie inside the target, since at()
// checks no bounds.
void drawScaled(const RgbImage &source, RgbImage &target, int x0, int y0, int width, int height)
{
    const double sx = double(source.width) / width;
    const double sy = double(source.height) / height;
    for (int y = 0; y < height; ++y) {
        // Five source rows drawn onto two give sy = 2.5: target row 0 averages rows 0 and 1, row 1
        // averages rows 2 to 4. When enlarging, both ends can fall on the same row, so the end is
        // forced past the begin and count below is never zero.
        const int rowBegin = std::min(source.height - 1, int(y * sy));
        const int rowEnd = std::max(rowBegin + 1, std::min(source.height, int((y + 1) * sy)));
        for (int x = 0; x < width; ++x) {
            const int colBegin = std::min(source.width - 1, int(x * sx));
            const int colEnd = std::max(colBegin + 1, std::min(source.width, int((x + 1) * sx)));
            std::uint64_t sum[3] = {0, 0, 0}; // a tile pixel may cover millions of pixels
            for (int r = rowBegin; r < rowEnd; ++r)
                for (int c = colBegin; c < colEnd; ++c) {
                    const std::uint8_t *in = source.at(c, r);
                    for (int k = 0; k < 3; ++k)
                        sum[k] += in[k];
                }
            const std::uint64_t count =
                std::uint64_t(rowEnd - rowBegin) * std::uint64_t(colEnd - colBegin);
            std::uint8_t *out = target.at(x0 + x, y0 + y);
            // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives 9 / 4 = 2,
            // not 1.
            for (int k = 0; k < 3; ++k)
                out[k] = std::uint8_t((sum[k] + count / 2) / count);
        }
    }
}

void writePng(const RgbImage &image, const std::string &path)
{
    host::writePng(path, {image.width, image.height, 3, image.pixels.data(), 0});
}

} // namespace kempt::cli
