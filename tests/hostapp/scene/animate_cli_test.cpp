// kempt animate on small scenes, run as a user runs it.
#include "../../tools/run_command.h"

#include "hostapp/mesh/mesh_file.h"
#include "hostapp/mesh/obj_file.h"
#include "hostapp/scene/displacement_pass.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace kempt::host {
namespace {

namespace fs = std::filesystem;

// Runs the kempt binary's animate command on scenes in a scratch folder and checks its exit
// status, its standard error and the files it leaves. Most tests write a scene with writeScene(),
// pass its path and an output pattern to animate(), then read the OBJ files back and compare
// points with values worked out from the frame number. The fixture keeps scenes in the scratch
// folder itself and results in its "out" subfolder, so outputs() lists results without the inputs.
// The recorder plug-in gives displacements that are simple to predict; the sample scene and the
// bad model use the anchor instead.
const std::string fixtures = KEMPT_FIXTURE_DIR;

class AnimateCommand : public testing::Test {
protected:
    void SetUp() override
    {
        scratch_ = std::make_unique<kempt::test::ScratchFolder>("kempt-animate");
        folder_ = scratch_->path();
        // Created up front because the command does not make a missing output folder: the
        // OUT/missing row of the failure table expects an error for one.
        fs::create_directories(folder_ / "out");
    }
    void TearDown() override { scratch_.reset(); }

    std::string writeScene(const std::string &body, const std::string &name = "scene.toml")
    {
        const std::string path = (folder_ / name).string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is handed to a command.
        std::ofstream(path) << "[scene]\nfps = 10\nfirst_frame = 0\nlast_frame = 3\n"
                               "plugins = [\"" RECORDER_PLUGIN "\"]\n"
                            << body;
        return path;
    }

    CommandResult animate(const std::string &arguments)
    {
        return runCommand(kemptBinary() + " animate " + arguments);
    }

    std::vector<std::string> outputs() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder_ / "out"))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives entries in no specified order, so the names are sorted to
        // compare equal to a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<kempt::test::ScratchFolder> scratch_;

    fs::path folder_;
};

// "hair" is displaced by the recorder (up by the time) and sits in "mover", which travels from
// x = 0 at frame 0 to x = 3 at frame 3.
const std::string movingHair = R"(
[[objects]]
name = "mover"

[[objects.keys]]
frame = 0
position = [0, 0, 0]

[[objects.keys]]
frame = 3
position = [3, 0, 0]

[[objects]]
name = "hair"
parent = "mover"
file = ")" + fixtures + R"(/line.obj"

[objects.displacement]
server = "TEST_Recorder"
)";

// Standard error without the last line when it is the summary of what was written.
std::string withoutSummary(const std::string &err)
{
    const std::size_t last = err.rfind("kempt: wrote ");
    // The summary counts only where it begins a line, at position 0 or just after a newline.
    // Otherwise the text comes back whole, so a stray match shows up in the caller's comparison.
    if (last == std::string::npos || (last != 0 && err[last - 1] != '\n'))
        return err;
    // The newline before the summary stays: "error: x\nkempt: wrote 1 ..." becomes "error: x\n".
    return err.substr(0, last);
}

// The mover's keys put it at x = frame, and the recorder adds the time to y. At 10 frames per
// second, point 1 of frame 2 is therefore expected at x = 2, y = 1 + 0.2.
TEST_F(AnimateCommand, WritesTheFramesAskedForInWorldSpace)
{
    const std::string scene = writeScene(movingHair);
    const CommandResult result =
        animate(scene + " --frames 2-3 -o " + (folder_ / "out/f-%03d.obj").string());
    ASSERT_EQ(result.status, 0) << result.err;
    // No progress line when standard error is no terminal: only the summary.
    EXPECT_EQ(result.err, "kempt: wrote 2 frames, " + (folder_ / "out/f-002.obj").string() +
                              " to " + (folder_ / "out/f-003.obj").string() +
                              " with their .mtl files (3 points and 2 polygons each)\n");
    // Each frame's OBJ and its material library.
    EXPECT_EQ(outputs(),
              (std::vector<std::string>{"f-002.mtl", "f-002.obj", "f-003.mtl", "f-003.obj"}));
    for (int frame : {2, 3}) {
        const Mesh mesh =
            readObj((folder_ / ("out/f-00" + std::to_string(frame) + ".obj")).string());
        // The sizes are asserted, not just expected, because the loop below indexes three points.
        ASSERT_EQ(mesh.points.size(), 3u);
        ASSERT_EQ(mesh.polygons.size(), 2u);
        const double time = frameStartTime(frame, 10.0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(mesh.points[k].x, frame * 1.0);
            EXPECT_DOUBLE_EQ(mesh.points[k].y, k + time);
        }
    }
}

TEST_F(AnimateCommand, DefaultsToTheScenesFramesAndPattern)
{
    const std::string scene = writeScene(movingHair);
    // Without -o the files go to the working directory under the default pattern, so the command
    // is started inside "out", where outputs() looks. The frame range 0 to 3 comes from the scene
    // header.
    const CommandResult result = runCommand("cd " + (folder_ / "out").string() + " && " +
                                            kemptBinary() + " animate " + scene);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(outputs(),
              (std::vector<std::string>{"frame-0000.mtl", "frame-0000.obj", "frame-0001.mtl",
                                        "frame-0001.obj", "frame-0002.mtl", "frame-0002.obj",
                                        "frame-0003.mtl", "frame-0003.obj"}));
}

// With five passes the later ones step back from the frame time by a fifth of a frame. For frame 3
// at 10 frames per second they run at 0.3, 0.28, 0.26, 0.24 and 0.22, so writing from the last
// pass would put point 1 at y = 1.22 instead of 1.3.
TEST_F(AnimateCommand, PassesDoNotChangeTheWrittenFrame)
{
    const std::string scene = writeScene(movingHair);
    ASSERT_EQ(
        animate(scene + " --frames 3 --passes 5 -o " + (folder_ / "out/p%d.obj").string()).status,
        0);
    const Mesh mesh = readObj((folder_ / "out/p3.obj").string());
    EXPECT_DOUBLE_EQ(mesh.points[1].y, 1.0 + frameStartTime(3, 10.0))
        << "the frame is written from the pass at its own time";
}

TEST_F(AnimateCommand, PlugInMessagesGoToStandardError)
{
    // movingHair ends inside the [objects.displacement] table, so the appended key becomes that
    // displacement's saved lines. The recorder takes the line "fail" as a request to report an
    // error.
    const std::string scene = writeScene(movingHair + "lines = [\"fail\"]\n");
    const CommandResult result =
        animate(scene + " --frames 1 -o " + (folder_ / "out/m%d.obj").string());
    // A plug-in's error does not fail the command: the frame is still written, with undisplaced
    // points.
    EXPECT_EQ(result.status, 0) << result.err;
    // The message names frame 0 although only frame 1 was asked for, because the run starts at
    // frame 0 whatever range is written.
    EXPECT_EQ(withoutSummary(result.err),
              "error: TEST_Recorder on object 'hair', frame 0: asked to fail\n"
              "       The object keeps its undisplaced points.\n");
}

// The README's sample scene, with the plug-ins beside kempt: the head moves along +x from frame 5
// to frame 12, and the anchor's dynamics make the hair's tips trail behind it, overshoot when it
// stops and settle again. This holds only when the host passes every frame at exactly
// f x (1 / fps) from a rest pass at 0.0.
TEST_F(AnimateCommand, RunsTheSampleSceneWithTrailingTips)
{
    const std::string examples = std::string(KEMPT_SOURCE_DIR) + "/docs/examples";
    // Frame 4 is still at rest, before the head starts, and 4 to 59 inclusive makes 56 frames.
    const CommandResult result = animate(examples + "/swinging-hair.toml --frames 4-59 -o " +
                                         (folder_ / "out/s%02d.obj").string());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(withoutSummary(result.err), "");
    EXPECT_EQ(outputs().size(), 2 * 56u); // OBJ and MTL

    const Mesh hair = readMesh(examples + "/hair.lwo");
    const std::size_t perFiber = 7; // six segments
    // The head's expected path: 0 up to frame 5, 0.4 from frame 12, and linear between, so frame 6
    // gives 0.4 / 7, about 0.057. It must agree with the keys in the sample scene.
    auto headX = [](int frame) {
        return frame <= 5 ? 0.0 : frame >= 12 ? 0.4 : 0.4 * (frame - 5) / 7;
    };
    // Mean x offset of the tips from where the head would carry them undisplaced.
    auto tipOffset = [&](int frame) {
        // The zero is added by hand to match the %02d in the output pattern, so frame 6 reads
        // s06.obj.
        const Mesh world = readObj((folder_ / ("out/s" + std::string(frame < 10 ? "0" : "") +
                                               std::to_string(frame) + ".obj"))
                                       .string());
        // The hair is the last object in the written mesh, so its points are the final ones and
        // start where the head's end.
        const std::size_t first = world.points.size() - hair.points.size();
        double sum = 0.0;
        int tips = 0;
        // The tip is the last of a fiber's seven points, so the loop visits indices 6, 13, 20 and
        // so on. Taking away the head's travel and the tip's own rest position leaves just the
        // sway.
        for (std::size_t k = perFiber - 1; k < hair.points.size(); k += perFiber, ++tips)
            sum += world.points[first + k].x - headX(frame) - hair.points[k].x;
        return sum / tips;
    };
    // Head and hair arrive in other tools as two objects.
    const Mesh frame = readObj((folder_ / "out/s04.obj").string());
    // A part holds its name, its first point and its first polygon. The head starts at 0, 0, and
    // the hair's starts are the totals less the hair's own counts.
    EXPECT_EQ(frame.parts, (std::vector<MeshPart>{{"head", 0, 0},
                                                  {"hair", frame.points.size() - hair.points.size(),
                                                   frame.polygons.size() - hair.polygons.size()}}));
    // The offset falls below its value at frame 5 because the head moves towards +x while the tips
    // lag.
    EXPECT_LT(tipOffset(6), tipOffset(5) - 0.004) << "the tips trail as the head starts";
    // The head stands still from frame 12 on, so a rise in the offset comes from the tips' own
    // motion.
    EXPECT_GT(tipOffset(13), tipOffset(12) + 0.004) << "and swing on when it stops";
    EXPECT_NEAR(tipOffset(40), tipOffset(59), 0.001) << "then come back to rest";
    // The final offset is also compared with frame 5, the last one before the head moves, so
    // settling in a bent position would fail.
    EXPECT_LT(std::fabs(tipOffset(59) - tipOffset(5)), 0.004);
}

TEST_F(AnimateCommand, AnchorReportsOneBadModelOnceAndLeavesItsPoints)
{
    // 50 one-point fibers: no fiber layout fits 50 points and 50 polygons.
    std::ofstream dots(folder_ / "dots.obj");
    for (int i = 0; i < 50; ++i)
        dots << "v " << i * 0.1 << " 0.5 " << -i * 0.05 << "\n";
    // OBJ files number vertices from 1, hence 1 to 50 here against 0 to 49 above.
    for (int i = 1; i <= 50; ++i)
        dots << "p " << i << "\n";
    // This stream has a name and would stay open until the test ends, so it is closed here to
    // flush the points before the command reads them.
    dots.close();
    const std::string scene = (folder_ / "dots.toml").string();
    std::ofstream(scene) << "[scene]\nfps = 30\nfirst_frame = 0\nlast_frame = 5\n"
                            "plugins = [\"" KEMPT_PLUGIN_DIR "/anchor.p\"]\n"
                            "[[objects]]\nname = \"dots\"\nfile = \"dots.obj\"\n"
                            "[objects.displacement]\nserver = \"ZANTO_Anchor\"\n";

    // With no --frames, all six frames of the scene run, yet the error below is expected just
    // once.
    const CommandResult result = animate(scene + " -o " + (folder_ / "out/d%d.obj").string());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(withoutSummary(result.err), "error: Bad model\n       wrong poly/point count\n");
    const Mesh source = readObj((folder_ / "dots.obj").string());
    // The first and last frames are compared exactly: after the error the points stay as they were
    // read.
    for (int frame : {0, 5}) {
        const Mesh written =
            readObj((folder_ / ("out/d" + std::to_string(frame) + ".obj")).string());
        EXPECT_EQ(written.points, source.points) << "frame " << frame;
    }
}

// One row of the failure table: what to run and how it must fail.
struct Failure {
    const char *arguments; // after SCENE; OUT stands for the output folder
    // Added after the five-line header of writeScene().
    const char *sceneBody;
    // In the table, 2 goes with arguments that are rejected as such, and 1 with a scene or an
    // output folder that cannot be used.
    int status;
    const char *message; // part of standard error
};

TEST_F(AnimateCommand, FailuresExplainThemselvesAndWriteNothing)
{
    const Failure failures[] = {
        {"--frames 3-1", "", 2, "kempt: --frames 3-1 is not a frame range"},
        {"--frames x", "", 2, "is not a frame range"},
        {"--frames -2", "", 2, "is not a frame range"},
        {"-o OUT/plain.obj", "", 2, "is not a frame pattern"},
        {"-o OUT/%d-%d.obj", "", 2, "is not a frame pattern"},
        {"-o OUT/%s.obj", "", 2, "is not a frame pattern"},
        {"--passes 0", "", 2, "--passes 0 is not a pass count"},
        {"--bogus", "", 2, "--bogus"},
        {"", "[[objects]]\nname = 3\n", 1, "scene.toml:7: objects[0].name: expected a string"},
        {"", "[[objects]]\nname = \"o\"\nfile = \"gone.obj\"\n", 1,
         "scene.toml:6: object 'o': cannot open the file"},
        {"", "[[objects]]\nname = \"o\"\n[objects.displacement]\nserver = \"NONE\"\n", 1,
         "scene.toml:8: object 'o': no loaded plug-in has the displacement NONE"},
        {"-o OUT/missing/f%d.obj", "", 1, "/out/missing does not exist"},
        {"-o OUT/f-%d.ply", "", 2, "f-%d.ply: cannot tell the mesh format from the name"},
        {"-o OUT/f-%999999999d.obj", "", 2, "is not a frame pattern"},
    };
    for (const Failure &failure : failures) {
        SCOPED_TRACE(failure.arguments + std::string(" / ") + failure.sceneBody);
        const std::string scene = writeScene(failure.sceneBody);
        std::string arguments = failure.arguments;
        // Rows that give no -o receive a valid pattern. The failure then has to come from the row
        // itself, and a frame written by mistake would land where outputs() sees it.
        if (const std::size_t out = arguments.find("OUT"); out != std::string::npos)
            arguments.replace(out, 3, (folder_ / "out").string());
        else if (arguments.find("-o") == std::string::npos)
            arguments += " -o " + (folder_ / "out/f%d.obj").string();
        const CommandResult result = animate(scene + " " + arguments);
        EXPECT_EQ(result.status, failure.status) << result.err;
        EXPECT_NE(result.err.find(failure.message), std::string::npos) << result.err;
        // The folder is shared by the rows, so a file left by one of them fails the later ones
        // too.
        EXPECT_TRUE(outputs().empty());
    }
    const CommandResult missing = animate((folder_ / "none.toml").string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.toml: cannot open the scene file"), std::string::npos);

    const std::string badPlugin = (folder_ / "bad.toml").string();
    // The fixture exists and can be opened, so this reaches the check of the file's content, not
    // the one for a missing file.
    std::ofstream(badPlugin) << "[scene]\nplugins = [\"" << fixtures << "/line.obj\"]\n";
    const CommandResult notPlugin = animate(badPlugin);
    EXPECT_EQ(notPlugin.status, 1);
    EXPECT_NE(notPlugin.err.find("line.obj: not a plug-in file"), std::string::npos)
        << notPlugin.err;
}

} // namespace
} // namespace kempt::host
