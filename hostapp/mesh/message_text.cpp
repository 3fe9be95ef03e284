/*
 * Builds message text byte by byte; escaping the backslash too keeps a literal \x41 distinct from
 * an escaped byte.
 */
#include "hostapp/mesh/message_text.h"

namespace kempt::host {

std::string escapedBytes(std::string_view bytes)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            // High nibble first: byte 0xE9 becomes \xE9.
            out += "\\x";
            out += HEX[byte >> 4];
            out += HEX[byte & 0xF];
        }
    }
    return out;
}

} // namespace kempt::host
