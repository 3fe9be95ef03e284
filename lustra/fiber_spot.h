// Where a shading sample sits on a fiber: which fiber, which segment, and the segment's ends,
// found from the sample's polygon number and the fiber layout of the anchor instance.
#pragma once

#include "fiber/fiber_registry.h"
#include "math/vec3.h"

namespace kempt::lustra {

struct FiberSpot {
    long long fiber = 0;      // fiber index within the object
    int segment = 0;          // segment within the fiber, 0 at the root
    int segments = 0;         // segments per fiber
    long long stateIndex = 0; // fiber × segments + segment: the segment's SegmentState
    bool line = true;         // a line fiber (one point per ring)
    Vec3 startObject;         // the segment's first path point, object space
    Vec3 endObject;           // its last
};

/// Finds the segment of polygon `polygon` of the anchor instance's object.
///
/// Line fibers: the segment's ends are points d and d + 1 with d = fiber × (S + 1) + segment.
/// Ribbons and tubes: the ends are the centres of ring `segment` and of the next ring (the tip
/// for the last segment), so the direction runs along the fiber, not across it.
///
/// Returns false, leaving `spot` unspecified, when the instance has no usable model (segments
/// or sides below 1, no displaced points yet) or the polygon lies outside its fibers; no index
/// past `pointPositions` is ever formed.
bool locateFiberSpot(const AnchorInstance &anchor, int polygon, FiberSpot &spot);

} // namespace kempt::lustra
