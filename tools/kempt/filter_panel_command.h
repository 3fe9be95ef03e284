// kempt panel on a pixel filter: the PixelFilterInterface of a plug-in opened with the scene's
// [[filters]] instances loaded (after the displacement instances, as a render loads them), its
// panel answered by a panel script, every filter's lines saved back into the scene.
#pragma once

#include "hostapp/panels/panel_script.h"
#include "hostapp/scene/scene.h"

#include <string>
#include <vector>

namespace kempt::cli {

struct FilterPanelRequest {
    std::string server;
    std::string sceneFile;
    std::string object;  // chosen in the panel's object popup; may be empty
    std::string preview; // PNG of the preview area after "refresh"; may be empty
};

class WindowRun;

/// Whether `kempt panel` opens a pixel filter's interface: the scene runs SERVER as a filter.
bool opensFilterPanel(const host::Scene &scene, const std::string &server);

/// Opens the interface, answers it with `script` (after choosing the object in the panel's
/// popup) and saves the scene. With a preview, the scene's first frame is rendered before the
/// panel opens (as a user renders before looking at the compositor's preview), "refresh" is
/// pressed after the user's actions and the preview area is written as PNG. Prints what went
/// wrong and returns non-zero on failure, leaving the scene file (and the PNG) as they were.
int runFilterPanel(host::Scene &scene, const FilterPanelRequest &request,
                   host::PanelScript script, WindowRun *windows);

} // namespace kempt::cli
