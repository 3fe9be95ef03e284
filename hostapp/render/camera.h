// The render camera of one frame: where it is, where each sample's ray goes, and the depth of a
// world point as the compositor computes it.
#pragma once

#include "math/mat4.h"
#include "math/vec3.h"

#include <string>

namespace kempt::host::render {

/// The farthest a camera may be from the origin, in world units. Rays are cast in single
/// precision, and the ray caster takes origins up to about 1.8e18; at 1e15 a float already
/// steps 1.3e8 units, so no scene that can be rendered needs more.
constexpr double MAX_CAMERA_DISTANCE = 1e15;

/// Why a camera with world matrix `world` cannot render, empty when it can: an axis of length
/// 0 (a scaling of 0, its own or a parent's), so its rays go nowhere, or a position that is
/// not finite or lies beyond MAX_CAMERA_DISTANCE.
std::string cameraProblem(const Mat4 &world);

/// Built from the camera's world matrix C (row vectors: rows 0, 1, 2 are its X, Y and Z axes,
/// row 3 its position) and its horizontal and vertical fields of view. Left-handed: the camera
/// looks along its +z, y up, x to the right. Pixel (0, 0) is the top left; pixel (x, y) covers
/// [x, x + 1) × [y, y + 1), so its centre is (x + 0.5, y + 0.5).
struct RenderCamera {
    Vec3 position;     // C's translation row
    Vec3 axis[3];      // C's rows 0, 1, 2, not normalised (a scaled camera keeps its scale)
    double tanHalfH = 1.0; // tan(horizontal fov / 2)
    double tanHalfV = 1.0; // tan(vertical fov / 2)
    int width = 1;
    int height = 1;
    double depthOffset = 0.0; // d0 = -(axis[2] · position)

    RenderCamera() = default;
    RenderCamera(const Mat4 &world, double horizontalFov, double verticalFov, int frameWidth,
                 int frameHeight);

    /// The direction (not unit) of the ray through the image point (px, py), in pixels:
    /// cx · axis[0] + cy · axis[1] + axis[2] with cx = (2 px / W − 1) tan(h / 2) and
    /// cy = (1 − 2 py / H) tan(v / 2). A point at ray parameter t lies at depth t |axis[2]|².
    Vec3 direction(double px, double py) const;

    /// camFwd · p + d0: the distance of p along the forward axis (scaled by the camera's
    /// scaling, as the compositor's depth is).
    double depth(const Vec3 &p) const;

    /// Camera coordinates of a world point: c with p = position + c.x axis[0] + c.y axis[1] +
    /// c.z axis[2] (the axes are taken as orthogonal, as the compositor takes them).
    Vec3 cameraCoordinates(const Vec3 &p) const;

    /// The image point (pixels) a world point in front of the camera projects to.
    void project(const Vec3 &p, double &px, double &py) const;

    /// Half the width of a pixel, in world units, at the distance of world point p: the radius
    /// that makes a line about one pixel wide.
    double halfPixelWidthAt(const Vec3 &p) const;
};

} // namespace kempt::host::render
