/*
 * Turns image points into world-space ray directions, and world points back into pixels or depth,
 * with the rows of the camera's matrix as axes. The constructor doesn't call cameraProblem, so a
 * matrix must be checked separately. With orthogonal axes, project undoes direction for points
 * ahead of the camera.
 */
#include "hostapp/render/camera.h"

#include "hostapp/render/render_math.h"

#include <cmath>
#include <cstdio>

namespace kempt::host::render {

std::string cameraProblem(const Mat4 &world)
{
    static const char *const axisNames[3] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        const Vec3 axis = row(world, a);
        const double length2 = dot(axis, axis);
        if (!(length2 > 0.0) || !std::isfinite(length2))
            return std::string("the camera's ") + axisNames[a] + " axis has " +
                   (length2 > 0.0 ? "no finite length (camera.scaling, or a parent's, is too "
                                    "large)"
                                  : "zero length (camera.scaling, or a parent's, is 0 on it)") +
                   ", so its rays go nowhere";
    }
    const Vec3 position = row(world, 3);
    const double distance = std::sqrt(dot(position, position));
    // Written as a negated <= so that a NaN distance is refused too; a plain > would let it
    // through.
    if (!(distance <= MAX_CAMERA_DISTANCE)) {
        char shown[64];
        std::snprintf(shown, sizeof shown, "%.3g units from the origin, beyond the %.0e",
                      distance, MAX_CAMERA_DISTANCE);
        return std::string("the camera lies ") + shown +
               " the renderer can cast rays from (camera.position, or its parent's motion)";
    }
    return {};
}

RenderCamera::RenderCamera(const Mat4 &world, double horizontalFov, double verticalFov,
                           int frameWidth, int frameHeight)
    : position(row(world, 3)), axis{row(world, 0), row(world, 1), row(world, 2)},
      tanHalfH(std::tan(horizontalFov / 2.0)), tanHalfV(std::tan(verticalFov / 2.0)),
      width(frameWidth), height(frameHeight)
{
    // Derived once: changing position or axis[2] later leaves depth() wrong until this is
    // recomputed.
    depthOffset = -dot(axis[2], position);
}

Vec3 RenderCamera::direction(double px, double py) const
{
    // With width 200, px = 50 gives cx = -0.5 tanHalfH, halfway to the left edge.
    const double cx = (2.0 * px / width - 1.0) * tanHalfH;
    const double cy = (1.0 - 2.0 * py / height) * tanHalfV;
    return axis[0] * cx + axis[1] * cy + axis[2];
}

double RenderCamera::depth(const Vec3 &p) const
{
    return dot(axis[2], p) + depthOffset;
}

Vec3 RenderCamera::cameraCoordinates(const Vec3 &p) const
{
    const Vec3 d = p - position;
    auto along = [&](const Vec3 &a) {
        // Dividing by the squared length undoes the scale: 6 units along an axis of length 2 gives
        // 12 / 4 = 3. A zero axis yields 0 instead of NaN.
        const double l2 = dot(a, a);
        return l2 > 0.0 ? dot(d, a) / l2 : 0.0;
    };
    return {along(axis[0]), along(axis[1]), along(axis[2])};
}

void RenderCamera::project(const Vec3 &p, double &px, double &py) const
{
    const Vec3 c = cameraCoordinates(p);
    const double ndcX = c.x / (c.z * tanHalfH);
    const double ndcY = c.y / (c.z * tanHalfV);
    px = (ndcX + 1.0) * 0.5 * width;
    py = (1.0 - ndcY) * 0.5 * height;
}

double RenderCamera::halfPixelWidthAt(const Vec3 &p) const
{
    const double z = std::fabs(cameraCoordinates(p).z);
    // z counts axis[2] lengths, so under uniform scaling the factor |axis[0]| restores world
    // units.
    return z * tanHalfH / width * std::sqrt(dot(axis[0], axis[0]));
}

} // namespace kempt::host::render
