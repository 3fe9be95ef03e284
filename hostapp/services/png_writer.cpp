/*
 * Encodes 8-bit RGB or RGBA rows as a PNG into an OutputFile. libpng hands its output to
 * writeBytes and its failures to onError, and both reach one Encoding record through the pointers
 * given to libpng. An error jumps back into encode, which returns false; writePng then frees the
 * libpng structs, makes sure the file holds a reason, and commits, which throws if anything
 * failed.
 */
#include "hostapp/services/png_writer.h"

#include "hostapp/services/output_file.h"

#include <png.h>

#include <cstdio>

namespace kempt::host {

namespace {

// Lives in writePng's frame, so the message outlasts both the longjmp and the libpng structs.
struct Encoding {
    OutputFile *file = nullptr;
    char problem[256] = {};
};

void writeBytes(png_structp png, png_bytep data, std::size_t size)
{
    auto *encoding = static_cast<Encoding *>(png_get_io_ptr(png));
    encoding->file->write(data, size);
    if (encoding->file->failed())
        png_error(png, "the file could not be written"); // stop encoding; the file keeps why
}

void flushBytes(png_structp) {}

// libpng requires that an error handler not return, hence the jump. The message is cut to 255
// characters to fit.
void onError(png_structp png, png_const_charp message)
{
    auto *encoding = static_cast<Encoding *>(png_get_error_ptr(png));
    std::snprintf(encoding->problem, sizeof encoding->problem, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp back here, so nothing in this frame has a destructor.
bool encode(png_structp png, png_infop info, const PngPixels &pixels)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // libpng's default limits are for reading files from elsewhere; PNG itself allows 2^31 - 1.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_IHDR(png, info, png_uint_32(pixels.width), png_uint_32(pixels.height), 8,
                 pixels.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // With rowBytes 0, a row of 5 RGB pixels takes 15 bytes; a larger rowBytes steps over padding
    // between rows.
    const std::size_t rowBytes =
        pixels.rowBytes ? pixels.rowBytes : std::size_t(pixels.width) * std::size_t(pixels.channels);
    for (int y = 0; y < pixels.height; ++y)
        png_write_row(png, pixels.data + std::size_t(y) * rowBytes);
    png_write_end(png, info);
    return true;
}

} // namespace

void writePng(const std::string &path, const PngPixels &pixels)
{
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.data == nullptr)
        throw OutputError(path, "the picture has no pixels");
    if (pixels.channels != 3 && pixels.channels != 4)
        throw OutputError(path, "a PNG picture has 3 or 4 channels here");
    OutputFile file(path);
    Encoding encoding;
    encoding.file = &file;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw OutputError(path, "out of memory for the PNG encoder");
    }
    png_set_write_fn(png, &encoding, writeBytes, flushBytes);
    const bool encoded = encode(png, info, pixels);
    png_destroy_write_struct(&png, &info);
    // After a write error the file already holds the system's reason, and the encoder's message
    // would be just the general one from writeBytes.
    if (!encoded && !file.failed())
        file.fail(std::string("the PNG encoder failed (") + encoding.problem + ")");
    file.commit(); // throws with the reason of the first failure
}

} // namespace kempt::host
