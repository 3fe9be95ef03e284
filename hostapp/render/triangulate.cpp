/*
 * Cuts a polygon into triangles by flattening it onto an axis plane and working there in 2D.
 * triangulatePolygon sums a normal over the edges, drops one coordinate, and takes the winding of
 * the flat outline as a sign for the turn tests, so clockwise and anticlockwise outlines go
 * through the same code. Convex outlines go straight to fan, the others through the ear loop,
 * which hands over to fan when it gets stuck.
 */
#include "hostapp/render/triangulate.h"

#include "hostapp/render/render_math.h"

#include <cmath>

namespace kempt::host::render {

namespace {

struct Point2 {
    double x, y;
};

// Cross product of ab and bc: positive for a left turn, negative for a right one, zero when the
// points are in line. (0,0), (1,0), (1,1) gives 1 × 1 − 0 × 0 = 1.
double turn(const Point2 &a, const Point2 &b, const Point2 &c)
{
    return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

/// Whether p lies inside or on triangle abc, whose turn has sign `sense`.
bool inside(const Point2 &p, const Point2 &a, const Point2 &b, const Point2 &c, double sense)
{
    return turn(a, b, p) * sense >= 0.0 && turn(b, c, p) * sense >= 0.0 &&
           turn(c, a, p) * sense >= 0.0;
}

void fan(std::size_t n, std::vector<std::array<std::uint32_t, 3>> &out)
{
    // Four points give 0 1 2 and 0 2 3.
    for (std::uint32_t i = 1; i + 1 < n; ++i)
        out.push_back({0u, i, i + 1});
}

} // namespace

void triangulatePolygon(std::span<const Vec3> points, std::vector<std::array<std::uint32_t, 3>> &out)
{
    const std::size_t n = points.size();
    if (n < 3)
        return;
    if (n == 3) {
        out.push_back({0u, 1u, 2u});
        return;
    }
    Vec3 normal;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 &a = points[i];
        const Vec3 &b = points[(i + 1) % n];
        normal.x += (a.y - b.y) * (a.z + b.z);
        normal.y += (a.z - b.z) * (a.x + b.x);
        normal.z += (a.x - b.x) * (a.y + b.y);
    }
    const double ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    if (ax == 0.0 && ay == 0.0 && az == 0.0) {
        fan(n, out);
        return;
    }
    // Drop the normal's largest component; the sign of the turns then follows the winding.
    std::vector<Point2> flat(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 &p = points[i];
        if (az >= ax && az >= ay)
            flat[i] = {p.x, p.y};
        else if (ax >= ay)
            flat[i] = {p.y, p.z};
        else
            flat[i] = {p.z, p.x};
    }
    double area = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 &a = flat[i];
        const Point2 &b = flat[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    const double sense = area >= 0.0 ? 1.0 : -1.0;

    bool convex = true;
    // A corner in line with its neighbours has turn 0 and still counts as convex.
    for (std::size_t i = 0; i < n && convex; ++i)
        convex = turn(flat[i], flat[(i + 1) % n], flat[(i + 2) % n]) * sense >= 0.0;
    if (convex) {
        fan(n, out);
        return;
    }

    std::vector<std::uint32_t> left(n);
    for (std::uint32_t i = 0; i < n; ++i)
        left[i] = i;
    const std::size_t start = out.size();
    while (left.size() > 3) {
        const std::size_t m = left.size();
        bool cut = false;
        for (std::size_t i = 0; i < m && !cut; ++i) {
            const std::uint32_t a = left[(i + m - 1) % m], b = left[i], c = left[(i + 1) % m];
            // Flat corners are passed over as well as reflex ones: cutting one would give a
            // triangle with no area.
            if (turn(flat[a], flat[b], flat[c]) * sense <= 0.0)
                continue;
            bool empty = true;
            for (std::size_t k = 0; k < m && empty; ++k) {
                const std::uint32_t p = left[k];
                // Compared by number, not position: another vertex lying exactly on a corner of
                // the ear still blocks it, since inside counts the border.
                if (p != a && p != b && p != c)
                    empty = !inside(flat[p], flat[a], flat[b], flat[c], sense);
            }
            if (!empty)
                continue;
            out.push_back({a, b, c});
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
            cut = true;
        }
        if (!cut) {
            // Takes back the ears cut so far but keeps what the caller had in out before.
            out.resize(start);
            fan(n, out);
            return;
        }
    }
    out.push_back({left[0], left[1], left[2]});
}

} // namespace kempt::host::render
