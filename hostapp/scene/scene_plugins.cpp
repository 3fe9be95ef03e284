/*
 * Decides which plug-in files a scene runs with and loads them into the session in that order.
 * Files the scene names win; the default folder is searched only when it names none.
 */
#include "hostapp/scene/scene_plugins.h"

#include "hostapp/services/host_session.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kempt::host {

namespace fs = std::filesystem;

std::vector<std::string> scenePluginFiles(const Scene &scene, const std::string &defaultFolder)
{
    std::vector<std::string> files;
    for (const std::string &plugin : scene.plugins)
        files.push_back(resolveScenePath(scene, plugin));
    if (!files.empty())
        return files;
    std::error_code error;
    // The error_code overloads keep a folder that cannot be opened from throwing, so it ends as
    // the SceneError below.
    for (fs::directory_iterator entry(defaultFolder, error), end; !error && entry != end;
         entry.increment(error))
        if (entry->path().extension() == ".p" && entry->is_regular_file(error))
            files.push_back(entry->path().string());
    // Directory order is unspecified; sorting makes the load order repeatable.
    std::sort(files.begin(), files.end());
    if (files.empty())
        throw SceneError(scene.fileName + ": the scene names no plug-ins and " + defaultFolder +
                         " holds no .p files");
    return files;
}

void loadScenePlugins(HostSession &session, const Scene &scene, const std::string &defaultFolder)
{
    for (const std::string &file : scenePluginFiles(scene, defaultFolder))
        session.plugins().load(file);
}

} // namespace kempt::host
