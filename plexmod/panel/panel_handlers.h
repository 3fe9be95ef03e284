// The event handlers of the Modeler panel: each writes its control's value into the current
// surface's record (or the state), keeps the panel in step and brings the preview up to date.
//
// Endings, as the handlers use them: markPreviewDirty, rebuildPreviewNow, and "count", which
// rewrites the two counter lines.
#pragma once

#include "plexmod/panel/modeler_state.h"

namespace kempt::plexmod {

/// Sets the current surface's previewDirty and redraws the main view, whose draw regrows the
/// surface's fibers.
void markPreviewDirty(ModelerState &state);

/// Regrows the current surface's fibers at once (once the preview exists), then redraws the
/// main view.
void rebuildPreviewNow(ModelerState &state);

/// Installs the event and draw callbacks of every control and the panel's draw callback, with
/// the state as their data, and makes the main view the panel's special control.
void installHandlers(ModelerState &state);

/// Sets every control that shows a field of the current surface to the field's value.
void refreshControls(ModelerState &state);

/// Restores the defaults of the current record, keeping its place in the list, its name, its
/// guide points, its clip object and its host surface data; resets the two small views.
void resetCurrentSurface(ModelerState &state);

/// Shows the tab the tab choice names: its controls go back to their home x, every other tabbed
/// control is parked at HIDDEN_CONTROL_X.
void onTabChanged(ModelerState &state);

/// Makes the record the popup names current and refreshes the controls.
void onSurfaceSelected(ModelerState &state);

/// The value a percent (or tenths) slider shows for a field: 100 x fraction (10 x turns),
/// truncated toward zero. The product is taken with a margin of 1e-9 so that a fraction stored
/// from a whole slider value (29 x 0.01) shows that value again instead of one less.
int shownPercent(double fraction);
int shownTenths(double value);

} // namespace kempt::plexmod
