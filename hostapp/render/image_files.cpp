/*
 * Saves a frame's bytes as PNG and its depth as OpenEXR. Both writers take the same path: refuse a
 * folder, write under a temporary name, then rename over the target as the last step. The image
 * library's own failures are turned into ImageWriteError after the temporary file is removed.
 * canWriteBeside tries the same temporary name ahead of time and answers by its result instead of
 * throwing.
 */
#include "hostapp/render/image_files.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kempt::host::render {

namespace {

namespace fs = std::filesystem;

// The file sits in the target's own folder because a rename cannot cross file systems. The process
// id keeps two processes apart, but not two threads writing the same target. In process 42,
// out/a.png gives out/.a.png.kempt-42.tmp.
std::string temporaryBeside(const std::string &path)
{
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    return (folder /
            ("." + target.filename().string() + ".kempt-" + std::to_string(::getpid()) + ".tmp"))
        .string();
}

void moveInto(const std::string &temporary, const std::string &path)
{
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        throw ImageWriteError("cannot write " + path + ": " + error.message());
    }
}

// If the query itself fails, the path counts as no folder and the write that follows reports the
// trouble.
void checkTarget(const std::string &path)
{
    std::error_code error;
    if (fs::is_directory(path, error))
        throw ImageWriteError("cannot write " + path + ": it is a folder");
}

} // namespace

void writePng(const FrameImage &image, const std::string &path)
{
    checkTarget(path);
    const std::string temporary = temporaryBeside(path);
    const int written = stbi_write_png(temporary.c_str(), image.width, image.height, 4,
                                       image.rgba.data(), image.width * 4);
    if (!written) {
        // Read before the removal below, which may change errno.
        const int code = errno;
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw ImageWriteError("cannot write " + path + ": " +
                              (code ? std::strerror(code) : "the PNG writer failed"));
    }
    moveInto(temporary, path);
}

void writeDepthExr(const FrameImage &image, const std::string &path)
{
    checkTarget(path);
    const std::string temporary = temporaryBeside(path);
    try {
        Imf::Header header(image.width, image.height);
        header.compression() = Imf::ZIP_COMPRESSION;
        header.channels().insert("Z", Imf::Channel(Imf::FLOAT));
        Imf::FrameBuffer frame;
        // Slice wants a writable char pointer even for output. Strides are in bytes: at width 640,
        // 4 per pixel and 2560 per row.
        frame.insert("Z", Imf::Slice(Imf::FLOAT,
                                     reinterpret_cast<char *>(const_cast<float *>(image.depth.data())),
                                     sizeof(float), sizeof(float) * image.width));
        // Declared inside the try block so that the file is closed before it is renamed.
        Imf::OutputFile file(temporary.c_str(), header);
        file.setFrameBuffer(frame);
        file.writePixels(image.height);
    } catch (const std::exception &e) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw ImageWriteError("cannot write " + path + ": " + e.what());
    }
    moveInto(temporary, path);
}

bool canWriteBeside(const std::string &path, std::string &reason)
{
    std::error_code error;
    if (fs::is_directory(path, error)) {
        reason = "it is a folder";
        return false;
    }
    const std::string probe = temporaryBeside(path);
    std::FILE *file = std::fopen(probe.c_str(), "wb");
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    std::fclose(file);
    fs::remove(probe, error);
    return true;
}

} // namespace kempt::host::render
