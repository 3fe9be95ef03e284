// Names and tags as they appear in messages: printable ASCII as is, other bytes as \xHH, so a
// damaged tag or a Latin-1 name shows unambiguously on any terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kempt::host {

std::string escapedBytes(std::string_view bytes);

// The four bytes of an IFF tag.
inline std::string printableTag(const std::uint8_t *tag)
{
    return escapedBytes(std::string_view(reinterpret_cast<const char *>(tag), 4));
}

// A surface name in double quotes.
inline std::string quotedName(std::string_view name)
{
    std::string text = "\"";
    text += escapedBytes(name);
    text += '"';
    return text;
}

} // namespace kempt::host
