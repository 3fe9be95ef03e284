// kempt panel: the anchor's panel answered from --set, its lines saved into the scene.
#include "../../tools/run_command.h"

#include "hostapp/scene/scene_file.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include <unistd.h>

namespace kempt::host {
namespace {

namespace fs = std::filesystem;

const std::string fixtures = KEMPT_FIXTURE_DIR;

// Reads the raw bytes, so comparisons also notice changes in spacing or line ends. A file that
// cannot be opened gives an empty string.
std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives every test its own folder and a fresh scene of three objects, in this order: "Ball"
// without a displacement, "hair" carrying ZANTO_Anchor and "other" carrying TEST_Recorder. The
// tests rely on that order when they index into the objects.
class PanelCommand : public testing::Test {
protected:
    void SetUp() override
    {
        scratch_ = std::make_unique<kempt::test::ScratchFolder>("kempt-panel");
        folder_ = scratch_->path();
        fs::create_directories(folder_);
        scene_ = (folder_ / "scene.toml").string();
        // The stream is a temporary, so it is closed at the end of this statement and the whole
        // scene is in the file before a command reads it. The saved lines of "hair" name the
        // object "Ball", so that object has to exist in the scene.
        std::ofstream(scene_) << "[scene]\nplugins = [\"" KEMPT_PLUGIN_DIR
                                 "/anchor.p\", \"" RECORDER_PLUGIN "\"]\n"
                                 "[[objects]]\nname = \"Ball\"\n"
                                 "[[objects]]\nname = \"hair\"\nfile = \""
                              << fixtures
                              << "/line.obj\"\n"
                                 "[objects.displacement]\nserver = \"ZANTO_Anchor\"\n"
                                 "lines = [\"Version 2.00\", \"Sides 1\", \"Segs 2\", \"Ball\", "
                                 "\"Damping 0.500000\", \"Spring 0.500000\", \"Type 2\", "
                                 "\"Density 1.000000\"]\n"
                                 "[[objects]]\nname = \"other\"\nfile = \""
                              << fixtures
                              << "/line.obj\"\n"
                                 "[objects.displacement]\nserver = \"TEST_Recorder\"\n"
                                 "lines = [\"kept \\\"as\\\" is\"]\n";
    }
    void TearDown() override { scratch_.reset(); }

    // The arguments are appended as one piece of text, so a value containing a space must bring
    // its own quotes.
    CommandResult panel(const std::string &arguments)
    {
        return runCommand(kemptBinary() + " panel " + arguments);
    }

    std::unique_ptr<kempt::test::ScratchFolder> scratch_;

    fs::path folder_;
    std::string scene_;
};

TEST_F(PanelCommand, SavesTheLinesThePanelLeaves)
{
    // The control takes percent while the saved line holds a fraction: 30 becomes "Damping
    // 0.300000". The restoring force is not set, so it keeps its 0.5.
    const CommandResult result =
        panel("ZANTO_Anchor " + scene_ + " --object hair --set damping=30");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "hair: Damping=0.300 Restore=0.500\n");
    const Scene saved = readSceneFile(scene_);
    EXPECT_EQ(
        saved.objects[1].displacement->lines,
        (std::vector<std::string>{"Version 2.00", "Sides 1", "Segs 2", "Ball", "Damping 0.300000",
                                  "Spring 0.500000", "Type 2", "Density 1.000000"}))
        << "the gravity object named in the lines is found and saved again";
    // The object that was not edited must keep its line, including the inner quotes, which are
    // escaped in the TOML text and plain once read.
    EXPECT_EQ(saved.objects[2].displacement->lines, (std::vector<std::string>{"kept \"as\" is"}));
}

TEST_F(PanelCommand, FindsTheOnlyObjectThatCarriesTheServer)
{
    // Without --object the command has to pick "hair" by itself, as no other object carries this
    // server. Both --set options take effect: 25 is reported as 0.250 and 10 as 0.100.
    const CommandResult result =
        panel("ZANTO_Anchor " + scene_ + " --set \"restoring force=25\" --set damping=10");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "hair: Damping=0.100 Restore=0.250\n");
}

TEST_F(PanelCommand, FailuresLeaveTheSceneAsItWas)
{
    // Taken before any command runs; every row below is compared with it, so even a rewrite with
    // the same meaning would count as a change.
    const std::string before = readText(scene_);
    const struct {
        std::string arguments;
        int status;
        // Only a part of the expected error output. Status 2 goes with a malformed or incomplete
        // command line, such as a --set without "=" or no SCENE. Status 1 goes with a well-formed
        // request that the scene or the plug-ins cannot meet.
        std::string message;
    } failures[] = {
        {"ZANTO_Anchor " + scene_ + " --set nosuch=3", 1, "no control labelled \"nosuch\""},
        {"ZANTO_Anchor " + scene_ + " --set damping", 2, "--set \"damping\" is not LABEL=VALUE"},
        {"ZANTO_Anchor " + scene_ + " --object other", 1,
         "object 'other' of " + scene_ + " does not carry ZANTO_Anchor"},
        {"ZANTO_Anchor " + scene_ + " --object nobody", 1, "has no object named 'nobody'"},
        {"TEST_Recorder " + scene_, 1,
         "no loaded plug-in has the interface TEST_Recorder (DisplacementInterface)"},
        {"TEST_Recorder " + scene_ + " --list-controls", 1,
         "no loaded plug-in has the interface TEST_Recorder (DisplacementInterface)"},
        {"NOBODY " + scene_, 1, "no loaded plug-in has an interface named NOBODY"},
        {"ZANTO_Anchor", 2, "SCENE is required"},
    };
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.arguments);
        const CommandResult result = panel(failure.arguments);
        EXPECT_EQ(result.status, failure.status) << result.err;
        EXPECT_NE(result.err.find(failure.message), std::string::npos) << result.err;
        // Checked after each row rather than once at the end, so a changed file is reported with
        // the arguments that changed it.
        EXPECT_EQ(readText(scene_), before);
    }
}

// The example scene as its author wrote it (a header, notes beside the values): the panel's
// one change is the one line of the file that differs.
TEST_F(PanelCommand, EditsTheSceneFileInPlace)
{
    // The command writes to the scene it is given, so the test works on copies and leaves the
    // examples alone. The two object files are copied into the same folder as the scene.
    const fs::path examples = fs::path(KEMPT_SOURCE_DIR) / "docs/examples";
    for (const char *file : {"swinging-hair.toml", "head.lwo", "hair.lwo"})
        fs::copy_file(examples / file, folder_ / file);
    const std::string scene = (folder_ / "swinging-hair.toml").string();
    const std::string before = readText(scene);
    const CommandResult result = panel("ZANTO_Anchor " + scene + " --object hair --set damping=70");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string after = readText(scene);
    std::istringstream a(before), b(after);
    std::vector<std::pair<std::string, std::string>> differing;
    int lines = 0;
    // Pairs up lines by position and stops at the end of the shorter text. A line inserted in the
    // middle would shift all that follow and show up as many differences.
    for (std::string x, y; std::getline(a, x) && std::getline(b, y); ++lines)
        if (x != y)
            differing.emplace_back(x, y);
    // Equal line counts cover what the loop cannot see: lines added or lost at the end of the
    // file.
    EXPECT_EQ(std::count(before.begin(), before.end(), '\n'),
              std::count(after.begin(), after.end(), '\n'));
    // Exactly one pair may differ, and its indentation, quotes and trailing comma must survive:
    // setting 70 changes only the number, from 0.300000 to 0.700000.
    EXPECT_EQ(differing, (std::vector<std::pair<std::string, std::string>>{
                             {"    \"Damping 0.300000\",", "    \"Damping 0.700000\","}}))
        << after;
    EXPECT_EQ(before.substr(0, before.find('\n')), after.substr(0, after.find('\n')))
        << "the header comment stays";
}

} // namespace
} // namespace kempt::host
