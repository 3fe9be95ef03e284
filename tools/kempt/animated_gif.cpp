/*
 * Builds a looping GIF in memory and writes it to disk in one step at the end. writeAnimatedGif
 * opens the giflib encoder with appendBytes as its output, then reads, checks, scales and encodes
 * one picture at a time. The first picture fixes the height and the size the others must have, and
 * brings out the screen descriptor and the loop block, which have to precede the first image.
 * Failures are thrown, and GifWriter closes the encoder on the way out.
 */
#include "tools/kempt/animated_gif.h"

#include "hostapp/services/output_file.h"
#include "tools/kempt/frame_images.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace kempt::cli {

namespace {

// The encoder's output function; UserData is the vector handed to EGifOpen. giflib takes a return
// other than `size` as a failed write, so the whole size is returned once the bytes are in.
int appendBytes(GifFileType *gif, const GifByteType *data, int size)
{
    auto *bytes = static_cast<std::vector<std::uint8_t> *>(gif->UserData);
    bytes->insert(bytes->end(), data, data + size);
    return size;
}

/// Closes the encoder however the writing ends.
struct GifWriter {
    GifFileType *gif = nullptr;
    ~GifWriter()
    {
        // Null after the regular close in writeAnimatedGif, so this close is for an encoding cut
        // short by an exception, and its result is dropped.
        if (gif)
            EGifCloseFile(gif, nullptr);
    }
    void check(int status, const char *what)
    {
        if (status != GIF_OK)
            throw std::runtime_error(std::string("the GIF encoder failed at ") + what + " (" +
                                     GifErrorString(gif->Error) + ")");
    }
};

void putLoopForever(GifWriter &writer)
{
    static const GifByteType APPLICATION_ID[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                                 'P', 'E', '2', '.', '0'};
    static const GifByteType LOOP_BLOCK[] = {1, 0, 0}; // sub-block 1, loop count 0: for ever
    writer.check(EGifPutExtensionLeader(writer.gif, APPLICATION_EXT_FUNC_CODE), "the loop");
    writer.check(EGifPutExtensionBlock(writer.gif, sizeof APPLICATION_ID, APPLICATION_ID),
                 "the loop");
    writer.check(EGifPutExtensionBlock(writer.gif, sizeof LOOP_BLOCK, LOOP_BLOCK), "the loop");
    writer.check(EGifPutExtensionTrailer(writer.gif), "the loop");
}

void putFrame(GifWriter &writer, const RgbImage &frame, int delayHundredths)
{
    const std::size_t count = std::size_t(frame.width) * frame.height;
    // GifQuantizeBuffer takes the channels as three separate planes, so the packed RGB triples are
    // split first; `indices` receives one palette index per pixel.
    std::vector<GifByteType> red(count), green(count), blue(count), indices(count);
    for (std::size_t i = 0; i < count; ++i) {
        red[i] = frame.pixels[i * 3];
        green[i] = frame.pixels[i * 3 + 1];
        blue[i] = frame.pixels[i * 3 + 2];
    }
    // giflib lowers this when the frame needs fewer colours. The map below is still made with 256
    // entries, the unused ones black, because the size of a GIF colour map must be a power of two.
    int paletteSize = 256;
    GifColorType palette[256] = {};
    if (GifQuantizeBuffer(unsigned(frame.width), unsigned(frame.height), &paletteSize, red.data(),
                          green.data(), blue.data(), indices.data(), palette) != GIF_OK)
        throw std::runtime_error("a frame could not be reduced to 256 colours");
    ColorMapObject *map = GifMakeMapObject(256, palette);
    if (!map)
        throw std::runtime_error("out of memory for a GIF palette");

    // The delay goes low byte first: 4 gives 4, 0 and 300 gives 44, 1, since 300 is 1 * 256 + 44.
    const GifByteType control[] = {0x04, GifByteType(delayHundredths & 0xff),
                                   GifByteType(delayHundredths >> 8), 0}; // keep, no transparency
    // From here failures are carried in `status` and checked only after the map is freed; a throw
    // in between would leak it.
    int status = EGifPutExtension(writer.gif, GRAPHICS_EXT_FUNC_CODE, sizeof control, control);
    if (status == GIF_OK)
        status = EGifPutImageDesc(writer.gif, 0, 0, frame.width, frame.height, false, map);
    for (int y = 0; status == GIF_OK && y < frame.height; ++y)
        status =
            EGifPutLine(writer.gif, indices.data() + std::size_t(y) * frame.width, frame.width);
    GifFreeMapObject(map);
    writer.check(status, "a frame");
}

RgbImage readFrame(const std::string &path)
{
    try {
        return readRgbImage(path);
    } catch (const FramePictureError &e) {
        throw FramePictureError(e.what(), "The frames must exist and be PNG, JPEG, TGA or BMP "
                                          "images (kempt contact-sheet lists missing ones).");
    }
}

} // namespace

void writeAnimatedGif(const std::vector<std::string> &paths, const GifOptions &options,
                      const std::string &output)
{
    if (paths.empty())
        throw std::runtime_error("no frames to animate");
    if (options.width < 8 || options.width > 4096 || options.delayHundredths < 1 ||
        options.delayHundredths > 65535)
        throw std::runtime_error("an animation needs a width of 8 to 4096 pixels and a delay of "
                                 "1 to 65535 hundredths");

    // Declared before the writer and so destroyed after it: closing the encoder can still append
    // bytes here.
    std::vector<std::uint8_t> bytes;
    GifWriter writer;
    int error = 0;
    writer.gif = EGifOpen(&bytes, appendBytes, &error);
    if (!writer.gif)
        throw std::runtime_error(std::string("the GIF encoder could not start (") +
                                 GifErrorString(error) + ")");
    // Extension blocks, used here for the loop and the delays, belong to GIF89a, so the version is
    // set before the header goes out.
    EGifSetGifVersion(writer.gif, true);

    int height = 0, firstWidth = 0, firstHeight = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const RgbImage source = readFrame(paths[i]);
        // A first frame of 1920 x 1080 at width 320 gives 1080 * 320 / 1920 = 180 rows; a very
        // flat one that rounds to 0 gets 1 row. The cast to int waits until the limit has been
        // checked.
        if (i == 0) {
            // In 64 bits: a frame's shape may ask for a height far beyond int.
            const long long scaled = std::max<long long>(
                1, std::llround(double(source.height) * options.width / source.width));
            if (scaled > MAX_GIF_SIDE)
                throw FramePictureError(
                    paths[i] + " is " + std::to_string(source.width) + " x " +
                        std::to_string(source.height) +
                        " pixels: " + std::to_string(options.width) +
                        " pixels wide, the animation would be " + std::to_string(scaled) +
                        " tall, and a GIF is at most " + std::to_string(MAX_GIF_SIDE),
                    "Give a smaller --width.");
            height = int(scaled);
            firstWidth = source.width;
            firstHeight = source.height;
            writer.check(EGifPutScreenDesc(writer.gif, options.width, height, 8, 0, nullptr),
                         "the screen");
            putLoopForever(writer);
        } else if (source.width != firstWidth || source.height != firstHeight) {
            throw FramePictureError(paths[i] + " is " + std::to_string(source.width) + " x " +
                                        std::to_string(source.height) + " pixels, " + paths[0] +
                                        " " + std::to_string(firstWidth) + " x " +
                                        std::to_string(firstHeight) +
                                        ": an animation's frames are of one size",
                                    "Render the frames again at one size (a frame of another "
                                    "size is often left from an earlier render).");
        }
        RgbImage frame{options.width, height, {}};
        frame.pixels.resize(std::size_t(frame.width) * frame.height * 3);
        drawScaled(source, frame, 0, 0, frame.width, frame.height);
        putFrame(writer, frame, options.delayHundredths);
    }
    // Closed by hand because the close writes the trailer and its result matters. The pointer is
    // cleared before that result is looked at, so a throw does not make the destructor close it
    // again.
    const int closed = EGifCloseFile(writer.gif, &error);
    writer.gif = nullptr;
    if (closed != GIF_OK)
        throw std::runtime_error(std::string("the GIF could not be finished (") +
                                 GifErrorString(error) + ")");
    // The output file is first touched here, so a failure in reading or encoding leaves what was
    // there as it was.
    host::writeOutputFile(output, bytes.data(), bytes.size()); // throws an OutputError
}

} // namespace kempt::cli
