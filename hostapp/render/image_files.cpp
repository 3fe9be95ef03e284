#include "hostapp/render/image_files.h"

#include "hostapp/services/png_writer.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOutputFile.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace kempt::host::render {

namespace {

// OpenEXR's output stream over an OutputFile: the encoder stops at the first write error.
class ExrStream : public Imf::OStream {
public:
    explicit ExrStream(OutputFile &file) : Imf::OStream(file.path().c_str()), file_(file) {}

    void write(const char bytes[], int size) override
    {
        file_.write(bytes, std::size_t(size));
        if (file_.failed())
            throw std::runtime_error("the file could not be written");
    }
    uint64_t tellp() override { return file_.position(); }
    void seekp(uint64_t position) override { file_.seek(position); }

private:
    OutputFile &file_;
};

} // namespace

std::vector<std::uint8_t> pngPixels(const FrameImage &image, const PngFrameLayout &layout)
{
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    std::vector<std::uint8_t> out;
    if (!layout.alpha) {
        // The renderer already mixed the background into every pixel by the share of it that
        // nothing covers: the colour bytes are the frame as it looks.
        out.resize(3 * pixels);
        for (std::size_t i = 0; i < pixels; ++i)
            for (int c = 0; c < 3; ++c)
                out[3 * i + c] = image.rgba[4 * i + c];
        return out;
    }
    // A pixel's colour is a·C + (1 − a)·background, with C the colour of what covers it: take
    // the background's share out again, so that laying the frame over a plate gives
    // a·C + (1 − a)·plate without a fringe of the background colour. Pixels that nothing covers
    // keep the background colour.
    out = image.rgba;
    const double background[3] = {layout.background.x, layout.background.y, layout.background.z};
    for (std::size_t i = 0; i < pixels; ++i) {
        const int alpha = image.rgba[4 * i + 3];
        if (alpha == 0 || alpha == 255)
            continue;
        const double a = alpha / 255.0;
        for (int c = 0; c < 3; ++c) {
            const double b = 255.0 * std::clamp(background[c], 0.0, 1.0);
            const double covered = (image.rgba[4 * i + c] - (1.0 - a) * b) / a;
            out[4 * i + c] = static_cast<std::uint8_t>(std::lround(std::clamp(covered, 0.0, 255.0)));
        }
    }
    return out;
}

void writePng(const FrameImage &image, const std::string &path, const PngFrameLayout &layout)
{
    const std::vector<std::uint8_t> pixels = pngPixels(image, layout);
    host::writePng(path, {image.width, image.height, layout.alpha ? 4 : 3, pixels.data(), 0});
}

void writeDepthExr(const FrameImage &image, const std::string &path)
{
    OutputFile file(path);
    try {
        Imf::Header header(image.width, image.height);
        header.compression() = Imf::ZIP_COMPRESSION;
        header.channels().insert("Z", Imf::Channel(Imf::FLOAT));
        Imf::FrameBuffer frame;
        frame.insert("Z", Imf::Slice(Imf::FLOAT,
                                     reinterpret_cast<char *>(const_cast<float *>(image.depth.data())),
                                     sizeof(float), sizeof(float) * image.width));
        ExrStream stream(file);
        Imf::OutputFile exr(stream, header);
        exr.setFrameBuffer(frame);
        exr.writePixels(image.height);
    } catch (const std::exception &e) {
        file.fail(e.what()); // the file's own error, when it had one, comes first
    }
    file.commit();
}

bool canWriteBeside(const std::string &path, std::string &reason)
{
    reason = cannotWriteBeside(path);
    return reason.empty();
}

} // namespace kempt::host::render
