#include "anchor/anchor_scene_lines.h"

#include "anchor/anchor_module.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kempt::anchor {

namespace {

constexpr int LINE_READ_LENGTH = 64;
constexpr int OLD_HEADER_READ_LENGTH = 32;

// Long enough for "%f" of the largest double.
constexpr int LINE_WRITE_SIZE = 400;

// Columns where each line's value starts, after its keyword and blank.
constexpr int VERSION_COLUMN = 8; // "Version "
constexpr int SIDES_COLUMN = 6;   // "Sides "
constexpr int SEGS_COLUMN = 5;    // "Segs "
constexpr int DAMPING_COLUMN = 8; // "Damping "
constexpr int SPRING_COLUMN = 7;  // "Spring "
constexpr int TYPE_COLUMN = 5;    // "Type "
constexpr int DENSITY_COLUMN = 8; // "Density "

void writeLine(const HostSaveState &state, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

void writeLine(const HostSaveState &state, const char *format, ...)
{
    char line[LINE_WRITE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    state.write(state.writeData, line, static_cast<int>(std::strlen(line)));
}

// One line into buffer; false when the load state has none left.
bool readLine(const HostLoadState &state, char *buffer, int length)
{
    buffer[0] = '\0';
    if (state.read(state.readData, buffer, length) < 0)
        return false;
    buffer[length - 1] = '\0';
    return true;
}

// The text from `column` on; a line that ends before the column has none (the decimal
// conversions then give 0, as for any text without digits).
const char *fromColumn(const char *line, int column)
{
    const std::size_t lineLength = std::strlen(line);
    return line + (lineLength < static_cast<std::size_t>(column) ? lineLength : column);
}

double decimalFrom(const char *line, int column)
{
    return std::strtod(fromColumn(line, column), nullptr);
}

// A number beyond int is cut to the nearest int rather than converted out of range.
int integerFrom(const char *line, int column)
{
    const long value = std::strtol(fromColumn(line, column), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int truncatedFrom(const char *line, int column)
{
    const double value = decimalFrom(line, column);
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

void saveAnchorLines(FiberRegistry &registry, const AnchorInstance &instance,
                     const HostSaveState &state)
{
    const char *gravityName = nullptr;
    if (instance.gravityObject != nullptr) {
        if (const HostItemInfo *itemInfo = refreshItemInfo(registry))
            gravityName = itemInfo->name(instance.gravityObject);
    }
    writeLine(state, "Version 2.00");
    writeLine(state, "Sides %d", instance.sides);
    writeLine(state, "Segs %d", instance.segments);
    writeLine(state, "%s", gravityName != nullptr ? gravityName : "(none)");
    writeLine(state, "Damping %f", instance.damping);
    writeLine(state, "Spring %f", instance.restoringForce);
    writeLine(state, "Type %d", instance.coordType);
    writeLine(state, "Density %f", instance.segmentDensity);
}

void loadAnchorLines(const FiberRegistry &registry, AnchorInstance &instance,
                     const HostLoadState &state)
{
    char line[LINE_READ_LENGTH];
    if (registry.version < 2 && !readLine(state, line, OLD_HEADER_READ_LENGTH))
        return;

    if (!readLine(state, line, LINE_READ_LENGTH))
        return;
    const double version = decimalFrom(line, VERSION_COLUMN);
    // New counts invalidate a rest state recorded for the old ones.
    instance.restRecorded = 0;
    if (!readLine(state, line, LINE_READ_LENGTH))
        return;
    instance.sides = integerFrom(line, SIDES_COLUMN);
    if (!readLine(state, line, LINE_READ_LENGTH))
        return;
    instance.segments = integerFrom(line, SEGS_COLUMN);
    if (!(version > 1.0))
        return;

    if (!readLine(state, line, LINE_READ_LENGTH))
        return;
    std::snprintf(instance.gravityName, sizeof instance.gravityName, "%s", line);
    instance.gravityObject = nullptr;
    if (!readLine(state, line, LINE_READ_LENGTH))
        return;
    instance.damping = decimalFrom(line, DAMPING_COLUMN);
    if (!readLine(state, line, LINE_READ_LENGTH))
        return;
    instance.restoringForce = decimalFrom(line, SPRING_COLUMN);
    if (!readLine(state, line, LINE_READ_LENGTH))
        return;
    instance.coordType = truncatedFrom(line, TYPE_COLUMN);
    if (!readLine(state, line, LINE_READ_LENGTH))
        return;
    instance.segmentDensity = decimalFrom(line, DENSITY_COLUMN);
}

} // namespace kempt::anchor
