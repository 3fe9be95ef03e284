// The clip quad of "length clip" as geometry: a finite rectangle in its own plane y = 0 with
// the corners (-0.27s, 0, 0.18s), (-0.27s, 0, -0.18s), (0.45s, 0, -0.18s), (0.45s, 0, 0.18s)
// for the size s; three angles turn it and a point (preview orientation, z as displayed) places
// its centre. The preview draws it (clip_drawing.h), the panel's transform tool moves it
// (clip_transform.h), growth cuts fibers with it.
#pragma once

#include "math/vec3.h"

namespace kempt::plexmod {

/// The quad's corners in its own plane y = 0, as (x, z), in units of its size.
inline constexpr double CLIP_QUAD_CORNERS[4][2] = {
    {-0.27, 0.18}, {-0.27, -0.18}, {0.45, -0.18}, {0.45, 0.18}};

/// The quad as growth tests it, in object space (z not negated).
struct ClipQuadData {
    Vec3 clipPlaneNormal;         // unit normal of the quad's plane
    int clipDropAxis = 1;         // 0, 1 or 2: the axis left out of the two-dimensional test
    double clipQuad2D[4][2] = {}; // the corners in corner order without the dropped coordinate
    Vec3 clipPlaneOrigin;         // the quad's centre, a point of its plane
};

/// The quad data of the quad turned by `angles`, centred at `point` (preview orientation) and
/// of size `size`: the quad exactly where the preview shows it, mirrored into object space.
/// The dropped axis is the normal's largest component (y before x, x or y before z on ties).
ClipQuadData computeClipQuadData(const double angles[3], const double point[3], double size);

} // namespace kempt::plexmod
