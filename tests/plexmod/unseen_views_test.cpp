// The Modeler tool through plexmod.p with views no one sees, as a command-line run that saves no
// picture has them: the host makes no OpenGL context and the tool draws nothing, yet the panel
// lists the layer's surfaces and the build writes what a run with the views on screen writes;
// views looked at late (a snapshot, a click) show exactly what views seen throughout show.
#include <gtest/gtest.h>

#include <cstdint>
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

const kempt::test::ScratchFolder &scratch()
{
    static const kempt::test::ScratchFolder folder("unseen-views");
    return folder;
}

std::string scratchFile(const std::string &name)
{
    return scratch().file(name);
}

Bytes readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A run whose "File Request" answers come from the script's `file` lines.
struct FileRun : ModelerRun {
    FileRun(Mesh mesh, bool unseen) : ModelerRun(std::move(mesh))
    {
        panels.setViewsUnseen(unseen);
        panels.setFileAnswerQueue(
            [this](const std::string &path) { session.files().queueAnswer(path); });
    }
};

// What a run left: the layer's additions, the "current surface" popup as it closed, the
// pictures its snapshots saved, and how many OpenGL contexts the host made meanwhile.
struct RunResult {
    int status = -1;
    Mesh added;
    std::vector<std::string> surfaceItems;
    int surfaceChoice = -1;
    std::vector<Bytes> pictures;
    std::uint64_t contexts = 0;
    int viewsDrawn = 0; // OpenGL controls whose draw callback ran
};

RunResult runTool(const Mesh &mesh, bool unseen, const std::string &script,
                  const std::vector<std::string> &pictures = {})
{
    RunResult result;
    const std::uint64_t before = host::GlContextGroup::contextsCreated();
    FileRun run(mesh, unseen);
    run.afterScript = [&](host::Panel &panel) {
        for (const auto &control : panel.controls())
            if (control->kind() == host::ControlKind::OpenGL && control->viewDrawn)
                ++result.viewsDrawn;
    };
    result.status = run.run(script);
    result.contexts = host::GlContextGroup::contextsCreated() - before;
    result.added = run.added();
    const ControlRecord &popup = control(run.atClose(), "current surface");
    result.surfaceItems = popup.items;
    result.surfaceChoice = popup.intValue;
    for (const std::string &picture : pictures)
        result.pictures.push_back(readBytes(picture));
    return result;
}

TEST(UnseenViews, AHeadlessRunMakesNoContextDrawsNothingAndListsTheSurfaces)
{
    const Mesh mesh = squareRow({"Scalp", "Skin", "Scalp", "Brows"});
    const std::string script = "surface Skin\nset grow 1\nset \"fiber qty\" 40\n"
                               "set \"fiber sides\" 4\nset \"jitter x%\" 30\n";
    const RunResult seen = runTool(mesh, false, script);
    const RunResult unseen = runTool(mesh, true, script);
    ASSERT_EQ(unseen.status, HOST_DONE);
    EXPECT_EQ(unseen.contexts, 0u) << "no OpenGL context while no one looks";
    EXPECT_EQ(unseen.viewsDrawn, 0) << "no view drawn while no one looks";
    EXPECT_GT(seen.contexts, 0u);
    EXPECT_GT(seen.viewsDrawn, 0);
    EXPECT_EQ(unseen.surfaceItems, (std::vector<std::string>{"Scalp", "Skin", "Brows"}));
    EXPECT_EQ(unseen.surfaceChoice, 1);
    EXPECT_EQ(unseen.surfaceItems, seen.surfaceItems);
    EXPECT_EQ(unseen.surfaceChoice, seen.surfaceChoice);
    EXPECT_EQ(unseen.added.polygons.size(), 40u * 3u * 4u); // fibers x segments x sides
    EXPECT_TRUE(unseen.added == seen.added) << "the build differs from the one seen throughout";
}

// The same script, the views seen throughout or only from a snapshot or a click on: the same
// pictures and the same build.
TEST(UnseenViews, ViewsLookedAtLateShowWhatViewsSeenThroughoutShow)
{
    const std::string view = scratchFile("view.png");
    const std::string panel = scratchFile("panel.png");
    const std::string first = scratchFile("first.png");
    const std::string snapshots =
        "snapshot OpenGLControl#1 \"" + view + "\"\nsnapshot panel \"" + panel + "\"\n";

    Mesh box = cube("Clip");
    for (host::MeshPoint &p : box.points) {
        // Over one half of the first square of squareRow, across the fibers' way up.
        p.x = 0.25 * p.x + 0.3;
        p.y = 0.25 * p.y + 0.6;
        p.z = 0.25 * p.z + 0.5;
    }
    const std::string boxPath = scratchFile("box.lwo");
    host::writeLwob(box, boxPath);

    struct Case {
        const char *what;
        Mesh mesh;
        std::string script;
        std::vector<std::string> pictures;
    };
    const Case cases[] = {
        {"tubes on two surfaces",
         squareRow({"Scalp", "Skin"}),
         "set grow 1\nset \"fiber sides\" 4\nsurface Skin\nset grow 1\nset \"fiber qty\" 60\n" +
             snapshots,
         {view, panel}},
        {"nothing grows", cube("Cube"), snapshots, {view, panel}},
        {"the grid and the length clip quad",
         cube("Cube"),
         "set grow 1\ntab options\nset grid 1\ntab tools2\nset \"length clip\" 1\n" + snapshots,
         {view, panel}},
        {"a clip object read while no one looked",
         squareRow({"Skin"}),
         "set grow 1\nset \"fiber length\" 1\nset \"strength %\" 0\nfile \"" + boxPath +
             "\"\nset \"clip object\" 1\ntab tools2\n" + snapshots,
         {view, panel}},
        {"the gravity tab's arrow",
         cube("Cube"),
         "set grow 1\ntab gravity\nset \"strength %\" 80\n" + snapshots,
         {view, panel}},
        {"a snapshot first, then changes",
         cube("Cube"),
         "snapshot panel \"" + first + "\"\nset grow 1\nset \"fiber qty\" 300\n" + snapshots,
         {first, view, panel}},
        {"a guide picked with the mouse",
         squareRow({"Skin"}),
         "set grow 1\nset \"fiber length\" 0.5\nkey f4\npress guide\n"
         "click OpenGLControl#1 180 180\nkey f1\n" +
             snapshots,
         {view, panel}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult seen = runTool(c.mesh, false, c.script, c.pictures);
        const RunResult late = runTool(c.mesh, true, c.script, c.pictures);
        ASSERT_EQ(seen.status, HOST_DONE);
        ASSERT_EQ(late.status, HOST_DONE);
        EXPECT_GT(late.contexts, 0u) << "the pictures need the views' contexts";
        ASSERT_EQ(late.pictures.size(), seen.pictures.size());
        for (std::size_t i = 0; i < seen.pictures.size(); ++i) {
            EXPECT_FALSE(seen.pictures[i].empty()) << c.pictures[i];
            EXPECT_TRUE(late.pictures[i] == seen.pictures[i])
                << c.pictures[i] << " differs from the one of views seen throughout";
        }
        EXPECT_TRUE(late.added == seen.added) << "the build differs";
    }
}

} // namespace
} // namespace kempt::plexmod::test
