// Plane and polygon containment tests used by fiber clipping.
#pragma once

#include "math/vec3.h"

namespace kempt {

// Points p with a px + b py + c pz + d = 0; (a, b, c) is a unit normal.
struct Plane {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double d = 0.0;
};

// 1 when p lies on the plane or on the side its normal points to, else 0.
inline int pointSideOfPlane(const Vec3 &p, const Plane &plane)
{
    return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d >= 0.0 ? 1 : 0;
}

// 1 when the 2-D point p = (x, y) lies inside the convex polygon of n corners (x, y each),
// else 0. Crossings of the horizontal line through p are counted on the ray towards +x, with
// the crossing's sign given by the edge's direction, so a point on a right-hand edge is inside
// and one on a left-hand edge is outside. A convex polygon crosses that line at most twice, so
// the walk ends at the second crossing edge.
// \pre the polygon is convex. n <= 0 gives 0.
inline int pointInPolygon2D(const double poly[][2], int n, const double p[2])
{
    if (n <= 0)
        return 0;
    const double px = p[0];
    const double py = p[1];
    int sum = 0;
    int crossings = 0;
    const double *start = poly[n - 1];
    bool startHigh = py <= start[1];
    for (int i = 0; i < n && crossings < 2; ++i) {
        const double *end = poly[i];
        const bool endHigh = py <= end[1];
        if (startHigh != endHigh) {
            ++crossings;
            bool counts;
            if (start[0] >= px && end[0] >= px) {
                counts = true;
            } else if (start[0] < px && end[0] < px) {
                counts = false;
            } else {
                // The ends differ in height, so end[1] - start[1] is not 0.
                const double crossX =
                    end[0] - (end[1] - py) * (start[0] - end[0]) / (start[1] - end[1]);
                counts = crossX >= px;
            }
            if (counts)
                sum += startHigh ? -1 : 1;
        }
        start = end;
        startHigh = endHigh;
    }
    return sum != 0 ? 1 : 0;
}

} // namespace kempt
