// The guide of one surface record as data: where a pick places it, how "scale" resizes it and
// the offsets growth copies. Nothing here draws; the picking and drawing are guide_tools.h.
//
// guidePoints, guideNormal and guideVertices are in preview coordinates (the host's z
// negated); guideOffsets are coordinates in the guide frame of guideNormal (x along a, y along
// the normal, z along b, as guideFrameFromDirection builds them).
#pragma once

#include "plexmod/core/surface_settings.h"

namespace kempt::plexmod {

/// The record's guideCount as far as its point arrays reach: 1 .. 4. A settings file may hold
/// any count; the guide never reads past its four points.
int guidePointCount(const SurfaceSettings &record);

/// Places a new guide on the picked polygon: the root is threePointCenter of the first three
/// guideVertices (0.25 V0 + 0.25 V1 + 0.5 V2), and point i = root + (i / guideCount)
/// fiberLength guideNormal, so that the guide starts straight along the normal and ends at
/// three quarters of the fiber length. Returns false, leaving the points alone, when fewer
/// than three vertices were captured.
bool placeGuide(SurfaceSettings &record);

/// Fills guideOffsets from guidePoints and guideNormal (every preview rebuild of a surface with
/// "guide" ticked does this before it grows the fibers; the build pass uses what the last
/// rebuild left).
void prepareGuideOffsets(SurfaceSettings &record);

/// "scale": every point but the root moves to root + 0.01 percent (point - root).
void scaleGuide(SurfaceSettings &record, int percent);

} // namespace kempt::plexmod
