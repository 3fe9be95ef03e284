#pragma once

#include "fiber/fiber_registry.h"

namespace kempt::anchor {

/// Reads the object's point count through the host's object information; when it differs from
/// `pointCount`, releases the arrays, takes both counts, allocates `pointPositions` and
/// `segmentStates` afresh and recognises the model. A model that leaves `segments` at 0 is
/// reported as "Bad model" / "wrong poly/point count", once per change of the point count.
void refreshFiberModel(const FiberRegistry &registry, AnchorInstance &instance, HostItemID object);

/// Derives `segments` and `sides` from `pointCount` and `polygonCount`, trying line fibers,
/// then ribbons, then three-sided tubes, each for 1..999 segments; the first exact match of
/// the polygon/point ratio wins. Without a match both keep their values.
void recogniseFiberModel(AnchorInstance &instance);

/// Whether the evaluation can use the instance: both arrays exist, `sides` and `segments` are
/// at least 1, the points divide into whole fibers of sides x segments + 1 points, and there
/// is a segment state for every segment of every fiber.
bool fiberModelFits(const AnchorInstance &instance);

/// Releases `pointPositions` and `segmentStates`.
void releaseFiberModelArrays(AnchorInstance &instance);

} // namespace kempt::anchor
