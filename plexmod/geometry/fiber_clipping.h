// What stops a fiber while it grows: the layer's own geometry (self-collision) deflects a
// segment that would pass through it, and the surface's clip object or its clip quad cuts the
// finished path at its first crossing. All points are in object space (z not negated).
#pragma once

#include "math/vec3.h"
#include "plexmod/geometry/clip_quad.h"

namespace kempt::plexmod {

struct BspNode;

/// What cuts a finished fiber: a clip object's tree or, when there is none, a clip quad; both
/// null: nothing cuts.
struct FiberClip {
    const BspNode *clipTree = nullptr;
    const ClipQuadData *quad = nullptr;
};

/// Self-collision of one segment from -> to, grown along `stepDirection` with the nominal
/// segment length `length`. When the segment meets the solid of `tree`, `to` is moved so that
/// the segment, of length `length`, slides along the plane it hit: across the step direction
/// and gravity, (stepDirection x gravity) x normal. When that is undefined (the step runs
/// along gravity) the step direction is projected onto the plane instead; when that is
/// undefined too (the step meets the plane head on along gravity) the segment stops at `from`.
/// Returns true when `to` was moved.
bool deflectSegment(const BspNode *tree, const Vec3 &gravity, const Vec3 &from,
                    const Vec3 &stepDirection, double length, Vec3 &to);

/// The fraction of the fiber's parameter where the path P0 .. PS (segmentQty + 1 points)
/// first crosses the clip object's tree or, without one, the clip quad (only inside the quad's
/// corners). Returns a negative value when nothing cuts the path.
double clipFraction(const FiberClip &clip, const Vec3 *pathObject, int segmentQty);

/// Cuts the path at clipFraction, spreading its segmentQty segments over the part kept
/// (resampleFiber). Returns true when the path was cut.
bool clipFiberPath(const FiberClip &clip, Vec3 *pathObject, int segmentQty);

} // namespace kempt::plexmod
