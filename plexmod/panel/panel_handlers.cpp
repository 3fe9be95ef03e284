/*
 * Turns what the user does on the Modeler panel into changes of the current surface's record or of
 * the panel state, then brings counters, controls and preview back into step. The panel calls a C
 * entry point instantiated for one handler; it recovers the ModelerState from the callback data
 * and runs the handler inside the shared guard. Fields with a plain integer control share one
 * handler driven by the binding table, while fields with rules of their own have separate
 * handlers. Handlers here that edit the record do nothing while no surface is current.
 * Installation needs the panel, its services and the control pointers already stored in the state.
 */
#include "plexmod/panel/panel_handlers.h"

#include <GL/gl.h>

#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/about_panel.h"
#include "plexmod/panel/colour_requester.h"
#include "plexmod/panel/control_drawing.h"
#include "plexmod/panel/counters.h"
#include "plexmod/panel/guide_tools.h"
#include "plexmod/panel/modeler_panel.h"
#include "plexmod/panel/mouse_tools.h"
#include "plexmod/panel/panel_entry.h"
#include "plexmod/panel/tools2_handlers.h"
#include "plexmod/preview/preview_views.h"

namespace kempt::plexmod {

namespace {

// Length of the line under a spare entry, in panel coordinates: an entry at x 10 gets a line from
// 10 to 185.
constexpr int DECOR_LINE_LENGTH = 175;
constexpr int DECOR_LINE_GAP = 3;

// --- Endings -------------------------------------------------------------------------------

void count(ModelerState &state)
{
    updateCounters(state);
}

// --- Controls bound to one field of the current surface ------------------------------------

const FieldBinding *bindingOf(const ModelerState &state, HostControl *control)
{
    // A callback receives only the control's pointer, so the binding is found by comparing that
    // pointer with the control stored under each binding's id.
    for (const FieldBinding &binding : fieldBindings())
        if (state.controls[binding.id] == control)
            return &binding;
    // Null tells onFieldChanged that the control has no row in the table, and the event is then
    // ignored.
    return nullptr;
}

// The one event handler for all controls with a row in the binding table. The row supplies both
// the conversion into the record and the work that must follow, so a new field of this kind needs
// a row and an installEvent line, but no new handler.
void onFieldChanged(ModelerState &state, HostControl *control)
{
    const FieldBinding *binding = bindingOf(state, control);
    if (!binding || !state.currentSurface)
        return;
    // The row's write converts from control units, so a taper control at 25 stores 0.25. The
    // record is written before the switch so that the counters and the preview work from the new
    // value.
    binding->write(*state.currentSurface, controlValueInt(state, binding->id));
    switch (binding->ending) {
    case Ending::CountMark:
        count(state);
        markPreviewDirty(state);
        break;
    case Ending::Rebuild:
        rebuildPreviewNow(state);
        break;
    case Ending::Mark:
        markPreviewDirty(state);
        break;
    }
}

// The two float fields: a negative value becomes 0 in the field and in the control.
void floatFieldChanged(ModelerState &state, ControlId id, double &field)
{
    // The field is a reference into the current record, so the value is stored before it is
    // checked; the correction below therefore has to reach both the record and the control.
    field = controlValueFloat(state, id);
    // Written as a negation because a NaN compares false with everything: a plain test for less
    // than zero would let it into the record. An entry of -2.5 ends as 0 in both places.
    if (!(field >= 0.0)) { // a NaN becomes 0 too
        field = 0.0;
        setControlFloat(state, id, 0.0);
    }
    count(state);
    markPreviewDirty(state);
}

void onFiberLengthChanged(ModelerState &state, HostControl *)
{
    if (state.currentSurface)
        floatFieldChanged(state, CONTROL_FIBER_LENGTH, state.currentSurface->fiberLength);
}

void onFiberRadiusChanged(ModelerState &state, HostControl *)
{
    if (state.currentSurface)
        floatFieldChanged(state, CONTROL_FIBER_RADIUS, state.currentSurface->fiberRadius);
}

// A drag button moves its float field by a step per pixel dragged, in units of the layer's
// size.
void dragField(ModelerState &state, ControlId drag, ControlId field, double step, double &value)
{
    // The step is scaled by the extent so that a drag feels alike on small and large layers. With
    // a step of 0.001, an extent of 2 and a drag value of 5, the field grows by 0.01; a negative
    // drag value shrinks it.
    value += step * controlValueInt(state, drag) * state.mainView.extent;
    // Dragging below zero stops at 0, the same lower limit a typed value has.
    if (value < 0.0)
        value = 0.0;
    // The drag button and the numeric field are two controls for one value, so the numeric one has
    // to be given the limited result here.
    setControlFloat(state, field, value);
    rebuildPreviewNow(state);
}

void onFiberLengthDragged(ModelerState &state, HostControl *)
{
    if (state.currentSurface)
        dragField(state, CONTROL_FIBER_LENGTH_DRAG, CONTROL_FIBER_LENGTH, 0.001,
                  state.currentSurface->fiberLength);
}

void onFiberRadiusDragged(ModelerState &state, HostControl *)
{
    if (state.currentSurface)
        dragField(state, CONTROL_FIBER_RADIUS_DRAG, CONTROL_FIBER_RADIUS, 0.0001,
                  state.currentSurface->fiberRadius);
}

void onGrowChanged(ModelerState &state, HostControl *)
{
    if (!state.currentSurface)
        return;
    state.currentSurface->grow = controlValueInt(state, CONTROL_GROW);
    count(state);
    markPreviewDirty(state);
    redrawControl(state, CONTROL_FIBER_SWATCH);
    redrawControl(state, CONTROL_BKG_SWATCH);
}

void onGridChanged(ModelerState &state, HostControl *)
{
    // The grid switch belongs to the panel state and not to a surface, so it needs no current
    // surface; markPreviewDirty still redraws the main view without one.
    state.gridOn = controlValueInt(state, CONTROL_GRID);
    markPreviewDirty(state);
}

void onFiberColor(ModelerState &state, HostControl *)
{
    if (!state.currentSurface)
        return;
    requestColour(*state.panelServices, "Fiber Color", state.currentSurface->fiberColor);
    // The flag goes up before the main view is asked to redraw, so that a draw made at once
    // already finds the surface marked. The counters are left alone, since a colour changes no
    // quantity.
    state.currentSurface->previewDirty = 1;
    redrawControl(state, CONTROL_FIBER_SWATCH);
    redrawControl(state, CONTROL_MAIN_VIEW);
}

void onBackgroundColor(ModelerState &state, HostControl *)
{
    // The background colour lives in the state and is shared by all surfaces, so this works
    // without a current surface and marks none as dirty.
    requestColour(*state.panelServices, "Background Color", state.backgroundColor);
    // The main view also sets its clear colour at every draw, so the colour holds whichever
    // context is current now.
    if (glContextCurrent())
        glClearColor(state.backgroundColor[0], state.backgroundColor[1], state.backgroundColor[2],
                     1.0f);
    redrawControl(state, CONTROL_BKG_SWATCH);
    redrawControl(state, CONTROL_MAIN_VIEW);
}

void onResetSurface(ModelerState &state, HostControl *)
{
    resetCurrentSurface(state);
}

void onAbout(ModelerState &state, HostControl *)
{
    showAboutPanel(*state.panelServices);
}

void setIdentity(double m[16])
{
    // In a flat 4 by 4 matrix the diagonal sits at indices 0, 5, 10 and 15, the multiples of 5.
    // The result is the same whether the array is read by rows or by columns.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void onUvBiasReset(ModelerState &state, HostControl *)
{
    if (!state.currentSurface)
        return;
    SurfaceSettings &record = *state.currentSurface;
    record.uvBiasPoint[0] = 0.0;
    record.uvBiasPoint[1] = 0.0;
    record.uvBiasHeading = 0.0;
    record.uvBiasTilt = 0.0;
    // The direction view keeps its rotation in the state, apart from the record, so it must be
    // reset together with the bias or its arrow would still show the old turn.
    setIdentity(state.directionView.rotation);
    redrawControl(state, CONTROL_UV_BIAS);
    redrawControl(state, CONTROL_DIRECTION_VIEW);
    // The rebuild comes last because it prepares the preview from the record at once, and by then
    // all the bias values must be zero.
    rebuildPreviewNow(state);
}

void onUvBiasCanvas(ModelerState &state, HostControl *)
{
    // The bias point itself is placed by the mouse callback through setUvBias; the canvas's own
    // event is left with bringing the preview up to date.
    rebuildPreviewNow(state);
}

void onTabChoice(ModelerState &state, HostControl *)
{
    onTabChanged(state);
}

void onSurfacePopup(ModelerState &state, HostControl *)
{
    onSurfaceSelected(state);
}

void onMainView(ModelerState &state, HostControl *)
{
    drawMainView(state);
}

// The event of an OpenGL view is a draw: redrawn through the panel, so the panel shows it.
void onMainViewEvent(ModelerState &state, HostControl *)
{
    redrawControl(state, CONTROL_MAIN_VIEW);
}

void onGravityViewEvent(ModelerState &state, HostControl *)
{
    redrawControl(state, CONTROL_GRAVITY_VIEW);
}

void onDirectionViewEvent(ModelerState &state, HostControl *)
{
    redrawControl(state, CONTROL_DIRECTION_VIEW);
}

void onGravityView(ModelerState &state, HostControl *)
{
    drawGravityView(state);
}

void onDirectionView(ModelerState &state, HostControl *)
{
    drawDirectionView(state);
}

// Draws the separator lines: one across the whole panel below the tab choice, and a short one
// below each existing spare entry of the current tab. It reads currentTab, so a tab change shows
// the right lines only once the panel is redrawn.
void drawPanelDecor(ModelerState &state)
{
    const HostPanelServices &panels = *state.panelServices;
    HostPanelValue width{};
    width.type = HOST_VALUE_INT;
    panels.get(state.panel, HOST_PANEL_WIDTH, &width);
    HostControl *tabs = state.controls[CONTROL_TAB_CHOICE];
    // Bottom edge of the tab choice plus the gap: a control at y 4 with height 20 puts the line at
    // 27.
    const int tabBottom = controlInt(state, tabs, HOST_CONTROL_Y) +
                          controlInt(state, tabs, HOST_CONTROL_HEIGHT) + DECOR_LINE_GAP;
    panels.drawFuncs->drawLine(state.panel, HOST_COLOR_SHADOW, 0, tabBottom, width.v.intValue,
                               tabBottom);
    for (int i = 0; i < state.controlTableSize; ++i) {
        const ControlEntry &entry = state.controlTable[i];
        if (entry.tab != state.currentTab || !entry.spare || !entry.control)
            continue;
        // The y comes from the table's home position while the height is asked of the control
        // itself. An entry at y 100 with height 18 gets its line at 121.
        const int y =
            entry.y + controlInt(state, entry.control, HOST_CONTROL_HEIGHT) + DECOR_LINE_GAP;
        panels.drawFuncs->drawLine(state.panel, HOST_COLOR_SHADOW, entry.x, y,
                                   entry.x + DECOR_LINE_LENGTH, y);
    }
}

// --- The C entry points the panel calls ------------------------------------------------------

using Handler = void (*)(ModelerState &, HostControl *);

// The handler is a template argument, so every handler gets its own plain function with the
// signature the panel expects, which a capturing lambda could not offer. Nothing may throw out of
// a noexcept function without ending the program, so the work goes through panelEntry, which also
// returns early on null data.
template <Handler H> void onControlEvent(HostControl *control, void *data) noexcept
{
    panelEntry(data, [&](ModelerState &state) { H(state, control); });
}

template <Handler H> void onControlDraw(HostControl *control, void *data, int drawMode) noexcept
{
    // onTabChanged draws controls in erase mode when it hides them; running the handler then would
    // paint the control again just as it is being removed. Other modes are passed on to the event
    // entry and so share its guard.
    if (drawMode == HOST_DRAW_ERASE)
        return;
    onControlEvent<H>(control, data);
}

void onBiasCanvasDraw(ModelerState &state, HostControl *control)
{
    drawBiasCanvas(state, control);
}

void onSwatchDraw(ModelerState &state, HostControl *control)
{
    drawColourSwatch(state, control);
}

// The panel id is ignored because the state already holds the panel. As with the controls, an
// erase draws nothing, and everything else runs inside the guard.
void onPanelDraw(HostPanelID, void *data, int drawMode) noexcept
{
    if (drawMode == HOST_DRAW_ERASE)
        return;
    panelEntry(data, [](ModelerState &state) { drawPanelDecor(state); });
}

// An id without a control is skipped, which lets installHandlers loop over all ids without
// checking them first. The type field tells the host which member of the value union is filled, so
// the two must be changed together.
void setControlPointer(const ModelerState &state, ControlId id, int tag, void *pointer)
{
    HostControl *control = state.controls[id];
    if (!control)
        return;
    HostPanelValue value{};
    value.type = HOST_VALUE_POINTER;
    value.v.pointer = pointer;
    state.panelServices->controlSet(control, tag, &value);
}

// Kept apart from setControlPointer because function pointers and object pointers are different
// types in C++ and have separate members in the union.
void setControlFunction(const ModelerState &state, ControlId id, int tag,
                        HostPanelFunction function)
{
    HostControl *control = state.controls[id];
    if (!control)
        return;
    HostPanelValue value{};
    value.type = HOST_VALUE_FUNCTION;
    value.v.function = function;
    state.panelServices->controlSet(control, tag, &value);
}

// The preview's hooks: the surfaces were collected, or a small view made the main view stale.
void onSurfacesCollected(void *owner)
{
    // The owner is the state that installHandlers stored in the hooks, so this cast is correct
    // only as long as owner and functions are set together.
    auto &state = *static_cast<ModelerState *>(owner);
    fillSurfacePopup(state);
    refreshControls(state);
}

void onMainViewStale(void *owner)
{
    redrawControl(*static_cast<ModelerState *>(owner), CONTROL_MAIN_VIEW);
}

// The cast erases the signature, and calling a function through the wrong type is undefined
// behaviour. An entry made by onControlEvent, which takes a control and data, therefore belongs
// only under an event tag, and one made by onControlDraw, which also takes the draw mode, only
// under a draw tag.
template <Handler H> void installEvent(ModelerState &state, ControlId id)
{
    setControlFunction(state, id, HOST_CONTROL_EVENT_FUNC,
                       reinterpret_cast<HostPanelFunction>(&onControlEvent<H>));
}

template <Handler H> void installDraw(ModelerState &state, ControlId id)
{
    setControlFunction(state, id, HOST_CONTROL_DRAW_FUNC,
                       reinterpret_cast<HostPanelFunction>(&onControlDraw<H>));
}

// The type picks which of the two last arguments is used and the other is ignored, so callers pass
// nullptr for it.
void setPanelValue(const ModelerState &state, int tag, int type, void *pointer,
                   HostPanelFunction function)
{
    HostPanelValue value{};
    value.type = type;
    if (type == HOST_VALUE_FUNCTION)
        value.v.function = function;
    else
        value.v.pointer = pointer;
    state.panelServices->set(state.panel, tag, &value);
}

} // namespace

void installHandlers(ModelerState &state)
{
    state.hooks.owner = &state;
    state.hooks.surfacesCollected = onSurfacesCollected;
    state.hooks.mainViewStale = onMainViewStale;

    // Every control gets the state as its data before any callback is installed. An entry called
    // with null data would do nothing, so a control left out here would seem dead without any
    // error.
    for (int id = 0; id < CONTROL_COUNT; ++id)
        setControlPointer(state, static_cast<ControlId>(id), HOST_CONTROL_USER_DATA, &state);

    installEvent<onTabChoice>(state, CONTROL_TAB_CHOICE);
    // The OpenGL views take two callbacks: the draw callback does the drawing, and the event
    // callback only asks for a redraw, which leads back to the draw callback.
    installDraw<onMainView>(state, CONTROL_MAIN_VIEW);
    installEvent<onMainViewEvent>(state, CONTROL_MAIN_VIEW);
    installEvent<onSurfacePopup>(state, CONTROL_SURFACE_POPUP);
    installEvent<onGrowChanged>(state, CONTROL_GROW);
    // Each control given to onFieldChanged must also have a row in the binding table of
    // panel_sync.cpp; without one its events are dropped silently.
    installEvent<onFieldChanged>(state, CONTROL_HIDE);
    installEvent<onFieldChanged>(state, CONTROL_FIBER_QTY);
    installEvent<onFiberLengthChanged>(state, CONTROL_FIBER_LENGTH);
    installEvent<onFiberLengthDragged>(state, CONTROL_FIBER_LENGTH_DRAG);
    installEvent<onFieldChanged>(state, CONTROL_SEGMENT_QTY);
    installEvent<onFieldChanged>(state, CONTROL_FIBER_SIDES);
    installEvent<onFiberRadiusChanged>(state, CONTROL_FIBER_RADIUS);
    installEvent<onFiberRadiusDragged>(state, CONTROL_FIBER_RADIUS_DRAG);
    installEvent<onFieldChanged>(state, CONTROL_SIDE_ANGLE);
    installEvent<onFieldChanged>(state, CONTROL_TAPER);
    installEvent<onFieldChanged>(state, CONTROL_LENGTH_VARIATION);
    installEvent<onFieldChanged>(state, CONTROL_JITTER_X);
    installEvent<onFieldChanged>(state, CONTROL_JITTER_Y);
    installEvent<onFieldChanged>(state, CONTROL_JITTER_Z);
    installEvent<onFieldChanged>(state, CONTROL_GRAVITY_STRENGTH);
    installDraw<onGravityView>(state, CONTROL_GRAVITY_VIEW);
    installEvent<onGravityViewEvent>(state, CONTROL_GRAVITY_VIEW);
    installEvent<onFieldChanged>(state, CONTROL_CURL);
    installEvent<onFieldChanged>(state, CONTROL_CURL_TURNS);
    installEvent<onFieldChanged>(state, CONTROL_RANDOMIZE_CURLING);
    installEvent<onFieldChanged>(state, CONTROL_KINK);
    installEvent<onUvBiasCanvas>(state, CONTROL_UV_BIAS);
    installDraw<onBiasCanvasDraw>(state, CONTROL_UV_BIAS);
    installEvent<onUvBiasReset>(state, CONTROL_UV_BIAS_RESET);
    installDraw<onDirectionView>(state, CONTROL_DIRECTION_VIEW);
    installEvent<onDirectionViewEvent>(state, CONTROL_DIRECTION_VIEW);
    installEvent<onFiberColor>(state, CONTROL_FIBER_COLOR);
    installDraw<onSwatchDraw>(state, CONTROL_FIBER_SWATCH);
    installEvent<onBackgroundColor>(state, CONTROL_BKG_COLOR);
    installDraw<onSwatchDraw>(state, CONTROL_BKG_SWATCH);
    installEvent<onGridChanged>(state, CONTROL_GRID);
    installEvent<onResetSurface>(state, CONTROL_RESET_SURFACE);
    installEvent<onAbout>(state, CONTROL_ABOUT);
    installEvent<onLengthClipChanged>(state, CONTROL_LENGTH_CLIP);
    installEvent<onTransformChanged>(state, CONTROL_TRANSFORM);
    installEvent<onClipResetPressed>(state, CONTROL_CLIP_RESET);
    installEvent<onClipObjectChanged>(state, CONTROL_CLIP_OBJECT);
    installEvent<onClipHideChanged>(state, CONTROL_CLIP_HIDE);
    installEvent<onSelfCollisionChanged>(state, CONTROL_SELF_COLLISION);
    installEvent<onSettingsFileButton>(state, CONTROL_SAVE_SURFACE);
    installEvent<onSettingsFileButton>(state, CONTROL_LOAD_SURFACE);
    installEvent<onGuideToggled>(state, CONTROL_GUIDE);
    installEvent<onGuideSplineTypeChanged>(state, CONTROL_GUIDE_SPLINE_TYPE);
    installEvent<onGuideScaled>(state, CONTROL_GUIDE_SCALE);
    setControlInt(state, CONTROL_GUIDE_SCALE, 100); // "scale" rests at 100 %
    installMouseTools(state);

    // The panel's user data is separate from that of the controls set above, and the panel's own
    // draw and mouse callbacks find the state through it.
    setPanelValue(state, HOST_PANEL_USER_DATA, HOST_VALUE_POINTER, &state, nullptr);
    setPanelValue(state, HOST_PANEL_DRAW_FUNC, HOST_VALUE_FUNCTION, nullptr,
                  reinterpret_cast<HostPanelFunction>(&onPanelDraw));
    setPanelValue(state, HOST_PANEL_MAIN_CONTROL, HOST_VALUE_POINTER,
                  state.controls[CONTROL_MAIN_VIEW], nullptr);
}

void resetCurrentSurface(ModelerState &state)
{
    SurfaceSettings *record = state.currentSurface;
    if (!record)
        return;
    // Both small views keep their rotation in the state, so they are set here to agree with the
    // directions written to the record below: direction along +y, gravity along -y.
    setIdentity(state.directionView.rotation);
    // Preset 7: half a turn about x, the arrow pointing down.
    setIdentity(state.gravityView.rotation);
    // Negating the y and z diagonal entries takes (0, 1, 0) to (0, -1, 0), the gravityDir stored
    // below. A change to either default needs the matching change in the other.
    state.gravityView.rotation[5] = -1.0;
    state.gravityView.rotation[10] = -1.0;

    const float fiberColor[4] = {0.8f, 0.8f, 0.5f, 0.7f};
    for (int i = 0; i < 4; ++i)
        record->fiberColor[i] = fiberColor[i];
    record->fiberSpecular = 1.0f;
    record->fiberShininess = 128.0f;
    record->grow = 0;
    record->guideSplineType = 1;
    record->fiberQty = 100;
    // The default fiber is as long as the layer's extent. While the extent is 0, a fixed 0.2 is
    // used so that the fibers do not start with no length.
    record->fiberLength = state.extent > 0.0 ? state.extent : 0.2;
    record->segmentQty = 3;
    record->fiberSides = 1;
    record->fiberRadius = 0.005;
    record->taper = 0.0;
    record->sideAngle = 0;
    record->curl = 0.0;
    record->curlTurns = 1.0;
    record->kink = 0.0;
    for (double &jitter : record->jitter)
        jitter = 0.0;
    record->gravityStrength = 0.3;
    record->gravityDir = Vec3{0.0, -1.0, 0.0};
    record->dirBias = Vec3{0.0, 1.0, 0.0};
    record->uvBiasPoint[0] = 0.0;
    record->uvBiasPoint[1] = 0.0;
    record->uvBiasHeading = 0.0;
    record->uvBiasTilt = 0.0;
    record->guideOn = 0;
    record->guidePolygonIndex = 0;
    record->guideCount = 4;
    record->hidden = 0;
    record->randomizeCurling = 0;
    record->lengthClipOn = 0;
    record->lengthVariation = 0;
    record->clipPlaneAngles[0] = 0.0;
    record->clipPlaneAngles[1] = 1.0;
    record->clipPlaneAngles[2] = 0.0;
    for (double &coordinate : record->clipPlanePoint)
        coordinate = 0.0;
    record->clipPlaneSize = 1.0;
    resetSurfaceRngs(*record);

    // Runs after the last field is written, so the counters, the controls and the redraws that
    // follow all start from the complete set of defaults.
    updateCounters(state);
    record->previewDirty = 1;
    refreshControls(state);
    // refreshControls writes only the values of the controls; the canvas, the swatch and the three
    // views are drawn from the record and the state, so they have to be redrawn separately.
    redrawControl(state, CONTROL_UV_BIAS);
    redrawControl(state, CONTROL_FIBER_SWATCH);
    redrawControl(state, CONTROL_GRAVITY_VIEW);
    redrawControl(state, CONTROL_DIRECTION_VIEW);
    redrawControl(state, CONTROL_MAIN_VIEW);
}

void onTabChanged(ModelerState &state)
{
    // The choice control counts from 0 while the tabs in the table count from 1, so a value of 0
    // shows tab 1.
    state.currentTab = controlValueInt(state, CONTROL_TAB_CHOICE) + 1;
    const HostPanelServices &panels = *state.panelServices;
    for (int i = 0; i < state.controlTableSize; ++i) {
        const ControlEntry &entry = state.controlTable[i];
        // Entries at or below TAB_ALWAYS belong to no single tab and stay where they are.
        if (entry.tab <= TAB_ALWAYS || !entry.control)
            continue;
        if (entry.tab == state.currentTab) {
            // The x is restored before the draw; in the other order the control would be drawn at
            // its parked position.
            setControlX(state, entry.control, entry.x);
            panels.controlDraw(entry.control, HOST_DRAW_NORMAL);
            continue;
        }
        // These three controls are parked without being drawn in erase mode first; for them only
        // the closing redraw of the panel follows the move.
        const bool onlyMoved = entry.control == state.controls[CONTROL_UV_BIAS] ||
                               entry.control == state.controls[CONTROL_FIBER_LENGTH_DRAG] ||
                               entry.control == state.controls[CONTROL_FIBER_RADIUS_DRAG];
        // Erasing has to come before the move, while the control still stands at the place where
        // it was drawn.
        if (!onlyMoved)
            panels.controlDraw(entry.control, HOST_DRAW_ERASE);
        setControlX(state, entry.control, HIDDEN_CONTROL_X);
    }
    // The panel's draw callback reads the new currentTab, so this redraw also replaces the
    // separator lines of the old tab with those of the new one.
    redrawPanel(state);
}

void onSurfaceSelected(ModelerState &state)
{
    // When the selection reports false, the controls and the counters are left as they are.
    if (!selectSurface(state, controlValueInt(state, CONTROL_SURFACE_POPUP)))
        return;
    refreshControls(state);
    // The counters, the fiber swatch and the bias canvas show the current surface as well.
    updateCounters(state);
    redrawControl(state, CONTROL_FIBER_SWATCH);
    redrawControl(state, CONTROL_UV_BIAS);
}

} // namespace kempt::plexmod
