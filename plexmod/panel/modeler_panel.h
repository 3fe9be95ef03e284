// The Modeler panel: its controls in their fixed order, their places, and the small wrappers
// the views and handlers use to read, set and redraw them.
#pragma once

#include "host/panels.h"
#include "plexmod/panel/modeler_controls.h"
#include "plexmod/panel/modeler_state.h"

namespace kempt::plexmod {

enum class PanelBuild {
    Built,
    NoPanel,   // the panel service could not create the panel
    NoMainView // the main OpenGL control could not be added
};

/// Creates the panel in state.panelServices and adds every control, in order, into
/// state.controls and state.controlTable; places them, parks the controls of every tab but
/// "fiber" at HIDDEN_CONTROL_X, sets currentTab to "fiber" and sizes the panel.
/// \pre state.panelServices is set.
/// \post on NoMainView the panel still exists in state.panel (the caller destroys it).
PanelBuild buildModelerPanel(ModelerState &state);

/// An integer attribute of a control (HOST_CONTROL_X, HOST_CONTROL_HOT_WIDTH, ...).
int controlInt(const ModelerState &state, HostControl *control, int tag);

/// The value of a control as an integer, or as a double for FloatControl.
int controlValueInt(const ModelerState &state, ControlId id);
double controlValueFloat(const ModelerState &state, ControlId id);

/// Sets a control's value without running its event handler.
void setControlInt(const ModelerState &state, ControlId id, int value);
void setControlFloat(const ModelerState &state, ControlId id, double value);
void setControlText(const ModelerState &state, ControlId id, const char *text);

/// Moves a control to a new x, keeping its y.
void setControlX(const ModelerState &state, HostControl *control, int x);

/// Redraws one control; for an OpenGL control this runs its draw.
void redrawControl(const ModelerState &state, ControlId id);

/// Redraws the whole panel.
void redrawPanel(const ModelerState &state);

/// Shows the surface records' names in the "current surface" popup and selects the current
/// one. With no record, the popup's one item is "We need some polygons on this layer".
void fillSurfacePopup(ModelerState &state);

/// The popup's items: the record names, or the one placeholder while the list is empty.
int surfacePopupCount(void *state);
const char *surfacePopupName(void *state, int index);

} // namespace kempt::plexmod
