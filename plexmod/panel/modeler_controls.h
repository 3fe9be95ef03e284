// The controls of the Modeler panel: one identifier per control in creation order, and the
// control table that tab switching walks.
#pragma once

#include "host/panels.h"

namespace kempt::plexmod {

/// Every control of the Modeler panel, in the order the panel creates them.
enum ControlId {
    // Always visible
    CONTROL_TAB_CHOICE,
    CONTROL_MAIN_VIEW,
    CONTROL_SURFACE_POPUP,
    CONTROL_GROW,
    CONTROL_HIDE,
    CONTROL_GUIDE,
    CONTROL_POINT_COUNTER,
    CONTROL_TOTAL_COUNTER,
    // Tab "fiber"
    CONTROL_FIBER_QTY,
    CONTROL_FIBER_LENGTH,
    CONTROL_FIBER_LENGTH_DRAG,
    CONTROL_SEGMENT_QTY,
    CONTROL_FIBER_SIDES,
    CONTROL_FIBER_RADIUS,
    CONTROL_FIBER_RADIUS_DRAG,
    CONTROL_SIDE_ANGLE,
    CONTROL_TAPER,
    // Tab "guides"
    CONTROL_GUIDE_SPLINE_TYPE,
    CONTROL_GUIDE_SCALE,
    // Tab "random"
    CONTROL_LENGTH_VARIATION,
    CONTROL_JITTER_X,
    CONTROL_JITTER_Y,
    CONTROL_JITTER_Z,
    // Tab "gravity"
    CONTROL_GRAVITY_STRENGTH,
    CONTROL_GRAVITY_VIEW,
    // Tab "tools1"
    CONTROL_CURL,
    CONTROL_CURL_TURNS,
    CONTROL_RANDOMIZE_CURLING,
    CONTROL_KINK,
    CONTROL_UV_BIAS,
    CONTROL_UV_BIAS_RESET,
    CONTROL_DIRECTION_VIEW,
    // Tab "tools2"
    CONTROL_LENGTH_CLIP,
    CONTROL_TRANSFORM,
    CONTROL_CLIP_RESET,
    CONTROL_CLIP_OBJECT,
    CONTROL_CLIP_HIDE,
    CONTROL_SELF_COLLISION,
    // Tab "options"
    CONTROL_FIBER_COLOR,
    CONTROL_FIBER_SWATCH,
    CONTROL_BKG_COLOR,
    CONTROL_BKG_SWATCH,
    CONTROL_GRID,
    CONTROL_RESET_SURFACE,
    CONTROL_SAVE_SURFACE,
    CONTROL_LOAD_SURFACE,
    CONTROL_ABOUT,
    CONTROL_COUNT
};

/// The tabs of the tab choice, numbered as `currentTab` counts them; 0 is "always visible".
enum PanelTab {
    TAB_ALWAYS = 0,
    TAB_FIBER = 1,
    TAB_GUIDES = 2,
    TAB_RANDOM = 3,
    TAB_GRAVITY = 4,
    TAB_TOOLS1 = 5,
    TAB_TOOLS2 = 6,
    TAB_OPTIONS = 7
};

/// Where controls of a tab that is not shown are parked: outside the panel.
inline constexpr int HIDDEN_CONTROL_X = -800;

/// Size of the two counter texts of the panel, terminator included: room for two 64-bit counts
/// with their words, so a number is never cut short.
inline constexpr int COUNTER_TEXT_SIZE = 64;

/// One row of the control table: the control's home position, its tab and its handle.
struct ControlEntry {
    int x = 0;
    int y = 0;
    int spare = 0;
    int tab = TAB_ALWAYS;
    HostControl *control = nullptr;
};

} // namespace kempt::plexmod
