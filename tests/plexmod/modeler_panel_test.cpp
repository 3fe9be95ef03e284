// The Modeler panel through plexmod.p: its controls in order, the tabs, the counters, and the
// handlers that write the current surface and show it again.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hostapp/panels/control.h"
#include "hostapp/panels/panel.h"
#include "modeler_harness.h"

namespace kempt::plexmod::test {
namespace {

// Runs the Modeler tool once or more per test through ModelerRun, feeds its panel a text script,
// and compares the controls recorded at opening and after the script with expected values. The
// expected table lists the controls in creation order, so the order, tab and size tests pair table
// rows and panel controls by index. Tests that need the built mesh let the script run out, which
// closes the panel with OK; the others mostly end in "cancel". Details a record does not hold,
// such as slider ranges, are read in the afterScript hook while the panel is still alive.
struct ExpectedControl {
    const char *kind;
    const char *label; // as given, blanks included
    int tab;           // 0 always visible, 1 "fiber" .. 7 "options"
};

// Row order matters beyond the order test: the size test uses fixed indices into this table, for
// example 24 for the gravity tab's view, 29 for the canvas and 33 for "transform". Inserting a row
// shifts the indices after it. Labels cannot identify a row, since "reset", "hide" and the empty
// label occur more than once.
const ExpectedControl PANEL_CONTROLS[] = {
    {"ChoiceControl", "", 0},
    {"OpenGLControl", "", 0},
    {"PopupControl", "current surface", 0},
    {"BoolControl", "grow", 0},
    {"BoolControl", "hide", 0},
    {"BoolControl", "guide", 0},
    {"InfoControl", "", 0},
    {"InfoControl", "", 0},
    {"MiniSliderControl", "fiber qty", 1},
    {"FloatControl", "fiber length", 1},
    {"DragButtonControl", "", 1},
    {"MiniSliderControl", "segment qty", 1},
    {"MiniSliderControl", "fiber sides", 1},
    {"FloatControl", "fiber radius", 1},
    {"DragButtonControl", "", 1},
    {"MiniSliderControl", " angle", 1},
    {"MiniSliderControl", "taper %", 1},
    {"PopDownControl", "guide spline type", 2},
    {"MiniSliderControl", "scale", 2},
    {"MiniSliderControl", "length %", 3},
    {"MiniSliderControl", "jitter x%", 3},
    {"MiniSliderControl", "jitter y%", 3},
    {"MiniSliderControl", "jitter z%", 3},
    {"MiniSliderControl", "strength %", 4},
    {"OpenGLControl", "", 4},
    {"MiniSliderControl", "curl %", 5},
    {"MiniSliderControl", "curl turns", 5},
    {"BoolControl", "randomize curling", 5},
    {"MiniSliderControl", "kink %", 5},
    {"CanvasControl", "UV bias", 5},
    {"ButtonControl", "reset", 5},
    {"OpenGLControl", "Dir bias", 5},
    {"BoolControl", "length clip", 6},
    {"ChoiceControl", "transform", 6},
    {"ButtonControl", "reset", 6},
    {"BoolControl", "clip object", 6},
    {"BoolControl", "hide", 6},
    {"BoolControl", "self-collision", 6},
    {"ButtonControl", "fiber color", 7},
    {"AreaControl", "", 7},
    {"ButtonControl", "bkg color", 7},
    {"AreaControl", "", 7},
    {"BoolControl", "grid", 7},
    {"ButtonControl", "reset current surface", 7},
    {"FileButtonControl", "save surface", 7},
    {"FileButtonControl", "load surface", 7},
    {"ButtonControl", "about", 7},
};

constexpr int HIDDEN_X = -800;

// Whether each control stands where the shown tab puts it: its own tab's and the always
// visible ones on the panel, every other tab's at x = -800.
void expectTabShown(const PanelRecord &panel, int shownTab)
{
    // Equal sizes make the indexing of PANEL_CONTROLS below valid. A failed ASSERT returns from
    // this helper only; the calling test goes on.
    ASSERT_EQ(panel.size(), std::size(PANEL_CONTROLS));
    for (size_t i = 0; i < panel.size(); ++i) {
        const ExpectedControl &expected = PANEL_CONTROLS[i];
        SCOPED_TRACE(std::string(expected.kind) + " \"" + expected.label + "\" #" +
                     std::to_string(i));
        // A visible control only needs a non-negative x, so its exact place is not checked here,
        // while a parked one must stand at exactly HIDDEN_X.
        if (expected.tab == 0 || expected.tab == shownTab)
            EXPECT_GE(panel[i].x, 0);
        else
            EXPECT_EQ(panel[i].x, HIDDEN_X);
    }
}

TEST(ModelerPanel, HasEveryControlInOrderAndOpensOnTheFiberTab)
{
    ModelerRun run(squareRow({"Scalp"}));
    ASSERT_EQ(run.run(""), 0);
    const PanelRecord &panel = run.atOpen();
    ASSERT_EQ(panel.size(), std::size(PANEL_CONTROLS));
    for (size_t i = 0; i < panel.size(); ++i) {
        EXPECT_EQ(panel[i].kind, PANEL_CONTROLS[i].kind) << "control " << i;
        // The untrimmed label is compared, so the leading blank of " angle" counts, although
        // scripts name that control "angle".
        EXPECT_EQ(panel[i].rawLabel, PANEL_CONTROLS[i].label) << "control " << i;
    }
    EXPECT_EQ(panel[0].items, (std::vector<std::string>{"fiber", "guides", "random", "gravity",
                                                        "tools1", "tools2", "options"}));
    // The choice counts its items from 0 and the table's tab column from 1, so value 0, "fiber",
    // goes with tab 1 in the expectTabShown call below.
    EXPECT_EQ(panel[0].intValue, 0);
    EXPECT_EQ(control(panel, "guide spline type").items,
              (std::vector<std::string>{"interpolating", "approximating"}));
    EXPECT_EQ(control(panel, "transform").items,
              (std::vector<std::string>{"move", "rotate", "scale"}));
    expectTabShown(panel, 1);
}

// The sliders' ranges and widths, the text, popup and file widths, the views' and the canvas's
// sizes and the choices' orientation, as the panel was given them; and the panel's height, the
// y of "grow" plus twice its height.
TEST(ModelerPanel, ControlsHaveTheirRangesAndSizes)
{
    struct Slider {
        const char *label;
        int minimum, maximum, width;
    };
    // Labels carry their blanks, because the lookup below compares them with the control's own
    // label; " angle" would not be found as "angle".
    const Slider sliders[] = {
        {"fiber qty", 1, 64000, 6}, {"segment qty", 0, 100, 6}, {"fiber sides", 1, 16, 6},
        {" angle", 0, 360, 6},      {"taper %", 0, 100, 6},     {"scale", 50, 200, 6},
        {"length %", 0, 100, 6},    {"jitter x%", 0, 100, 6},   {"jitter y%", 0, 100, 6},
        {"jitter z%", 0, 100, 6},   {"strength %", 0, 100, 6},  {"curl %", 0, 100, 6},
        {"curl turns", 0, 500, 0},  {"kink %", 0, 100, 6},
    };
    struct Area {
        size_t index; // in PANEL_CONTROLS
        int width, height;
    };
    const Area areas[] = {{1, 360, 360}, {24, 140, 140}, {29, 100, 100}, {31, 100, 100}};
    ModelerRun run(squareRow({"Scalp"}));
    // Shows that the hook ran to its end. An ASSERT in the lambda leaves only the lambda, and a
    // hook that is not called checks nothing; in both cases this stays false and the final EXPECT
    // fails.
    bool checked = false;
    run.afterScript = [&](host::Panel &panel) {
        const auto &controls = panel.controls();
        ASSERT_EQ(controls.size(), std::size(PANEL_CONTROLS));
        // Searching only mini sliders keeps a control of another kind with the same label from
        // being taken for the slider. A missing slider gives null, which the ASSERT in the loop
        // catches before it is dereferenced.
        auto byLabel = [&](const char *label) -> const host::Control * {
            for (const auto &c : controls)
                if (c->kind() == host::ControlKind::MiniSlider && c->label() == label)
                    return c.get();
            return nullptr;
        };
        for (const Slider &s : sliders) {
            SCOPED_TRACE(s.label);
            const host::Control *slider = byLabel(s.label);
            ASSERT_NE(slider, nullptr);
            EXPECT_EQ(slider->desc().u.range.minimum, s.minimum);
            EXPECT_EQ(slider->desc().u.range.maximum, s.maximum);
            EXPECT_EQ(slider->desc().u.range.width, s.width);
        }
        for (const Area &a : areas) {
            SCOPED_TRACE(a.index);
            EXPECT_EQ(controls[a.index]->desc().u.area.width, a.width);
            EXPECT_EQ(controls[a.index]->desc().u.area.height, a.height);
        }
        EXPECT_EQ(controls[2]->desc().u.popup.width, 180); // "current surface"
        EXPECT_EQ(controls[6]->desc().u.text.width, 26);   // the two counters
        EXPECT_EQ(controls[7]->desc().u.text.width, 26);
        EXPECT_EQ(controls[44]->desc().u.file.width, 170); // "save surface", "load surface"
        EXPECT_EQ(controls[45]->desc().u.file.width, 170);
        EXPECT_EQ(controls[0]->desc().u.choice.vertical, 0);  // the tabs: horizontal
        EXPECT_EQ(controls[33]->desc().u.choice.vertical, 1); // "transform": vertical
        const host::Control &grow = *controls[3];
        EXPECT_EQ(panel.height(), grow.y() + 2 * grow.height());
        checked = true;
    };
    ASSERT_EQ(run.run(""), 0);
    EXPECT_TRUE(checked);
}

TEST(ModelerPanel, ATabShowsItsControlsAndParksTheOthers)
{
    // The numbers are the table's tab numbers, one more than the item's position in the choice:
    // "options" is item 6 and tab 7.
    const std::pair<const char *, int> tabs[] = {
        {"options", 7}, {"gravity", 4}, {"tools1", 5}, {"fiber", 1}};
    for (const auto &[tab, number] : tabs) {
        SCOPED_TRACE(tab);
        ModelerRun run(squareRow({"Scalp"}));
        // Going through "guides" first means that the "fiber" case really parks the controls shown
        // at opening and brings them back, instead of choosing the tab that is already up.
        ASSERT_EQ(run.run("tab guides\ntab " + std::string(tab) + "\n"), 0);
        expectTabShown(run.atClose(), number);
        // Switching moves controls only sideways; the always visible ones and the "fiber"
        // tab's (shown when the panel opened) come back exactly where they were.
        for (size_t i = 0; i < run.atClose().size(); ++i) {
            EXPECT_EQ(run.atClose()[i].y, run.atOpen()[i].y) << "control " << i;
            const bool shownAtOpen = PANEL_CONTROLS[i].tab == 0 || PANEL_CONTROLS[i].tab == 1;
            // A control has a visible x to compare with only if it was shown at opening. Fiber tab
            // controls qualify only when that tab is shown again; after "tab gravity" they are
            // parked at -800, which expectTabShown has already checked.
            if (shownAtOpen && (PANEL_CONTROLS[i].tab == 0 || number == 1)) {
                EXPECT_EQ(run.atClose()[i].x, run.atOpen()[i].x) << "control " << i;
            }
        }
    }
}

TEST(ModelerPanel, CountersShowTheCurrentSurfaceAndTheGrowTotal)
{
    struct Case {
        const char *script;
        const char *current;
        const char *total;
    };
    // With F fibers, G segments and one side the counts are F(G + 1) points and FG polygons: the
    // defaults 100 and 3 give 400 and 300. Six sides give F(6G + 1) = 1900 points and 6FG = 1800
    // polygons. In the two-surface case B adds 50 x 4 = 200 points and 50 x 3 = 150 polygons to
    // A's 400 and 300, hence a total of 600 and 450.
    const Case cases[] = {
        {"", "0pnts, 0pols", "0pnts, 0pols tot"},
        {"set grow 1\n", "400pnts, 300pols", "400pnts, 300pols tot"},
        {"set grow 1\nset \"fiber sides\" 6\n", "1900pnts, 1800pols", "1900pnts, 1800pols tot"},
        // A ribbon is counted as a line (it writes 2G + 1 points per fiber).
        {"set grow 1\nset \"fiber sides\" 2\n", "400pnts, 300pols", "400pnts, 300pols tot"},
        {"set grow 1\nset \"segment qty\" 0\n", "100pnts, 0pols", "100pnts, 0pols tot"},
        {"set grow 1\nset grow 0\n", "0pnts, 0pols", "0pnts, 0pols tot"},
        {"set grow 1\nsurface B\nset grow 1\nset \"fiber qty\" 50\n", "200pnts, 150pols",
         "600pnts, 450pols tot"},
        {"set grow 1\nsurface B\n", "0pnts, 0pols", "400pnts, 300pols tot"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        ModelerRun run(squareRow({"A", "B"}));
        ASSERT_EQ(run.run(std::string(c.script) + "cancel\n"), 0);
        // No surface grows until a script says so, so both counters start at zero in every case.
        EXPECT_EQ(control(run.atOpen(), "InfoControl#1").text, "0pnts, 0pols");
        EXPECT_EQ(control(run.atOpen(), "InfoControl#2").text, "0pnts, 0pols tot");
        EXPECT_EQ(control(run.atClose(), "InfoControl#1").text, c.current);
        EXPECT_EQ(control(run.atClose(), "InfoControl#2").text, c.total);
    }
}

// Every setting control keeps its value on the current surface: set on "A", shown for "B",
// shown again for "A".
TEST(ModelerPanel, ControlsShowTheCurrentSurfaceAgainAfterASwitch)
{
    struct Setting {
        const char *label;
        const char *value;
        double shown; // the value the control shows afterwards
        double defaultShown;
    };
    // In each row the value set differs from the default. Otherwise a control that ignored the
    // switch of surface would show the expected number by chance.
    const Setting settings[] = {
        {"fiber qty", "500", 500, 100},
        {"fiber length", "0.25", 0.25, 0.2},
        {"segment qty", "0", 0, 3},
        {"fiber sides", "16", 16, 1},
        {"fiber radius", "0.01", 0.01, 0.005},
        {"angle", "90", 90, 0},
        {"taper %", "29", 29, 0}, // 29 x 0.01 x 100 is a hair below 29
        {"length %", "35", 35, 0},
        {"jitter x%", "58", 58, 0},
        {"jitter y%", "40", 40, 0},
        {"jitter z%", "1", 1, 0},
        {"strength %", "70", 70, 30},
        {"curl %", "58", 58, 0},
        {"curl turns", "25", 25, 10},
        {"kink %", "99", 99, 0},
        {"randomize curling", "1", 1, 0},
        {"hide", "1", 1, 0},
    };
    std::string script;
    for (const Setting &s : settings)
        script += "set \"" + std::string(s.label) + "\" " + s.value + "\n";
    // One run leaves one closing record, so two runs are needed: the first stops on B, which must
    // still show defaults, and the second returns to A, which must show what was set.
    ModelerRun onB(squareRow({"A", "B"}));
    ASSERT_EQ(onB.run(script + "surface B\ncancel\n"), 0);
    ModelerRun backOnA(squareRow({"A", "B"}));
    ASSERT_EQ(backOnA.run(script + "surface B\nsurface A\ncancel\n"), 0);
    for (const Setting &s : settings) {
        SCOPED_TRACE(s.label);
        const ControlRecord &b = control(onB.atClose(), s.label);
        const ControlRecord &a = control(backOnA.atClose(), s.label);
        // Float controls are recorded in floatValue and the other settings listed here in
        // intValue. The kind found on B serves for A too, since both runs look up the same label.
        if (b.kind == "FloatControl") {
            EXPECT_DOUBLE_EQ(b.floatValue, s.defaultShown);
            EXPECT_DOUBLE_EQ(a.floatValue, s.shown);
        } else {
            EXPECT_EQ(b.intValue, static_cast<int>(s.defaultShown));
            EXPECT_EQ(a.intValue, static_cast<int>(s.shown));
        }
    }
}

TEST(ModelerPanel, NegativeLengthsBecomeZeroInFieldAndControl)
{
    ModelerRun run(cube("Cube"));
    // There is no "cancel", so the panel closes with OK and the build writes the fibers that are
    // examined below.
    ASSERT_EQ(run.run("set grow 1\n"
                      "set \"fiber length\" -1\n"
                      "set \"fiber radius\" -0.5\n"),
              0);
    EXPECT_EQ(control(run.atClose(), "fiber length").floatValue, 0.0);
    EXPECT_EQ(control(run.atClose(), "fiber radius").floatValue, 0.0);
    // Fibers of length 0: every point of a fiber is its root.
    const Mesh added = run.added();
    // Without this check an empty build would pass, because the loop would have nothing to
    // compare.
    ASSERT_GT(added.polygons.size(), 0u);
    for (const host::MeshPolygon &polygon : added.polygons) {
        const auto points = host::pointsOf(added, polygon);
        // The two indices may differ while the positions must be equal. Exact comparison is
        // intended: a length of zero leaves no rounding to allow for.
        EXPECT_EQ(added.points[points[0]], added.points[points[1]]);
    }
}

TEST(ModelerPanel, DragButtonsMoveTheirFieldsByTheLayerSize)
{
    ModelerRun run(cube("Cube"));
    ASSERT_EQ(run.run("set DragButtonControl#1 100\nset DragButtonControl#2 100\ncancel\n"), 0);
    // Subtracting the defaults, 0.2 and 0.005, leaves the distance that the drag of 100 moved each
    // field. The step follows the layer's size, so only its sign and the ratio of the two steps
    // are tested, not a fixed number.
    const double lengthStep = control(run.atClose(), "fiber length").floatValue - 0.2;
    const double radiusStep = control(run.atClose(), "fiber radius").floatValue - 0.005;
    EXPECT_GT(lengthStep, 0.0);
    EXPECT_NEAR(lengthStep, 10.0 * radiusStep, 1e-12);

    ModelerRun below(cube("Cube"));
    // A long drag to the left would take the length far below zero; the field has to stop at
    // exactly 0.
    ASSERT_EQ(below.run("set DragButtonControl#1 -100000\ncancel\n"), 0);
    EXPECT_EQ(control(below.atClose(), "fiber length").floatValue, 0.0);
}

TEST(ModelerPanel, ResetCurrentSurfaceRestoresItsDefaultsInPlace)
{
    // Five surfaces with the reset one in the middle show whether its place is kept. A record
    // removed and added again at the end would change the popup's order or its value.
    ModelerRun run(squareRow({"S1", "S2", "S3", "S4", "S5"}));
    ASSERT_EQ(run.run("set grow 1\n"
                      "surface S3\n"
                      "set grow 1\n"
                      "set \"fiber qty\" 7\n"
                      "set \"taper %\" 50\n"
                      "tab options\n"
                      "press \"reset current surface\"\n"
                      "cancel\n"),
              0);
    const PanelRecord &panel = run.atClose();
    const ControlRecord &popup = control(panel, "current surface");
    EXPECT_EQ(popup.items, (std::vector<std::string>{"S1", "S2", "S3", "S4", "S5"}));
    // Popup values count from 0, so S3 is 2.
    EXPECT_EQ(popup.intValue, 2);
    EXPECT_EQ(control(panel, "fiber qty").intValue, 100);
    EXPECT_EQ(control(panel, "taper %").intValue, 0);
    EXPECT_EQ(control(panel, "grow").intValue, 0);
    // If the reset kept S3's grow flag and its 7 fibers, this would read 28pnts, 21pols and the
    // total would rise to 428 and 321.
    EXPECT_EQ(control(panel, "InfoControl#1").text, "0pnts, 0pols");
    EXPECT_EQ(control(panel, "InfoControl#2").text, "400pnts, 300pols tot"); // S1 still grows
}

// The colour requesters and the About panel open as panels of their own titles.
TEST(ModelerPanel, OptionButtonsOpenTheirPanels)
{
    const std::pair<const char *, const char *> buttons[] = {
        {"fiber color", "Fiber Color"}, {"bkg color", "Background Color"}, {"about", "About"}};
    for (const auto &[button, title] : buttons) {
        SCOPED_TRACE(button);
        ModelerRun run(squareRow({"Scalp"}));
        // The main panel's actions end with "cancel"; the block from "panel" to "end" answers the
        // panel with that title, which the button press opens.
        ASSERT_EQ(run.run("set grow 1\ntab options\npress \"" + std::string(button) +
                          "\"\ncancel\npanel \"" + title + "\"\nok\nend\n"),
                  0);
        // The run's status does not tell whether the titled panel was answered, so the script's
        // own result is checked as well.
        EXPECT_TRUE(run.panels.finishScript()) << run.panels.scriptError();
    }
}

} // namespace
} // namespace kempt::plexmod::test
