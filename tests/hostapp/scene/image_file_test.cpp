// Image files as the image list reads them: the pixels of a good file, and a clear problem,
// without waiting or decoding, for what is no image, no regular file or too large a picture.
#include "hostapp/scene/image_file.h"
#include "tests/support/scratch_folder.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kempt::host {
namespace {

void appendBigEndian(std::string &bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((value >> shift) & 0xff);
}

/// A PNG chunk with its CRC.
void appendChunk(std::string &bytes, const std::string &type, const std::string &data)
{
    appendBigEndian(bytes, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char c : body) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    bytes += body;
    appendBigEndian(bytes, crc ^ 0xffffffffu);
}

/// An 8-bit RGB PNG of that size whose image data is `inflated` compressed, or none: with none,
/// a few dozen bytes that claim a picture of any size.
std::string png(std::uint32_t width, std::uint32_t height, const std::string *inflated = nullptr)
{
    std::string bytes = "\x89PNG\r\n\x1a\n";
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    appendChunk(bytes, "IHDR", header);
    if (inflated != nullptr) {
        uLongf size = compressBound(inflated->size());
        std::string data(size, '\0');
        compress(reinterpret_cast<Bytef *>(data.data()), &size,
                 reinterpret_cast<const Bytef *>(inflated->data()), inflated->size());
        data.resize(size);
        appendChunk(bytes, "IDAT", data);
    }
    appendChunk(bytes, "IEND", "");
    return bytes;
}

std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    return png(width, height);
}

class ImageFile : public ::testing::Test {
protected:
    std::string write(const std::string &name, const std::string &bytes)
    {
        const std::string path = scratch.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    test::ScratchFolder scratch{"image-file"};
};

TEST_F(ImageFile, ReadsTheRgbOfAGoodFile)
{
    // Written by hand: 16 x 16 rows of filter byte 0 and mid grey.
    const std::string rows = [] {
        std::string text;
        for (int y = 0; y < 16; ++y)
            text += '\0' + std::string(16 * 3, '\x80');
        return text;
    }();
    const ImagePixels grey = readImageFile(write("grey.png", png(16, 16, &rows)));
    EXPECT_EQ(grey.problem, "");
    EXPECT_EQ(grey.rgb, std::vector<unsigned char>(16 * 16 * 3, 0x80));

    const unsigned char rgba[2 * 1 * 4] = {255, 0, 0, 255, 0, 10, 20, 128};
    const std::string path = scratch.file("two.png");
    ASSERT_TRUE(stbi_write_png(path.c_str(), 2, 1, 4, rgba, 8));
    const ImagePixels pixels = readImageFile(path);
    EXPECT_EQ(pixels.problem, "");
    EXPECT_EQ(pixels.width, 2);
    EXPECT_EQ(pixels.height, 1);
    EXPECT_EQ(pixels.rgb, (std::vector<unsigned char>{255, 0, 0, 0, 10, 20}));
}

TEST_F(ImageFile, RefusesWhatItShouldNotDecode)
{
    const std::string fifo = scratch.file("fifo.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zeros(64 << 20, '\0');
    const struct {
        std::string path;
        const char *problem;
    } cases[] = {
        {fifo, "is not a regular file (a pipe, socket or device)"},
        {scratch.path().string(), "is a directory, not an image file"},
        {scratch.file("none.png"), "No such file or directory"},
        {write("text.png", "not an image at all"), "unknown image type"},
        {write("empty.png", ""), "unknown image type"},
        // 1 MB of PNG can hold 18000 x 19000 black pixels: refused from its header alone.
        {write("huge.png", pngHeaderOnly(18000, 19000)),
         "18000 x 19000 pixels (342,000,000) are more than the 134,217,728 an image may have "
         "(as 16384 x 8192)"},
        {write("wide.png", pngHeaderOnly(16385, 8192)),
         "16385 x 8192 pixels (134,225,920) are more than the 134,217,728"},
        // stb_image would take 2 GiB for the chunk's claim, or inflate 64 MiB for 16 x 16 pixels.
        {write("claims.png", pngHeaderOnly(16, 16).substr(0, 33) + "\x7f\xff\xff\xf0IDAT"),
         "a chunk claims 2147483632 bytes, more than the file holds"},
        {write("inflates.png", png(16, 16, &zeros)),
         "its image data inflates to more than its header's 16 x 16 pixels need"},
    };
    for (const auto &c : cases) {
        const ImagePixels pixels = readImageFile(c.path);
        EXPECT_EQ(pixels.problem.rfind(c.problem, 0), 0u) << c.path << ": " << pixels.problem;
        EXPECT_TRUE(pixels.rgb.empty()) << c.path;
    }
}

// stb_image writes one entry per declared Huffman code into room for 256: a table declaring
// more is refused before stb_image reads it, also after the 0xFF fill bytes it skips first.
TEST_F(ImageFile, AJpegTableOfTooManyCodesIsRefused)
{
    const unsigned char grey[8 * 8] = {};
    const std::string path = scratch.file("good.jpg");
    ASSERT_TRUE(stbi_write_jpg(path.c_str(), 8, 8, 1, grey, 90));
    std::ifstream in(path, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(readImageFile(path).problem, "");

    const std::size_t table = good.find("\xff\xc4");
    ASSERT_NE(table, std::string::npos);
    std::string bad = good;
    for (int i = 0; i < 16; ++i)
        bad[table + 5 + i] = '\x20'; // 16 lengths of 32 codes: 512
    for (const std::string &bytes : {bad, "\xff\xff" + bad}) {
        const ImagePixels pixels = readImageFile(write("bad.jpg", bytes));
        EXPECT_EQ(pixels.problem, "a Huffman table declares 512 codes, more than the 256 a JPEG "
                                  "table holds: the file is damaged");
        EXPECT_TRUE(pixels.rgb.empty());
    }

    // A table cut off by the end of the file within its 16 lengths: stb_image reads the missing
    // lengths as zeros and the present ones still declare 3 x 255 codes.
    const std::string cut = good.substr(0, table + 5) + std::string("\xff\xff\xff", 3);
    const ImagePixels pixels = readImageFile(write("cut.jpg", cut));
    EXPECT_EQ(pixels.problem, "a Huffman table declares 765 codes, more than the 256 a JPEG "
                              "table holds: the file is damaged");
    EXPECT_TRUE(pixels.rgb.empty());
}

// A header that names no pixel one way decodes to nothing a texture could be sampled from.
TEST_F(ImageFile, AnImageWithoutPixelsIsRefused)
{
    const unsigned char rgb[2 * 3] = {};
    const std::string path = scratch.file("good.bmp");
    ASSERT_TRUE(stbi_write_bmp(path.c_str(), 1, 2, 3, rgb));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(readImageFile(path).problem, "");
    bytes.replace(18, 4, std::string(4, '\0')); // the width: 0
    for (const ImagePixels &pixels :
         {readImageFile(write("empty.bmp", bytes)),
          decodeImage(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size())}) {
        EXPECT_EQ(pixels.problem,
                  "0 x 2 pixels: an image has at least one pixel each way, the file is damaged");
        EXPECT_TRUE(pixels.rgb.empty());
    }
}

TEST_F(ImageFile, MemoryAndFileGiveTheSameAnswer)
{
    for (const std::string &bytes : {pngHeaderOnly(20000, 20000), pngHeaderOnly(4, 4),
                                     std::string("\x89PNG\r\n\x1a\n")}) {
        const ImagePixels fromMemory =
            decodeImage(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
        const ImagePixels fromFile = readImageFile(write("same.png", bytes));
        EXPECT_FALSE(fromMemory.problem.empty());
        EXPECT_EQ(fromMemory.problem, fromFile.problem);
    }
}

} // namespace
} // namespace kempt::host
