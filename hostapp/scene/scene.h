// A Layout scene as the host keeps it: frame range and size, the camera, lights and objects with
// their motion, and the saved states of the plug-ins attached to them. docs/scene-files.md
// gives the file form; scene_file.h reads and writes it.
//
// Coordinates are the plug-ins' own: left-handed, y up, the camera looks along +z, points are
// row vectors. An item's motion is relative to its parent; its world matrix is built as
// itemWorldMatrix builds it (math/item_transform.h).
#pragma once

#include "hostapp/mesh/mesh.h"
#include "hostapp/scene/motion.h"
#include "math/vec3.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kempt::host {

/// A bad scene: what() is "FILE:LINE: problem" (or "FILE: problem" where no line applies).
class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The saved text state of a plug-in instance: its server name and the lines its save wrote,
/// byte for byte.
struct PluginLines {
    std::string server;
    std::vector<std::string> lines;
    int line = 0; // where the server was named in the scene file, 0 when not from a file
};

/// What every item has: a name, a parent (by name, empty for none) and motion.
struct ItemCommon {
    std::string name;
    std::string parent;
    Motion motion;
    int line = 0; // line of the item's table in the scene file
};

struct SceneObject : ItemCommon {
    std::string file; // as written in the scene; empty for a null object (no geometry)
    Vec3 pivot;       // object space
    std::optional<PluginLines> displacement;
    Mesh mesh; // loaded from `file` by loadSceneMeshes
};

enum class LightType { Distant, Point, Spot };

struct SceneLight : ItemCommon {
    LightType type = LightType::Distant;
    Channel<Vec3> color{{1.0, 1.0, 1.0}, {}};
    Channel<double> intensity{1.0, {}};
    bool off = false;       // adds neither diffuse light nor highlights
    bool noDiffuse = false; // adds highlights only
    bool shadows = true;    // the renderer traces shadow rays toward it
    // A spot's cone: full light within coneAngle - edgeAngle of its axis, none beyond
    // coneAngle, falling off linearly between (radians, half angles).
    double coneAngle = 0.5235987755982988; // 30 degrees
    double edgeAngle = 0.08726646259971647; // 5 degrees
    // Distance fall-off of point and spot lights: 0 for none; otherwise the light's colour is
    // scaled by (falloffDistance / distance)^2, full colour at that distance.
    double falloffDistance = 0.0;
};

/// The lens of the camera is given either as a zoom factor z, with tan(horizontal fov / 2) =
/// 1 / z, or as the horizontal field of view in radians; the vertical angle follows from the
/// frame's shape.
enum class LensKind { Zoom, Fov };

struct SceneCamera : ItemCommon {
    LensKind lensKind = LensKind::Zoom;
    Channel<double> lens{3.2, {}};
    double focalDistance = 1.0;
};

struct SceneImage {
    std::string name; // empty: the file's name without its folder
    std::string file; // as written in the scene
    int line = 0;
};

/// A shader attached to a surface, with the data block its save wrote.
struct SceneSurface {
    std::string object; // empty: the surface of that name on every object
    std::string name;
    std::string shader;
    std::vector<std::uint8_t> data;
    int line = 0;
};

/// The highest frame number a scene may name: six digits, as --frames takes (11.5 hours at 24
/// frames a second), so that frame arithmetic and frame counts stay far from int's limits.
constexpr int MAX_FRAME = 999999;

struct Scene {
    std::string fileName; // where the scene was read from or last saved to
    std::string name;
    int firstFrame = 0;
    int lastFrame = 60;
    int frameStep = 1;
    double framesPerSecond = 30.0;
    int frameWidth = 640;
    int frameHeight = 480;
    double pixelAspect = 1.0;
    Vec3 background{0.0, 0.0, 0.0}; // colour of pixels that see no geometry
    bool alpha = false; // frames written as RGBA with alpha 0 where nothing covers, not as RGB
    int antialias = 1;              // N: N x N samples per pixel
    std::vector<std::string>
        plugins; // plug-in files to load, as written; empty: those beside kempt
    Vec3 ambientColor{1.0, 1.0, 1.0};
    double ambientIntensity = 0.25;
    SceneCamera camera;
    std::vector<SceneObject> objects;
    std::vector<SceneLight> lights;
    std::vector<SceneImage> images;
    std::vector<SceneSurface> surfaces;
    std::vector<PluginLines> filters; // pixel filters in the order they run
};

/// A fresh scene with its camera named "Camera".
Scene defaultScene();

/// The folder against which the scene's relative paths are taken ("." for a bare name).
std::string sceneFolder(const Scene &scene);

/// `path` taken relative to the scene's folder unless it is absolute.
std::string resolveScenePath(const Scene &scene, const std::string &path);

/// The name an image shows: its own, or its file's name without the folder.
std::string imageName(const SceneImage &image);

/// The object of that name, or null.
SceneObject *findObject(Scene &scene, const std::string &name);

} // namespace kempt::host
