/*
 * Checks a pattern and then expands it with snprintf, passing a single int. The check must come
 * first, because the pattern itself serves as the format string.
 */
#include "tools/kempt/frame_pattern.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace kempt::cli {

bool isFramePattern(const std::string &pattern)
{
    int conversions = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        ++i;
        if (i < pattern.size() && pattern[i] == '%')
            continue;
        // In %04d the 0 is taken as a flag, leaving one width digit. A precision or length
        // modifier, as in %.3d or %ld, stops the scan at a character outside "diu" and is refused.
        while (i < pattern.size() &&
               std::string_view("-+ #0").find(pattern[i]) != std::string::npos)
            ++i;
        int widthDigits = 0;
        while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i]))) {
            ++i;
            ++widthDigits;
        }
        if (widthDigits > 2 || i >= pattern.size() ||
            std::string_view("diu").find(pattern[i]) == std::string::npos)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

std::string frameFileName(const std::string &pattern, int frame)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The first call only measures; the second fills the string, its closing null landing on the
    // string's own terminator.
    const int size = std::snprintf(nullptr, 0, pattern.c_str(), frame);
    std::string name(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    std::snprintf(name.data(), name.size() + 1, pattern.c_str(), frame);
#pragma GCC diagnostic pop
    return name;
}

} // namespace kempt::cli
