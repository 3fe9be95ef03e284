/*
 * Turns mouse and key events on the Modeler panel into view turns, zooms, pans, guide picks,
 * transforms and UV bias changes. A press chooses a drag state from the button, the qualifiers and
 * the control under the pointer; later moves act on that state alone, and a release sets it back
 * to idle. Turns, pans and transforms are measured from the last position stored in a view, so the
 * press has to store it first. Changes that affect the fibers also mark the current surface for
 * rebuilding. installMouseTools connects the handlers and needs an existing panel.
 */
#include "plexmod/panel/mouse_tools.h"

#include <algorithm>
#include <cmath>

#include "host/panels.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/clip_transform.h"
#include "plexmod/panel/guide_tools.h"
#include "plexmod/panel/modeler_panel.h"
#include "plexmod/panel/panel_entry.h"
#include "plexmod/preview/preview_views.h"

namespace kempt::plexmod {

namespace {

constexpr int ARROW_KEY_STEP = 3;
// Zoom adds a tenth to fovy per pixel. Pan moves by a hundredth of the view's extent per pixel, so
// it keeps pace with small and large models alike.
constexpr double ZOOM_PER_PIXEL = 0.1;
constexpr double PAN_PER_PIXEL = 0.01;
constexpr double HALF_TURN = 3.141592;
constexpr double QUARTER_TURN = 1.570796;

struct HotArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A missing control gives an empty rectangle, which setUvBias takes as nothing to do.
HotArea hotArea(const ModelerState &state, ControlId id)
{
    HostControl *control = state.controls[id];
    if (!control)
        return HotArea{};
    return HotArea{controlInt(state, control, HOST_CONTROL_HOT_X),
                   controlInt(state, control, HOST_CONTROL_HOT_Y),
                   controlInt(state, control, HOST_CONTROL_HOT_WIDTH),
                   controlInt(state, control, HOST_CONTROL_HOT_HEIGHT)};
}

bool inside(const ModelerState &state, ControlId id, int x, int y)
{
    if (!state.controls[id])
        return false;
    const HotArea area = hotArea(state, id);
    // The border itself does not count: an area at x 5 with width 10 accepts 6 to 14. An empty
    // area accepts no point.
    return x > area.x && x < area.x + area.width && y > area.y && y < area.y + area.height;
}

void remember(PreviewView &view, int x, int y)
{
    view.lastMouseX = x;
    view.lastMouseY = y;
}

struct Delta {
    int dx;
    int dy;
    bool moved() const { return dx != 0 || dy != 0; }
};

// The mouse's movement since the view's last position, which becomes the current one.
Delta moveFrom(PreviewView &view, int x, int y)
{
    // The difference must be taken before remember overwrites the old position. Moves from 100 to
    // 104 to 109 give 4 and then 5, so no distance is counted twice.
    const Delta delta{x - view.lastMouseX, y - view.lastMouseY};
    remember(view, x, y);
    return delta;
}

void clearPendingTurn(PreviewView &view)
{
    view.dragDx = 0;
    view.dragDy = 0;
}

void markCurrent(ModelerState &state)
{
    if (state.currentSurface)
        state.currentSurface->previewDirty = 1;
}

// A drag on a small view turns its arrow: the move becomes the view's pending trackball turn,
// and the surface's fibers follow the new vector at the next rebuild.
void turnSmallView(ModelerState &state, PreviewView &view, ControlId control, int x, int y)
{
    const Delta delta = moveFrom(view, x, y);
    // An event without movement leaves the surface unmarked, so it asks for no rebuild; the view
    // is redrawn either way.
    if (delta.moved()) {
        view.dragDx = delta.dx;
        view.dragDy = delta.dy;
        markCurrent(state);
    }
    redrawControl(state, control);
}

void onPress(ModelerState &state, int qualifiers, int x, int y)
{
    ToolState &tools = state.tools;
    if (inside(state, CONTROL_MAIN_VIEW, x, y)) {
        // The order settles which key wins: polygon picking comes before any qualifier, then
        // Control, Alt and Shift, so Alt with Shift pans. The two picks set no drag state here.
        if (tools.pickMode == 1)
            pickGuidePolygon(state, x, y);
        else if (qualifiers & HOST_QUALIFIER_CONTROL)
            pickGuidePoint(state, x, y);
        else if (qualifiers & HOST_QUALIFIER_ALT)
            tools.dragState = DRAG_PAN_MAIN;
        else if (qualifiers & HOST_QUALIFIER_SHIFT)
            tools.dragState = DRAG_TRANSFORM;
        else
            tools.dragState = DRAG_ROTATE_MAIN;
        // Done for picks as well, so that the first move is measured from this press and not from
        // where an earlier drag ended.
        remember(state.mainView, x, y);
    }
    if (inside(state, CONTROL_GRAVITY_VIEW, x, y)) {
        remember(state.gravityView, x, y);
        tools.dragState = DRAG_ROTATE_GRAVITY;
    }
    if (inside(state, CONTROL_UV_BIAS, x, y)) {
        // Set before the call below because onMouseMove acts on the drag state. No position is
        // remembered, since setUvBias works from the absolute one.
        tools.dragState = DRAG_UV_BIAS;
        // A click places the point as well as a drag does.
        onMouseMove(state, qualifiers, x, y);
    }
    if (inside(state, CONTROL_DIRECTION_VIEW, x, y)) {
        remember(state.directionView, x, y);
        tools.dragState = DRAG_ROTATE_DIRECTION;
    }
}

void onRelease(ModelerState &state)
{
    ToolState &tools = state.tools;
    clearPendingTurn(state.mainView);
    if (tools.dragState == DRAG_ROTATE_GRAVITY)
        clearPendingTurn(state.gravityView);
    if (tools.dragState == DRAG_GUIDE_POINT) {
        // The highlight belongs to the drag; the redraw regrows the fibers along the guide.
        tools.pickHits = 0;
        if (state.currentSurface)
            state.currentSurface->selectedGuidePoint = 0;
        markCurrent(state);
        redrawControl(state, CONTROL_MAIN_VIEW);
    }
    // Reset last, because the steps above still test which drag is ending.
    tools.dragState = DRAG_IDLE;
}

void mainPreset(ModelerState &state, int preset)
{
    presetRotation(preset, state.mainView.rotation);
    redrawControl(state, CONTROL_MAIN_VIEW);
}

void gravityPreset(ModelerState &state, int preset)
{
    presetRotation(preset, state.gravityView.rotation);
    // Needed here but not in mainPreset: the gravity view's rotation affects the fibers, while the
    // main view's only changes how they are seen.
    markCurrent(state);
    redrawControl(state, CONTROL_GRAVITY_VIEW);
}

// Uses the same pending turn as a mouse drag, so one arrow key press equals a drag of
// ARROW_KEY_STEP pixels.
void turnMainView(ModelerState &state, int dx, int dy)
{
    state.mainView.dragDx = dx;
    state.mainView.dragDy = dy;
    redrawControl(state, CONTROL_MAIN_VIEW);
}

// The C entry points of the panel.
void mouseButtonEntry(HostPanelID, void *data, int qualifiers, int x, int y) noexcept
{
    // `data` must be the ModelerState of the open panel. The entries are noexcept because their
    // caller is the C host, which cannot handle a C++ exception.
    panelEntry(data, [&](ModelerState &state) { onMouseButton(state, qualifiers, x, y); });
}

void mouseMoveEntry(HostPanelID, void *data, int qualifiers, int x, int y) noexcept
{
    panelEntry(data, [&](ModelerState &state) { onMouseMove(state, qualifiers, x, y); });
}

void keyEntry(HostPanelID, void *data, int keyCode) noexcept
{
    panelEntry(data, [&](ModelerState &state) { onKey(state, keyCode); });
}

void setPanelFunction(const ModelerState &state, int tag, HostPanelFunction function)
{
    HostPanelValue value{};
    value.type = HOST_VALUE_FUNCTION;
    value.v.function = function;
    state.panelServices->set(state.panel, tag, &value);
}

} // namespace

// Tests run from special to general. Shift with the right button starts the turn about z wherever
// the pointer is, so it precedes the plain right press, which zooms only inside the main view.
// Right comes before left and wins when both are down. A button event with neither down is a
// release.
void onMouseButton(ModelerState &state, int qualifiers, int x, int y)
{
    const bool buttonEvent = (qualifiers & HOST_QUALIFIER_BUTTON_EVENT) != 0;
    const bool right = (qualifiers & HOST_QUALIFIER_RIGHT_DOWN) != 0;
    const bool left = (qualifiers & HOST_QUALIFIER_LEFT_DOWN) != 0;
    ToolState &tools = state.tools;
    if (buttonEvent && right && (qualifiers & HOST_QUALIFIER_SHIFT)) {
        tools.dragState = DRAG_TRANSFORM_ABOUT_Z;
        remember(state.mainView, x, y);
        return;
    }
    if (!buttonEvent) {
        if (right)
            tools.dragState = DRAG_IDLE;
        return;
    }
    if (right) {
        if (inside(state, CONTROL_MAIN_VIEW, x, y)) {
            // Zoom measures from its own anchor and not from the last mouse position, so only the
            // anchor is set.
            state.mainView.zoomAnchorX = x;
            tools.dragState = DRAG_ZOOM_MAIN;
        }
        return;
    }
    if (left) {
        onPress(state, qualifiers, x, y);
        return;
    }
    onRelease(state);
}

void onMouseMove(ModelerState &state, int, int x, int y)
{
    PreviewView &main = state.mainView;
    switch (state.tools.dragState) {
    case DRAG_ROTATE_MAIN: {
        const Delta delta = moveFrom(main, x, y);
        if (delta.moved()) {
            main.dragDx = delta.dx;
            main.dragDy = delta.dy;
        }
        redrawControl(state, CONTROL_MAIN_VIEW);
        break;
    }
    case DRAG_ROTATE_GRAVITY:
        turnSmallView(state, state.gravityView, CONTROL_GRAVITY_VIEW, x, y);
        break;
    case DRAG_GUIDE_POINT:
        remember(main, x, y);
        dragGuidePoint(state, x, y);
        redrawControl(state, CONTROL_MAIN_VIEW);
        break;
    case DRAG_ZOOM_MAIN:
        // A move of 20 pixels to the right adds 2.0 and widens the view, within the two limits.
        // The anchor follows the pointer even at a limit, so reversing direction takes effect at
        // once.
        main.fovy = std::clamp(main.fovy + ZOOM_PER_PIXEL * (x - main.zoomAnchorX), SMALLEST_FOVY,
                               LARGEST_FOVY);
        main.zoomAnchorX = x;
        remember(main, x, y);
        // A turn still pending would rotate the view at the redraw; panning clears it for the same
        // reason.
        clearPendingTurn(main);
        redrawControl(state, CONTROL_MAIN_VIEW);
        break;
    case DRAG_PAN_MAIN: {
        const Delta delta = moveFrom(main, x, y);
        // With an extent of 2, a move of 10 right and 10 down changes pan by +0.2 and -0.2. The
        // second sign is flipped because panel y grows downward.
        main.pan[0] += PAN_PER_PIXEL * main.extent * delta.dx;
        main.pan[1] -= PAN_PER_PIXEL * main.extent * delta.dy;
        clearPendingTurn(main);
        redrawControl(state, CONTROL_MAIN_VIEW);
        break;
    }
    case DRAG_UV_BIAS:
        // The bias is stored and the surface marked before the rebuild, so the rebuild starts from
        // the new values. Until the preview is initialised only the mark is left.
        setUvBias(state, x, y);
        markCurrent(state);
        if (state.previewInitialised)
            rebuildPreview(state);
        redrawControl(state, CONTROL_UV_BIAS);
        redrawControl(state, CONTROL_MAIN_VIEW);
        break;
    case DRAG_ROTATE_DIRECTION:
        turnSmallView(state, state.directionView, CONTROL_DIRECTION_VIEW, x, y);
        break;
    case DRAG_TRANSFORM:
    case DRAG_TRANSFORM_ABOUT_Z: {
        const Delta delta = moveFrom(main, x, y);
        applyTransformTool(state, x, y, delta.dx, delta.dy,
                           state.tools.dragState == DRAG_TRANSFORM_ABOUT_Z);
        break;
    }
    default:
        break;
    }
}

void onKey(ModelerState &state, int keyCode)
{
    // Only the low 16 bits are compared; anything the host puts above them is ignored.
    const int code = keyCode & 0xFFFF;
    switch (code) {
    case '-':
        gravityPreset(state, 4);
        return;
    case '0':
        gravityPreset(state, 3);
        return;
    case HOST_KEY_LEFT:
        turnMainView(state, -ARROW_KEY_STEP, 0);
        return;
    case HOST_KEY_RIGHT:
        turnMainView(state, ARROW_KEY_STEP, 0);
        return;
    case HOST_KEY_UP:
        turnMainView(state, 0, -ARROW_KEY_STEP);
        return;
    case HOST_KEY_DOWN:
        turnMainView(state, 0, ARROW_KEY_STEP);
        return;
    default:
        break;
    }
    // F1 to F5 give presets 0 to 4. This range and the next rely on the function keys having
    // consecutive codes.
    if (code >= HOST_KEY_F1 && code <= HOST_KEY_F1 + 4) {
        mainPreset(state, code - HOST_KEY_F1);
        return;
    }
    constexpr int GRAVITY_PRESETS[] = {0, 7, 5, 6}; // F6 .. F9
    // F7 is one past F6, so it picks entry 1, preset 7, the half turn about x.
    if (code >= HOST_KEY_F1 + 5 && code <= HOST_KEY_F1 + 8)
        gravityPreset(state, GRAVITY_PRESETS[code - (HOST_KEY_F1 + 5)]);
}

void presetRotation(int preset, double rotation[16])
{
    // Starts from the identity: of the 16 indices, 0, 5, 10 and 15 are the multiples of 5 and form
    // the diagonal. Each case then overwrites the two columns whose axes move, so the turn
    // replaces the old rotation and is not added to it. Preset 0 and unknown numbers keep the
    // identity.
    for (int i = 0; i < 16; ++i)
        rotation[i] = (i % 5 == 0) ? 1.0 : 0.0;
    // Column-major: column c holds the image of axis c at rotation[4c .. 4c + 2].
    auto setColumn = [rotation](int column, double x, double y, double z) {
        rotation[4 * column] = x;
        rotation[4 * column + 1] = y;
        rotation[4 * column + 2] = z;
    };
    switch (preset) {
    case 1: // +90 degrees about y
        // The x axis goes to -z and the z axis to x; y, the axis of the turn, keeps its identity
        // column.
        setColumn(0, 0, 0, -1);
        setColumn(2, 1, 0, 0);
        break;
    case 2: // -90 about y
        setColumn(0, 0, 0, 1);
        setColumn(2, -1, 0, 0);
        break;
    case 3: // -90 about -x, that is +90 about x
        setColumn(1, 0, 0, 1);
        setColumn(2, 0, -1, 0);
        break;
    case 4: // +90 about -x
        setColumn(1, 0, 0, -1);
        setColumn(2, 0, 1, 0);
        break;
    case 5: // -90 about z
        setColumn(0, 0, -1, 0);
        setColumn(1, 1, 0, 0);
        break;
    case 6: // +90 about z
        setColumn(0, 0, 1, 0);
        setColumn(1, -1, 0, 0);
        break;
    case 7: // 180 about x
        setColumn(1, 0, -1, 0);
        setColumn(2, 0, 0, -1);
        break;
    default:
        break;
    }
}

void setUvBias(ModelerState &state, int x, int y)
{
    SurfaceSettings *record = state.currentSurface;
    if (!record)
        return;
    const HotArea canvas = hotArea(state, CONTROL_UV_BIAS);
    // Keeps the divisions below from dividing by zero, for instance when the canvas control is
    // missing.
    if (canvas.width <= 0 || canvas.height <= 0)
        return;
    // Maps the canvas to -1 .. 1 around its centre: with x 200 and width 100, a pointer at 275
    // gives (275 - 50 - 200) / 50 = 0.5.
    double e = (x - canvas.width / 2 - canvas.x) / (canvas.width / 2.0);
    double f = (y - canvas.height / 2 - canvas.y) / (canvas.height / 2.0);
    double radius = std::sqrt(e * e + f * f);
    // Outside the unit circle the point is pulled back to the rim in the same direction. A corner
    // at (1, 1) has radius 1.414 and becomes (0.707, 0.707). This also lets a drag continue beyond
    // the canvas.
    if (radius > 1.0) {
        const double theta = std::atan2(e, f);
        e = std::sin(theta);
        f = std::cos(theta);
        radius = 1.0;
    }
    record->uvBiasPoint[0] = e;
    // The sign is flipped because `f` grows downward on the panel while the stored point grows
    // upward.
    record->uvBiasPoint[1] = -f;
    // Adding the half turn moves the range of atan2 to about 0 .. 2 pi: a point straight up gives
    // pi, one to the right 3/2 pi.
    record->uvBiasHeading = std::atan2(e, -f) + HALF_TURN;
    // The distance from the centre sets the tilt in radians: 0 at the centre, about 0.785 halfway
    // and a quarter turn at the rim.
    record->uvBiasTilt = radius * QUARTER_TURN;
}

void installMouseTools(ModelerState &state)
{
    // Call this after buildModelerPanel has created the panel; before that it does nothing.
    if (!state.panelServices || !state.panel)
        return;
    // The host stores the callbacks under one function type, hence the casts. The tag must fit the
    // entry's real parameters, because the compiler can no longer check them.
    setPanelFunction(state, HOST_PANEL_MOUSE_BUTTON_FUNC,
                     reinterpret_cast<HostPanelFunction>(&mouseButtonEntry));
    setPanelFunction(state, HOST_PANEL_MOUSE_MOVE_FUNC,
                     reinterpret_cast<HostPanelFunction>(&mouseMoveEntry));
    setPanelFunction(state, HOST_PANEL_KEY_FUNC, reinterpret_cast<HostPanelFunction>(&keyEntry));
}

} // namespace kempt::plexmod
