// Blank-separated tokens, as the OBJ and MTL readers split their lines.
#pragma once

#include <algorithm>
#include <string_view>

namespace kempt::host::obj_text {

inline constexpr std::string_view BLANKS = " \t";

inline std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(BLANKS);
    return text.substr(first, last - first + 1);
}

// Splits off the next blank-separated token; empty at the end of the line.
inline std::string_view nextToken(std::string_view &rest)
{
    const std::size_t first = rest.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(first);
    const std::size_t end = std::min(rest.find_first_of(BLANKS), rest.size());
    const std::string_view token = rest.substr(0, end);
    rest.remove_prefix(end);
    return token;
}

// Like nextToken, but a token starting with '#' begins a trailing comment and ends the values.
inline std::string_view nextValue(std::string_view &rest)
{
    const std::string_view token = nextToken(rest);
    if (!token.empty() && token.front() == '#') {
        rest = {};
        return {};
    }
    return token;
}

} // namespace kempt::host::obj_text
