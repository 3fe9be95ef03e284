// The two panel areas the Modeler panel draws itself with the panel's draw functions: the
// "UV bias" canvas and the swatches beside "fiber color" and "bkg color".
#pragma once

#include "host/panels.h"
#include "plexmod/panel/modeler_state.h"

namespace kempt::plexmod {

/// Draw callback of the "UV bias" canvas: its frame and the marker of the current surface's
/// uvBiasPoint.
void drawBiasCanvas(ModelerState &state, HostControl *canvas);

/// Draw callback of the swatches beside "fiber color" and "bkg color".
void drawColourSwatch(ModelerState &state, HostControl *swatch);

} // namespace kempt::plexmod
