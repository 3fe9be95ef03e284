// Every scene and panel script in docs/examples runs as its comment says, so that an example can
// never silently rot; a new example must be added to the table below to pass.
#include "tests/support/scratch_folder.h"
#include "tests/tools/run_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Example {
    const char *file;            // in docs/examples
    const char *command;         // run in {out}; {kempt}, {out} and {source} are filled in
    const char *output;          // a file the command must write, in {out}
    const char *runBy = nullptr; // the test that runs it instead, for an empty command
};

// Scenes render their first frame; scripts run as their header comment shows. Two run elsewhere:
// the demo's scene from the folder kempt demo writes, and the complete scene, whose plug-in paths
// name the build folder beside the source, from the docs test's copy of the tree.
const Example examples[] = {
    {"complete-scene.toml", "", "", "the docs test of docs/scene-files.md"},
    {"compositor-hair.toml",
     "{kempt} render docs/examples/compositor-hair.toml --frames 0 -o {out}/f-%d.png", "f-0.png"},
    {"first-shot.toml",
     "{kempt} render docs/examples/first-shot.toml --frames 12 -o {out}/f-%d.png", "f-12.png"},
    {"lustra-hair.toml",
     "{kempt} render docs/examples/lustra-hair.toml --frames 0 -o {out}/f-%d.png", "f-0.png"},
    {"swinging-hair.toml",
     "{kempt} render docs/examples/swinging-hair.toml --frames 8 -o {out}/f-%d.png", "f-8.png"},
    {"demo-scene.toml", "", "", "kempt demo (demo_test.cpp)"},
    {"clip.txt",
     "{kempt} grow docs/examples/plane.lwo --surface S --set \"fiber length=2\" "
     "--script docs/examples/clip.txt -o {out}/clipped.lwo",
     "clipped.lwo"},
    {"guide.txt",
     "{kempt} grow --script docs/examples/guide.txt --preview {out}/guide.png -o {out}/guide.lwo",
     "guide.png"},
    {"skin.txt", "{kempt} grow --script docs/examples/skin.txt -o {out}/skin.lwo", "preview.png"},
    {"demo-groom.txt",
     "{kempt} grow --script {source}/docs/examples/demo-groom.txt --fibers-only -o hair.lwo",
     "panel.png"},
};

void PrintTo(const Example &example, std::ostream *out)
{
    *out << example.file;
}

std::string filled(std::string text, const std::string &key, const std::string &value)
{
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
        text.replace(at, key.size(), value), at += value.size();
    return text;
}

// The examples this test runs: those another test runs are left out, so that they do not show
// as skipped in every run.
std::vector<Example> runHere()
{
    std::vector<Example> here;
    for (const Example &example : examples)
        if (*example.command)
            here.push_back(example);
    return here;
}

class ExampleRuns : public ::testing::TestWithParam<Example> {};

TEST_P(ExampleRuns, AsItsCommentSays)
{
    const Example &example = GetParam();
    const kempt::test::ScratchFolder scratch("example");
    std::string command = filled(example.command, "{kempt}", kemptBinary());
    command = filled(command, "{out}", scratch.path().string());
    command = filled(command, "{source}", KEMPT_SOURCE_DIR);
    // Run in the scratch folder, where docs/ links to the source's, so that the paths read as
    // the comments write them and a file a script names without a folder (skin.txt's snapshot)
    // lands in the scratch folder, never in the source tree.
    fs::create_directory_symlink(fs::path(KEMPT_SOURCE_DIR) / "docs", scratch.file("docs"));
    const CommandResult result = runCommand("cd '" + scratch.path().string() + "' && " + command);
    EXPECT_EQ(result.status, 0) << command << "\n" << result.err;
    EXPECT_TRUE(fs::exists(scratch.file(example.output))) << command;
    EXPECT_EQ(result.err.find("error:"), std::string::npos) << command << "\n" << result.err;
}

INSTANTIATE_TEST_SUITE_P(DocsExamples, ExampleRuns, ::testing::ValuesIn(runHere()),
                         [](const ::testing::TestParamInfo<Example> &info) {
                             std::string name = info.param.file;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(DocsExamples, EverySceneAndScriptIsInTheTable)
{
    std::set<std::string> listed;
    for (const Example &example : examples)
        listed.insert(example.file);
    for (const fs::directory_entry &entry :
         fs::directory_iterator(std::string(KEMPT_SOURCE_DIR) + "/docs/examples")) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".toml" || extension == ".txt") {
            EXPECT_TRUE(listed.count(entry.path().filename().string()))
                << entry.path().filename() << " is not run by any test";
        }
    }
}

} // namespace
