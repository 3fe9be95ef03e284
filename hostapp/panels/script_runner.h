#pragma once

#include "hostapp/panels/panel_script.h"

#include <string>

namespace kempt::host {

class Control;
class Panel;
class PanelService;

/// Carries out one action on an open panel as the user would. Returns what was wrong, or an
/// empty text when the action ran.
std::string runScriptAction(PanelService &service, Panel &panel, const ScriptAction &action);

/// The control a script names: a label (blanks around it ignored), TAB/LABEL, or KIND#N.
/// Null with a message in problem when no control, or more than one, fits. A TAB/LABEL name
/// switches the tab row to TAB first when another tab is shown.
Control *findScriptControl(PanelService &service, Panel &panel, const std::string &name,
                           std::string &problem);

} // namespace kempt::host
