/*
 * Creates the panel, lays out its controls and gives access to their values by id.
 * buildModelerPanel drives a PanelBuilder, whose add stores each handle in state.controls and
 * appends a row to state.controlTable; the placing calls then fill in that row's home position.
 * Later positions are derived from these homes and from the sizes the host reports, so the order
 * of the calls is the layout. The value helpers go through state.controls and skip a null handle,
 * while the popup callbacks read state.surfaceList, the list fillSurfacePopup counts along.
 */
#include "plexmod/panel/modeler_panel.h"

#include <algorithm>
#include <cstring>

#include "plexmod/core/setting_ranges.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/preview/preview_views.h"
#include "plexmod/util/messages.h"
#include "plexmod/util/numeric.h"
#include "plexmod/util/product.h"
#include "pluginkit/host_entry.h"

namespace kempt::plexmod {

namespace {

// The single popup item while the surface list is empty.
constexpr const char *NO_POLYGONS_ITEM = "We need some polygons on this layer";

// In PanelTab order, less one because TAB_ALWAYS takes 0: "fiber" is item 0 and TAB_FIBER is 1.
// The closing null ends the list, as no count is passed with it.
constexpr const char *TAB_ITEMS[] = {"fiber",  "guides", "random",  "gravity",
                                     "tools1", "tools2", "options", nullptr};
constexpr const char *SPLINE_ITEMS[] = {"interpolating", "approximating", nullptr};
// In the order of transformMode's values 0, 1 and 2.
constexpr const char *TRANSFORM_ITEMS[] = {"move", "rotate", "scale", nullptr};

// Layout: the tab row on top, the main view below it, the surface controls and counters under
// the main view, and every tab's controls in one column to the right of the main view.
constexpr int MARGIN = 5;
constexpr int ROW_GAP = 4;
constexpr int GROUP_GAP = 10;
constexpr int COLUMN_GAP = 15;
constexpr int SIDE_GAP = 4;
constexpr int DRAG_BUTTON_SIZE = 16;
constexpr int SWATCH_WIDTH = 40;
constexpr int SWATCH_HEIGHT = 18;

HostPanelValue intValue(int value)
{
    HostPanelValue v{};
    // The tag says which member holds the value; controlInt tests the same tag before it reads
    // one.
    v.type = HOST_VALUE_INT;
    v.v.intValue = value;
    return v;
}

HostControlDesc rangeDesc(int minimum, int maximum, int width)
{
    HostControlDesc desc{};
    desc.u.range.minimum = minimum;
    desc.u.range.maximum = maximum;
    desc.u.range.width = width;
    return desc;
}

HostControlDesc textDesc(int width)
{
    HostControlDesc desc{};
    desc.u.text.width = width;
    return desc;
}

HostControlDesc areaDesc(int width, int height)
{
    HostControlDesc desc{};
    desc.u.area.width = width;
    desc.u.area.height = height;
    return desc;
}

HostControlDesc choiceDesc(const char *const *items, int vertical)
{
    HostControlDesc desc{};
    // The cast only fits the host's field type. The item tables are constants, so nothing may
    // write through this pointer.
    desc.u.choice.items = const_cast<const char **>(items);
    desc.u.choice.vertical = vertical;
    return desc;
}

// Fills the popup part with a fixed list. The surface popup uses the same part with count and name
// callbacks instead, because its items depend on the records.
HostControlDesc itemsDesc(const char *const *items)
{
    HostControlDesc desc{};
    desc.u.popup.items = const_cast<const char **>(items);
    return desc;
}

HostControlDesc fileDesc(int width, int save)
{
    HostControlDesc desc{};
    desc.u.file.width = width;
    desc.u.file.save = save;
    return desc;
}

// Adds the controls in order and places them. A tab's controls run down one column; `row`
// starts a new row, `beside` puts a control right of the previous one.
class PanelBuilder {
public:
    // Binds the services as a reference, so state.panelServices must be set before a builder is
    // made.
    explicit PanelBuilder(ModelerState &state) : state_(state), panels_(*state.panelServices) {}

    // Creates the control, files it under its id and appends its table row. place, row and beside
    // act on the newest control only, so a control has to be placed before the next add. A control
    // that could not be created still gets a row, which keeps last_ and the newest row in step.
    HostControl *add(ControlId id, int tab, const char *kind, const HostControlDesc &desc,
                     const char *label)
    {
        HostControl *control = panels_.addControl(state_.panel, kind, &desc, label);
        state_.controls[id] = control;
        ControlEntry &entry = state_.controlTable[state_.controlTableSize++];
        entry.tab = tab;
        entry.control = control;
        last_ = id;
        return control;
    }

    // Places the last control at (x, y) and makes that its home.
    void place(int x, int y)
    {
        HostControl *control = state_.controls[last_];
        ControlEntry &entry = state_.controlTable[state_.controlTableSize - 1];
        // The home is kept in the table because parking a control changes the control's own X, not
        // this entry.
        entry.x = x;
        entry.y = y;
        if (!control)
            return;
        HostPanelValue v = intValue(x);
        panels_.controlSet(control, HOST_CONTROL_X, &v);
        v = intValue(y);
        panels_.controlSet(control, HOST_CONTROL_Y, &v);
    }

    int width(ControlId id) const { return size(id, HOST_CONTROL_WIDTH); }
    int height(ControlId id) const { return size(id, HOST_CONTROL_HEIGHT); }
    // Edges come from the stored home and the reported size, not from the control's present X, so
    // they stay right for a parked control.
    int bottom(ControlId id) const { return homeY(id) + height(id); }
    int right(ControlId id) const { return homeX(id) + width(id); }

    int homeX(ControlId id) const { return entryOf(id).x; }
    int homeY(ControlId id) const { return entryOf(id).y; }

    // Column of a tab: rows from the top of the main view down.
    void startColumn(int x, int y)
    {
        // columnRight_ is not reset here: it gathers the furthest right edge over all tabs, which
        // the panel width needs.
        columnX_ = x;
        cursorY_ = y;
    }
    // With the cursor at 40 and a control 20 high, the control goes to y 40 and the cursor moves
    // on to 64.
    void row()
    {
        place(columnX_, cursorY_);
        cursorY_ = bottom(last_) + ROW_GAP;
        rowControl_ = last_;
    }
    void beside()
    {
        // Measured from rowControl_, since add has already made last_ the control that is being
        // placed.
        place(right(rowControl_) + SIDE_GAP, homeY(rowControl_));
        // The taller control decides where the next row starts: tops at 40 with heights 20 and 16
        // end at 60 and 56, so the cursor stays at 64.
        cursorY_ = std::max(cursorY_, bottom(last_) + ROW_GAP);
        // A further beside would continue to the right of this control.
        rowControl_ = last_;
    }
    // Ends a group of rows: a gap, and a separator under the group's last control (the control
    // table's spare word marks it).
    void endGroup()
    {
        cursorY_ += GROUP_GAP;
        // Marks the newest row, so endGroup has to run before the next group's first add.
        state_.controlTable[state_.controlTableSize - 1].spare = 1;
    }

    int columnRight() const { return columnRight_; }
    // Looks at last_, so for a pair it belongs after beside, once the right-hand control has its
    // home.
    void noteRight() { columnRight_ = std::max(columnRight_, right(last_)); }

private:
    int size(ControlId id, int tag) const
    {
        // A control that could not be created counts as 0 wide and 0 high, so the layout goes on
        // without it.
        return state_.controls[id] ? controlInt(state_, state_.controls[id], tag) : 0;
    }
    const ControlEntry &entryOf(ControlId id) const
    {
        // Rows hold no id, so the handle is the key; the lookup is meaningful only once the
        // control has been added.
        for (int i = 0; i < state_.controlTableSize; ++i)
            if (state_.controlTable[i].control == state_.controls[id])
                return state_.controlTable[i];
        return state_.controlTable[0];
    }

    ModelerState &state_;
    HostPanelServices &panels_;
    ControlId last_ = CONTROL_TAB_CHOICE;
    ControlId rowControl_ = CONTROL_TAB_CHOICE;
    int columnX_ = 0;
    int cursorY_ = 0;
    int columnRight_ = 0;
};

// The rows of one tab, placed with the builder and its column; helpers keep the table of the
// panel readable.
void addSlider(PanelBuilder &b, ControlId id, int tab, const SliderRange &range, int width)
{
    b.add(id, tab, HOST_CONTROL_MINI_SLIDER, rangeDesc(range.minimum, range.maximum, width),
          range.label);
    b.row();
    b.noteRight();
}

void addBool(PanelBuilder &b, ControlId id, int tab, const char *label)
{
    b.add(id, tab, HOST_CONTROL_BOOL, HostControlDesc{}, label);
    b.row();
    b.noteRight();
}

void addButton(PanelBuilder &b, ControlId id, int tab, const char *label)
{
    b.add(id, tab, HOST_CONTROL_BUTTON, HostControlDesc{}, label);
    b.row();
    b.noteRight();
}

void addFloatWithDrag(PanelBuilder &b, ControlId field, ControlId drag, int tab, const char *label)
{
    b.add(field, tab, HOST_CONTROL_FLOAT, textDesc(0), label);
    b.row();
    // Added only after row has placed the field, because a placing call would otherwise move the
    // button instead.
    b.add(drag, tab, HOST_CONTROL_DRAG_BUTTON, areaDesc(DRAG_BUTTON_SIZE, DRAG_BUTTON_SIZE), "");
    b.beside();
    b.noteRight();
}

// The swatch is a bare area: drawColourSwatch recognises it by its handle in state.controls and
// paints it.
void addColourButton(PanelBuilder &b, ControlId button, ControlId swatch, const char *label)
{
    b.add(button, TAB_OPTIONS, HOST_CONTROL_BUTTON, HostControlDesc{}, label);
    b.row();
    b.add(swatch, TAB_OPTIONS, HOST_CONTROL_AREA, areaDesc(SWATCH_WIDTH, SWATCH_HEIGHT), "");
    b.beside();
    b.noteRight();
}

} // namespace

// The main view's bottom and right edges fix belowMain and columnX, on which the later positions
// rest, so it has to be placed first. Only the panel and the main view are required; another
// control that fails leaves a null handle, which the layout and the value helpers pass over. On
// NoMainView state.panel stays set, so the caller still has a panel to deal with.
PanelBuild buildModelerPanel(ModelerState &state)
{
    HostPanelServices &panels = *state.panelServices;
    state.panel = panels.create(MODELER_PANEL_TITLE, &panels);
    if (!state.panel)
        return PanelBuild::NoPanel;
    // Starts the table afresh, so a second build does not append to the rows of an earlier panel.
    state.controlTableSize = 0;
    PanelBuilder b(state);

    // Always visible: the tabs, the main view, the surface controls and the counters.
    b.add(CONTROL_TAB_CHOICE, TAB_ALWAYS, HOST_CONTROL_CHOICE, choiceDesc(TAB_ITEMS, 0), "");
    b.place(MARGIN, MARGIN);
    // A tab row 20 high at y 5 puts the main view at 5 + 20 + 8 = 33.
    const int mainY = b.bottom(CONTROL_TAB_CHOICE) + 2 * ROW_GAP;
    if (!b.add(CONTROL_MAIN_VIEW, TAB_ALWAYS, HOST_CONTROL_OPENGL,
               areaDesc(MAIN_VIEW_SIZE, MAIN_VIEW_SIZE), ""))
        return PanelBuild::NoMainView;
    b.place(MARGIN, mainY);
    const int belowMain = b.bottom(CONTROL_MAIN_VIEW) + 2 * ROW_GAP;
    const int columnX = b.right(CONTROL_MAIN_VIEW) + COLUMN_GAP;

    HostControlDesc popup{};
    popup.u.popup.count = surfacePopupCount;
    popup.u.popup.name = surfacePopupName;
    // Comes back as `data` in both callbacks, so the state must stay at this address while the
    // popup exists.
    popup.u.popup.data = &state;
    popup.u.popup.width = 180;
    b.add(CONTROL_SURFACE_POPUP, TAB_ALWAYS, HOST_CONTROL_POPUP, popup, "current surface");
    b.place(MARGIN, belowMain);
    // One y for "grow", "hide", "guide" and the total counter, which puts them on one line; the
    // panel height is derived from it too.
    const int growY = b.bottom(CONTROL_SURFACE_POPUP) + ROW_GAP;
    b.add(CONTROL_GROW, TAB_ALWAYS, HOST_CONTROL_BOOL, HostControlDesc{}, "grow");
    b.place(MARGIN, growY);
    b.add(CONTROL_HIDE, TAB_ALWAYS, HOST_CONTROL_BOOL, HostControlDesc{}, "hide");
    b.place(b.right(CONTROL_GROW) + 2 * SIDE_GAP, growY);
    b.add(CONTROL_GUIDE, TAB_ALWAYS, HOST_CONTROL_BOOL, HostControlDesc{}, "guide");
    b.place(b.right(CONTROL_HIDE) + 2 * SIDE_GAP, growY);
    b.add(CONTROL_POINT_COUNTER, TAB_ALWAYS, HOST_CONTROL_INFO, textDesc(26), "");
    b.place(columnX, belowMain);
    b.add(CONTROL_TOTAL_COUNTER, TAB_ALWAYS, HOST_CONTROL_INFO, textDesc(26), "");
    b.place(columnX, growY);

    // Tab "fiber"
    b.startColumn(columnX, mainY);
    // Each tab's column starts at this same point. The columns overlap, which works because the
    // controls of tabs not shown are parked outside the panel.
    addSlider(b, CONTROL_FIBER_QTY, TAB_FIBER, FIBER_QTY_RANGE, 6);
    addFloatWithDrag(b, CONTROL_FIBER_LENGTH, CONTROL_FIBER_LENGTH_DRAG, TAB_FIBER, "fiber length");
    addSlider(b, CONTROL_SEGMENT_QTY, TAB_FIBER, SEGMENT_QTY_RANGE, 6);
    addSlider(b, CONTROL_FIBER_SIDES, TAB_FIBER, FIBER_SIDES_RANGE, 6);
    b.endGroup();
    addFloatWithDrag(b, CONTROL_FIBER_RADIUS, CONTROL_FIBER_RADIUS_DRAG, TAB_FIBER, "fiber radius");
    addSlider(b, CONTROL_SIDE_ANGLE, TAB_FIBER, SIDE_ANGLE_RANGE, 6);
    addSlider(b, CONTROL_TAPER, TAB_FIBER, TAPER_RANGE, 6);

    // Tab "guides"
    b.startColumn(columnX, mainY);
    // No helper covers this kind of control, so row and noteRight follow by hand; without
    // noteRight the panel width would not take it into account.
    b.add(CONTROL_GUIDE_SPLINE_TYPE, TAB_GUIDES, HOST_CONTROL_POPDOWN, itemsDesc(SPLINE_ITEMS),
          "guide spline type");
    b.row();
    b.noteRight();
    addSlider(b, CONTROL_GUIDE_SCALE, TAB_GUIDES, GUIDE_SCALE_RANGE, 6);

    // Tab "random"
    b.startColumn(columnX, mainY);
    addSlider(b, CONTROL_LENGTH_VARIATION, TAB_RANDOM, LENGTH_VARIATION_RANGE, 6);
    b.endGroup();
    addSlider(b, CONTROL_JITTER_X, TAB_RANDOM, JITTER_X_RANGE, 6);
    addSlider(b, CONTROL_JITTER_Y, TAB_RANDOM, JITTER_Y_RANGE, 6);
    addSlider(b, CONTROL_JITTER_Z, TAB_RANDOM, JITTER_Z_RANGE, 6);

    // Tab "gravity"
    b.startColumn(columnX, mainY);
    addSlider(b, CONTROL_GRAVITY_STRENGTH, TAB_GRAVITY, GRAVITY_STRENGTH_RANGE, 6);
    b.add(CONTROL_GRAVITY_VIEW, TAB_GRAVITY, HOST_CONTROL_OPENGL,
          areaDesc(GRAVITY_VIEW_SIZE, GRAVITY_VIEW_SIZE), "");
    b.row();
    b.noteRight();

    // Tab "tools1"
    b.startColumn(columnX, mainY);
    addSlider(b, CONTROL_CURL, TAB_TOOLS1, CURL_RANGE, 6);
    addSlider(b, CONTROL_CURL_TURNS, TAB_TOOLS1, CURL_TURNS_RANGE, 0);
    addBool(b, CONTROL_RANDOMIZE_CURLING, TAB_TOOLS1, "randomize curling");
    addSlider(b, CONTROL_KINK, TAB_TOOLS1, KINK_RANGE, 6);
    b.endGroup();
    b.add(CONTROL_UV_BIAS, TAB_TOOLS1, HOST_CONTROL_CANVAS,
          areaDesc(BIAS_CANVAS_SIZE, BIAS_CANVAS_SIZE), "UV bias");
    b.row();
    b.noteRight();
    addButton(b, CONTROL_UV_BIAS_RESET, TAB_TOOLS1, "reset");
    b.add(CONTROL_DIRECTION_VIEW, TAB_TOOLS1, HOST_CONTROL_OPENGL,
          areaDesc(DIRECTION_VIEW_SIZE, DIRECTION_VIEW_SIZE), "Dir bias");
    b.row();
    b.noteRight();

    // Tab "tools2"
    b.startColumn(columnX, mainY);
    addBool(b, CONTROL_LENGTH_CLIP, TAB_TOOLS2, "length clip");
    b.add(CONTROL_TRANSFORM, TAB_TOOLS2, HOST_CONTROL_CHOICE, choiceDesc(TRANSFORM_ITEMS, 1),
          "transform");
    b.row();
    b.noteRight();
    addButton(b, CONTROL_CLIP_RESET, TAB_TOOLS2, "reset");
    b.endGroup();
    addBool(b, CONTROL_CLIP_OBJECT, TAB_TOOLS2, "clip object");
    addBool(b, CONTROL_CLIP_HIDE, TAB_TOOLS2, "hide");
    b.endGroup();
    addBool(b, CONTROL_SELF_COLLISION, TAB_TOOLS2, "self-collision");

    // Tab "options"
    b.startColumn(columnX, mainY);
    addColourButton(b, CONTROL_FIBER_COLOR, CONTROL_FIBER_SWATCH, "fiber color");
    addColourButton(b, CONTROL_BKG_COLOR, CONTROL_BKG_SWATCH, "bkg color");
    addBool(b, CONTROL_GRID, TAB_OPTIONS, "grid");
    b.endGroup();
    addButton(b, CONTROL_RESET_SURFACE, TAB_OPTIONS, "reset current surface");
    b.endGroup();
    // The last argument of fileDesc is what makes this button save and the next one load.
    b.add(CONTROL_SAVE_SURFACE, TAB_OPTIONS, HOST_CONTROL_FILE_BUTTON, fileDesc(170, 1),
          "save surface");
    b.row();
    b.noteRight();
    b.add(CONTROL_LOAD_SURFACE, TAB_OPTIONS, HOST_CONTROL_FILE_BUTTON, fileDesc(170, 0),
          "load surface");
    b.row();
    b.noteRight();
    b.endGroup();
    addButton(b, CONTROL_ABOUT, TAB_OPTIONS, "about");

    // The last control of a tab ends its last group.
    for (int tab = TAB_FIBER; tab <= TAB_OPTIONS; ++tab)
        for (int i = state.controlTableSize - 1; i >= 0; --i)
            if (state.controlTable[i].tab == tab) {
                // Searching from the end finds the tab's last row first, and the break leaves its
                // earlier rows as endGroup set them.
                state.controlTable[i].spare = 1;
                break;
            }

    // The panel opens on "fiber": park every other tab's controls outside it.
    state.currentTab = TAB_FIBER;
    for (int i = 0; i < state.controlTableSize; ++i) {
        const ControlEntry &entry = state.controlTable[i];
        // Y and the home in the table stay as they are, so setting X back to entry.x is enough to
        // bring a control back. The handle is tested here because setControlX does not do so.
        if (entry.tab > TAB_ALWAYS && entry.tab != TAB_FIBER && entry.control)
            setControlX(state, entry.control, HIDDEN_CONTROL_X);
    }

    const int counterRight = b.right(CONTROL_POINT_COUNTER);
    // Covers the parked tabs as well, so the width suits whichever tab is shown. With the columns
    // ending at 600 and the counter at 620, the panel becomes 625 wide.
    HostPanelValue v = intValue(std::max(b.columnRight(), counterRight) + MARGIN);
    panels.set(state.panel, HOST_PANEL_WIDTH, &v);
    // Leaves one more control height under the "grow" line: growY 430 and a height of 20 give 470.
    v = intValue(growY + 2 * b.height(CONTROL_GROW));
    panels.set(state.panel, HOST_PANEL_HEIGHT, &v);
    return PanelBuild::Built;
}

// The answer's own tag decides how it is read: a float of 2.9 is truncated to 2, an int is taken
// as it is, and another type gives 0, as a null control does.
int controlInt(const ModelerState &state, HostControl *control, int tag)
{
    HostPanelValue v{};
    if (!control)
        return 0;
    state.panelServices->controlGet(control, tag, &v);
    if (v.type == HOST_VALUE_FLOAT)
        return truncateToInt(v.v.floatValue);
    return v.type == HOST_VALUE_INT ? v.v.intValue : 0;
}

int controlValueInt(const ModelerState &state, ControlId id)
{
    return controlInt(state, state.controls[id], HOST_CONTROL_VALUE);
}

double controlValueFloat(const ModelerState &state, ControlId id)
{
    HostPanelValue v{};
    HostControl *control = state.controls[id];
    if (!control)
        return 0.0;
    state.panelServices->controlGet(control, HOST_CONTROL_VALUE, &v);
    // An int answer is converted here; reading floatValue for it would take the wrong member.
    if (v.type == HOST_VALUE_INT)
        return v.v.intValue;
    return v.type == HOST_VALUE_FLOAT ? v.v.floatValue : 0.0;
}

// Makes no draw call itself; fillSurfacePopup follows it with redrawControl for that.
void setControlInt(const ModelerState &state, ControlId id, int value)
{
    HostControl *control = state.controls[id];
    if (!control)
        return;
    HostPanelValue v = intValue(value);
    state.panelServices->controlSet(control, HOST_CONTROL_VALUE, &v);
}

void setControlFloat(const ModelerState &state, ControlId id, double value)
{
    HostControl *control = state.controls[id];
    if (!control)
        return;
    HostPanelValue v{};
    v.type = HOST_VALUE_FLOAT;
    v.v.floatValue = value;
    state.panelServices->controlSet(control, HOST_CONTROL_VALUE, &v);
}

void setControlText(const ModelerState &state, ControlId id, const char *text)
{
    HostControl *control = state.controls[id];
    if (!control)
        return;
    HostPanelValue v{};
    v.type = HOST_VALUE_TEXT;
    v.v.text.buffer = const_cast<char *>(text);
    // The length leaves out the terminator. `text` must not be null, since strlen reads it.
    v.v.text.length = static_cast<int>(std::strlen(text));
    state.panelServices->controlSet(control, HOST_CONTROL_VALUE, &v);
}

// Takes a handle rather than an id, so that it can serve the rows of the control table. The handle
// must not be null.
void setControlX(const ModelerState &state, HostControl *control, int x)
{
    HostPanelValue v = intValue(x);
    state.panelServices->controlSet(control, HOST_CONTROL_X, &v);
}

void redrawControl(const ModelerState &state, ControlId id)
{
    if (state.controls[id])
        state.panelServices->controlDraw(state.controls[id], HOST_DRAW_NORMAL);
}

void redrawPanel(const ModelerState &state)
{
    if (state.panel)
        state.panelServices->draw(state.panel, HOST_DRAW_NORMAL);
}

void fillSurfacePopup(ModelerState &state)
{
    int position = 0;
    // Counts the records ahead of the current one, so the third record gives 2. The current
    // surface has to be on the list for the result to point at it.
    for (const SurfaceSettings *record = state.surfaceList;
         record && record != state.currentSurface; record = record->next)
        ++position;
    // With no current surface the loop has run through the whole list, so its count is dropped and
    // item 0 is chosen.
    setControlInt(state, CONTROL_SURFACE_POPUP, state.currentSurface ? position : 0);
    redrawControl(state, CONTROL_SURFACE_POPUP);
}

int surfacePopupCount(void *data)
{
    auto *state = static_cast<ModelerState *>(data);
    if (!state)
        return 0;
    // The 1 passed here is the fallback result, equal to the count for an empty list.
    return pluginkit::guardEntry(state->messages, CHANGE_FAILED, 1, [&] {
        int count = 0;
        for (const SurfaceSettings *record = state->surfaceList; record; record = record->next)
            ++count;
        // Never 0, so that an empty list still has an item 0 for surfacePopupName to put its
        // notice in.
        return count > 0 ? count : 1;
    });
}

const char *surfacePopupName(void *data, int index)
{
    auto *state = static_cast<ModelerState *>(data);
    if (!state)
        return nullptr;
    // The cast gives the fallback the type of the lambda's result; a bare nullptr would have a
    // type of its own.
    return pluginkit::guardEntry(
        state->messages, CHANGE_FAILED, static_cast<const char *>(nullptr), [&]() -> const char * {
            if (!state->surfaceList)
                return index == 0 ? NO_POLYGONS_ITEM : nullptr;
            const SurfaceSettings *record = surfaceAtPosition(*state, index);
            // Hands out the record's own name, not a copy, so the record must stay alive while the
            // popup uses it. A position with no record gives null.
            return record ? record->name : nullptr;
        });
}

} // namespace kempt::plexmod
