/*
 * Stops fibers in two ways that share no state. During growth, deflectSegment tests one new
 * segment against a tree and, on a hit, turns it along the plane it met. For a finished path,
 * clipFiberPath asks clipFraction where the first cut lies, as a fraction of the whole fiber, and
 * has resampleFiber shorten the path to it. A negative fraction means no cut throughout.
 */
#include "plexmod/geometry/fiber_clipping.h"

#include <cmath>

#include "math/geometry.h"
#include "plexmod/geometry/bsp_tree.h"
#include "plexmod/geometry/clip_quad.h"
#include "plexmod/geometry/guide_spline.h"

namespace kempt::plexmod {

namespace {

// Below this length a direction built from a cross product or a projection counts as none.
constexpr double DEGENERATE_DIRECTION = 1e-12;

Vec3 crossOf(const Vec3 &a, const Vec3 &b)
{
    Vec3 out;
    cross(a, b, out);
    return out;
}

Vec3 difference(const Vec3 &a, const Vec3 &b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

// The fraction of the fiber reached at `hit` on segment j (P_j -> P_j+1).
double fractionAt(const Vec3 *pathObject, int segment, int segmentQty, const Vec3 &hit)
{
    // Each segment covers an equal share of the parameter, whatever its length. Halfway along
    // segment 2 of 4 gives 0.5 / 4 + 2 / 4 = 0.625. A segment of zero length counts as hit at its
    // start, which avoids a division by zero.
    const double segmentLength = length(difference(pathObject[segment + 1], pathObject[segment]));
    double along = 0.0;
    if (segmentLength > 0.0)
        along = std::fmin(1.0, length(difference(hit, pathObject[segment])) / segmentLength);
    return along / segmentQty + static_cast<double>(segment) / segmentQty;
}

double clipObjectFraction(const BspNode *tree, const Vec3 *pathObject, int segmentQty)
{
    CollisionRecord record;
    for (int j = 0; j < segmentQty; ++j) {
        // The record is reset for each segment, so nothing from the previous test carries over.
        resetCollisionRecord(record, pathObject[j]);
        if (bspSegmentCollides(pathObject[j], pathObject[j + 1], tree, record))
            return fractionAt(pathObject, j, segmentQty, record.hitPoint);
    }
    return -1.0;
}

double clipQuadFraction(const ClipQuadData &quad, const Vec3 *pathObject, int segmentQty)
{
    const Vec3 &n = quad.clipPlaneNormal;
    // The offset is chosen so that the quad's centre satisfies the plane equation.
    const Plane plane{n.x, n.y, n.z, -dot(n, quad.clipPlaneOrigin)};

    int side = pointSideOfPlane(pathObject[0], plane);
    for (int j = 0; j < segmentQty; ++j) {
        const int nextSide = pointSideOfPlane(pathObject[j + 1], plane);
        if (nextSide == side)
            continue;
        // Updated before the tests below, so that a crossing they reject still leaves the right
        // side for the next segment.
        side = nextSide;
        // A segment that starts on the plane (within the tolerance) does not cross it there:
        // that start was the end of the previous crossing, or the fiber's root.
        Vec3 crossing;
        if (edgeCrossPlane(pathObject[j], pathObject[j + 1], plane, crossing) == 0)
            continue;
        // Leaves out the same axis as clipQuad2D does and keeps the other two in x, y, z order, so
        // that point and corners are comparable.
        double point2D[2];
        switch (quad.clipDropAxis) {
        case 0:
            point2D[0] = crossing.y;
            point2D[1] = crossing.z;
            break;
        case 1:
            point2D[0] = crossing.x;
            point2D[1] = crossing.z;
            break;
        default:
            point2D[0] = crossing.x;
            point2D[1] = crossing.y;
            break;
        }
        // A crossing outside the corners does not end the search; a later segment may still pass
        // through the quad.
        if (pointInPolygon2D(quad.clipQuad2D, 4, point2D))
            return fractionAt(pathObject, j, segmentQty, crossing);
    }
    return -1.0;
}

} // namespace

bool deflectSegment(const BspNode *tree, const Vec3 &gravity, const Vec3 &from,
                    const Vec3 &stepDirection, double length, Vec3 &to)
{
    CollisionRecord record;
    resetCollisionRecord(record, from);
    if (!bspSegmentCollides(from, to, tree, record))
        return false;
    const Plane &hit = record.collisionPlane;
    const Vec3 normal{hit.a, hit.b, hit.c};

    // The result lies in the plane, and the normal's sign sets its direction: step (1, 0, 0) and
    // gravity (0, -1, 0) give (0, 1, 0) for normal (-1, 0, 0), but (0, -1, 0) for (1, 0, 0).
    Vec3 slide = crossOf(crossOf(stepDirection, gravity), normal);
    // Qualified because the parameter `length` hides the function.
    if (kempt::length(slide) < DEGENERATE_DIRECTION) {
        const double into = dot(stepDirection, normal);
        slide = Vec3{stepDirection.x - into * normal.x, stepDirection.y - into * normal.y,
                     stepDirection.z - into * normal.z};
    }
    if (kempt::length(slide) < DEGENERATE_DIRECTION) {
        to = from;
        return true;
    }
    normalize(slide);
    to = Vec3{from.x + length * slide.x, from.y + length * slide.y, from.z + length * slide.z};
    return true;
}

double clipFraction(const FiberClip &clip, const Vec3 *pathObject, int segmentQty)
{
    // Without a segment there is nothing to test, and fractionAt divides by this count.
    if (segmentQty < 1)
        return -1.0;
    // Of the two cuts only one applies, and the clip object comes first.
    if (clip.clipTree)
        return clipObjectFraction(clip.clipTree, pathObject, segmentQty);
    if (clip.quad)
        return clipQuadFraction(*clip.quad, pathObject, segmentQty);
    return -1.0;
}

bool clipFiberPath(const FiberClip &clip, Vec3 *pathObject, int segmentQty)
{
    const double fraction = clipFraction(clip, pathObject, segmentQty);
    // Zero is a valid cut, at the root, so only negative values leave the path alone.
    if (fraction < 0.0)
        return false;
    resampleFiber(pathObject, segmentQty, fraction);
    return true;
}

} // namespace kempt::plexmod
