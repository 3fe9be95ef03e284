/*
 * Places, resizes and measures the guide held in a surface record. placeGuide writes fresh points,
 * scaleGuide moves them in place, and prepareGuideOffsets derives guideOffsets from them, so the
 * offsets must be prepared again after either of the others.
 */
#include "plexmod/core/surface_guide.h"

#include <algorithm>
#include <type_traits>

#include "math/vec3.h"
#include "plexmod/geometry/guide_spline.h"

namespace kempt::plexmod {

namespace {

constexpr int GUIDE_POINT_ROOM =
    static_cast<int>(std::extent_v<decltype(SurfaceSettings::guidePoints)>);

Vec3 vertexPreview(const SurfaceSettings &record, int index)
{
    const double *v = record.guideVertices + 3 * index;
    return Vec3{v[0], v[1], v[2]};
}

} // namespace

int guidePointCount(const SurfaceSettings &record)
{
    // A count of 0 or less becomes 1 and a count of 9 becomes 4, which also keeps the divisor in
    // placeGuide above zero.
    return std::clamp(static_cast<int>(record.guideCount), 1, GUIDE_POINT_ROOM);
}

bool placeGuide(SurfaceSettings &record)
{
    if (!record.guideVertices || record.guideVertexCount < 3)
        return false;
    Vec3 rootPreview;
    threePointCenter(vertexPreview(record, 0), vertexPreview(record, 1), vertexPreview(record, 2),
                     rootPreview);
    const Vec3 &n = record.guideNormal;
    const int count = guidePointCount(record);
    for (int i = 0; i < count; ++i) {
        // With count 4 and fiberLength 2 the distances are 0, 0.5, 1 and 1.5.
        const double along = static_cast<double>(i) / count * record.fiberLength;
        record.guidePoints[i][0] = static_cast<float>(rootPreview.x + along * n.x);
        record.guidePoints[i][1] = static_cast<float>(rootPreview.y + along * n.y);
        record.guidePoints[i][2] = static_cast<float>(rootPreview.z + along * n.z);
    }
    return true;
}

void prepareGuideOffsets(SurfaceSettings &record)
{
    prepareGuideOffsets(record.guidePoints, guidePointCount(record), record.guideNormal,
                        record.guideOffsets);
}

void scaleGuide(SurfaceSettings &record, int percent)
{
    const double factor = 0.01 * percent;
    const float *root = record.guidePoints[0];
    // Starting at 1 leaves the root fixed while the other points are computed from it. A percent
    // of 50 halves each distance, and a second 50 halves it again.
    for (int i = 1; i < guidePointCount(record); ++i)
        for (int axis = 0; axis < 3; ++axis)
            record.guidePoints[i][axis] = static_cast<float>(
                root[axis] + factor * (record.guidePoints[i][axis] - root[axis]));
}

} // namespace kempt::plexmod
