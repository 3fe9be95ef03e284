/*
 * Turns a record's clip settings into the FiberClip that the other overloads of clipFraction and
 * clipFiberPath take. The clip is built anew on each call, so it follows the record's current
 * values.
 */
#include "plexmod/core/surface_clip.h"

#include "plexmod/geometry/fiber_clipping.h"

namespace kempt::plexmod {

namespace {

// The record's cuts; `quad` holds the quad's data while the result is in use.
FiberClip fiberClipOf(const SurfaceSettings &record, ClipQuadData &quad)
{
    FiberClip clip;
    // clipObjectOn without a clipTree falls through to the quad test, so such a record is still
    // cut when lengthClipOn is set.
    if (record.clipObjectOn && record.clipTree) {
        clip.clipTree = record.clipTree;
    } else if (record.lengthClipOn) {
        quad = computeClipQuadData(record);
        clip.quad = &quad;
    }
    return clip;
}

} // namespace

ClipQuadData computeClipQuadData(const SurfaceSettings &record)
{
    return computeClipQuadData(record.clipPlaneAngles, record.clipPlanePoint, record.clipPlaneSize);
}

double clipFraction(const SurfaceSettings &record, const Vec3 *pathObject, int segmentQty)
{
    ClipQuadData quad;
    return clipFraction(fiberClipOf(record, quad), pathObject, segmentQty);
}

bool clipFiberPath(const SurfaceSettings &record, Vec3 *pathObject, int segmentQty)
{
    ClipQuadData quad;
    return clipFiberPath(fiberClipOf(record, quad), pathObject, segmentQty);
}

} // namespace kempt::plexmod
