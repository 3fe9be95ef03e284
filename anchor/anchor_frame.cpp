/*
 * Builds, once per pass, the snapshot of scene state that the point evaluations then read from the
 * instance. The steps feed each other: the gravity name is resolved before gravity is sampled, and
 * the model is refreshed before its fit and the rest pass are decided. Gravity and wind are
 * sampled on every pass, whereas the object's matrices change only on a pass at the frame's own
 * time, so sub-frame passes see the last ones stored.
 */
#include "anchor/anchor_frame.h"

#include "anchor/fiber_model.h"
#include "math/item_transform.h"
#include "pluginkit/scene_items.h"

#include <cmath>
#include <cstring>

namespace kempt::anchor {

namespace {

constexpr double GRAVITY = -9.78; // per second squared, scaled by the gravity object's y scale
constexpr char WIND_PREFIX[] = "wind";
constexpr double FRAME_TIME_TOLERANCE = 1e-6; // of one frame

Vec3 itemParam(const HostItemInfo &itemInfo, HostItemID item, int param, double time)
{
    double vector[3] = {0.0, 0.0, 0.0};
    itemInfo.param(item, param, time, vector);
    return Vec3{vector[0], vector[1], vector[2]};
}

// Runs on every update until a scene object carries the saved name.
void resolveGravityObject(const HostItemInfo &itemInfo, AnchorInstance &instance)
{
    if (instance.gravityObject != nullptr || std::strcmp(instance.gravityName, "none") == 0)
        return;
    // The first match in the host's order wins; a later object of the same name is not reached.
    for (HostItemID item = itemInfo.first(HOST_ITEM_OBJECT, nullptr); item != nullptr;
         item = itemInfo.next(item)) {
        const char *name = itemInfo.name(item);
        if (name != nullptr && std::strcmp(name, instance.gravityName) == 0) {
            instance.gravityObject = item;
            return;
        }
    }
}

void takeGravity(const HostItemInfo *itemInfo, double frameTime, double time,
                 AnchorInstance &instance)
{
    if (itemInfo == nullptr || instance.gravityObject == nullptr) {
        instance.gravityAxis = Vec3{};
        instance.gravityStep = 0.0;
        return;
    }
    instance.gravityAxis = itemParam(*itemInfo, instance.gravityObject, HOST_PARAM_UP, time);
    const Vec3 scaling = itemParam(*itemInfo, instance.gravityObject, HOST_PARAM_SCALING, time);
    // With a y scale of 1 at 25 frames per second this is 1 x 0.04 x -9.78 = -0.3912.
    instance.gravityStep = scaling.y * frameTime * GRAVITY;
}

// Every light whose name begins with "wind" (case-sensitive) blows along its forward axis,
// as strongly as its colour's red component.
void takeWind(const HostItemInfo *itemInfo, const HostLightInfo *lightInfo, double time,
              AnchorInstance &instance)
{
    // Cleared on each pass because the lights below add to it; otherwise the wind would grow from
    // pass to pass.
    instance.wind = Vec3{};
    if (itemInfo == nullptr || lightInfo == nullptr)
        return;
    pluginkit::forEachLight(*itemInfo, [&](HostItemID light) {
        const char *name = itemInfo->name(light);
        // Leaving out the terminator compares four characters, so "windmill" matches and "Wind"
        // does not.
        if (name == nullptr || std::strncmp(name, WIND_PREFIX, sizeof WIND_PREFIX - 1) != 0)
            return;
        const Mat4 worldFromLight = itemWorldMatrix(*itemInfo, light, time);
        double color[3] = {0.0, 0.0, 0.0};
        lightInfo->color(light, time, color);
        const Vec3 forwardWorld{worldFromLight.m[8], worldFromLight.m[9], worldFromLight.m[10]};
        Vec3 gust;
        blend(instance.wind, forwardWorld, gust, 1.0, color[0]);
        instance.wind = gust;
    });
}

void takeObjectMotion(const HostItemInfo &itemInfo, double frameTime, double time,
                      AnchorInstance &instance)
{
    instance.worldBack2 = itemWorldMatrix(itemInfo, instance.object, time - 2.0 * frameTime);
    instance.worldBack1 = itemWorldMatrix(itemInfo, instance.object, time - frameTime);
    instance.worldNow = itemWorldMatrix(itemInfo, instance.object, time);
    instance.worldAhead1 = itemWorldMatrix(itemInfo, instance.object, time + frameTime);
    // The inverse turns forces, which are directions, into object space; a translation left in
    // would make them depend on where the object stands.
    Mat4 rotationNow = instance.worldNow;
    rotationNow.m[12] = 0.0;
    rotationNow.m[13] = 0.0;
    rotationNow.m[14] = 0.0;
    inverseAnglePreserving(rotationNow, instance.inverseRotation);
}

} // namespace

bool isFrameOwnTime(double time, double frameOwnTime, double frameTime)
{
    return time == frameOwnTime ||
           std::fabs(time - frameOwnTime) <= FRAME_TIME_TOLERANCE * std::fabs(frameTime);
}

void updateAnchorFrame(AnchorModule &module, AnchorInstance &instance, HostItemID object, int frame,
                       double time)
{
    FiberRegistry &registry = module.registry;
    const double frameTime = module.frameTime;
    const double frameOwnTime = frame * frameTime;

    instance.object = object;
    instance.pointCursor = 0;
    // Positive before the frame's own time: frame 10 at 0.04 seconds per frame and time 0.39 give
    // 0.01, a quarter frame, by which stepSegment moves the angles back toward the previous ones.
    instance.subFrameOffset = frameOwnTime - time;
    registry.time = time;

    const HostItemInfo *itemInfo = refreshItemInfo(registry);
    if (itemInfo != nullptr)
        resolveGravityObject(*itemInfo, instance);
    refreshFiberModel(registry, instance, object);
    takeGravity(itemInfo, frameTime, time, instance);
    takeWind(itemInfo, registry.lightInfo, time, instance);

    if (isFrameOwnTime(time, frameOwnTime, frameTime)) {
        if (itemInfo != nullptr)
            takeObjectMotion(*itemInfo, frameTime, time, instance);
        // stepSegment advances the simulation when this is 1 and interpolates at other counts.
        instance.passInFrame = 1;
    } else {
        ++instance.passInFrame;
    }

    instance.modelFits = fiberModelFits(instance) ? 1 : 0;
    // Dynamics run on recorded rest angles only: the pass at time 0.0, or else the first
    // dynamic pass of a model, records them.
    instance.restPass = 0;
    if (instance.modelFits && instance.coordType == ANCHOR_COORD_DYNAMIC) {
        // A return to time 0.0 records again, which restarts the simulation from the model;
        // loading scene lines clears restRecorded and so has the same effect at the next fitting
        // dynamic pass.
        instance.restPass = (time == 0.0 || !instance.restRecorded) ? 1 : 0;
        instance.restRecorded = 1;
    }
}

} // namespace kempt::anchor
