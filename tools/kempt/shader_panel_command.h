// kempt panel on a surface's shader: the ShaderInterface of a plug-in opened on the shader
// instance of one [[surfaces]] entry, its panel answered by a panel script, the instance's data
// block saved back into the scene.
#pragma once

#include "hostapp/panels/panel_script.h"
#include "hostapp/scene/scene.h"
#include "tools/kempt/window_option.h"

#include <string>

namespace kempt::cli {

struct ShaderPanelRequest {
    std::string server;
    std::string sceneFile;
    std::string object;  // may be empty
    std::string surface; // may be empty
};

/// Whether `kempt panel` opens a shader's interface: a surface was named, or the scene attaches
/// SERVER to a surface and no object carries it as a displacement.
bool opensShaderPanel(const host::Scene &scene, const std::string &server,
                      const std::string &surface);

/// Opens the interface, answers it with `script` and saves the scene. The surface is the
/// [[surfaces]] entry of that name (and object, when given) that uses SERVER; with --object and
/// --surface naming a surface of the object's mesh that has no entry yet, a new entry attaches
/// the shader with its defaults. Prints what went wrong and returns non-zero on failure, leaving
/// the scene file as it was. With `windows`, the panel opens in a window (--window, --record).
int runShaderPanel(host::Scene &scene, const ShaderPanelRequest &request, host::PanelScript script,
                   WindowRun *windows = nullptr);

} // namespace kempt::cli
