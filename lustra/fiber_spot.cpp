/*
 * Turns a polygon number into the fiber segment it belongs to and the segment's two ends in object
 * space. Division by the polygons of one fiber gives the fiber, and the remainder gives the
 * segment; both then index the displaced points of the anchor instance. Fibers with more than one
 * side have their ring vertices averaged to get a point on the axis.
 */
#include "lustra/fiber_spot.h"

#include "fiber/fiber_layout.h"

namespace kempt::lustra {

namespace {

// The mean of the `sides` vertices of ring `ring` of the fiber whose first point is `base`.
Vec3 ringCentre(const Vec3 *points, long long base, int ring, int sides)
{
    Vec3 sum;
    for (int vertex = 0; vertex < sides; ++vertex)
        add(sum, points[base + ringVertexIndex(ring, vertex, sides)], sum);
    const double scale = 1.0 / sides;
    return Vec3{sum.x * scale, sum.y * scale, sum.z * scale};
}

} // namespace

bool locateFiberSpot(const AnchorInstance &anchor, int polygon, FiberSpot &spot)
{
    const int S = anchor.segments;
    const int M = anchor.sides;
    if (S < 1 || M < 1 || polygon < 0 || anchor.pointPositions == nullptr || anchor.pointCount < 1)
        return false;
    const long long polygonsPerOneFiber = polygonsPerFiber(S, M);
    const long long fiber = polygon / polygonsPerOneFiber;
    const long long within = polygon % polygonsPerOneFiber;
    const int segment = static_cast<int>(within / polygonsPerSegment(M));
    const long long base = fiber * pointsPerFiber(S, M);
    // The fiber's last point (its tip) must lie within the points.
    if (base + tipIndex(S, M) >= anchor.pointCount)
        return false;

    spot.fiber = fiber;
    spot.segment = segment;
    spot.segments = S;
    // Segments are numbered through the whole object: with 4 segments per fiber, segment 3 of
    // fiber 2 has state 2 × 4 + 3 = 11.
    spot.stateIndex = fiber * S + segment;
    spot.line = M == 1;
    const Vec3 *points = anchor.pointPositions;
    if (spot.line) {
        const long long d = linePointIndex(fiber, segment, S);
        spot.startObject = points[d];
        spot.endObject = points[d + 1];
        return true;
    }
    // The tip is one point, not a ring, so the last segment ends there without averaging.
    spot.startObject = ringCentre(points, base, segment, M);
    spot.endObject =
        segment + 1 < S ? ringCentre(points, base, segment + 1, M) : points[base + tipIndex(S, M)];
    return true;
}

} // namespace kempt::lustra
