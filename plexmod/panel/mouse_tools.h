// The mouse and key tools of the Modeler panel: the panel's mouse-button, mouse-move and key
// callbacks. A press chooses a drag state by the control under the mouse and the qualifier
// bits; the moves of the drag then rotate, pan or zoom the main view, turn the arrows of the
// gravity and direction views, place the UV bias point, drag a guide point or drive the clip
// quad's transform tool. Keys choose preset orientations and turn the main view step by step.
//
// Qualifier bits as the host passes them: 0x01 shift, 0x02 control, 0x04 alt, 0x20 a button
// went down or up, 0x40 right button, 0x80 left button. Coordinates are panel coordinates; a
// point is inside a control when it lies strictly inside its hot area.
#pragma once

#include "plexmod/panel/modeler_state.h"

namespace kempt::plexmod {

inline constexpr double SMALLEST_FOVY = 1.0;
inline constexpr double LARGEST_FOVY = 1000.0;

/// The mouse-button callback's work, by qualifier bits:
/// - right button with shift pressed: transform tool about z (drag state 9);
/// - a right button event other than a press (0x20 clear): idle;
/// - right press in the main view: zoom;
/// - left press: in the main view the polygon pick while one is waiting, else with control the
///   guide point pick, with alt pan, with shift the transform tool, otherwise rotate; in the
///   gravity view turn its arrow, on the "UV bias" canvas place the bias point (at once, and
///   on every move), in the direction view turn its arrow;
/// - release: the drag ends (a guide point drag marks the surface, so its fibers regrow once).
/// \pre the main view's context is current.
void onMouseButton(ModelerState &state, int qualifiers, int x, int y);

/// The mouse-move callback's work: one step of the drag in progress.
/// \pre the main view's context is current.
void onMouseMove(ModelerState &state, int qualifiers, int x, int y);

/// The key callback's work (the code taken as 16 bits): "-" and "0" gravity presets 4 and 3;
/// the arrow keys a 3-pixel trackball step of the main view; F1 .. F5 main presets 0 .. 4;
/// F6 .. F9 gravity presets 0, 7, 5, 6.
void onKey(ModelerState &state, int keyCode);

/// Preset orientation n, an OpenGL column-major rotation: 0 identity; 1 +90 degrees about y;
/// 2 -90 about y; 3 -90 about -x; 4 +90 about -x; 5 -90 about z; 6 +90 about z; 7 180 about x.
/// Every entry is exactly 0, 1 or -1. An unknown n gives the identity.
void presetRotation(int preset, double rotation[16]);

/// The UV bias of the current surface from a point of the "UV bias" canvas, panel
/// coordinates: (e, f) from the canvas centre in half sizes, moved onto the unit circle when it
/// lies outside; uvBiasPoint (e, -f), uvBiasHeading atan2(e, -f) + 3.141592, uvBiasTilt the
/// distance from the centre times 1.570796 (exactly 1.570796 on the circle).
void setUvBias(ModelerState &state, int x, int y);

/// Installs the three callbacks on the Modeler panel. The panel's user data is the state.
void installMouseTools(ModelerState &state);

} // namespace kempt::plexmod
