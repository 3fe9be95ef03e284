// Three-component double vectors and the operations the plug-ins share on them.
//
// Every operation writes through an explicit output (or modifies its argument in place) so
// that growth and the Layout plug-ins evaluate exactly the same expressions in the same order.
// Unless a function says otherwise, `out` may be any of the inputs.
#pragma once

#include <cassert>
#include <cmath>

namespace kempt {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const Vec3 &) const = default;
};

inline double lengthSquared(const Vec3 &v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

inline double length(const Vec3 &v)
{
    return std::sqrt(lengthSquared(v));
}

inline void negate(Vec3 &v)
{
    v.x = -v.x;
    v.y = -v.y;
    v.z = -v.z;
}

// Divides v by its length; a zero vector stays zero.
inline Vec3 &normalize(Vec3 &v)
{
    const double len = length(v);
    if (len != 0.0) {
        v.x /= len;
        v.y /= len;
        v.z /= len;
    }
    return v;
}

// Scales v to length `targetLength`; a zero vector stays zero.
inline Vec3 &setLength(Vec3 &v, double targetLength)
{
    const double len = length(v);
    if (len != 0.0) {
        const double factor = targetLength / len;
        v.x *= factor;
        v.y *= factor;
        v.z *= factor;
    }
    return v;
}

inline void add(const Vec3 &a, const Vec3 &b, Vec3 &out)
{
    out.x = a.x + b.x;
    out.y = a.y + b.y;
    out.z = a.z + b.z;
}

inline void subtract(const Vec3 &a, const Vec3 &b, Vec3 &out)
{
    out.x = a.x - b.x;
    out.y = a.y - b.y;
    out.z = a.z - b.z;
}

inline void copyVec(const Vec3 &src, Vec3 &dst)
{
    dst = src;
}

inline double dot(const Vec3 &a, const Vec3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// a + (b - a) t, per component.
inline void lerp(const Vec3 &a, const Vec3 &b, double t, Vec3 &out)
{
    out.x = a.x + (b.x - a.x) * t;
    out.y = a.y + (b.y - a.y) * t;
    out.z = a.z + (b.z - a.z) * t;
}

// wa a + wb b.
inline void blend(const Vec3 &a, const Vec3 &b, Vec3 &out, double wa, double wb)
{
    out.x = wa * a.x + wb * b.x;
    out.y = wa * a.y + wb * b.y;
    out.z = wa * a.z + wb * b.z;
}

// \pre out is neither a nor b: each component is written while the others are still read.
inline void cross(const Vec3 &a, const Vec3 &b, Vec3 &out)
{
    assert(&out != &a && &out != &b);
    out.x = a.y * b.z - a.z * b.y;
    out.y = a.z * b.x - a.x * b.z;
    out.z = a.x * b.y - a.y * b.x;
}

// Midpoint of p0 and p1, then midpoint of that and p2: 0.25 p0 + 0.25 p1 + 0.5 p2, evaluated
// as the two lerps.
inline void threePointCenter(const Vec3 &p0, const Vec3 &p1, const Vec3 &p2, Vec3 &out)
{
    Vec3 mid;
    lerp(p0, p1, 0.5, mid);
    lerp(mid, p2, 0.5, out);
}

// Unit normal of the triangle a, b, c: normalize((b - a) x (c - b)). A degenerate triangle
// gives (0, 0, 0).
inline void triangleNormal(const Vec3 &a, const Vec3 &b, const Vec3 &c, Vec3 &out)
{
    Vec3 ab;
    Vec3 bc;
    subtract(b, a, ab);
    subtract(c, b, bc);
    cross(ab, bc, out);
    normalize(out);
}

// out = (heading, pitch, length): heading = atan2(x, z) around +Y (0 when x and z are both
// exactly 0), pitch = angle from +Y. A vector of length 0 gives (0, 0, 0).
inline void toSpherical(const Vec3 &v, Vec3 &out)
{
    const double len = length(v);
    if (!(len > 0.0)) {
        out = Vec3{};
        return;
    }
    const double heading = (v.x == 0.0 && v.z == 0.0) ? 0.0 : std::atan2(v.x, v.z);
    // With subnormal components the rounded length can fall a hair below |y|; keep acos defined.
    double cosPitch = v.y / len;
    if (cosPitch > 1.0)
        cosPitch = 1.0;
    if (cosPitch < -1.0)
        cosPitch = -1.0;
    out.x = heading;
    out.y = std::acos(cosPitch);
    out.z = len;
}

} // namespace kempt
