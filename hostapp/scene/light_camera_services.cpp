// "LW Light Info" and "LW Camera Info" over the current scene services.
#include "hostapp/scene/scene_services.h"

namespace kempt::host {

namespace {

// The table functions get no scene argument, so each looks up the current one; null means there is
// none.
const SceneServices *services()
{
    return SceneServices::current();
}

// Null with no scene, an unknown ID or an item of another type. The pointer leads into the scene's
// lights, so use it only within the call.
const SceneLight *lightOf(HostItemID item)
{
    const SceneServices *scene = services();
    const auto ref = scene ? scene->item(item) : std::nullopt;
    if (!ref || ref->type != HOST_ITEM_LIGHT)
        return nullptr;
    return &scene->scene().lights[ref->index];
}

void putScaled(double color[3], const Vec3 &value, double scale)
{
    color[0] = value.x * scale;
    color[1] = value.y * scale;
    color[2] = value.z * scale;
}

void ambientAt(double /*time*/, double color[3])
{
    if (!color)
        return;
    const SceneServices *scene = services();
    if (!scene) {
        putScaled(color, Vec3{}, 0.0);
        return;
    }
    putScaled(color, scene->scene().ambientColor, scene->scene().ambientIntensity);
}

int lightType(HostItemID light)
{
    const SceneLight *found = lightOf(light);
    if (!found)
        return -1;
    switch (found->type) {
    case LightType::Point:
        return HOST_LIGHT_POINT;
    case LightType::Spot:
        return HOST_LIGHT_SPOT;
    default:
        return HOST_LIGHT_DISTANT;
    }
}

void lightColor(HostItemID light, double time, double color[3])
{
    if (!color)
        return;
    const SceneLight *found = lightOf(light);
    if (!found) {
        putScaled(color, Vec3{}, 0.0);
        return;
    }
    // services() needs no second test, as lightOf found a light through it. Time 0.5 at 30 fps is
    // frame 15; an intensity keyed 1 at frame 10 and 2 at frame 20 then scales the colour by 1.5.
    const double frame = frameAtTime(time, services()->scene().framesPerSecond);
    putScaled(color, found->color.atFrame(frame), found->intensity.atFrame(frame));
}

unsigned int lightFlags(HostItemID light)
{
    const SceneLight *found = lightOf(light);
    if (!found)
        return 0;
    return (found->off ? HOST_LIGHT_OFF : 0u) | (found->noDiffuse ? HOST_LIGHT_NO_DIFFUSE : 0u);
}

bool isCamera(HostItemID item)
{
    const SceneServices *scene = services();
    const auto ref = scene ? scene->item(item) : std::nullopt;
    return ref && ref->type == HOST_ITEM_CAMERA;
}

double focalDistance(HostItemID camera, double /*time*/)
{
    // The camera test also proves that services() is not null, since isCamera gives false without
    // a scene.
    return isCamera(camera) ? services()->scene().camera.focalDistance : 0.0;
}

void fovAngles(HostItemID camera, double time, double *horizontal, double *vertical)
{
    double h = 0.0;
    double v = 0.0;
    // For an item that is no camera both angles stay 0; either output pointer may be null on its
    // own.
    if (isCamera(camera))
        services()->cameraFov(time, h, v);
    if (horizontal)
        *horizontal = h;
    if (vertical)
        *vertical = v;
}

// The functions stand in the order of the struct's members. Static storage keeps the references
// handed out below valid.
const HostLightInfo lightInfoTable = {ambientAt, lightType, lightColor, lightFlags};
const HostCameraInfo cameraInfoTable = {focalDistance, fovAngles};

} // namespace

const HostLightInfo &SceneServices::lightInfo() const
{
    return lightInfoTable;
}

const HostCameraInfo &SceneServices::cameraInfo() const
{
    return cameraInfoTable;
}

} // namespace kempt::host
