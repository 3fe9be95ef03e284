#pragma once

#include "hostapp/panels/mouse_gesture.h"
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

/// Why the mouse cannot press on a control (ghosted, off the panel, or a kind that takes no
/// drags: areas, canvases and OpenGL controls take them); empty when it can.
std::string pointerProblem(const Panel &panel, const Control &control);

/// A script name that finds this control now without switching tabs: its label, TAB/LABEL on
/// the tab shown, or KIND#N; quoted as a script line needs it.
std::string scriptName(PanelService &service, Panel &panel, const Control &control);

} // namespace kempt::host
