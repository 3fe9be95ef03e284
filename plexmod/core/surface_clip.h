// What cuts the fibers of one surface record: its clip object's tree and its clip quad, as the
// clip geometry takes them. Growth reads them from the record it grows, so every surface is cut
// by its own clip object and quad as they stand now, in the build pass as in the preview.
#pragma once

#include "math/vec3.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/geometry/clip_quad.h"

namespace kempt::plexmod {

/// The quad of `record`'s clipPlaneAngles, clipPlanePoint and clipPlaneSize.
ClipQuadData computeClipQuadData(const SurfaceSettings &record);

/// The fraction where the record's clip object (when clipObjectOn and a clip tree are set) or,
/// otherwise, its clip quad (when lengthClipOn is set) first cuts the path; negative for none.
double clipFraction(const SurfaceSettings &record, const Vec3 *pathObject, int segmentQty);

/// Cuts the path at clipFraction (resampleFiber). Returns true when the path was cut.
bool clipFiberPath(const SurfaceSettings &record, Vec3 *pathObject, int segmentQty);

} // namespace kempt::plexmod
