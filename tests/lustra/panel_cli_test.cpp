// kempt panel on a surface's shader: lustra's panel answered from --set, the data block saved
// into the scene.
#include "../tools/run_command.h"

#include "hostapp/scene/scene_file.h"
#include "lustra_host.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace kempt::lustra::test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, so comparing two results detects any change to the
// file. A file that cannot be opened reads as an empty string.
std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ShaderPanelCommand : public testing::Test {
protected:
    void SetUp() override
    {
        scratch_ = std::make_unique<kempt::test::ScratchFolder>("kempt-shader-panel");
        folder_ = scratch_->path();
        fs::create_directories(folder_);
        // The scenes name this image by its bare file name, so it is placed in the same folder as
        // the scene.
        fs::copy_file(std::string(KEMPT_FIXTURE_DIR) + "/gradient.png", folder_ / "gradient.png");
        scene_ = (folder_ / "scene.toml").string();
    }
    void TearDown() override { scratch_.reset(); }

    // A scene with the fiber object "hair" (surfaces Fiber_Scalp and Scalp) and `surfaces`, the
    // [[surfaces]] tables as TOML.
    void writeScene(const std::string &surfaces, const std::string &plugins = "anchor.p lustra.p")
    {
        std::string list;
        // Splits the names at white space and quotes each with its folder, putting a comma before
        // all but the first, to form a TOML array.
        std::istringstream names(plugins);
        for (std::string name; names >> name;)
            list += (list.empty() ? "\"" : ", \"") + pluginDir + "/" + name + "\"";
        // The stream is a temporary that closes at the end of this statement, so the scene is
        // complete on disk before a command reads it. Opening it also discards the previous scene,
        // which lets one test write several.
        std::ofstream(scene_) << "[scene]\nplugins = [" << list << "]\n"
                              << "[[objects]]\nname = \"hair\"\nfile = \"" << KEMPT_FIXTURE_DIR
                              << "/fibers.obj\"\n"
                              << "[[objects]]\nname = \"other\"\n"
                              << "[[images]]\nname = \"gradient\"\nfile = \"gradient.png\"\n"
                              << surfaces;
    }

    // The arguments are appended as they stand, so a caller has to quote a control label that
    // contains spaces.
    CommandResult panel(const std::string &arguments)
    {
        return runCommand(kemptBinary() + " panel " + arguments);
    }

    std::unique_ptr<kempt::test::ScratchFolder> scratch_;

    fs::path folder_;
    std::string scene_;
};

// The starting point for tests that edit an existing block. Its lighting model has to be light
// hair, since a test that leaves that control alone expects model 0 afterwards.
const std::string lustraSurface = "[[surfaces]]\nobject = \"hair\"\nname = \"Fiber_Scalp\"\n"
                                  "shader = \"ZANTO_Lustra\"\n"
                                  "data = \"AQAAAAAAAAAAAEJJTUcwMDA2KG5vbmUp\"\n";

TEST_F(ShaderPanelCommand, ChangesTheBlockAndShowsTheDescription)
{
    writeScene(lustraSurface);
    const CommandResult result = panel("ZANTO_Lustra " + scene_ +
                                       " --object hair --surface Fiber_Scalp"
                                       " --set \"lighting model=dark hair\"");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "hair/Fiber_Scalp: dark hair\n");
    const host::Scene saved = host::readSceneFile(scene_);
    ASSERT_EQ(saved.surfaces.size(), 1u);
    // Comparing the whole block also checks what was not set: ambient and randomize stay 0 and the
    // image stays "(none)", while dark hair turns the model into the character '1'.
    EXPECT_EQ(saved.surfaces[0].data, blockBytes(0, '1', 0));
}

// Neither --object nor --surface is given, so the command has to pick the one surface in the scene
// that uses the shader.
TEST_F(ShaderPanelCommand, FindsTheOnlySurfaceThatUsesTheShader)
{
    writeScene(lustraSurface);
    const CommandResult result =
        panel("ZANTO_Lustra " + scene_ +
              " --set \" use ambient light=on\" --set \"Color randomize=35\""
              " --set \"Fiber mapping=gradient\"");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "hair/Fiber_Scalp: light hair,ambient\n");
    const host::Scene saved = host::readSceneFile(scene_);
    // The control takes the image's name in the scene, "gradient", but the block holds its file
    // name, "gradient.png". The randomize value 35 is stored as a plain byte, whereas ambient is
    // the character '1'.
    EXPECT_EQ(saved.surfaces[0].data, blockBytes('1', 0, 35, "gradient.png"));
}

// The scene has no surfaces table at all, so the command must add one for a surface that the
// object's mesh already has. Even without --set a full default block is saved.
TEST_F(ShaderPanelCommand, AttachesTheShaderToASurfaceOfTheObject)
{
    writeScene("");
    const CommandResult result =
        panel("ZANTO_Lustra " + scene_ + " --object hair --surface Fiber_Scalp");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "hair/Fiber_Scalp: light hair\n");
    const host::Scene saved = host::readSceneFile(scene_);
    ASSERT_EQ(saved.surfaces.size(), 1u);
    EXPECT_EQ(saved.surfaces[0].object, "hair");
    EXPECT_EQ(saved.surfaces[0].name, "Fiber_Scalp");
    EXPECT_EQ(saved.surfaces[0].shader, "ZANTO_Lustra");
    EXPECT_EQ(saved.surfaces[0].data, blockBytes(0, 0, 0));
}

// Each case must exit with its status, report its message and leave the scene file byte for byte
// unchanged. The cases cover bad names, a surface with another shader, a missing plug-in of either
// kind and a block that does not load.
TEST_F(ShaderPanelCommand, FailuresLeaveTheSceneAsItWas)
{
    // Appended after the lustra surface, this makes hair/Scalp exist in the scene with a different
    // shader, so the command fails on the mismatch instead of attaching lustra to it.
    const std::string otherShader =
        "[[surfaces]]\nobject = \"hair\"\nname = \"Scalp\"\nshader = \"TEST_Other\"\n";
    const std::string damaged = "[[surfaces]]\nobject = \"hair\"\nname = \"Fiber_Scalp\"\n"
                                "shader = \"ZANTO_Lustra\"\ndata = \"AQEx\"\n";
    const struct {
        std::string surfaces;
        std::string plugins;
        std::string arguments;
        int status;
        std::string message;
    } failures[] = {
        {lustraSurface, "anchor.p lustra.p", "--surface Fiber_Scalp --set nosuch=3", 1,
         "no control labelled \"nosuch\""},
        {lustraSurface, "anchor.p lustra.p", "--object hair --surface Skin", 1,
         "object 'hair' has no surface named 'Skin'"},
        {lustraSurface + otherShader, "anchor.p lustra.p", "--object hair --surface Scalp", 1,
         "surface hair/Scalp of " + scene_ + " uses the shader TEST_Other, not ZANTO_Lustra"},
        {"", "anchor.p lustra.p", "--surface Fiber_Scalp", 1,
         "no surface of " + scene_ + " uses ZANTO_Lustra under the name Fiber_Scalp"},
        {lustraSurface, "anchor.p lustra.p", "--object nobody --surface Fiber_Scalp", 1,
         "has no object named 'nobody'"},
        {lustraSurface, "lustra.p", "--surface Fiber_Scalp", 1, "No KEMPT_Server available"},
        {lustraSurface, "anchor.p", "--surface Fiber_Scalp", 1,
         "no loaded plug-in has the shader ZANTO_Lustra (ShaderHandler)"},
        {damaged, "anchor.p lustra.p", "--surface Fiber_Scalp", 1,
         "could not load the surface's data block: The Lustra data block is cut short"},
    };
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.arguments);
        // Writing the scene anew for each case keeps one case from affecting the next, and the
        // text is read back before the command runs to have something to compare with.
        writeScene(failure.surfaces, failure.plugins);
        const std::string before = readText(scene_);
        const CommandResult result = panel("ZANTO_Lustra " + scene_ + " " + failure.arguments);
        EXPECT_EQ(result.status, failure.status) << result.err;
        // A substring search is enough here, because some expected messages are just the part of
        // the error output that matters.
        EXPECT_NE(result.err.find(failure.message), std::string::npos) << result.err;
        EXPECT_EQ(readText(scene_), before);
    }
}

} // namespace
} // namespace kempt::lustra::test
