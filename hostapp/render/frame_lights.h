// The scene's lights at one time, and the host's illuminate: whether a light reaches a spot,
// the direction its light travels there and its colour.
#pragma once

#include "hostapp/render/frame_geometry.h"
#include "hostapp/scene/scene.h"
#include "math/vec3.h"

#include <vector>

namespace kempt::host {
class SceneServices;
}

namespace kempt::host::render {

struct LightFrame {
    LightType type = LightType::Distant;
    Vec3 position;  // world
    Vec3 axis;      // unit: the light's world +z, the way it shines
    Vec3 color;     // colour × intensity
    unsigned flags = 0;
    bool shadows = true;
    double coneAngle = 0.0; // spot: half angle of the cone
    double edgeAngle = 0.0; // spot: width of the soft edge inside the cone
    double cosCone = 1.0;   // cos(coneAngle)
    double cosInner = 1.0;  // cos(coneAngle − edgeAngle)
    double falloffDistance = 0.0;
};

/// Lights in scene order. `geometry` may be null (no shadows can then be cast).
class FrameLights {
public:
    FrameLights(const SceneServices &services, double time, const FrameGeometry *geometry);

    const std::vector<LightFrame> &lights() const { return lights_; }
    Vec3 ambient() const { return ambient_; }

    /// Light `index` at `position`: fills the unit direction in which light travels there
    /// (from the light toward the position) and its colour there; false when it does not
    /// reach: outside a spot's cone, or (with shadows on) when geometry lies between. Flags do
    /// not change the answer; the shading decides what an "off" light adds.
    /// The shadow ray leaves from `shadowFrom` (the spot itself, or a point just off it).
    /// `knownAnswer` 0 or 1 is this call's answer as an earlier one with the same arguments
    /// gave it: the shadow ray is then not cast again (−1: cast it).
    bool illuminate(std::size_t index, const Vec3 &position, const Vec3 &shadowFrom,
                    const RayOrigin &skip, Vec3 &direction, Vec3 &color,
                    int knownAnswer = -1) const;

private:
    std::vector<LightFrame> lights_;
    Vec3 ambient_;
    const FrameGeometry *geometry_;
};

} // namespace kempt::host::render
