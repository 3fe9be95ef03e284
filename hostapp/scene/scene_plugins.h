// The plug-in files a scene runs with.
#pragma once

#include "hostapp/loader/plugin_module.h"
#include "hostapp/scene/scene.h"

#include <string>
#include <vector>

namespace kempt::host {

class HostSession;

/// The plug-in files of a scene: those it names (relative to its folder), or else every `.p`
/// file of `defaultFolder`, by name.
/// Throws SceneError when the scene names none and the folder holds none.
std::vector<std::string> scenePluginFiles(const Scene &scene, const std::string &defaultFolder);

/// Loads the scene's plug-in files into the session, in that order. Throws LoadError for a file
/// that is not a plug-in, SceneError as scenePluginFiles does.
void loadScenePlugins(HostSession &session, const Scene &scene, const std::string &defaultFolder);

} // namespace kempt::host
