// The panel services driven by scripts, through the probe plug-in loaded with dlopen.
#include "tests/hostapp/panels/probe_run.h"

#include <filesystem>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace kempt::host::testing {
namespace {

using Lines = std::vector<std::string>;

// Pixels decoded from a PNG, three bytes each, row after row from the top with no padding. When
// the file cannot be read, rgb stays empty, so the tests check the width before they ask for a
// pixel.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // Checks no bounds: x and y must lie inside the picture. In a picture 64 wide, at(10, 40)
    // starts at byte (40 * 64 + 10) * 3 = 7710. The result is a list of ints so that it compares
    // directly with the colour constants below and a failed test prints numbers instead of
    // characters.
    std::vector<int> at(int x, int y) const
    {
        const unsigned char *p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
};

Picture readPng(const std::string &path)
{
    Picture picture;
    int channels = 0;
    // The last argument makes stb_image deliver three channels whatever the file holds, and the
    // size computed below relies on that; channels receives the file's own count.
    unsigned char *data = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3);
    if (data) {
        // The pixels are copied because the buffer belongs to stb_image and is released on the
        // next line.
        picture.rgb.assign(data, data + size_t(picture.width) * size_t(picture.height) * 3);
        stbi_image_free(data);
    }
    return picture;
}

// Works only while a test is running, since current_test_info() is null otherwise. The test's name
// is part of the path, which keeps tests from overwriting each other's pictures. Files of an
// earlier run stay in the folder until they are written again.
std::string snapshotFolder()
{
    std::string folder = std::string(KEMPT_BINARY_DIR) + "/tests/panel_snapshots/" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(folder);
    return folder;
}

// Compared exactly, without tolerance, so the tests pick pixels well inside a flat area and away
// from the edges of the triangle.
const std::vector<int> red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0};

TEST(PanelProbe, OpensThroughDlopenAndClosesWithOkAtTheEndOfItsScript)
{
    ProbeRun probe;
    // The script has no "ok" line: running out of actions is itself what closes the panel, with OK
    // unless another ending was set.
    EXPECT_EQ(probe.run(""), HOST_DONE);
    EXPECT_FALSE(probe.panels.scriptFailed()) << probe.panels.scriptError();
    // The number after "open" is the panel's answer: 1 for OK, 0 for cancel.
    EXPECT_EQ(probe.first("open"), "open 1");
    EXPECT_EQ(probe.linesStartingWith("close").size(), 1u);
    // Values the plug-in sets raise no events, and the slider kept 250 within 0..100.
    EXPECT_TRUE(probe.linesStartingWith("event").empty());
    EXPECT_EQ(probe.first("level start"), "level start 100");
    EXPECT_EQ(probe.finalValue("count"), "10");
    // Holds on the panel services must be balanced: whatever the plug-in acquired has to be
    // released by the time the run is over.
    EXPECT_EQ(probe.session.globals().holdCount(HOST_PANEL_SERVICES_NAME), 0);
    // front() is evaluated only when the expectation fails, which is when there is a note to show;
    // on an empty list it would be undefined.
    EXPECT_TRUE(probe.panels.notes().empty()) << probe.panels.notes().front();
}

TEST(PanelProbe, CancelEndingClosesWithCancel)
{
    ProbeRun probe;
    PanelScript script = PanelScript::parse("set count 4");
    // Replaces the OK that would otherwise follow the last action. It has to be set before run()
    // takes the script over.
    script.setEnding(PanelScript::Ending::Cancel);
    probe.run(std::move(script));
    EXPECT_EQ(probe.first("open"), "open 0");
    // Cancelling changes the answer of the panel but does not roll back its controls: the 4 is
    // still there to be read.
    EXPECT_EQ(probe.finalValue("count"), "4");
}

// The name is the one the probe reports the value under, which can differ from the label in the
// script: "extra/hide" is reported as "hideExtra".
struct ValueCase {
    const char *script;
    const char *name;
    const char *expected;
};

TEST(PanelProbe, ScriptedValuesReachThePlugInAsTheControlsKeepThem)
{
    // List items can be given by text or by index counted from 0, which is why "set objects 1"
    // gives "Cube" when "(none)" is item 0. Pressing a check box toggles it, so two presses bring
    // flag back to 0. The last two rows run the same script and read two values, to show that
    // setting the "hide" on the extra tab leaves the one on the main tab alone.
    const ValueCase cases[] = {
        {"set count 25", "count", "25"},
        {"set count 99", "count", "50"},    // above the range 1..50
        {"set count -3", "count", "1"},     // below it
        {"set level 1000", "level", "100"}, // SliderControl 0..100
        {"set ratio 0.25", "ratio", "0.25"},
        {"set name \"two words\"", "name", "two words"},
        {"set flag on", "flag", "1"},
        {"press flag", "flag", "1"},
        {"press flag\npress flag", "flag", "0"},
        {"set mode gamma", "mode", "2"},
        {"set mode 1", "mode", "1"},
        {"set \"  mode \" \" beta \"", "mode", "1"}, // blanks around labels and items ignored
        {"set dynamic three", "dynamic", "2"},       // items from count and name callbacks
        {"set path /tmp/some.dat", "path", "/tmp/some.dat"},
        {"set objects Sphere", "objects", "Sphere"},
        {"set objects 1", "objects", "Cube"}, // 0 is "(none)"
        {"set objects Sphere\nset objects (none)", "objects", "(none)"},
        {"surface Scalp", "surface", "1"}, // the "current surface" popup
        {"set hide 1", "hide", "1"},       // the one shown on the main tab
        {"set extra/hide 1", "hideExtra", "1"},
        {"set extra/hide 1", "hide", "0"},
    };
    for (const ValueCase &c : cases) {
        // A new run for each row, so that no value set by one script is seen by the next.
        ProbeRun probe;
        probe.run(c.script);
        // Values out of range are clamped without failing the script: "set count 99" ends at 50
        // and reports no error.
        EXPECT_FALSE(probe.panels.scriptFailed()) << c.script << ": " << probe.panels.scriptError();
        EXPECT_EQ(probe.finalValue(c.name), c.expected) << c.script;
        EXPECT_EQ(probe.first("open"), "open 1") << c.script;
    }
}

TEST(PanelProbe, EventsRunForUserChangesInOrderAndNotForPlugInSets)
{
    ProbeRun probe;
    // The order of these lines is the order expected of the events below. "press color" stands in
    // the middle to show that the actions after it wait until the nested panel has closed.
    probe.run("set count 7\n"
              "set flag 1\n"
              "set ratio 1.5\n"
              "set vector 1 2.5 -3\n"
              "press color\n"
              "set objects Sphere\n");
    // The count handler sets "level" itself: that raises no event.
    EXPECT_EQ(probe.linesStartingWith("event"),
              (Lines{"event count 7 viewport 64", "event flag 1", "event ratio 1.5",
                     "event vector 1 2.5 -3", "event color", "event objects Sphere"}));
    // The script never sets level, so the 14 comes from the handler that ran for count 7.
    EXPECT_EQ(probe.finalValue("level"), "14");
    // The colour panel opened inside the "color" event, had no actions and closed with OK.
    EXPECT_EQ(probe.first("color "), "color 1 10 20 30");
}

TEST(PanelProbe, NestedPanelRunsItsOwnBlockWhileTheMainPanelWaits)
{
    ProbeRun probe;
    // The two "Probe Color" blocks are taken out of the main list, which leaves press, set count,
    // press. Each opening of that panel uses up the next block with its title: the first press
    // gets the block ending in "ok", the second the one ending in "cancel".
    probe.run("press color\n"
              "set count 3\n"
              "panel \"Probe Color\"\n"
              "  set RGBControl#1 255 300 0\n"
              "  ok\n"
              "end\n"
              "press color\n"
              "panel \"Probe Color\"\n"
              "  cancel\n");
    ASSERT_FALSE(probe.panels.scriptFailed()) << probe.panels.scriptError();
    // The 300 was clamped to 255. The second panel starts again from 10 20 30 instead of the
    // colour chosen before, and reports 0 for cancel.
    EXPECT_EQ(probe.linesStartingWith("color "), (Lines{"color 1 255 255 0", "color 0 10 20 30"}));
    EXPECT_EQ(probe.linesStartingWith("event"),
              (Lines{"event color", "event count 3 viewport 64", "event color"}));
    EXPECT_EQ(probe.first("open"), "open 1");
    // True because both blocks were used; a block whose panel never opened would make it fail.
    EXPECT_TRUE(probe.panels.finishScript()) << probe.panels.scriptError();
}

TEST(PanelProbe, PanelClosedAndReopenedFromItsOwnEventGoesOnWithItsActions)
{
    ProbeRun probe;
    // The block may stand after the main "ok", because blocks are matched by title when a panel
    // opens and not by their place in the script. If the reopened panel began the main list again,
    // "press reopen" would run a second time; instead it continues with "set count 9".
    probe.run("press reopen\n"
              "set count 9\n"
              "ok\n"
              "panel \"Probe Side\"\n"
              "  ok\n"
              "end\n");
    ASSERT_FALSE(probe.panels.scriptFailed()) << probe.panels.scriptError();
    EXPECT_EQ(probe.first("reopen "), "reopen 1 1");
    EXPECT_EQ(probe.first("open"), "open 1");
    EXPECT_EQ(probe.finalValue("count"), "9");
    EXPECT_EQ(probe.linesStartingWith("close").size(), 2u); // the plug-in's close, then ok
}

TEST(PanelProbe, GhostedControlRefusesSetUntilDrawnNormally)
{
    {
        ProbeRun probe;
        probe.run("set locked 5");
        EXPECT_EQ(probe.panels.scriptError(), "line 1: set locked 5: \"locked\" is ghosted");
        // A failed action cancels the panel instead of skipping to the next line.
        EXPECT_EQ(probe.first("open"), "open 0");
    }
    {
        ProbeRun probe;
        probe.run("set unlock 1\nset locked 5\nset unlock 0\nset locked 6");
        EXPECT_EQ(probe.panels.scriptError(), "line 4: set locked 6: \"locked\" is ghosted");
        // The refused 6 raises no event; only the accepted 5 does.
        EXPECT_EQ(probe.linesStartingWith("event locked"), (Lines{"event locked 5"}));
    }
}

// The qualifiers are appended to the drag line as they stand. The three numbers are the codes the
// callbacks must receive for the press, each move and the release.
struct MouseCase {
    const char *qualifiers;
    int press, move, release;
};

TEST(PanelProbe, DragReachesTheMouseCallbacksWithQualifiersInPanelCoordinates)
{
    // The codes are sums of bits. In these rows 0x20 is set for press and release but not for
    // moves, 0x80 goes with the left button and 0x40 with the right while it is held, and shift,
    // ctrl and alt add 0x01, 0x02 and 0x04. So shift+right presses with 0x40 + 0x20 + 0x01 = 0x61
    // and releases with 0x21. The last two rows expect the same codes for a plus and for a blank
    // between qualifiers.
    const MouseCase cases[] = {
        {"", 0xa0, 0x80, 0x20},            // rotate: left button
        {"alt", 0xa4, 0x84, 0x24},         // pan
        {"right", 0x60, 0x40, 0x20},       // zoom
        {"ctrl", 0xa2, 0x82, 0x22},        // guide point pick and drag
        {"shift", 0xa1, 0x81, 0x21},       // transform tool
        {"shift+right", 0x61, 0x41, 0x21}, // transform about z
        {"shift right", 0x61, 0x41, 0x21},
    };
    for (const MouseCase &c : cases) {
        ProbeRun probe;
        // From 10,10 to 30,20 in 4 steps, both points counted from the control's own corner.
        probe.run(std::string("drag OpenGLControl#1 10 10 30 20 4 ") + c.qualifiers);
        ASSERT_FALSE(probe.panels.scriptFailed()) << probe.panels.scriptError();
        std::vector<int> hot = probe.hotRect("view");
        // Adds the corner of the control to a point inside it, since the callbacks receive panel
        // coordinates.
        auto at = [&](int x, int y) {
            return std::to_string(hot[0] + x) + " " + std::to_string(hot[1] + y);
        };
        // Sixteen characters hold the longest result: "0x", eight hex digits and the closing zero.
        char press[16], move[16], release[16];
        std::snprintf(press, sizeof press, "0x%02x", c.press);
        std::snprintf(move, sizeof move, "0x%02x", c.move);
        std::snprintf(release, sizeof release, "0x%02x", c.release);
        // Mouse callbacks run with the main view's context current (viewport 64 wide).
        EXPECT_EQ(probe.linesStartingWith("button"),
                  (Lines{std::string("button ") + press + " " + at(10, 10) + " viewport 64",
                         std::string("button ") + release + " " + at(30, 20) + " viewport 64"}))
            << c.qualifiers;
        // Four steps give four moves. Across, each step is 5 pixels; down, it is 2.5, so the
        // heights 12.5 and 17.5 are rounded up to 13 and 18. The last move lands on the end point,
        // and the starting point gets a press but no move.
        EXPECT_EQ(probe.linesStartingWith("move"),
                  (Lines{std::string("move ") + move + " " + at(15, 13),
                         std::string("move ") + move + " " + at(20, 15),
                         std::string("move ") + move + " " + at(25, 18),
                         std::string("move ") + move + " " + at(30, 20)}))
            << c.qualifiers;
        // The event gives the mouse in the control's own coordinates, so the corner is not added
        // here.
        EXPECT_EQ(probe.first("event view"), "event view mouse 30 20") << c.qualifiers;
    }
}

TEST(PanelProbe, ClickIsAPressAndAReleaseWithoutMoves)
{
    ProbeRun probe;
    // Press and release fall on the same point, and the ctrl bit 0x02 is present in both codes.
    probe.run("click OpenGLControl#1 5 6 ctrl");
    std::vector<int> hot = probe.hotRect("view");
    std::string at = std::to_string(hot[0] + 5) + " " + std::to_string(hot[1] + 6);
    EXPECT_EQ(probe.linesStartingWith("button"),
              (Lines{"button 0xa2 " + at + " viewport 64", "button 0x22 " + at + " viewport 64"}));
    EXPECT_TRUE(probe.linesStartingWith("move").empty());
}

TEST(PanelProbe, KeysReachTheKeyCallback)
{
    ProbeRun probe;
    // A single character stands for itself, so "key 0" sends 0x30 and not code 0; longer words are
    // names such as left or f3, or a numeric code.
    probe.run("key left\nkey -\nkey 0\nkey f3\nkey 0x1037");
    EXPECT_EQ(probe.linesStartingWith("key"),
              (Lines{"key 0x1010", "key 0x2d", "key 0x30", "key 0x1033", "key 0x1037"}));
}

TEST(PanelProbe, DragButtonReportsTheDistanceSinceItsLastEvent)
{
    ProbeRun probe;
    // The first drag moves 9 pixels in 3 steps and reports 3 each time, not the running total 3,
    // 6, 9. The second starts afresh at 6: measured from the 9 where the first ended, its first
    // event would be -6 instead of -3.
    probe.run("drag DragButtonControl#1 0 0 9 0 3\ndrag DragButtonControl#1 6 0 0 0 2");
    EXPECT_EQ(probe.linesStartingWith("event nudge"),
              (Lines{"event nudge 3", "event nudge 3", "event nudge 3", "event nudge -3",
                     "event nudge -3"}));
}

TEST(PanelProbe, FileButtonTakesTheQueuedAnswerOfTheFileRequester)
{
    {
        ProbeRun probe;
        // The answer must be queued before the press, because the requester takes it at the moment
        // it is opened.
        probe.run("file /data/settings.kmp\npress path");
        EXPECT_EQ(probe.finalValue("path"), "/data/settings.kmp");
        EXPECT_EQ(probe.linesStartingWith("event path"), (Lines{"event path /data/settings.kmp"}));
        // Stops the test here if no request was recorded, since the next line reads the first one.
        ASSERT_EQ(probe.session.files().requests().size(), 1u);
        EXPECT_EQ(probe.session.files().requests()[0].title, "path");
    }
    {
        ProbeRun probe; // nothing queued: the requester is cancelled and nothing changes
        probe.run("press path");
        EXPECT_TRUE(probe.linesStartingWith("event path").empty());
        // A cancelled requester is a normal outcome and no script error, so the panel still closes
        // with OK.
        EXPECT_EQ(probe.first("open"), "open 1");
    }
}

TEST(PanelProbe, OpenGlControlsKeepTheirOwnStateAndShareDisplayLists)
{
    ProbeRun probe;
    // The folder goes into the script without quotes, so the build path must not contain blanks,
    // which would split it into several words.
    std::string folder = snapshotFolder();
    // The tab change redraws the whole panel, so the main view draws again after the second
    // view set its own clear colour.
    probe.run("set count 33\nset name kempt\nset mode beta\nset flag 1\nset objects Sphere\n"
              "set vector 0.5 1 2\nset path /tmp/hair.kmp\ntab extra\n"
              "snapshot OpenGLControl#1 " +
              folder +
              "/view.png\n"
              "snapshot second " +
              folder +
              "/second.png\n"
              "snapshot panel " +
              folder +
              "/panel.png\n"
              "snapshot count " +
              folder + "/count.png\n");
    ASSERT_FALSE(probe.panels.scriptFailed()) << probe.panels.scriptError();
    // One draw comes before the tab change and one from it. The snapshots add none, and both draws
    // find the main view's own viewport of 64.
    EXPECT_EQ(
        probe.linesStartingWith("view draw"),
        (Lines{"view draw 1 mode 1 list 1 viewport 64", "view draw 2 mode 1 list 1 viewport 64"}));
    // The second view uses the same list number as the main view but has its own viewport.
    EXPECT_EQ(probe.first("second draw"), "second draw 1 list 1 viewport 32");

    Picture view = readPng(folder + "/view.png");
    // Also guards the pixel checks: with a missing file the width is 0 and at() would read past an
    // empty vector.
    ASSERT_EQ(view.width, 64);
    ASSERT_EQ(view.height, 48);
    EXPECT_EQ(view.at(32, 24), red);
    EXPECT_EQ(view.at(1, 1), blue);
    EXPECT_EQ(view.at(32, 2), blue); // the apex points up: the rows were not flipped the wrong way
    EXPECT_EQ(view.at(10, 40), red); // inside the triangle's lower left corner

    Picture second = readPng(folder + "/second.png");
    ASSERT_EQ(second.width, 32);
    // The same red shape as in the main view, on a different clear colour: the lists are shared,
    // the state is not.
    EXPECT_EQ(second.at(16, 16), red);
    EXPECT_EQ(second.at(1, 1), green);

    Picture panel = readPng(folder + "/panel.png");
    std::vector<int> hot = probe.hotRect("view");
    // The rectangle is x, y, width, height; the panel has to reach beyond the view's right edge
    // before its pixels are read at that offset.
    ASSERT_GT(panel.width, hot[0] + hot[2]);
    // The same points as in view.png, moved by the view's corner, which shows that the panel
    // picture contains the OpenGL images in their places.
    EXPECT_EQ(panel.at(hot[0] + 32, hot[1] + 24), red);
    EXPECT_EQ(panel.at(hot[0] + 1, hot[1] + 1), blue);
    std::vector<int> secondHot = probe.hotRect("second");
    EXPECT_EQ(panel.at(secondHot[0] + 1, secondHot[1] + 1), green);

    // For an ordinary control only the size is checked, so the test does not depend on how its
    // text is drawn.
    Picture count = readPng(folder + "/count.png");
    EXPECT_GT(count.width, 30);
    EXPECT_EQ(count.height, 19);
}

// An empty message means that the script must run without an error.
struct ErrorCase {
    const char *script;
    const char *message;
};

TEST(PanelProbe, ScriptErrorNamesTheLineAndCancelsThePanel)
{
    const ErrorCase cases[] = {
        {"set count 5\nset ratio 2\n\nset \"no such\" 3\nset flag 1",
         "line 4: set \"no such\" 3: no control labelled \"no such\" (labels: \"second\", "
         "\"count\", "
         "\"ratio\", \"name\", \"flag\", \"mode\", \"dynamic\", \"locked\", \"unlock\", \"level\", "
         "\"color\", \"reopen\", \"path\", \"hide\", \"extra/hide\", \"vector\", \"objects\", "
         "\"current surface\")"},
        {"set count many", "line 1: set count many: \"many\" is not a whole number"},
        {"set OpenGLControl#1 2",
         "line 1: set OpenGLControl#1 2: OpenGLControl#1 is a OpenGLControl, "
         "which holds no value; use click or drag"},
        {"set OpenGLControl#3 2",
         "line 1: set OpenGLControl#3 2: no control OpenGLControl#3 (the panel "
         "has 2 OpenGLControls)"},
        {"set mode delta", "line 1: set mode delta: \"mode\" has no item \"delta\" (items: 0 "
                           "\"alpha\", 1 \"beta\", 2 \"gamma\")"},
        {"press count",
         "line 1: press count: \"count\" is a MiniSliderControl; press takes buttons, "
         "check boxes and file buttons (use set)"},
        {"press color 1", "line 1: press color 1: \"color\" is a button and takes no value"},
        {"tab extra\nset hide 1",
         "line 2: set hide 1: 2 controls are labelled \"hide\"; name one as "
         "TAB/hide"},
        {"surface Hair", "line 1: surface Hair: \"current surface\" has no item \"Hair\" (items: 0 "
                         "\"Skin\", 1 \"Scalp\")"},
        {"tab nowhere", "line 1: tab nowhere: no tab \"nowhere\" (tabs: 0 \"main\", 1 \"extra\")"},
        {"click hide 1 1\nclick objects 1 1", "line 2: click objects 1 1: \"objects\" is a "
                                              "LWListControl; click takes buttons, check boxes, "
                                              "areas, canvases and OpenGL controls (use set)"},
        {"set vector 1 2", "line 1: set vector 1 2: \"vector\" (FVecControl) takes three numbers"},
        {"set extra/hide 1\ntab main\nclick extra/hide 2 2", ""}, // fine: the tab is shown again
        {"drag OpenGLControl#1 0 0 5 5 spin",
         "line 1: drag OpenGLControl#1 0 0 5 5 spin: unknown "
         "qualifier \"spin\" (qualifiers: shift, ctrl, alt, left, right)"},
        {"ok\nset count 3", "line 2: set count 3: never ran: its panel closed before it"},
    };
    for (const ErrorCase &c : cases) {
        ProbeRun probe;
        probe.run(c.script);
        EXPECT_EQ(probe.panels.scriptError(), c.message) << c.script;
        // Two kinds of row are left out: those that expect no error, and the script beginning with
        // "ok", whose panel has already closed with OK when the leftover line is reported.
        if (*c.message && std::string(c.script).rfind("ok", 0) != 0) {
            EXPECT_EQ(probe.first("open"), "open 0") << c.script;
            // The error must close the panel once, not once for the error and again for the end of
            // the script.
            EXPECT_EQ(probe.linesStartingWith("close").size(), 1u) << c.script;
        }
    }
}

TEST(PanelProbe, ScriptErrorInANestedPanelCancelsEveryOpenPanel)
{
    ProbeRun probe;
    // The error occurs while the main panel still waits inside "press color". Both panels then
    // answer 0, and the waiting "set count 3" is dropped, which is why no count event appears.
    probe.run("press color\nset count 3\npanel \"Probe Color\"\nset RGBControl#1 1 2\n");
    EXPECT_EQ(
        probe.panels.scriptError(),
        "line 4: set RGBControl#1 1 2: RGBControl#1 (RGBControl) takes three whole numbers 0..255");
    EXPECT_EQ(probe.first("color "), "color 0 10 20 30");
    EXPECT_EQ(probe.first("open"), "open 0");
    EXPECT_TRUE(probe.linesStartingWith("event count").empty());
}

TEST(PanelProbe, FinishScriptReportsBlocksWhosePanelNeverOpened)
{
    ProbeRun probe;
    probe.run("set count 2\npanel \"Never\"\n  ok\nend\n");
    // Must be checked before finishScript(): while the run lasts, an unused block may still find
    // its panel, so it becomes an error only when the script is declared finished.
    EXPECT_FALSE(probe.panels.scriptFailed());
    EXPECT_FALSE(probe.panels.finishScript());
    EXPECT_EQ(probe.panels.scriptError(),
              "line 2: panel \"Never\": no panel of that title was opened");
}

} // namespace
} // namespace kempt::host::testing
