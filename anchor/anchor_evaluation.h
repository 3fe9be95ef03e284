#pragma once

#include "anchor/anchor_module.h"

namespace kempt::anchor {

/// Where a point sits in its fiber, from its index alone.
struct FiberPoint {
    int fiber;  // index of the fiber in the object
    int ring;   // 0 at the root, `segments` for the tip
    int vertex; // vertex within the ring, 0..sides-1
};

/// out = (heading, pitch, length) of v as the coordinate types take a step's angles: as
/// toSpherical, except that the heading is atan2(x, z) also when x and z are both 0, so signed
/// zeros keep their effect (atan2(-0, -0) is -pi, not 0).
void anchorSpherical(const Vec3 &v, Vec3 &out);

/// One evaluation call of the host: moves `access.source` by the instance's coordinate type
/// and records the result in `pointPositions`. The call's point is `pointCursor`, counted up
/// per call. An instance whose model does not fit (see fiberModelFits), a cursor past the
/// points, or a coordinate type outside 0..3 leaves the point as the host put it.
void evaluateAnchorPoint(AnchorModule &module, AnchorInstance &instance,
                         HostDisplacementAccess &access);

} // namespace kempt::anchor
