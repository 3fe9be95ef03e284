/*
 * Converts names between UTF-8 and Latin-1 by decoding one character at a time. A malformed
 * sequence or a character the target cannot hold is no error: it decides how the whole name is
 * treated, so a result never mixes two encodings.
 */
#include "hostapp/mesh/name_encoding.h"

#include <cstdint>

namespace kempt::host {

namespace {

// Decodes one UTF-8 character at `pos`; returns its length, or 0 for a malformed sequence
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t decodeUtf8(std::string_view bytes, std::size_t pos, char32_t &value)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[pos + i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        value = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // Callers keep `pos` below the size, so the subtraction cannot wrap; a sequence cut off by the
    // end of the name is malformed.
    if (bytes.size() - pos < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // The lead byte alone does not rule out overlong forms: E0 80 80 decodes to 0, below the
    // minimum 0x800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    char32_t value = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t length = decodeUtf8(bytes, pos, value);
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

std::string utf8Name(std::string_view name)
{
    if (isValidUtf8(name))
        return std::string(name);
    std::string out;
    out.reserve(name.size() * 2);
    for (const char c : name) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // Latin-1 byte values equal their code points, so two bytes suffice: 0xE9 gives 0xC3
            // then 0xA9.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

std::string latin1Name(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    char32_t value = 0;
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t length = decodeUtf8(name, pos, value);
        // One character past 0xFF gives up the whole conversion and drops what was already built.
        if (length == 0 || value > 0xFF)
            return std::string(name);
        out += static_cast<char>(value);
        pos += length;
    }
    return out;
}

} // namespace kempt::host
