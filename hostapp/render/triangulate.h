// Splitting a polygon of three or more points into triangles for ray casting.
#pragma once

#include "math/vec3.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kempt::host::render {

/// Appends the triangles of a polygon to `out`, as corner numbers (0 … n − 1) into `points`,
/// each triangle keeping the polygon's vertex order (so its normal faces the polygon's front).
///
/// The polygon is looked at in the plane of its Newell normal. A convex polygon (every corner
/// turning the same way in that plane) is split as a fan from its first point. A non-convex one
/// is split by ear clipping in that plane: the first corner, in vertex order, that is convex and
/// holds no other point of the polygon is cut off, and so on until three points are left. A
/// non-planar polygon is split the same way, by its projection: each triangle passes through
/// three of its real points, so the surface bends along the cuts. Polygons whose points all lie
/// on one line, or a self-intersecting outline where no ear is found, fall back to the fan.
void triangulatePolygon(std::span<const Vec3> points, std::vector<std::array<std::uint32_t, 3>> &out);

} // namespace kempt::host::render
