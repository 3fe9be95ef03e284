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
#if defined(__clang__)
// Three checks of the sanitizer builds are off inside stb_image (bounds and every other check
// stay on), for what it does with damaged data that touches no memory it should not:
// - its JPEG bit reader shifts by more than 31 when damaged data runs its bit count below zero;
//   the bits it then takes are garbage the decoder refuses later;
// - its JPEG DC predictor adds up damaged differences until the int overflows (the pixels are
//   garbage, which a damaged file's are anyway);
// - an empty PNG data chunk before any data is read as a copy of zero bytes into the buffer it
//   has not allocated yet, memcpy(NULL, p, 0).
#pragma clang attribute push(                                                                      \
    __attribute__((no_sanitize("shift", "signed-integer-overflow", "nonnull-attribute"))),         \
    apply_to = function)
#endif
#include <stb/stb_image.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif
#pragma GCC diagnostic pop

#include <zlib.h>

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

/// Why an image of this size is not decoded, or nothing.
std::string sizeProblem(int width, int height)
{
    if (width < 1 || height < 1)
        return std::to_string(width) + " x " + std::to_string(height) +
               " pixels: an image has at least one pixel each way, the file is damaged";
    const std::int64_t pixels = std::int64_t(width) * height;
    if (pixels <= MAX_IMAGE_PIXELS)
        return {};
    return std::to_string(width) + " x " + std::to_string(height) + " pixels (" +
           groupedDigits(pixels) + ") are more than the " + groupedDigits(MAX_IMAGE_PIXELS) +
           " an image may have (as 16384 x 8192)";
}

constexpr unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t bigEndian32(const unsigned char *bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
           std::uint32_t(bytes[2]) << 8 | bytes[3];
}

/// The bytes of a PNG's filtered scanlines, filter bytes included, as its header gives them
/// (the seven passes of an interlaced image each with their own rows).
std::uint64_t pngScanlineBytes(std::uint32_t width, std::uint32_t height, int bitsPerPixel,
                               bool interlaced)
{
    auto rows = [&](std::uint64_t w, std::uint64_t h) {
        return w == 0 || h == 0 ? 0 : h * (1 + (w * std::uint64_t(bitsPerPixel) + 7) / 8);
    };
    if (!interlaced)
        return rows(width, height);
    const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    const int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    std::uint64_t total = 0;
    for (int p = 0; p < 7; ++p)
        total += rows(width > std::uint32_t(x0[p]) ? (width - x0[p] + dx[p] - 1) / dx[p] : 0,
                      height > std::uint32_t(y0[p]) ? (height - y0[p] + dy[p] - 1) / dy[p] : 0);
    return total;
}

/// Why stb_image must not be given these PNG bytes, or nothing. It takes memory for what a
/// chunk's length claims before it reads the chunk, and inflates the image data without bound,
/// so a file of a few bytes could cost gigabytes. Every chunk must lie within the file, and the
/// image data must inflate to no more than the header's pixels need (a little slack for
/// encoders' padding). Damage of other kinds is left to stb_image to name.
std::string pngProblem(const unsigned char *bytes, std::size_t size)
{
    if (size < 8 || std::memcmp(bytes, PNG_SIGNATURE, 8) != 0)
        return {};
    std::uint64_t limit = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool rawDeflate = false; // the CgBI variant's data has no zlib header
    z_stream inflater{};
    bool inflating = false;
    bool checked = false; // the data was found bad in a way stb_image names itself
    std::uint64_t inflated = 0;
    std::string problem;
    for (std::size_t at = 8; at + 8 <= size && problem.empty();) {
        const std::uint32_t length = bigEndian32(bytes + at);
        const unsigned char *type = bytes + at + 4;
        if (length > size - at - 8) {
            problem = "a chunk claims " + std::to_string(length) + " bytes, more than the file "
                      "holds: the file is cut short or damaged";
            break;
        }
        const unsigned char *data = bytes + at + 8;
        if (std::memcmp(type, "CgBI", 4) == 0)
            rawDeflate = true;
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13 && limit == 0) {
            static const int channelsOf[7] = {1, 0, 3, 1, 2, 0, 4};
            const int colourType = data[9];
            const int channels = colourType <= 6 ? channelsOf[colourType] : 0;
            width = bigEndian32(data);
            height = bigEndian32(data + 4);
            const std::uint64_t need =
                pngScanlineBytes(width, height, channels * data[8], data[12] != 0);
            limit = need + need / 64 + 4096;
        }
        if (std::memcmp(type, "IDAT", 4) == 0 && limit != 0 && !checked) {
            if (!inflating) {
                if (inflateInit2(&inflater, rawDeflate ? -15 : 15) != Z_OK)
                    break;
                inflating = true;
            }
            unsigned char scratch[16384];
            inflater.next_in = const_cast<unsigned char *>(data);
            inflater.avail_in = length;
            while (inflater.avail_in > 0 && !checked) {
                inflater.next_out = scratch;
                inflater.avail_out = sizeof scratch;
                const int status = inflate(&inflater, Z_NO_FLUSH);
                inflated += sizeof scratch - inflater.avail_out;
                if (inflated > limit)
                    problem = "its image data inflates to more than its header's " +
                              std::to_string(width) + " x " + std::to_string(height) +
                              " pixels need: the file is damaged";
                if (!problem.empty() || status == Z_STREAM_END ||
                    (status != Z_OK && status != Z_BUF_ERROR))
                    checked = true;
                if (status == Z_BUF_ERROR && inflater.avail_out != 0)
                    break;
            }
        }
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        at += 8 + std::size_t(length) + 4;
    }
    if (inflating)
        inflateEnd(&inflater);
    return problem;
}

/// Why stb_image must not be given these JPEG bytes, or nothing. Its Huffman table reader
/// writes one entry per code a table declares into room for 256, so a table that declares more
/// writes past it. The segments are walked as stb_image walks them (a marker after 0xFF, a
/// segment skipped by its length, entropy-coded data up to the next marker that is not a
/// restart), and every table of every DHT segment is checked, also one cut off by the end of the
/// file: stb_image reads the missing bytes as zeros.
std::string jpegProblem(const unsigned char *bytes, std::size_t size)
{
    // The start of image, after as many 0xFF as come (stb_image takes them as fill bytes).
    std::size_t start = 0;
    while (start < size && bytes[start] == 0xff)
        ++start;
    if (start == 0 || start >= size || bytes[start] != 0xd8)
        return {};
    for (std::size_t at = start + 1; at < size;) {
        if (bytes[at] != 0xff) {
            ++at; // entropy-coded data, or bytes between segments
            continue;
        }
        while (at < size && bytes[at] == 0xff)
            ++at;
        if (at >= size)
            break;
        const unsigned char marker = bytes[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            continue; // a stuffed 0xFF, TEM, a restart or a start of image: no length
        if (marker == 0xd9 || at + 2 > size)
            break;
        const std::size_t length = std::size_t(bytes[at]) << 8 | bytes[at + 1];
        if (marker == 0xc4) {
            // As stb_image reads them: tables while the segment's length lasts.
            long left = long(length) - 2;
            for (std::size_t table = at + 2; left > 0 && table < size;) {
                int codes = 0;
                for (std::size_t i = 1; i <= 16 && table + i < size; ++i)
                    codes += bytes[table + i];
                if (codes > 256)
                    return "a Huffman table declares " + std::to_string(codes) +
                           " codes, more than the 256 a JPEG table holds: the file is damaged";
                table += 17 + std::size_t(codes);
                left -= 17 + codes;
            }
        }
        at += length;
    }
    return {};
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

/// The pixels must be of the size the header gave, which was checked before decoding.
void refuseOtherSize(ImagePixels &result, int headerWidth, int headerHeight)
{
    if (result.problem.empty() && (result.width != headerWidth || result.height != headerHeight)) {
        result = {};
        result.problem = "the header's size and the pixels disagree: the file is damaged";
    }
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
    // Before stbi_info: it reads a JPEG's Huffman tables already.
    if (!(result.problem = jpegProblem(bytes, size)).empty())
        return result;
    int channels = 0;
    if (!stbi_info_from_memory(bytes, length, &result.width, &result.height, &channels)) {
        result = {};
        result.problem = failureReason();
        return result;
    }
    if (!(result.problem = sizeProblem(result.width, result.height)).empty())
        return result;
    if (!(result.problem = pngProblem(bytes, size)).empty()) {
        result.width = result.height = 0;
        return result;
    }
    const int headerWidth = result.width, headerHeight = result.height;
    takePixels(result, stbi_load_from_memory(bytes, length, &result.width, &result.height,
                                             &channels, 3));
    refuseOtherSize(result, headerWidth, headerHeight);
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
    // A PNG or JPEG is read whole and checked before stb_image sees it (pngProblem,
    // jpegProblem); stb_image would hold all of a PNG's image data in memory anyway.
    unsigned char signature[8] = {};
    const ssize_t signatureBytes = result.problem.empty() ? ::pread(fd, signature, 8, 0) : 0;
    if ((signatureBytes == 8 && std::memcmp(signature, PNG_SIGNATURE, 8) == 0) ||
        (signatureBytes >= 1 && signature[0] == 0xff)) {
        std::vector<unsigned char> bytes;
        if (info.st_size > off_t(INT32_MAX))
            result.problem = "the file is larger than 2 GiB";
        else
            bytes.resize(std::size_t(info.st_size));
        std::size_t done = 0;
        while (result.problem.empty() && done < bytes.size()) {
            const ssize_t count = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                result.problem = std::strerror(errno);
            if (count <= 0)
                break;
            done += std::size_t(count);
        }
        ::close(fd);
        if (!result.problem.empty())
            return result;
        bytes.resize(done);
        return decodeImage(bytes.data(), bytes.size());
    }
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
    const int headerWidth = result.width, headerHeight = result.height;
    takePixels(result,
               stbi_load_from_file(file.get(), &result.width, &result.height, &channels, 3));
    refuseOtherSize(result, headerWidth, headerHeight);
    return result;
}

} // namespace kempt::host
