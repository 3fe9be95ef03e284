// Small value-style vector helpers for the renderer. The shared math (math/vec3.h) writes through
// outputs so that the plug-ins evaluate the same expressions in the same order; the renderer has
// no such contract and reads better with values.
#pragma once

#include "math/mat4.h"
#include "math/vec3.h"

#include <cmath>

namespace kempt::host::render {

inline Vec3 operator+(const Vec3 &a, const Vec3 &b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(const Vec3 &a, const Vec3 &b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(const Vec3 &a)
{
    return {-a.x, -a.y, -a.z};
}
inline Vec3 operator*(const Vec3 &a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(double s, const Vec3 &a)
{
    return a * s;
}
/// Channel by channel (colours).
inline Vec3 mul(const Vec3 &a, const Vec3 &b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline Vec3 crossOf(const Vec3 &a, const Vec3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
/// The unit vector along v, or zero for a zero vector.
inline Vec3 unit(const Vec3 &v)
{
    const double l = std::sqrt(dot(v, v));
    return l > 0.0 ? v * (1.0 / l) : Vec3{};
}
/// Row r (0..3) of a matrix: the item's X, Y, Z axes and its position for a world matrix.
inline Vec3 row(const Mat4 &m, int r)
{
    return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]};
}

} // namespace kempt::host::render
