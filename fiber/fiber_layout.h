// The fiber geometry layout: how the Modeler tool writes a fiber object and how the Layout
// plug-ins read it back from point and polygon indices alone.
//
// A fiber has S segments (segmentQty) and M sides (fiberSides): 1 a line, 2 a flat ribbon,
// 3 or more a tube. Its path runs from the root P0 to the tip PS; ring W (W = 0..S-1) is the
// cross-section centred on PW with vertices R[W][0..M-1]. Rings never sit at the tip: the last
// segment closes on the single tip point.
//
// Points of one fiber, in the order they are added (local index within the fiber):
// - ring W vertex k is W*M + k, the tip is S*M, so a fiber has S*M + 1 points;
// - for a line (M = 1) that is simply path point j at index j;
// - S = 0 (any M): one point, the root lifted by SINGLE_POINT_LIFT along the polygon normal.
//
// Polygons of one fiber, in the order they are added:
// - tube (M >= 3): for segment Z = 0..S-1, side k = 0..M-1: a quad
//   (R[Z][k], R[Z][k+1 mod M], R[Z+1][k+1 mod M], R[Z+1][k]) for Z < S-1, and the triangle
//   (R[Z][k], R[Z][k+1 mod M], tip) for Z = S-1: S*M polygons;
// - ribbon (M = 2): one polygon per segment, the quad (R[Z][0], R[Z][1], R[Z+1][1], R[Z+1][0])
//   or, for the last, the triangle (R[Z][0], R[Z][1], tip): S polygons;
// - line (M = 1): S two-point polygons (Pj, Pj+1); their points are added interleaved with them
//   (P0, P1, polygon 0, P2, polygon 1, ...), which leaves the point order unchanged;
// - S = 0: one polygon of the single point, on the source surface.
//
// Fibers follow each other: a fiber's points and polygons are complete before the next fiber's
// first point. Every fiber polygon (except S = 0) is on the surface "Fiber_" + source surface.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace kempt {

enum class FiberKind { Point, Line, Ribbon, Tube };

// The printf format of a fiber surface name; %s is the source surface name.
inline constexpr const char *FIBER_SURFACE_FORMAT = "Fiber_%s";
inline constexpr std::string_view FIBER_SURFACE_PREFIX = "Fiber_";

// Distance of a one-point fiber (S = 0) from its root, along the polygon normal.
inline constexpr double SINGLE_POINT_LIFT = 0.001;

// Vertices of the largest fiber polygon (a quad).
inline constexpr int MAX_FIBER_POLYGON_VERTICES = 4;

// \pre segmentQty >= 0, fiberSides >= 1.
constexpr FiberKind fiberKind(int segmentQty, int fiberSides)
{
    if (segmentQty == 0)
        return FiberKind::Point;
    if (fiberSides == 1)
        return FiberKind::Line;
    if (fiberSides == 2)
        return FiberKind::Ribbon;
    return FiberKind::Tube;
}

constexpr long long pointsPerFiber(int segmentQty, int fiberSides)
{
    return segmentQty == 0 ? 1 : static_cast<long long>(segmentQty) * fiberSides + 1;
}

constexpr long long polygonsPerFiber(int segmentQty, int fiberSides)
{
    switch (fiberKind(segmentQty, fiberSides)) {
    case FiberKind::Point:
        return 1;
    case FiberKind::Line:
    case FiberKind::Ribbon:
        return segmentQty;
    case FiberKind::Tube:
        break;
    }
    return static_cast<long long>(segmentQty) * fiberSides;
}

// Local index of ring `ring` vertex `vertex` (also path point `ring` of a line fiber).
constexpr int ringVertexIndex(int ring, int vertex, int fiberSides)
{
    return ring * fiberSides + vertex;
}

constexpr int tipIndex(int segmentQty, int fiberSides)
{
    return segmentQty * fiberSides;
}

// Ring of a fiber's local point index (segmentQty for the tip).
constexpr int ringOfPoint(int localPoint, int fiberSides)
{
    return localPoint / fiberSides;
}

// Index in the whole object of the first point of segment `segment` of line fiber `fiber`.
constexpr long long linePointIndex(long long fiber, int segment, int segmentQty)
{
    return fiber * (segmentQty + 1) + segment;
}

// Polygons of a ribbon or tube per segment: M for a tube, 1 for a ribbon.
constexpr int polygonsPerSegment(int fiberSides)
{
    return fiberSides == 2 ? 1 : fiberSides;
}

// The local point indices of the polygon of segment `segment` (0..S-1), side `side`
// (0..polygonsPerSegment - 1) of a ribbon or tube, in the order they are written, into
// `vertices` (room for MAX_FIBER_POLYGON_VERTICES). Returns 4 for a quad, 3 for the last
// segment's triangle.
// \pre segmentQty >= 1, fiberSides >= 2
constexpr int ringPolygonVertices(int segmentQty, int fiberSides, int segment, int side,
                                  int *vertices)
{
    const int M = fiberSides;
    const int next = side + 1 == M ? 0 : side + 1;
    vertices[0] = ringVertexIndex(segment, side, M);
    vertices[1] = ringVertexIndex(segment, next, M);
    if (segment == segmentQty - 1) {
        vertices[2] = tipIndex(segmentQty, M);
        return 3;
    }
    vertices[2] = ringVertexIndex(segment + 1, next, M);
    vertices[3] = ringVertexIndex(segment + 1, side, M);
    return 4;
}

// The local point indices of polygon `polygon` (0..polygonsPerFiber - 1) of a fiber, in the
// order they are written, into `vertices` (room for MAX_FIBER_POLYGON_VERTICES). Returns the
// vertex count: 1, 2, 3 or 4.
// \pre segmentQty >= 0, fiberSides >= 1, 0 <= polygon < polygonsPerFiber(segmentQty, fiberSides)
constexpr int fiberPolygonVertices(int segmentQty, int fiberSides, int polygon, int *vertices)
{
    switch (fiberKind(segmentQty, fiberSides)) {
    case FiberKind::Point:
        vertices[0] = 0;
        return 1;
    case FiberKind::Line:
        vertices[0] = polygon;
        vertices[1] = polygon + 1;
        return 2;
    case FiberKind::Ribbon:
    case FiberKind::Tube:
        break;
    }
    const int perSegment = polygonsPerSegment(fiberSides);
    return ringPolygonVertices(segmentQty, fiberSides, polygon / perSegment, polygon % perSegment,
                               vertices);
}

// Writes "Fiber_" + sourceSurface into `out` (at most `size` bytes with the terminator,
// truncated if longer). Returns the length snprintf reports.
inline int formatFiberSurfaceName(char *out, std::size_t size, const char *sourceSurface)
{
    return std::snprintf(out, size, FIBER_SURFACE_FORMAT, sourceSurface);
}

inline std::string fiberSurfaceName(std::string_view sourceSurface)
{
    std::string name(FIBER_SURFACE_PREFIX);
    name += sourceSurface;
    return name;
}

} // namespace kempt
