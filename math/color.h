// Conversions between RGB (channels 0..1) and HSV (hue in degrees 0..360, saturation and
// value 0..1), shared by the Layout plug-ins so that colour jitter matches everywhere.
#pragma once

#include <cmath>

namespace kempt {

inline void rgbToHsv(double r, double g, double b, double &h, double &s, double &v)
{
    const double maxChannel = std::fmax(r, std::fmax(g, b));
    const double minChannel = std::fmin(r, std::fmin(g, b));
    v = maxChannel;
    s = maxChannel != 0.0 ? (maxChannel - minChannel) / maxChannel : 0.0;
    h = 0.0;
    if (s == 0.0)
        return;
    // s is not 0, so neither is the spread.
    const double spread = maxChannel - minChannel;
    if (r == maxChannel) {
        h = (g - b) / spread;
    } else if (g == maxChannel) {
        h = 2.0 + (b - r) / spread;
    } else if (b == maxChannel) {
        h = 4.0 + (r - g) / spread;
    }
    h *= 60.0;
    if (h < 0.0)
        h += 360.0;
}

// A hue of 360 or more is taken as 0. A negative hue matches no sextant and leaves r, g, b as
// they were, so callers pass initialised outputs.
inline void hsvToRgb(double h, double s, double v, double &r, double &g, double &b)
{
    if (s == 0.0) {
        r = v;
        g = v;
        b = v;
        return;
    }
    if (h >= 360.0)
        h = 0.0;
    const double a = h * 0.016666666666666666;
    const double sextant = std::floor(a);
    const double fr = a - sextant;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * fr);
    const double t = v * (1.0 - s * (1.0 - fr));
    // Compared as a double: a NaN or huge negative hue must not reach an int conversion.
    if (!(sextant >= 0.0 && sextant <= 5.0))
        return;
    switch (static_cast<int>(sextant)) {
    case 0:
        r = v;
        g = t;
        b = p;
        break;
    case 1:
        r = q;
        g = v;
        b = p;
        break;
    case 2:
        r = p;
        g = v;
        b = t;
        break;
    case 3:
        r = p;
        g = q;
        b = v;
        break;
    case 4:
        r = t;
        g = p;
        b = v;
        break;
    default:
        r = v;
        g = p;
        b = q;
        break;
    }
}

} // namespace kempt
