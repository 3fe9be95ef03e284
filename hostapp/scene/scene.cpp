/*
 * Builds the starting scene and answers lookups on it: relative paths are joined to the folder cut
 * from the scene's file name, and images and objects are shown or found by name.
 */
#include "hostapp/scene/scene.h"

namespace kempt::host {

Scene defaultScene()
{
    Scene scene;
    scene.camera.name = "Camera";
    return scene;
}

std::string sceneFolder(const Scene &scene)
{
    const std::size_t slash = scene.fileName.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // A slash at 0 is the root itself: "/a.toml" gives "/", where substr(0, 0) would give an empty
    // folder.
    return slash == 0 ? "/" : scene.fileName.substr(0, slash);
}

std::string resolveScenePath(const Scene &scene, const std::string &path)
{
    if (path.empty() || path.front() == '/')
        return path;
    return sceneFolder(scene) + "/" + path;
}

std::string imageName(const SceneImage &image)
{
    if (!image.name.empty())
        return image.name;
    const std::size_t slash = image.file.find_last_of('/');
    return slash == std::string::npos ? image.file : image.file.substr(slash + 1);
}

SceneObject *findObject(Scene &scene, const std::string &name)
{
    for (SceneObject &object : scene.objects)
        if (object.name == name)
            return &object;
    return nullptr;
}

} // namespace kempt::host
