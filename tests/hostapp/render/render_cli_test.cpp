// kempt render run as a user runs it: the built-in sample, a scene of docs/examples, frame
// ranges that agree with whole runs, and the failures that must write nothing.
#include "../../tools/run_command.h"
#include "tests/support/scratch_folder.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace kempt::host::render::test {
namespace {

namespace fs = std::filesystem;

class RenderCommand : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder_ / "out");
        for (const char *file : {"swinging-hair.toml", "head.lwo", "hair.lwo",
                                 "compositor-hair.toml", "compositor-hair.lwo"})
            fs::copy_file(fs::path(KEMPT_SOURCE_DIR) / "docs/examples" / file, folder_ / file);
    }

    CommandResult render(const std::string &arguments)
    {
        return runCommand("cd " + (folder_ / "out").string() + " && " + kemptBinary() + " render " +
                          arguments);
    }
    std::vector<std::string> outputs() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder_ / "out"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string bytes(const std::string &name) const
    {
        std::ifstream in(folder_ / "out" / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string writeScene(const std::string &name, const std::string &text)
    {
        std::ofstream(folder_ / name) << text;
        return (folder_ / name).string();
    }
    std::string example() const { return (folder_ / "swinging-hair.toml").string(); }

    kempt::test::ScratchFolder scratch_{"render-cli"};
    fs::path folder_ = scratch_.path();
};

TEST_F(RenderCommand, WithoutASceneRendersTheSampleHeadWithItsHair)
{
    const CommandResult result = render("--alpha");
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(outputs(), std::vector<std::string>{"frame-0000.png"});
    int width = 0, height = 0, channels = 0;
    unsigned char *pixels =
        stbi_load((folder_ / "out/frame-0000.png").c_str(), &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(channels, 4);
    int background = 0, covered = 0, bright = 0, dark = 0;
    for (int i = 0; i < width * height; ++i) {
        const unsigned char *p = pixels + 4 * i;
        background += p[3] == 0;
        covered += p[3] == 255;
        const int luma = p[0] + p[1] + p[2];
        if (p[3] == 255) {
            bright += luma > 240;
            dark += luma < 60;
        }
    }
    stbi_image_free(pixels);
    EXPECT_GT(background, width * height / 4) << "the head does not fill the frame";
    EXPECT_GT(covered, width * height / 10) << "the head is in view";
    EXPECT_GT(bright, 100) << "lit parts";
    EXPECT_GT(dark, 100) << "shadowed parts";
}

TEST_F(RenderCommand, FramesAreOpaqueWithTheBackgroundUnlessAlphaIsAsked)
{
    // compositor-hair.toml's background is (0.55, 0.62, 0.7): bytes (140, 158, 179).
    const std::string scene = (folder_ / "compositor-hair.toml").string();
    std::ifstream in(scene);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string withAlphaKey = writeScene(
        "alpha.toml", std::string(text).insert(text.find("[scene]") + 8, "alpha = true\n"));
    struct Case {
        std::string arguments;
        int channels;
    };
    for (const Case &c : {Case{scene + " --frames 0", 3}, Case{scene + " --frames 0 --alpha", 4},
                          Case{withAlphaKey + " --frames 0", 4}}) {
        fs::remove_all(folder_ / "out");
        fs::create_directories(folder_ / "out");
        const CommandResult result = render(c.arguments);
        ASSERT_EQ(result.status, 0) << c.arguments << "\n" << result.err;
        int width = 0, height = 0, channels = 0;
        unsigned char *pixels =
            stbi_load((folder_ / "out/frame-0000.png").c_str(), &width, &height, &channels, 4);
        ASSERT_NE(pixels, nullptr) << c.arguments;
        EXPECT_EQ(channels, c.channels) << c.arguments;
        const unsigned char *corner = pixels; // the top left sees nothing
        EXPECT_EQ((std::vector<int>{corner[0], corner[1], corner[2], corner[3]}),
                  (std::vector<int>{140, 158, 179, c.channels == 3 ? 255 : 0}))
            << c.arguments;
        stbi_image_free(pixels);
    }
}

TEST_F(RenderCommand, AFrameOfARangeHasThePixelsOfTheWholeRunAndOfAnyThreadCount)
{
    ASSERT_EQ(render(example() + " --frames 10-12 --threads 1").status, 0);
    const std::string whole = bytes("frame-0012.png");
    ASSERT_FALSE(whole.empty());
    fs::remove_all(folder_ / "out");
    fs::create_directories(folder_ / "out");
    const CommandResult alone = render(example() + " --frames 12 --threads 8 --depth d-%02d.exr");
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(outputs(), (std::vector<std::string>{"d-12.exr", "frame-0012.png"}));
    EXPECT_TRUE(bytes("frame-0012.png") == whole) << "frame 12 differs";
    const std::string exr = bytes("d-12.exr");
    ASSERT_GE(exr.size(), 4u);
    EXPECT_EQ(exr.substr(0, 4), std::string("\x76\x2f\x31\x01", 4)) << "OpenEXR magic number";
}

TEST_F(RenderCommand, TheCompositorFindsTheFiberObjectsCountedWhenTheRenderStarts)
{
    // The compositor sizes its sort buffer at init from the anchor's polygon counts, which the
    // anchor takes at its first update: init after frame 0's displacement finds them.
    const CommandResult result =
        render((folder_ / "compositor-hair.toml").string() + " --frames 1");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find("mismatch"), std::string::npos) << result.err;
    EXPECT_EQ(outputs(), std::vector<std::string>{"frame-0001.png"});
}

struct Failure {
    const char *name;
    const char *scene;     // scene text; empty: the example
    const char *arguments; // after the scene
    int status;
    const char *message;
};

std::ostream &operator<<(std::ostream &out, const Failure &f)
{
    return out << f.name;
}

class RenderFailure : public RenderCommand, public testing::WithParamInterface<Failure> {};

TEST_P(RenderFailure, SaysWhatIsWrongAndWritesNothing)
{
    const Failure &f = GetParam();
    const std::string scene = *f.scene ? writeScene("bad.toml", f.scene) : example();
    const CommandResult result = render(scene + " " + f.arguments);
    EXPECT_EQ(result.status, f.status);
    EXPECT_NE(result.err.find(f.message), std::string::npos) << result.err;
    EXPECT_TRUE(outputs().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderFailure,
    testing::Values(
        Failure{"unknown_displacement",
                "[scene]\nlast_frame = 0\n[[objects]]\nname = \"o\"\nfile = \"head.lwo\"\n"
                "[objects.displacement]\nserver = \"NO_Such\"\n",
                "", 1, "NO_Such"},
        Failure{"unknown_filter", "[scene]\nlast_frame = 0\n[[filters]]\nserver = \"NO_Filter\"\n",
                "", 1, "NO_Filter"},
        Failure{"unknown_shader",
                "[scene]\nlast_frame = 0\n[[objects]]\nfile = \"head.lwo\"\n[[surfaces]]\n"
                "name = \"Skin\"\nshader = \"NO_Shader\"\n",
                "", 1, "NO_Shader"},
        Failure{"missing_object_file",
                "[scene]\nlast_frame = 0\n[[objects]]\nfile = \"nowhere.lwo\"\n", "", 1,
                "nowhere.lwo"},
        Failure{"frame_size_zero", "[scene]\nframe_width = 0\n", "", 1, "frame_width"},
        Failure{"unwritable_output", "", "--frames 0 -o /no/such/folder/f-%04d.png", 1,
                "/no/such/folder/f-0000.png"},
        Failure{"unwritable_depth", "", "--frames 0 --depth /no/such/folder/d-%04d.exr", 1,
                "/no/such/folder/d-0000.exr"},
        Failure{"not_a_pattern", "", "-o frame.png", 2, "not a frame pattern"},
        Failure{"bad_range", "", "--frames 5-2", 2, "not a frame range"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace kempt::host::render::test
