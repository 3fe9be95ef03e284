// The transform tool of "length clip": the mouse moves and the "reset" button of the tools2
// tab that move, turn and scale the current surface's clip quad in the main view.
#pragma once

#include "plexmod/panel/modeler_state.h"

namespace kempt::plexmod {

/// The mouse-move part of the transform tool for the current surface's clip quad, called in
/// drag state 8 (aboutZ false) and 9 (aboutZ true) with the mouse position (x, y) in panel
/// coordinates and the main view's movement (dx, dy). What it changes depends on
/// state.transformMode (0 move, 1 rotate, 2 scale); afterwards the record's previewDirty is 1
/// and the main view is redrawn.
/// \pre the main view's GL context is current (move reads its matrices and viewport).
void applyTransformTool(ModelerState &state, int x, int y, int dx, int dy, bool aboutZ);

/// The "reset" button of the tools2 tab, by transformMode: rotate sets the three angles to 0,
/// move puts the quad's centre at the origin, scale sets its size to the main view's extent.
void resetTransform(ModelerState &state);

} // namespace kempt::plexmod
