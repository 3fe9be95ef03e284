// kempt panel ZANTO_Vcomp: the compositor's panel answered from the command line, the filters'
// lines saved into the scene.
#include "../tools/run_command.h"
#include "compositor_host.h"
#include "hostapp/scene/scene_file.h"
#include "scenes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kempt::comptress::test {
namespace {

// Runs the kempt program's panel command on a scene file written for each test, then judges it by
// exit status, error text, the filter lines stored in the file, or the preview picture. write must
// come before panel, because the command reads that file and on success saves into it;
// compositorLines then parses it again from disk. readText serves the opposite check, that a
// failed command leaves the file's text unchanged.
std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CompositorPanelCommand : public testing::Test {
protected:
    void SetUp() override
    {
        // Named after the running test, so no two tests of this fixture share a scene file.
        scene_ = scratchFolder() + "/" +
                 testing::UnitTest::GetInstance()->current_test_info()->name() + ".toml";
    }
    // The 8 characters cut from the fixture are its "[scene]\n" heading. A new heading with the
    // plugins and background goes in front, so the fixture's remaining scene keys still fall in
    // the same table.
    void write(bool preFilter)
    {
        // Wider than the preview's plate, so that the reduction fills every column of it.
        std::string objects = fiberScene("", "two_fibers.lwo", 2, 2).substr(8);
        const std::string small = "frame_width = 64\nframe_height = 48";
        objects.replace(objects.find(small), small.size(), "frame_width = 320\nframe_height = 240");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a command reads it. The ZANTO_Vcomp filter is written last, which compositorLines
        // relies on.
        std::ofstream(scene_) << "[scene]\nplugins = [\"" KEMPT_PLUGIN_DIR "/anchor.p\", \"" KEMPT_PLUGIN_DIR
                                 "/comptress.p\"]\nbackground = [0.5, 0.5, 0.5]\n"
                              << objects
                              << (preFilter ? "[[filters]]\nserver = \"ZANTO_Vcomp_pre\"\n" : "")
                              << "[[filters]]\nserver = \"ZANTO_Vcomp\"\n";
    }
    CommandResult panel(const std::string &arguments)
    {
        // The arguments are pasted in as they stand, so a test must itself quote a label that
        // contains spaces.
        return runCommand(std::string(KEMPT_BINARY_DIR) + "/kempt panel ZANTO_Vcomp " + scene_ +
                          " " + arguments);
    }
    std::vector<std::string> compositorLines()
    {
        const host::Scene saved = host::readSceneFile(scene_);
        return saved.filters.back().lines;
    }
    std::string scene_;
};

TEST_F(CompositorPanelCommand, SavesTheFilterLines)
{
    write(false);
    const CommandResult result = panel("--set \"cloned fiber qty=20\"");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = compositorLines();
    // Seven lines for each of the two objects. A setting of the second object therefore sits 7
    // places after the same one of the first: Vqty at 3 and 10. The assertion also guards the
    // indexing below.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[3], "Vqty 20");
    EXPECT_EQ(lines[10], "Vqty 10") << "the second object keeps its value";
}

TEST_F(CompositorPanelCommand, ObjectChoosesThePopupItem)
{
    write(false);
    // Both settings go to hair2, whose lines start at index 7: its radius is at 1 + 7 = 8 and its
    // "On" at 5 + 7 = 12.
    const CommandResult result = panel("--object hair2 --set \"cluster radius mm=12.5\" --set on=1");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = compositorLines();
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[1], "Vradius 5.000000");
    EXPECT_EQ(lines[8], "Vradius 12.500000");
    EXPECT_EQ(lines[12], "On 1");
}

TEST_F(CompositorPanelCommand, PreviewIsThePanelsThreeHundredBy225Area)
{
    write(true);
    const std::string png = scratchFolder() + "/preview.png";
    const CommandResult result = panel("--set on=1 --preview " + png);
    ASSERT_EQ(result.status, 0) << result.err;
    const Picture preview = readPng(png);
    ASSERT_EQ(preview.width, 300);
    ASSERT_EQ(preview.height, 225);
    // The first frame was rendered before the panel opened: the preview holds its grey
    // background (black would mean nothing was rendered), and the clones over it.
    EXPECT_NEAR(preview.at(5, 5)[0], 127, 1);
    // The limit of 120 lies below the grey and its tolerance, so background pixels are not counted
    // as clones.
    int clonePixels = 0;
    for (int y = 0; y < 225; ++y)
        for (int x = 0; x < 300; ++x)
            clonePixels += preview.at(x, y)[0] < 120;
    EXPECT_GT(clonePixels, 20) << "the unshaded clones, black over the grey";
}

TEST_F(CompositorPanelCommand, FailuresLeaveTheSceneAsItWas)
{
    // Without the pre-filter, which the first case depends on: with it in the scene, the preview
    // request would have no reason to fail.
    write(false);
    const std::string before = readText(scene_);
    // Status 1 is for requests the scene or the panel cannot meet, 2 for an argument that is not
    // well formed.
    const struct {
        std::string arguments;
        int status;
        std::string message;
    } failures[] = {
        {"--preview out.png", 1, "runs no ZANTO_Vcomp_pre filter"},
        {"--object nobody", 1, "has no object named 'nobody'"},
        {"--set \"cloned fiber qtty=3\"", 1, "no control labelled \"cloned fiber qtty\""},
        {"--set qty", 2, "is not LABEL=VALUE"},
    };
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.arguments);
        const CommandResult result = panel(failure.arguments);
        EXPECT_EQ(result.status, failure.status) << result.err;
        EXPECT_NE(result.err.find(failure.message), std::string::npos) << result.err;
        // Compared after each case, not once at the end, because all cases share one file and each
        // must find it unchanged.
        EXPECT_EQ(readText(scene_), before);
    }
}

} // namespace
} // namespace kempt::comptress::test
