// Conversions of a floating-point value to an int that are defined for every input: a NaN
// becomes `fallback`, and a value beyond the int's range (infinities included) the nearest end.
#pragma once

#include <climits>
#include <cmath>

namespace kempt::plexmod {

/// The value truncated toward zero, limited to [minimum, maximum]; NaN gives `fallback`.
inline int truncateToInt(double value, int minimum = INT_MIN, int maximum = INT_MAX,
                         int fallback = 0)
{
    if (std::isnan(value))
        return fallback;
    if (value <= static_cast<double>(minimum))
        return minimum;
    if (value >= static_cast<double>(maximum))
        return maximum;
    return static_cast<int>(value);
}

} // namespace kempt::plexmod
