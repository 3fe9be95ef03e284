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

// Runs the kempt binary as a separate process in a scratch folder and judges it by exit status,
// error text and the files it leaves. Scenes and models lie in the scratch folder itself, while
// the command runs in its "out" subfolder, so whatever is found there was written by the render.
// Tests that render more than once empty "out" in between, keeping the bytes they want to compare
// in memory. The failure cases share the same set-up and expect "out" to stay empty.
class RenderCommand : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder_ / "out");
        for (const char *file : {"swinging-hair.toml", "head.lwo", "hair.lwo",
                                 "compositor-hair.toml", "compositor-hair.lwo"})
            fs::copy_file(fs::path(KEMPT_SOURCE_DIR) / "docs/examples" / file, folder_ / file);
    }

    // Changing into "out" first makes default and relative output names land there. Scenes are
    // therefore passed by full path.
    CommandResult render(const std::string &arguments)
    {
        return runCommand("cd " + (folder_ / "out").string() + " && " + kemptBinary() + " render " +
                          arguments);
    }
    // Sorted because a directory is listed in no particular order, and tests compare the result
    // with fixed lists and join files by it.
    std::vector<std::string> outputs() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder_ / "out"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file that cannot be opened gives an empty string, so a comparison of two missing files
    // would pass; callers check the size or the list of files as well.
    std::string bytes(const std::string &name) const
    {
        std::ifstream in(folder_ / "out" / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Written beside the copied models, where a scene's relative file names such as "head.lwo" are
    // found even though the command runs in "out".
    std::string writeScene(const std::string &name, const std::string &text)
    {
        std::ofstream(folder_ / name) << text;
        return (folder_ / name).string();
    }
    std::string example() const { return (folder_ / "swinging-hair.toml").string(); }

    // The folder's path is taken from scratch_, so scratch_ has to be declared first.
    kempt::test::ScratchFolder scratch_{"render-cli"};
    fs::path folder_ = scratch_.path();
};

TEST_F(RenderCommand, WithoutASceneRendersTheSampleHeadWithItsHair)
{
    const CommandResult result = render("--alpha");
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(outputs(), std::vector<std::string>{"frame-0000.png"});
    int width = 0, height = 0, channels = 0;
    // The last argument makes the loader deliver four bytes a pixel whatever the file holds, while
    // channels still reports the file's own number.
    unsigned char *pixels =
        stbi_load((folder_ / "out/frame-0000.png").c_str(), &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(channels, 4);
    // Judges the picture by rough counts, so that small changes in shading do not break the test
    // while an empty, full or unlit frame does.
    int background = 0, covered = 0, bright = 0, dark = 0;
    for (int i = 0; i < width * height; ++i) {
        const unsigned char *p = pixels + 4 * i;
        background += p[3] == 0;
        covered += p[3] == 255;
        // The sum of three bytes, 0 to 765: above 240 means an average over 80, below 60 an
        // average under 20. Only fully covered pixels are counted, so the background adds nothing
        // to the dark ones.
        const int luma = p[0] + p[1] + p[2];
        if (p[3] == 255) {
            bright += luma > 240;
            dark += luma < 60;
        }
    }
    stbi_image_free(pixels);
    // At 640 by 480 this asks for more than 76800 clear pixels, and the next line for more than
    // 30720 covered ones.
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
    // "[scene]" is 7 characters and its line break the eighth, so the key becomes the first line
    // of that table.
    const std::string withAlphaKey = writeScene(
        "alpha.toml", std::string(text).insert(text.find("[scene]") + 8, "alpha = true\n"));
    struct Case {
        std::string arguments;
        int channels;
    };
    // Alpha can be asked for by the option or by the scene's key; either gives a four-channel
    // file, and neither gives three.
    for (const Case &c : {Case{scene + " --frames 0", 3}, Case{scene + " --frames 0 --alpha", 4},
                          Case{withAlphaKey + " --frames 0", 4}}) {
        // Without this, a frame left by the previous case could be read in place of one that was
        // never written.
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
        // The background's colour is kept in clear pixels too, so only the last number differs: 0
        // with alpha, and the 255 the loader fills in for a three-channel file.
        EXPECT_EQ((std::vector<int>{corner[0], corner[1], corner[2], corner[3]}),
                  (std::vector<int>{140, 158, 179, c.channels == 3 ? 255 : 0}))
            << c.arguments;
        stbi_image_free(pixels);
    }
}

// Renders frame 12 as the end of a range on one thread, then by itself on eight. The hair moves
// from frame to frame, so the bytes agree only if the frames that are not written still have their
// effect.
TEST_F(RenderCommand, AFrameOfARangeHasThePixelsOfTheWholeRunAndOfAnyThreadCount)
{
    ASSERT_EQ(render(example() + " --frames 10-12 --threads 1").status, 0);
    // Kept in memory because the folder is emptied before the second render.
    const std::string whole = bytes("frame-0012.png");
    ASSERT_FALSE(whole.empty());
    fs::remove_all(folder_ / "out");
    fs::create_directories(folder_ / "out");
    const CommandResult alone = render(example() + " --frames 12 --threads 8 --depth d-%02d.exr");
    ASSERT_EQ(alone.status, 0) << alone.err;
    // Only the requested frame may appear, even though it depends on those before it.
    EXPECT_EQ(outputs(), (std::vector<std::string>{"d-12.exr", "frame-0012.png"}));
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not two binary
    // files.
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
    // The complaint can appear in the error text of a render that still exits with 0, so the
    // status alone would not show it.
    EXPECT_EQ(result.err.find("mismatch"), std::string::npos) << result.err;
    EXPECT_EQ(outputs(), std::vector<std::string>{"frame-0001.png"});
}

// The scene `kempt demo` renders, with the hair it grows, its colour map, and the shader and
// compositor settings its panel steps give them.
std::string demoScene(const fs::path &folder)
{
    const fs::path examples = fs::path(KEMPT_SOURCE_DIR) / "docs/examples";
    fs::copy_file(examples / "root-to-tip.png", folder / "hair-colour.png");
    // Grows the hair into the same folder, under the name the scene text is changed to below.
    const CommandResult grown =
        runCommand("cd " + folder.string() + " && " + kemptBinary() + " grow --script " +
                   (examples / "demo-groom.txt").string() + " --fibers-only -o demo-hair.lwo");
    // ASSERT_EQ returns without a value and so cannot be used in a function that returns a string;
    // a failure is recorded here and the test goes on.
    EXPECT_EQ(grown.status, 0) << grown.err;
    std::ifstream in(examples / "demo-scene.toml");
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // 17 is the length of the text being replaced, quotes included. The example has to contain it
    // exactly, since a failed search would make replace throw.
    text.replace(text.find("file = \"hair.lwo\""), 17, "file = \"demo-hair.lwo\"");
    // The added text begins with a bare key, which TOML puts into the table that is open at the
    // end of the example. That table must therefore be the compositor's, and the new surface table
    // has to come after the key.
    text += R"(lines = ["Version 1.0", "Vradius 10.0", "Vwidth 1.0", "Vqty 40", "ValueJitter 25",
         "On 1", "Texture 0"]

[[surfaces]]
object = "hair"
name = "Fiber_Scalp"
shader = "ZANTO_Lustra"
data = "AQAAAAAAAAAAGUJJTUcwMDE1aGFpci1jb2xvdXIucG5nAA=="
)";
    return text;
}

// Two fiber objects on the head, each with its anchor, shader and clones, lit by a spot and a
// distant light that both cast shadows.
const char *const twoFiberObjects = R"([scene]
last_frame = 2
frame_width = 200
frame_height = 150
antialias = 2
background = [0.4, 0.45, 0.5]

[camera]
position = [0.0, 0.03, -0.7]

[[lights]]
name = "Spot"
type = "spot"
position = [0.3, 0.5, -0.4]
rotation = [-0.6, 0.8, 0]
cone_angle = 0.7
edge_angle = 0.2

[[lights]]
name = "Sun"
rotation = [0.7, 0.6, 0]
intensity = 0.6

[[objects]]
name = "head"
file = "head.lwo"

[[objects.keys]]
frame = 0
rotation = [0, 0, 0]

[[objects.keys]]
frame = 2
rotation = [0.3, 0.1, 0]

[[objects]]
name = "hair"
file = "compositor-hair.lwo"
parent = "head"

[objects.displacement]
server = "ZANTO_Anchor"
lines = ["Version 2.00", "Sides 1", "Segs 8", "none", "Damping 0.500000", "Spring 0.500000",
         "Type 2", "Density 1.000000"]

[[objects]]
name = "more hair"
file = "hair.lwo"
parent = "head"

[objects.displacement]
server = "ZANTO_Anchor"
lines = ["Version 2.00", "Sides 1", "Segs 6", "none", "Damping 0.300000", "Spring 0.200000",
         "Type 2", "Density 20.000000"]

[[surfaces]]
name = "Fiber_Scalp"
shader = "ZANTO_Lustra"
data = "AQAAAAAAAAAAAEJJTUcwMDA2KG5vbmUp"

[[filters]]
server = "ZANTO_Vcomp_pre"

[[filters]]
server = "ZANTO_Vcomp"
lines = ["Version 1.0", "Vradius 12.0", "Vwidth 1.0", "Vqty 20", "ValueJitter 20", "On 1",
         "Texture 0", "Version 1.0", "Vradius 6.0", "Vwidth 0.8", "Vqty 12", "ValueJitter 10",
         "On 1", "Texture 0"]
)";

// The compositor lights its clones on every thread, the renderer traces and shades on every
// thread and writes frames on a thread of its own: the files are the same bytes for any count.
TEST_F(RenderCommand, FramesAreTheSameBytesAtOneTwoThreeAndEightThreads)
{
    // The frame ranges differ in what they leave unwritten: frame 0 is a start, 3 comes after
    // frames that are skipped, and 1-2 writes two files of each kind.
    const struct {
        const char *name;
        std::string scene;
        const char *frames;
    } scenes[] = {
        {"the compositor example", (folder_ / "compositor-hair.toml").string(), "0"},
        {"the demo scene", writeScene("demo.toml", demoScene(folder_)), "3"},
        {"two fiber objects under shadowing lights", writeScene("two.toml", twoFiberObjects),
         "1-2"},
    };
    for (const auto &scene : scenes) {
        SCOPED_TRACE(scene.name);
        std::string first;
        // One thread has to come first, as its files are what the other counts are compared with.
        for (int threads : {1, 2, 3, 8}) {
            fs::remove_all(folder_ / "out");
            fs::create_directories(folder_ / "out");
            const CommandResult result = render(scene.scene + " --frames " + scene.frames +
                                                " --depth d-%d.exr --threads " +
                                                std::to_string(threads));
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err.find("mismatch"), std::string::npos) << result.err;
            // Names and contents of all files are joined into one string, so a missing or extra
            // file shows up just as a changed byte does.
            std::string frames;
            for (const std::string &name : outputs())
                frames += name + ":" + bytes(name) + "\n";
            if (threads == 1) {
                first = frames;
                continue;
            }
            EXPECT_TRUE(frames == first) << threads << " threads";
        }
        // Guards against all four runs agreeing only because they wrote next to nothing.
        EXPECT_GT(first.size(), 10000u) << "frames and depth buffers were written";
    }
}

// One way to make a render fail, with the exit status and a piece of the error text it must give.
// The strings are literals, so the pointers stay valid for the whole run.
struct Failure {
    const char *name;
    const char *scene;     // scene text; empty: the example
    const char *arguments; // after the scene
    int status;
    const char *message;
};

// Lets the test framework print a case by its name where it would otherwise show the raw bytes of
// the struct.
std::ostream &operator<<(std::ostream &out, const Failure &f)
{
    return out << f.name;
}

class RenderFailure : public RenderCommand, public testing::WithParamInterface<Failure> {};

TEST_P(RenderFailure, SaysWhatIsWrongAndWritesNothing)
{
    const Failure &f = GetParam();
    // An empty scene text, seen by its first character being the terminator, selects the working
    // example, so that the arguments alone cause the failure.
    const std::string scene = *f.scene ? writeScene("bad.toml", f.scene) : example();
    const CommandResult result = render(scene + " " + f.arguments);
    EXPECT_EQ(result.status, f.status);
    EXPECT_NE(result.err.find(f.message), std::string::npos) << result.err;
    // The bad scene is written outside "out" and so does not count as output.
    EXPECT_TRUE(outputs().empty());
}

// Status 1 stands for a scene or file that fails, 2 for arguments that cannot be understood. The
// unwritable cases expect "f-0000.png" in the message, the name with the frame number filled in,
// not the pattern. Case names become part of the test names, which allow only letters, digits and
// underscores.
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
