/*
 * Turns bytes into base64 text and back, 24 bits at a time: three bytes on one side, four
 * characters of 6 bits on the other. The encoder handles a short tail after its whole groups; the
 * decoder gathers sextets across skipped blanks and settles the tail and its padding once the text
 * is read.
 */
#include "hostapp/scene/base64.h"

namespace kempt::host {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string encodeBase64(const std::vector<std::uint8_t> &bytes)
{
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
        text += alphabet[group & 63];
    }
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        // Missing bytes count as zero bits. One byte left gives two characters and two '='; two
        // bytes give three characters and one.
        std::uint32_t group = bytes[i] << 16;
        if (left == 2)
            group |= bytes[i + 1] << 8;
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += left == 2 ? alphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    std::uint32_t group = 0;
    int sextets = 0;
    int padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = sextet(c);
        // Once a '=' has been seen, only more '=' or blanks may follow.
        if (value < 0 || padding > 0)
            return std::nullopt;
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (++sextets == 4) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 16));
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
            bytes.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            sextets = 0;
        }
    }
    // What is left after the last whole group must be two or three sextets, padded to four.
    if (sextets == 0)
        return padding == 0 ? std::optional(bytes) : std::nullopt;
    // One sextet holds 6 bits, too few for a byte.
    if (sextets == 1 || sextets + padding != 4)
        return std::nullopt;
    // Moves the tail to where a whole group would have it, so the same shifts apply. "TQ==" gives
    // 19 and 16, group 1232; shifted left by 12 and read from bit 16, that is 77, the letter M.
    group <<= 6 * (4 - sextets);
    bytes.push_back(static_cast<std::uint8_t>(group >> 16));
    if (sextets == 3)
        bytes.push_back(static_cast<std::uint8_t>(group >> 8));
    return bytes;
}

} // namespace kempt::host
