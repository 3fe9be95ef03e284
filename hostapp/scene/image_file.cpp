// Image files through stb_image: the header's size checked with stbi_info, then the pixels.
#include "hostapp/scene/image_file.h"

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kempt::host {

namespace {

std::string failureReason()
{
    // stb_image names most failures ("bad IHDR len", "unknown image type") but not all.
    const char *reason = stbi_failure_reason();
    return reason && *reason ? reason : "the image data is damaged";
}

/// 134217728 as "134,217,728".
std::string grouped(std::int64_t value)
{
    std::string digits = std::to_string(value);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), ",");
    return digits;
}

/// Why an image of this size is not decoded, or nothing.
std::string sizeProblem(int width, int height)
{
    const std::int64_t pixels = std::int64_t(width) * height;
    if (pixels <= MAX_IMAGE_PIXELS)
        return {};
    return std::to_string(width) + " x " + std::to_string(height) + " pixels (" +
           grouped(pixels) + ") are more than the " + grouped(MAX_IMAGE_PIXELS) +
           " an image may have (as 16384 x 8192)";
}

/// The pixels stbi_load gave (or its failure), taken into `result`.
void takePixels(ImagePixels &result, unsigned char *pixels)
{
    if (!pixels) {
        result = {};
        result.problem = failureReason();
        return;
    }
    result.rgb.assign(pixels, pixels + static_cast<std::size_t>(result.width) * result.height * 3);
    stbi_image_free(pixels);
}

} // namespace

ImagePixels decodeImage(const unsigned char *bytes, std::size_t size)
{
    ImagePixels result;
    if (size > std::size_t(INT32_MAX)) {
        result.problem = "the file is larger than 2 GiB";
        return result;
    }
    const int length = static_cast<int>(size);
    int channels = 0;
    if (!stbi_info_from_memory(bytes, length, &result.width, &result.height, &channels)) {
        result = {};
        result.problem = failureReason();
        return result;
    }
    if (!(result.problem = sizeProblem(result.width, result.height)).empty())
        return result;
    takePixels(result, stbi_load_from_memory(bytes, length, &result.width, &result.height,
                                             &channels, 3));
    return result;
}

ImagePixels readImageFile(const std::string &path)
{
    ImagePixels result;
    // Opened without blocking, so that a FIFO is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.problem = std::strerror(errno);
        return result;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0)
        result.problem = std::strerror(errno);
    else if (S_ISDIR(info.st_mode))
        result.problem = "is a directory, not an image file";
    else if (!S_ISREG(info.st_mode))
        result.problem = "is not a regular file (a pipe, socket or device)";
    std::unique_ptr<FILE, int (*)(FILE *)> file(
        result.problem.empty() ? fdopen(fd, "rb") : nullptr, std::fclose);
    if (!file) {
        if (result.problem.empty())
            result.problem = std::strerror(errno);
        ::close(fd);
        return result;
    }
    int channels = 0;
    if (!stbi_info_from_file(file.get(), &result.width, &result.height, &channels)) {
        result = {};
        result.problem = failureReason();
        return result;
    }
    if (!(result.problem = sizeProblem(result.width, result.height)).empty())
        return result;
    takePixels(result,
               stbi_load_from_file(file.get(), &result.width, &result.height, &channels, 3));
    return result;
}

} // namespace kempt::host
