// The clip and settings controls of the Modeler panel through plexmod.p: "clip object" with the
// host's file requester, its outline and "hide", "self-collision", and the "save surface" /
// "load surface" buttons.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostapp/mesh/lwob.h"
#include "modeler_harness.h"
#include "tests/support/scratch_folder.h"

namespace kempt::plexmod::test {
namespace {

using Bytes = std::vector<char>;

// The files of one test process, removed when it ends.
std::string tempPath(const std::string &name)
{
    static const kempt::test::ScratchFolder folder("clip-panel");
    return folder.file("clip_panel_" + name);
}

Bytes readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string quotedPath(const std::string &path)
{
    return "\"" + path + "\"";
}

// The closed box [lo, hi] as an LWOB object of six squares.
std::string writeBox(const std::string &name, const double lo[3], const double hi[3])
{
    Mesh box = cube("Clip");
    for (host::MeshPoint &p : box.points) {
        p.x = lo[0] + (p.x + 1) / 2 * (hi[0] - lo[0]);
        p.y = lo[1] + (p.y + 1) / 2 * (hi[1] - lo[1]);
        p.z = lo[2] + (p.z + 1) / 2 * (hi[2] - lo[2]);
    }
    const std::string path = tempPath(name);
    host::writeLwob(box, path);
    return path;
}

// A run whose "File Request" answers come from the script's `file` lines.
struct ClipRun : ModelerRun {
    explicit ClipRun(Mesh mesh) : ModelerRun(std::move(mesh))
    {
        panels.setFileAnswerQueue(
            [this](const std::string &path) { session.files().queueAnswer(path); });
    }
};

// Root and tip heights of the line fibers a build added (4 segments each).
struct Fiber {
    host::MeshPoint root;
    host::MeshPoint tip;
};

std::vector<Fiber> fibersOf(const Mesh &added)
{
    std::vector<Fiber> fibers;
    for (std::size_t i = 0; i + 4 < added.points.size(); i += 5)
        fibers.push_back({added.points[i], added.points[i + 4]});
    return fibers;
}

// Straight line fibers of 4 segments, 2 long, on the unit square.
constexpr const char *STRAIGHT_FIBERS = "set grow 1\n"
                                        "set \"fiber qty\" 30\n"
                                        "set \"segment qty\" 4\n"
                                        "set \"fiber length\" 2\n"
                                        "set \"strength %\" 0\n";

TEST(ClipObjectPanel, TheChosenObjectCutsTheFibersThatCrossIt)
{
    const double lo[3] = {-1.0, 0.3, -1.0};
    const double hi[3] = {0.5, 1.0, 2.0};
    const std::string box = writeBox("half_box.lwo", lo, hi);
    struct Case {
        const char *what;
        std::string actions;
        bool cut;
    };
    const Case cases[] = {
        {"chosen", "file " + quotedPath(box) + "\nset \"clip object\" 1\n", true},
        // Asked again while ticked and cancelled: the tree goes, nothing is clipped.
        {"requester cancelled after a load",
         "file " + quotedPath(box) + "\nset \"clip object\" 1\nset \"clip object\" 1\n", false},
        {"switched off",
         "file " + quotedPath(box) + "\nset \"clip object\" 1\nset \"clip object\" 0\n", false},
        {"a file that cannot be opened",
         "file " + quotedPath(tempPath("missing.lwo")) + "\nset \"clip object\" 1\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClipRun run(squareRow({"Skin"}));
        ASSERT_EQ(run.run(std::string(STRAIGHT_FIBERS) + c.actions), HOST_DONE);
        const std::vector<Fiber> fibers = fibersOf(run.added());
        ASSERT_EQ(fibers.size(), 30u);
        int cut = 0;
        for (const Fiber &f : fibers) {
            const bool crosses = c.cut && f.root.x < 0.5;
            EXPECT_NEAR(f.tip.y, crosses ? 0.276 : 2.0, 5e-4) << "root x " << f.root.x;
            cut += crosses;
        }
        if (c.cut) {
            EXPECT_GT(cut, 5);
        }
        if (std::string(c.what) == "a file that cannot be opened") {
            const std::vector<std::string> messages = run.messages();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], "error: Failed to open file");
        } else {
            EXPECT_TRUE(run.messages().empty());
        }
    }
}

// White pixels of the main view: only the clip object's outline is drawn white (the grid is
// off).
int whitePixels(host::Panel &panel)
{
    host::Control *view = panel.nthOfKind(host::ControlKind::OpenGL, 1);
    if (!view || !view->surface)
        return -1;
    view->surface->finish();
    int white = 0;
    for (int y = 0; y < view->surface->height(); ++y)
        for (int x = 0; x < view->surface->width(); ++x) {
            std::uint8_t rgba[4];
            view->surface->pixelTopDown(x, y, rgba);
            white += rgba[0] == 255 && rgba[1] == 255 && rgba[2] == 255;
        }
    return white;
}

// One square whose fourth corner lies 1e-5 off the plane of the first three.
std::string writeWarpedQuad()
{
    Mesh quad;
    const double c[3] = {0.5, 0.6, 0.5};
    const double u[3] = {0.0, 0.0, 0.4};
    const double v[3] = {0.4, 0.0, 0.0};
    addSquare(quad, c, u, v, "Clip");
    quad.points[3].y += 1e-5;
    const std::string path = tempPath("warped.lwo");
    host::writeLwob(quad, path);
    return path;
}

// The outline is drawn while "clip object" is ticked and "tools2/hide" is not, also for an object
// that was refused; it goes with the tree when the box is unticked or the requester cancelled.
TEST(ClipObjectPanel, TheOutlineShowsWhatWasReadWhileTheBoxIsTicked)
{
    const std::string warped = writeWarpedQuad();
    const double lo[3] = {0.2, 0.3, 0.2};
    const double hi[3] = {0.8, 0.9, 0.8};
    const std::string box = writeBox("outline_box.lwo", lo, hi);
    const std::string warpedMessage =
        "error: Non-planar or convex polygons in / clipping objects are not allowed.";
    struct Case {
        const char *what;
        std::string actions;
        bool outlineShown;
        std::vector<std::string> messages;
    };
    const std::string chooseBox = "file " + quotedPath(box) + "\nset \"clip object\" 1\n";
    const std::string chooseWarped = "file " + quotedPath(warped) + "\nset \"clip object\" 1\n";
    const Case cases[] = {
        {"a box", chooseBox, true, {}},
        {"a box, hidden", chooseBox + "set tools2/hide 1\n", false, {}},
        {"a warped quad", chooseWarped, true, {warpedMessage}},
        {"a warped quad, hidden", chooseWarped + "set tools2/hide 1\n", false, {warpedMessage}},
        {"a box, the requester cancelled", chooseBox + "set \"clip object\" 1\n", false, {}},
        {"a box, unticked and ticked for a missing file",
         chooseBox + "set \"clip object\" 0\nfile " + quotedPath(tempPath("none.lwo")) +
             "\nset \"clip object\" 1\n",
         false,
         {"error: Failed to open file"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClipRun run(squareRow({"Skin"}));
        int white = -1;
        run.afterScript = [&](host::Panel &panel) { white = whitePixels(panel); };
        ASSERT_EQ(run.run("set grow 1\n" + c.actions), HOST_DONE);
        EXPECT_EQ(run.messages(), c.messages);
        if (c.outlineShown)
            EXPECT_GT(white, 20);
        else
            EXPECT_EQ(white, 0);
    }
}

// The floor square and a ceiling of the layer over it at height 0.3, facing down. The fibers
// rise straight up, against the gravity arrow's direction, and meet the ceiling head on: with
// nothing to slide along they stop where they are.
TEST(SelfCollisionPanel, FibersStayUnderACeilingOfTheLayerWhileTicked)
{
    Mesh mesh = squareRow({"Skin"});
    const double c[3] = {0.5, 0.3, 0.5};
    const double u[3] = {0.5, 0.0, 0.0};
    const double v[3] = {0.0, 0.0, 0.5};
    addSquare(mesh, c, u, v, "Ceiling");
    struct Case {
        const char *actions;
        bool underCeiling;
    };
    const Case cases[] = {
        {"", false},
        {"set self-collision 1\n", true},
        {"set self-collision 1\nset self-collision 0\n", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.actions);
        ClipRun run(mesh);
        ASSERT_EQ(run.run(std::string("surface Skin\n") + STRAIGHT_FIBERS + k.actions), HOST_DONE);
        const Mesh added = run.added();
        ASSERT_EQ(added.points.size(), 30u * 5);
        double highest = -1e9;
        for (const host::MeshPoint &p : added.points)
            highest = std::max(highest, p.y);
        if (k.underCeiling)
            EXPECT_LE(highest, 0.3 + 1e-9);
        else
            EXPECT_NEAR(highest, 2.0, 1e-9);
    }
}

// --- Surface settings files ------------------------------------------------------------------

// Settings of surface A that differ from the defaults in every kind of field.
constexpr const char *LOOK = "set \"fiber qty\" 77\n"
                             "set \"segment qty\" 5\n"
                             "set \"fiber sides\" 3\n"
                             "set \"fiber length\" 0.75\n"
                             "set \"fiber radius\" 0.02\n"
                             "set \"taper %\" 40\n"
                             "set angle 15\n"
                             "set \"length %\" 30\n"
                             "set \"jitter y%\" 20\n"
                             "set \"curl %\" 50\n"
                             "set \"curl turns\" 25\n"
                             "set \"kink %\" 10\n"
                             "set \"randomize curling\" 1\n"
                             "set \"length clip\" 1\n";

TEST(SettingsFilePanel, ASurfaceSavedAndLoadedIntoAnotherEqualsItFieldByField)
{
    const std::string fromA = tempPath("a.kset");
    const std::string fromB = tempPath("b.kset");
    const std::string defaultsB = tempPath("b_defaults.kset");
    std::remove(fromA.c_str());
    std::remove(fromB.c_str());
    ClipRun run(squareRow({"A", "B"}));
    ASSERT_EQ(run.run(std::string("surface B\npress \"save surface\" ") + quotedPath(defaultsB) +
                      "\nsurface A\n" + LOOK + "press \"save surface\" " + quotedPath(fromA) +
                      "\nsurface B\npress \"load surface\" " + quotedPath(fromA) +
                      "\npress \"save surface\" " + quotedPath(fromB) + "\n"),
              HOST_DONE);
    const Bytes a = readBytes(fromA);
    ASSERT_EQ(a.size(), 404u);
    EXPECT_EQ(std::string(a.data(), 7), "KEMPT 2");
    EXPECT_EQ(readBytes(fromB), a);
    EXPECT_NE(readBytes(defaultsB), a);

    // The panel shows B with A's look; B is still the current surface.
    const PanelRecord &shown = run.atClose();
    EXPECT_EQ(control(shown, "current surface").intValue, 1);
    EXPECT_EQ(control(shown, "fiber qty").intValue, 77);
    EXPECT_EQ(control(shown, "taper %").intValue, 40);
    EXPECT_EQ(control(shown, "curl turns").intValue, 25);
    EXPECT_EQ(control(shown, "length clip").intValue, 1);
}

TEST(SettingsFilePanel, OnlyACompleteFileWithTheMagicLoads)
{
    const std::string saved = tempPath("look.kset");
    {
        ClipRun run(squareRow({"A"}));
        ASSERT_EQ(run.run(std::string(LOOK) + "press \"save surface\" " + quotedPath(saved) + "\n"),
                  HOST_DONE);
    }
    const Bytes look = readBytes(saved);
    ASSERT_EQ(look.size(), 404u);

    struct Case {
        const char *what;
        Bytes file;
        bool loads;
    };
    Bytes seventh = look;
    seventh[6] = '3';
    Bytes eighth = look;
    eighth[7] = 'x';
    Bytes shortened(look.begin(), look.end() - 1);
    Bytes longer = look;
    longer.push_back('!');
    const Case cases[] = {
        {"as saved", look, true},
        {"any eighth byte", eighth, true},
        {"longer than a record", longer, true},
        {"a 3 for the 2", seventh, false},
        {"one byte short", shortened, false},
        {"empty", Bytes{}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = tempPath("candidate.kset");
        const std::string after = tempPath("after.kset");
        writeBytes(file, c.file);
        ClipRun run(squareRow({"B"}));
        ASSERT_EQ(run.run("press \"load surface\" " + quotedPath(file) +
                          "\npress \"save surface\" " + quotedPath(after) + "\n"),
                  HOST_DONE);
        const Bytes result = readBytes(after);
        ASSERT_EQ(result.size(), 404u);
        EXPECT_EQ(result == look, c.loads);
        // The panel shows what the record holds, loaded or not.
        EXPECT_EQ(control(run.atClose(), "fiber qty").intValue, c.loads ? 77 : 100);
    }
}

} // namespace
} // namespace kempt::plexmod::test
