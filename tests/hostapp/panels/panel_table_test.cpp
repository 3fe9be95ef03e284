// The "LWPanelServices" table called directly, as a plug-in calls it: placement, value
// conversion, stale handles and panel drawing.
#include "hostapp/panels/panel_service.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace kempt::host {
namespace {

// Calls the panel services through their function table, as a plug-in would, and checks what comes
// back in tagged values. Every test starts with a fresh service, its table and an empty panel; the
// small helpers reduce a call to a control, a tag and a whole number. Values go in through
// controlSet, are converted and bounded there, and are read back through controlGet. A test that
// opens a panel sets a script first, because the script answers in the user's place and decides
// what the blocking open returns. Refused calls leave their trace in the service's notes, which
// the tests count.
class PanelTable : public ::testing::Test {
protected:
    // The descriptor is this function's own copy and is handed on by address, so that pointer is
    // good only for the length of the call. Callers with nothing to configure get a zeroed one.
    HostControl *add(const char *kind, const char *label, HostControlDesc desc = {})
    {
        return table->addControl(panel, kind, &desc, label);
    }
    // The type set here is a request: the table converts whatever the control holds to a whole
    // number, so an edit field holding "42" reads as 42.
    int getInt(HostControl *control, int tag)
    {
        HostPanelValue value{};
        value.type = HOST_VALUE_INT;
        table->controlGet(control, tag, &value);
        return value.v.intValue;
    }
    void setInt(HostControl *control, int tag, int number)
    {
        HostPanelValue value{};
        value.type = HOST_VALUE_INT;
        value.v.intValue = number;
        table->controlSet(control, tag, &value);
    }

    // These three depend on each other in this order: the table comes from the service and the
    // panel is created through the table. Members are initialised as declared, so reordering them
    // would use one before it exists.
    PanelService service;
    HostPanelServices *table = service.table();
    HostPanelID panel = table->create("Direct", table);
};

// Builds a column of three controls, checks where each lands, then moves the last one and checks
// that a fourth follows it. Expected places are computed from other readings and the Panel
// constants, so a change of control height does not break the test.
TEST_F(PanelTable, ControlsArePlacedBelowTheOneAddedLastWithTheLabelBeforeTheHotArea)
{
    HostControl *grow = add(HOST_CONTROL_BOOL, "grow");
    HostControlDesc slider{};
    slider.u.range.maximum = 100;
    slider.u.range.width = 6;
    HostControl *qty = add(HOST_CONTROL_MINI_SLIDER, "fiber qty", slider);
    HostControl *button = add(HOST_CONTROL_BUTTON, "reset");

    EXPECT_EQ(getInt(grow, HOST_CONTROL_X), Panel::MARGIN);
    EXPECT_EQ(getInt(grow, HOST_CONTROL_Y), Panel::MARGIN);
    EXPECT_EQ(getInt(qty, HOST_CONTROL_X), Panel::MARGIN);
    EXPECT_EQ(getInt(qty, HOST_CONTROL_Y),
              getInt(grow, HOST_CONTROL_Y) + getInt(grow, HOST_CONTROL_HEIGHT) + Panel::SPACING);
    // The label takes its text width plus a gap; the hot area follows it.
    int labelWidth = getInt(qty, HOST_CONTROL_LABEL_WIDTH);
    // Six units for each character and six for the gap: "fiber qty" has 9 characters, so 9 * 6 + 6
    // = 60.
    EXPECT_EQ(labelWidth, int(std::strlen("fiber qty")) * 6 + 6);
    EXPECT_EQ(getInt(qty, HOST_CONTROL_HOT_X), getInt(qty, HOST_CONTROL_X) + labelWidth);
    // Label and hot area share the control's width without overlap or remainder, so what the label
    // takes is lost to the hot area.
    EXPECT_EQ(getInt(qty, HOST_CONTROL_HOT_WIDTH), getInt(qty, HOST_CONTROL_WIDTH) - labelWidth);
    EXPECT_EQ(getInt(qty, HOST_CONTROL_HOT_Y), getInt(qty, HOST_CONTROL_Y));
    // A button carries its label inside.
    EXPECT_EQ(getInt(button, HOST_CONTROL_LABEL_WIDTH), 0);

    // A moved control takes the next one with it; moving it off the panel hides it.
    setInt(button, HOST_CONTROL_X, 300);
    // The new y is what the next control is placed from, so it has to be set before that control
    // is added.
    setInt(button, HOST_CONTROL_Y, 50);
    HostControl *after = add(HOST_CONTROL_BOOL, "after");
    EXPECT_EQ(getInt(after, HOST_CONTROL_Y),
              50 + getInt(button, HOST_CONTROL_HEIGHT) + Panel::SPACING);
    // Only the vertical place carries over: the button stands at x 300, yet the new control starts
    // at the left margin again.
    EXPECT_EQ(getInt(after, HOST_CONTROL_HOT_X),
              Panel::MARGIN + getInt(after, HOST_CONTROL_LABEL_WIDTH));
}

// Writes each control with one value type and reads it with the same or another. One
// HostPanelValue is reused for most of the calls, so type and members are set again wherever the
// next call needs something different.
TEST_F(PanelTable, ValuesAreConvertedToTheControlsTypeAndBack)
{
    HostControlDesc range{};
    range.u.range.minimum = 5;
    range.u.range.maximum = 10;
    HostControl *slider = add(HOST_CONTROL_SLIDER, "slider", range);
    HostControl *number = add(HOST_CONTROL_FLOAT, "number");
    HostControl *text = add(HOST_CONTROL_EDIT, "text");
    HostControl *check = add(HOST_CONTROL_BOOL, "check");
    HostControl *rgb = add(HOST_CONTROL_RGB, "rgb");
    HostControl *vector = add(HOST_CONTROL_FVEC, "vector");
    HostControl *file = add(HOST_CONTROL_FILE_BUTTON, "file");

    // A new control would hold 0, which is below the minimum of 5, so it is raised to 5.
    EXPECT_EQ(getInt(slider, HOST_CONTROL_VALUE), 5); // starts within its range
    // 99 lies above the maximum of 10 and is stored as 10, not refused; the last check of this
    // test relies on that 10.
    setInt(slider, HOST_CONTROL_VALUE, 99);
    EXPECT_EQ(getInt(slider, HOST_CONTROL_VALUE), 10);

    setInt(number, HOST_CONTROL_VALUE, 3);
    HostPanelValue value{};
    value.type = HOST_VALUE_FLOAT;
    table->controlGet(number, HOST_CONTROL_VALUE, &value);
    EXPECT_EQ(value.v.floatValue, 3.0);
    // Filled beforehand so that the comparison with "3" can only pass if the call wrote the text
    // and its terminator.
    char buffer[16] = "garbage";
    value.type = HOST_VALUE_TEXT;
    value.v.text.buffer = buffer;
    value.v.text.length = sizeof buffer;
    table->controlGet(number, HOST_CONTROL_VALUE, &value);
    // A float control holding 3.0 gives the text "3", without a decimal point or trailing zeros.
    EXPECT_STREQ(buffer, "3");

    char fortyTwo[] = "42";
    value.type = HOST_VALUE_TEXT;
    value.v.text.buffer = fortyTwo;
    value.v.text.length = 0; // up to the terminator
    table->controlSet(text, HOST_CONTROL_VALUE, &value);
    EXPECT_EQ(getInt(text, HOST_CONTROL_VALUE), 42);

    // A tick box holds 0 or 1, so 5 is stored as 1.
    setInt(check, HOST_CONTROL_VALUE, 5);
    EXPECT_EQ(getInt(check, HOST_CONTROL_VALUE), 1);

    // Colours set by the plug-in are kept as given (a requester may hand in 256).
    value.type = HOST_VALUE_INT3;
    value.v.int3[0] = 256;
    value.v.int3[1] = 0;
    value.v.int3[2] = -1;
    table->controlSet(rgb, HOST_CONTROL_VALUE, &value);
    // Cleared so that the 256 and -1 read below must come from the control and not from what was
    // just put into this same struct.
    value = {};
    value.type = HOST_VALUE_INT3;
    table->controlGet(rgb, HOST_CONTROL_VALUE, &value);
    EXPECT_EQ(value.v.int3[0], 256);
    EXPECT_EQ(value.v.int3[2], -1);

    value.type = HOST_VALUE_INT3;
    value.v.int3[0] = 1;
    value.v.int3[1] = 2;
    value.v.int3[2] = 3;
    table->controlSet(vector, HOST_CONTROL_VALUE, &value);
    value = {};
    // With no type requested, the call fills in the type as well as the data: three whole numbers
    // went in and three floats come out.
    value.type = HOST_VALUE_NONE; // the control's own type
    table->controlGet(vector, HOST_CONTROL_VALUE, &value);
    EXPECT_EQ(value.type, HOST_VALUE_FLOAT3);
    EXPECT_EQ(value.v.float3[2], 3.0);

    // Longer than a stored path may be. The length is passed explicitly below, so the text is not
    // measured by its terminator.
    std::string longPath(300, 'p');
    value.type = HOST_VALUE_TEXT;
    value.v.text.buffer = longPath.data();
    value.v.text.length = int(longPath.size());
    table->controlSet(file, HOST_CONTROL_VALUE, &value);
    // Larger than the text that was set, so the shortening seen below comes from the control's
    // limit and not from this buffer.
    char path[400];
    value.v.text.buffer = path;
    value.v.text.length = sizeof path;
    table->controlGet(file, HOST_CONTROL_VALUE, &value);
    EXPECT_EQ(std::strlen(path), size_t(HOST_PATH_SIZE - 1));

    // A value that cannot be converted is refused and noted; the control keeps its value.
    value.type = HOST_VALUE_POINTER;
    value.v.pointer = &value;
    table->controlSet(slider, HOST_CONTROL_VALUE, &value);
    // Still the 10 left by the clamped 99 above.
    EXPECT_EQ(getInt(slider, HOST_CONTROL_VALUE), 10);
    // The single note is the pointer's, which also shows that none of the conversions and
    // clampings before it counted as a refusal.
    EXPECT_EQ(service.notes().size(), 1u);
}

// Follows the count of notes through the refusals: two controls that cannot be made, then four
// calls on handles whose panel is gone.
TEST_F(PanelTable, UnknownKindsAndStaleHandlesAreRefusedWithoutHarm)
{
    EXPECT_EQ(add("SpinnerControl", "spin"), nullptr);
    HostControlDesc list{};
    // The kind is a known one here, so the refusal rests on the item type in the descriptor.
    list.u.list.itemType = 2;
    EXPECT_EQ(add(HOST_CONTROL_ITEM_LIST, "lights", list), nullptr);
    EXPECT_EQ(service.notes().size(), 2u);

    HostControl *check = add(HOST_CONTROL_BOOL, "check");
    // Destroying the panel makes the handles of its controls stale along with its own. This first
    // destroy is valid and adds no note.
    table->destroy(panel);
    HostPanelValue value{};
    value.type = HOST_VALUE_INT;
    // 7 tells a refused call from a served one: a live tick box would store it as 1 and hand back
    // 1.
    value.v.intValue = 7;
    table->controlSet(check, HOST_CONTROL_VALUE, &value);
    table->controlGet(check, HOST_CONTROL_VALUE, &value);
    EXPECT_EQ(value.v.intValue, 7); // untouched
    EXPECT_EQ(table->open(panel, HOST_PANEL_BLOCKING), 0);
    table->destroy(panel);
    // The two from above plus one each for the set, the get, the open and the second destroy.
    EXPECT_EQ(service.notes().size(), 6u);
    EXPECT_TRUE(service.panels().empty());
}

// Reading the width settles it. Before that the panel grows with its controls, and afterwards a
// plug-in can place controls against the number it was given.
TEST_F(PanelTable, PanelSizeFollowsTheControlsUntilItIsRead)
{
    // The text settings sit in a union inside the descriptor, so a lambda called on the spot fills
    // them in and returns the finished value as an argument.
    HostControl *wide = add(HOST_CONTROL_EDIT, "wide", [] {
        HostControlDesc desc{};
        desc.u.text.width = 60;
        return desc;
    }());
    HostPanelValue width{};
    width.type = HOST_VALUE_INT;
    // The panel is as wide as its widest control with a margin on either side.
    int before = getInt(wide, HOST_CONTROL_WIDTH) + 2 * Panel::MARGIN;
    table->get(panel, HOST_PANEL_WIDTH, &width);
    EXPECT_EQ(width.v.intValue, before);
    // Right-aligning a control to the width just read does not widen the panel.
    HostControl *about = add(HOST_CONTROL_BUTTON, "about");
    // This puts the button's right edge exactly at the panel's edge. Were the width still
    // following the controls, the margin beyond the button would make the panel wider than the
    // value read.
    setInt(about, HOST_CONTROL_X, width.v.intValue - getInt(about, HOST_CONTROL_WIDTH));
    table->get(panel, HOST_PANEL_WIDTH, &width);
    EXPECT_EQ(width.v.intValue, before);
}

// Hands in the largest and smallest numbers an int can hold and then draws the panel, since sums
// of positions and sizes are where unbounded values would overflow.
TEST_F(PanelTable, ExtremeValuesFromThePlugInStayWithinTheirBounds)
{
    HostControlDesc range{};
    // The span from INT_MIN to INT_MAX does not itself fit an int, so code that subtracts one end
    // from the other has to do so in a wider type.
    range.u.range.minimum = INT_MIN;
    range.u.range.maximum = INT_MAX;
    HostControl *slider = add(HOST_CONTROL_SLIDER, "slider", range);
    setInt(slider, HOST_CONTROL_VALUE, INT_MAX);
    HostControlDesc huge{};
    huge.u.area.width = 1000000000;
    huge.u.area.height = -5;
    // The temporary string lives until the end of this statement, which covers the call. At six
    // units a character its label alone would ask for 5000 * 6 + 6 = 30006.
    HostControl *area = add(HOST_CONTROL_AREA, std::string(5000, 'a').c_str(), huge);
    setInt(area, HOST_CONTROL_X, INT_MAX);
    HostPanelValue value{};
    value.type = HOST_VALUE_INT;
    value.v.intValue = INT_MAX;
    table->set(panel, HOST_PANEL_HEIGHT, &value);

    EXPECT_EQ(getInt(area, HOST_CONTROL_X), Control::MAX_POSITION);
    // A control's width counts the label and the hot area together, hence twice the size limit.
    EXPECT_LE(getInt(area, HOST_CONTROL_WIDTH), 2 * Control::MAX_SIZE);
    // The height asked for was -5.
    EXPECT_GE(getInt(area, HOST_CONTROL_HEIGHT), 1);
    service.setScript(PanelScript::parse("ok"));
    EXPECT_EQ(table->open(panel, HOST_PANEL_BLOCKING), 1); // drawn without overflow
    // The panel outlives its blocking open and stays until it is destroyed, so the picture drawn
    // for it can be examined here.
    Panel *opened = PanelService::livePanel(panel);
    ASSERT_NE(opened, nullptr);
    // The height of INT_MAX set above was cut to the panel's limit; the button bar comes on top of
    // that.
    EXPECT_EQ(opened->image.height(), Panel::MAX_SIZE + Panel::BUTTON_BAR_HEIGHT);
    EXPECT_EQ(getInt(slider, HOST_CONTROL_VALUE), INT_MAX);
}

// A float handed to a whole-number control becomes a whole number by a defined conversion, also
// when it is NaN, infinite or beyond the int's range.
TEST_F(PanelTable, NonFiniteAndHugeFloatsGiveDefinedWholeNumbers)
{
    // The slider accepts every int, so a stored value that differs from the input shows the
    // conversion at work and not the slider's own range.
    HostControlDesc range{};
    range.u.range.minimum = INT_MIN;
    range.u.range.maximum = INT_MAX;
    HostControl *slider = add(HOST_CONTROL_SLIDER, "slider", range);
    // One input goes to two places with different bounds, the slider's value and its x, hence two
    // expected results.
    struct Case {
        double value;
        int stored; // as the slider's value
        int x;      // as the control's x
    };
    // NaN becomes 0 and infinities stop at the nearest end of the target's range. Fractions are
    // cut towards zero: -7.9 gives -7, where rounding down would give -8.
    const Case cases[] = {{std::nan(""), 0, 0},
                          {HUGE_VAL, INT_MAX, Control::MAX_POSITION},
                          {-HUGE_VAL, INT_MIN, -Control::MAX_POSITION},
                          {1e300, INT_MAX, Control::MAX_POSITION},
                          {-7.9, -7, -7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        HostPanelValue value{};
        value.type = HOST_VALUE_FLOAT;
        value.v.floatValue = c.value;
        table->controlSet(slider, HOST_CONTROL_VALUE, &value);
        EXPECT_EQ(getInt(slider, HOST_CONTROL_VALUE), c.stored);
        table->controlSet(slider, HOST_CONTROL_X, &value);
        EXPECT_EQ(getInt(slider, HOST_CONTROL_X), c.x);
    }
}

void paintSquare(HostPanelID panel, void *, int)
{
    PanelService::owning(nullptr)->table()->drawFuncs->drawRGBBox(panel, 300, 128, -4, 150, 5, 8,
                                                                  8);
    PanelService::owning(nullptr)->table()->drawFuncs->drawBox(panel, HOST_COLOR_SHADOW, 150, 20, 8,
                                                               8);
}

TEST_F(PanelTable, PanelDrawCallbackPaintsIntoThePanelPicture)
{
    add(HOST_CONTROL_BOOL, "check");
    HostPanelValue value{};
    value.type = HOST_VALUE_FUNCTION;
    // Callbacks travel as one generic function type. The host has to call this one with the
    // signature it was written with, so the parameters of paintSquare must match what a panel draw
    // callback receives.
    value.v.function = reinterpret_cast<HostPanelFunction>(paintSquare);
    table->set(panel, HOST_PANEL_DRAW_FUNC, &value);
    service.setScript(PanelScript::parse("ok"));
    EXPECT_EQ(table->open(panel, HOST_PANEL_BLOCKING), 1);
    Panel *opened = PanelService::livePanel(panel);
    ASSERT_NE(opened, nullptr);
    // Two units inside the first box in both directions; 300 comes out as 255 and -4 as 0.
    EXPECT_EQ(opened->image.pixel(152, 7), (Rgb{255, 128, 0})); // components clamped to 0..255
    EXPECT_EQ(opened->image.pixel(152, 22), (Rgb{110, 110, 110}));
    // Without a height set by the plug-in, the picture is the panel's own height plus the button
    // bar.
    EXPECT_EQ(opened->image.height(), opened->height() + Panel::BUTTON_BAR_HEIGHT);
}

TEST_F(PanelTable, ItemListWithoutTheSceneServiceHoldsOnlyNone)
{
    HostControlDesc list{};
    list.u.list.itemType = HOST_LIST_OBJECTS;
    add(HOST_CONTROL_ITEM_LIST, "objects", list);
    service.setScript(PanelScript::parse("set objects (none)\nset objects Cube"));
    EXPECT_EQ(table->open(panel, HOST_PANEL_BLOCKING), 0);
    EXPECT_EQ(service.scriptError(),
              "line 2: set objects Cube: \"objects\" has no item \"Cube\" (items: 0 \"(none)\")");
}

// Views no one sees: an OpenGL control's draw callback counted, and a tick box whose event
// asks for a redraw of the view, as a plug-in's handler does.
struct ViewDraws {
    // Callbacks are plain functions, so the count and the view they need are kept in statics. The
    // test resets both for every case.
    static inline int count = 0;
    static inline HostControl *view = nullptr;
    static void draw(HostControl *, void *, int) { ++count; }
    // Asks for the redraw through the table and does not call draw itself, which leaves the host
    // free to postpone it.
    static void ticked(HostControl *, void *)
    {
        PanelService::owning(nullptr)->table()->controlDraw(view, HOST_DRAW_NORMAL);
    }
};

// Each case opens a panel with a view and a tick box, lets the script toggle the box, and compares
// the number of draws that really ran with the number expected.
TEST_F(PanelTable, UnseenViewsAreDrawnOnlyWhenSomeoneLooksOrPoints)
{
    // Postponed redraws merge into one. In the snapshot case the opening and two toggles draw
    // nothing, the snapshot draws once, and the last toggle draws again because the view now
    // counts as seen: 2 in all.
    const struct {
        const char *name;
        bool unseen;
        const char *script;
        int draws;    // of the view: the opening's, the one when it is seen, one per redraw
        bool context; // whether the view got an OpenGL context
    } cases[] = {
        {"seen: every redraw runs", false, "set check 1\nset check 0\nset check 1", 4, true},
        {"unseen: no draw and no context", true, "set check 1\nset check 0\nset check 1", 0,
         false},
        {"unseen until a snapshot, which draws the stale view first",
         true, "set check 1\nset check 0\nsnapshot OpenGLControl#1 VIEW\nset check 1", 2, true},
        {"unseen until the script clicks into the view",
         true, "set check 1\nclick OpenGLControl#1 3 3\nset check 0", 2, true},
        {"unseen and never redrawn: the opening's draw waits too", true, "ok", 0, false},
    };
    const std::string picture = ::testing::TempDir() + "unseen-view.png";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A service for each case keeps the unseen setting, the script and any script error from
        // reaching the next one.
        PanelService own;
        HostPanelServices *services = own.table();
        own.setViewsUnseen(c.unseen);
        // The counter runs on across cases, so only its growth during this one tells whether a
        // context was made.
        const std::uint64_t contextsBefore = GlContextGroup::contextsCreated();
        HostPanelID ownPanel = services->create("Views", services);
        HostControlDesc size{};
        size.u.area.width = 16;
        size.u.area.height = 16;
        HostControl *view = services->addControl(ownPanel, HOST_CONTROL_OPENGL, &size, "view");
        ASSERT_NE(view, nullptr);
        HostControlDesc none{};
        HostControl *check = services->addControl(ownPanel, HOST_CONTROL_BOOL, &none, "check");
        HostPanelValue value{};
        value.type = HOST_VALUE_FUNCTION;
        value.v.function = reinterpret_cast<HostPanelFunction>(ViewDraws::draw);
        services->controlSet(view, HOST_CONTROL_DRAW_FUNC, &value);
        value.v.function = reinterpret_cast<HostPanelFunction>(ViewDraws::ticked);
        services->controlSet(check, HOST_CONTROL_EVENT_FUNC, &value);
        // Reset before the open, so that the opening's own draw is counted too.
        ViewDraws::count = 0;
        ViewDraws::view = view;

        std::string script = c.script;
        const std::string marker = "VIEW";
        // The picture's path is known only at run time, so the case table carries a marker for it;
        // scripts without the marker stay as they are.
        if (const auto at = script.find(marker); at != std::string::npos)
            script.replace(at, marker.size(), picture);
        own.setScript(PanelScript::parse(script));
        services->open(ownPanel, HOST_PANEL_BLOCKING | HOST_PANEL_INPUT);
        EXPECT_FALSE(own.scriptFailed()) << own.scriptError();
        EXPECT_EQ(ViewDraws::count, c.draws);
        EXPECT_EQ(GlContextGroup::contextsCreated() > contextsBefore, c.context);
        // Looked up through the handle, so this has to come before the panel is destroyed.
        EXPECT_EQ(PanelService::liveControl(view)->surface != nullptr, c.context);
        services->destroy(ownPanel);
    }
}

} // namespace
} // namespace kempt::host
