/*
 * Formats settings as text lines for the host's save state and parses them back on load. readLine
 * fills a buffer, fromColumn steps past the keyword, and the parsing functions take the number
 * found there.
 */
#include "pluginkit/scene_lines.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kempt::pluginkit {

namespace {

// Long enough for "%f" of the largest double (316 characters) three times.
constexpr int LINE_WRITE_SIZE = 1100;

} // namespace

void writeLine(const HostSaveState &state, const char *format, ...)
{
    char line[LINE_WRITE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // The length is measured in the buffer because vsnprintf returns the untruncated length, which
    // could exceed it.
    state.write(state.writeData, line, static_cast<int>(std::strlen(line)));
}

bool readLine(const HostLoadState &state, char *buffer, int length)
{
    buffer[0] = '\0';
    if (state.read(state.readData, buffer, length) < 0)
        return false;
    buffer[length - 1] = '\0';
    return true;
}

const char *fromColumn(const char *line, int column)
{
    const std::size_t lineLength = std::strlen(line);
    // Column 10 of a 4 character line gives offset 4, the terminator, which parses as 0.
    return line + (lineLength < static_cast<std::size_t>(column) ? lineLength : column);
}

double decimalAt(const char *text)
{
    return std::strtod(text, nullptr);
}

int integerAt(const char *text)
{
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int truncatedAt(const char *text)
{
    const double value = decimalAt(text);
    // NaN fails every comparison below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace kempt::pluginkit
