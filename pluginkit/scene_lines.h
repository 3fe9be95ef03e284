// Instance settings as lines of text through the host's load and save states: one value a
// line, "Key value", read back from the column where the value starts. A number is read as
// far as it goes: a line without digits reads as 0, and an integer beyond int as the nearest
// int.
#pragma once

#include "host/layout.h"

namespace kempt::pluginkit {

/// The most a line is read to, terminator included.
inline constexpr int LINE_READ_LENGTH = 64;

/// Writes one line, formatted as printf does; long enough for three "%f" of the largest
/// double and their keyword.
void writeLine(const HostSaveState &state, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

/// One line into `buffer`, up to `length` - 1 characters; false when the load state has none
/// left (the buffer then holds an empty text).
bool readLine(const HostLoadState &state, char *buffer, int length);

/// The text from `column` on; a line that ends before the column has none.
const char *fromColumn(const char *line, int column);
double decimalAt(const char *text);
int integerAt(const char *text);
/// A decimal truncated toward zero; NaN reads as 0, a value beyond int as the nearest int.
int truncatedAt(const char *text);

/// Reads a load state's lines one at a time, each up to LINE_READ_LENGTH - 1 characters.
class LineReader {
public:
    explicit LineReader(const HostLoadState &state) : state_(state) {}

    /// The next line, read up to `length` - 1 characters (LINE_READ_LENGTH - 1 at the most);
    /// false when there is none.
    bool next(int length = LINE_READ_LENGTH)
    {
        return readLine(state_, line_, length < LINE_READ_LENGTH ? length : LINE_READ_LENGTH);
    }

    /// The next line's value from `column` into `value`; false, with `value` untouched, when
    /// there is no line left.
    bool nextDecimal(int column, double &value) { return nextValue(value, column, decimalAt); }
    bool nextInteger(int column, int &value) { return nextValue(value, column, integerAt); }
    bool nextTruncated(int column, int &value) { return nextValue(value, column, truncatedAt); }

    const char *line() const { return line_; }
    const char *from(int column) const { return fromColumn(line_, column); }
    double decimal(int column) const { return decimalAt(from(column)); }
    int integer(int column) const { return integerAt(from(column)); }
    int truncated(int column) const { return truncatedAt(from(column)); }

private:
    template <typename Value, typename Parse> bool nextValue(Value &value, int column, Parse parse)
    {
        if (!next())
            return false;
        value = parse(from(column));
        return true;
    }

    const HostLoadState &state_;
    char line_[LINE_READ_LENGTH] = {};
};

} // namespace kempt::pluginkit
