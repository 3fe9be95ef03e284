// The event handlers of the Modeler panel: each writes its control's value into the current
// surface's record (or the state), keeps the panel in step and brings the preview up to date.
//
// Endings, as the handlers use them: markPreviewDirty, rebuildPreviewNow (panel_sync.h), and
// "count", which rewrites the two counter lines. Every callback the panel makes goes through
// the one guard of pluginkit/host_entry.h.
#pragma once

#include "plexmod/panel/modeler_state.h"
#include "plexmod/panel/panel_sync.h"

namespace kempt::plexmod {

/// Installs the event and draw callbacks of every control and the panel's draw callback, with
/// the state as their data, and makes the main view the panel's special control.
void installHandlers(ModelerState &state);

/// Restores the defaults of the current record, keeping its place in the list, its name, its
/// guide points, its clip object and its host surface data; resets the two small views.
void resetCurrentSurface(ModelerState &state);

/// Shows the tab the tab choice names: its controls go back to their home x, every other tabbed
/// control is parked at HIDDEN_CONTROL_X.
void onTabChanged(ModelerState &state);

/// Makes the record the popup names current and refreshes the controls.
void onSurfaceSelected(ModelerState &state);

} // namespace kempt::plexmod
