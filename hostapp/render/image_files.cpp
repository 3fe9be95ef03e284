#include "hostapp/render/image_files.h"

#include "hostapp/services/png_writer.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOutputFile.h>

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

void writePng(const FrameImage &image, const std::string &path)
{
    host::writePng(path, {image.width, image.height, 4, image.rgba.data(), 0});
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
