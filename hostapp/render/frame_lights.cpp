/*
 * Takes the transforms, colours, ambient light and flags of the scene's lights at one time and
 * then answers, from those copies, whether a light reaches a point. The constructor adds one
 * LightFrame per scene light in scene order, so an index into lights() is also the scene's light
 * index. illuminate reads that array and the geometry pointer, which is kept but not owned, so the
 * geometry must outlive this object. Its cone and distance tests come first and the shadow ray
 * last.
 */
#include "hostapp/render/frame_lights.h"

#include "hostapp/render/render_math.h"
#include "hostapp/scene/motion.h"
#include "hostapp/scene/scene_services.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kempt::host::render {

FrameLights::FrameLights(const SceneServices &services, double time, const FrameGeometry *geometry)
    : geometry_(geometry)
{
    const Scene &scene = services.scene();
    const HostLightInfo &info = services.lightInfo();
    double ambient[3];
    info.ambient(time, ambient);
    ambient_ = {ambient[0], ambient[1], ambient[2]};
    for (std::size_t i = 0; i < scene.lights.size(); ++i) {
        const SceneLight &light = scene.lights[i];
        const HostItemID id = services.lightId(i);
        const Mat4 world = services.worldMatrix(id, time);
        LightFrame frame;
        frame.type = light.type;
        frame.position = row(world, 3);
        // Normalised because a scaled light stretches this row, while illuminate uses the axis as
        // a unit direction and in a cosine.
        frame.axis = unit(row(world, 2));
        double color[3];
        info.color(id, time, color);
        frame.color = {color[0], color[1], color[2]};
        frame.flags = info.flags(id);
        frame.shadows = light.shadows;
        frame.coneAngle = light.coneAngle;
        // An edge wider than the cone is cut to the cone: cone 0.5 with edge 0.8 gives edgeAngle
        // 0.5 and cosInner cos(0) = 1.
        frame.edgeAngle = std::min(light.edgeAngle, light.coneAngle);
        frame.cosCone = std::cos(light.coneAngle);
        frame.cosInner = std::cos(std::max(light.coneAngle - light.edgeAngle, 0.0));
        frame.falloffDistance = light.falloffDistance;
        lights_.push_back(frame);
    }
}

bool FrameLights::illuminate(std::size_t index, const Vec3 &position, const Vec3 &shadowFrom,
                             const RayOrigin &skip, Vec3 &direction, Vec3 &color,
                             int knownAnswer) const
{
    direction = {};
    color = {};
    if (index >= lights_.size())
        return false;
    const LightFrame &light = lights_[index];
    // A distant light keeps this infinite reach, so its shadow ray has no far end.
    double reach = std::numeric_limits<double>::infinity();
    double scale = 1.0;
    if (light.type == LightType::Distant) {
        direction = light.axis;
    } else {
        const Vec3 toSpot = position - light.position;
        reach = std::sqrt(dot(toSpot, toSpot));
        if (reach == 0.0)
            return false;
        direction = toSpot * (1.0 / reach);
        if (light.type == LightType::Spot) {
            const double c = dot(direction, light.axis);
            // Cosines fall as angles grow, so a small c is outside. With cone 0.6 and edge 0.2, an
            // angle of 0.5 gives scale (0.6 − 0.5) / 0.2 = 0.5.
            if (c <= light.cosCone)
                return false;
            // Linear in the angle across the edge.
            if (c < light.cosInner && light.edgeAngle > 0.0)
                scale = (light.coneAngle - std::acos(std::clamp(c, -1.0, 1.0))) / light.edgeAngle;
        }
        // Inverse square with full strength at falloffDistance: for 10, a point at 20 gets a
        // quarter and one at 5 gets four times the colour. Zero turns falloff off.
        if (light.falloffDistance > 0.0) {
            const double ratio = light.falloffDistance / reach;
            scale *= ratio * ratio;
        }
    }
    color = light.color * scale;
    // Only the shadow ray is left to decide, so a known answer is its answer.
    if (knownAnswer >= 0)
        return knownAnswer == 1;
    if (light.shadows && geometry_) {
        const double eps = geometry_->epsilon() * 8.0;
        const Vec3 start = shadowFrom - position;
        const double lift = std::sqrt(dot(start, start));
        // The ray runs back toward the light. shadowFrom is at least reach − lift away from it, so
        // this length ends short of the light.
        if (geometry_->occluded(shadowFrom, -direction, eps, reach - lift - eps, skip))
            return false;
    }
    return true;
}

} // namespace kempt::host::render
