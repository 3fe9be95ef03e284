// Scene files: every key read, errors that name the key and line, and saving that gives the same
// scene back with plug-in lines byte for byte.
#include "hostapp/scene/base64.h"
#include "hostapp/scene/scene_file.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace kempt::host {
namespace {

// The folder comes from the build as a macro without a closing slash, so each use adds "/name".
const std::string fixtures = KEMPT_FIXTURE_DIR;

// Binary mode keeps line ends as they are on disk, which the byte comparisons after a save rely
// on. A file that cannot be opened gives an empty string, not an error, and so shows up as a
// mismatch in the caller.
std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares exactly, without a tolerance: a decimal in the file and the same literal here must
// round to the same double.
void expectVec(const Vec3 &actual, double x, double y, double z)
{
    EXPECT_EQ(actual.x, x);
    EXPECT_EQ(actual.y, y);
    EXPECT_EQ(actual.z, z);
}

// Sizes are checked with ASSERT before a list is indexed, so a short list ends the test instead of
// reading past its end. Scalars use EXPECT, so one run reports every one that is wrong.
TEST(SceneFile, ReadsEveryKey)
{
    const Scene scene = readSceneFile(fixtures + "/complete.toml");
    EXPECT_EQ(scene.name, "every key");
    EXPECT_EQ(scene.firstFrame, 2);
    EXPECT_EQ(scene.lastFrame, 48);
    EXPECT_EQ(scene.frameStep, 2);
    EXPECT_EQ(scene.framesPerSecond, 24.0);
    EXPECT_EQ(scene.frameWidth, 320);
    EXPECT_EQ(scene.frameHeight, 200);
    EXPECT_EQ(scene.pixelAspect, 1.25);
    // Both paths come back as written: the relative one is not joined to the scene's folder at
    // this stage.
    EXPECT_EQ(scene.plugins, (std::vector<std::string>{"plugins/one.p", "/abs/two.p"}));
    expectVec(scene.ambientColor, 0.5, 0.25, 1.0);
    EXPECT_EQ(scene.ambientIntensity, 0.5);

    const SceneCamera &camera = scene.camera;
    EXPECT_EQ(camera.name, "Cam");
    EXPECT_EQ(camera.parent, "rig");
    expectVec(camera.motion.position.value, 0, 1, -5);
    expectVec(camera.motion.rotation.value, 0.1, 0.2, 0.3);
    expectVec(camera.motion.scaling.value, 1, 1, 2);
    // The lens values share one channel whether the file gives zoom or fov; lensKind tells which
    // of the two they mean.
    EXPECT_EQ(camera.lensKind, LensKind::Fov);
    ASSERT_EQ(camera.lens.keys.size(), 2u);
    EXPECT_EQ(camera.lens.keys[0].value, 0.75);
    EXPECT_EQ(camera.lens.keys[1].frame, 10.0);
    EXPECT_EQ(camera.lens.keys[1].value, 0.5);
    EXPECT_EQ(camera.focalDistance, 2.5);

    ASSERT_EQ(scene.lights.size(), 3u);
    const SceneLight &wind = scene.lights[0];
    EXPECT_EQ(wind.name, "wind gust");
    EXPECT_EQ(wind.type, LightType::Distant);
    EXPECT_EQ(wind.parent, "rig");
    expectVec(wind.motion.position.value, 1, 2, 3);
    expectVec(wind.motion.rotation.value, 0, 1.5707963267948966, 0);
    expectVec(wind.motion.scaling.value, 2, 2, 2);
    expectVec(wind.color.value, 1, 0.5, 0.25);
    ASSERT_EQ(wind.intensity.keys.size(), 2u);
    EXPECT_EQ(wind.intensity.keys[1].frame, 12.0);
    EXPECT_EQ(wind.intensity.keys[1].value, 2.0);
    EXPECT_TRUE(wind.off);
    EXPECT_TRUE(wind.noDiffuse);
    EXPECT_EQ(scene.lights[1].type, LightType::Spot);
    EXPECT_EQ(scene.lights[1].intensity.value, 0.8);
    // A colour given by keys lands in the key list, while one given directly, as for the first
    // light, lands in value.
    ASSERT_EQ(scene.lights[1].color.keys.size(), 1u);
    expectVec(scene.lights[1].color.keys[0].value, 0, 0, 1);
    EXPECT_EQ(scene.lights[2].type, LightType::Point);
    EXPECT_FALSE(scene.lights[2].off);

    ASSERT_EQ(scene.objects.size(), 3u);
    EXPECT_EQ(scene.objects[0].name, "rig");
    // An object needs no file: "rig" has only a name, and the camera, a light and the ball take it
    // as their parent.
    EXPECT_EQ(scene.objects[0].file, "");
    const SceneObject &ball = scene.objects[1];
    EXPECT_EQ(ball.name, "ball");
    EXPECT_EQ(ball.file, "ball.obj");
    EXPECT_EQ(ball.parent, "rig");
    expectVec(ball.pivot, 0.5, 0, 0);
    expectVec(ball.motion.scaling.value, 2, 2, 2);
    ASSERT_EQ(ball.motion.position.keys.size(), 2u);
    EXPECT_EQ(ball.motion.position.keys[1].frame, 30.0);
    expectVec(ball.motion.position.keys[1].value, 3, 0, 0);
    ASSERT_EQ(ball.motion.rotation.keys.size(), 1u);
    ASSERT_TRUE(ball.displacement);
    EXPECT_EQ(ball.displacement->server, "TEST_Recorder");
    // Blank entries, blanks at the edges, quotes and back-slashes belong to the line and must not
    // be trimmed or dropped.
    EXPECT_EQ(ball.displacement->lines,
              (std::vector<std::string>{"Version 2.00", "Sides 1", "",
                                        "  quoted \"words\" and a \\ back-slash  "}));
    EXPECT_EQ(scene.objects[2].name, "stem") << "an object without a name takes its file's";

    ASSERT_EQ(scene.images.size(), 2u);
    EXPECT_EQ(imageName(scene.images[0]), "stripes");
    // An image without a name takes the last part of its path and keeps the extension, unlike the
    // object "stem" above.
    EXPECT_EQ(imageName(scene.images[1]), "plain.png");
    EXPECT_EQ(scene.images[1].file, "maps/plain.png");

    ASSERT_EQ(scene.surfaces.size(), 2u);
    EXPECT_EQ(scene.surfaces[0].object, "ball");
    EXPECT_EQ(scene.surfaces[0].name, "Fiber_Scalp");
    EXPECT_EQ(scene.surfaces[0].shader, "ZANTO_Lustra");
    // The file holds base64 text; the scene holds the decoded bytes, zero bytes included.
    EXPECT_EQ(scene.surfaces[0].data, (std::vector<std::uint8_t>{1, 0, 1, 255}));
    EXPECT_TRUE(scene.surfaces[1].data.empty());

    ASSERT_EQ(scene.filters.size(), 2u);
    EXPECT_EQ(scene.filters[0].server, "ZANTO_Vcomp_pre");
    EXPECT_TRUE(scene.filters[0].lines.empty());
    EXPECT_EQ(scene.filters[1].lines, (std::vector<std::string>{"Version 1.0", "Vqty 10"}));
}

// No table is required, so empty text is valid and raises no error; what it leaves out takes the
// defaults, such as 30 frames a second and a zoom lens.
TEST(SceneFile, AnEmptyFileIsTheDefaultScene)
{
    const Scene scene = parseScene("", "empty.toml");
    EXPECT_EQ(scene.camera.name, "Camera");
    EXPECT_EQ(scene.framesPerSecond, 30.0);
    EXPECT_TRUE(scene.objects.empty());
    EXPECT_EQ(scene.camera.lensKind, LensKind::Zoom);
}

struct BadScene {
    const char *text;
    const char *message; // the whole of what(), after "bad.toml:"
};

// Holds no state; it only hands each BadScene to the test below.
class SceneFileErrors : public testing::TestWithParam<BadScene> {};

// Compares the whole message, so a change of wording, of the line number or of the list of known
// keys fails here. An exception of another type is not caught and fails the case as well.
TEST_P(SceneFileErrors, NameTheKeyAndLine)
{
    try {
        parseScene(GetParam().text, "bad.toml");
        FAIL() << "accepted: " << GetParam().text;
    } catch (const SceneError &e) {
        // The reader puts the name it was given and a colon first; the expected message then
        // starts with the line number.
        EXPECT_EQ(std::string(e.what()), std::string("bad.toml:") + GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneFileErrors,
    testing::Values(
        BadScene{"[scene]\nfps = \"x\"\n", "2: scene.fps: expected a number, found a string"},
        BadScene{"[scene]\n\nfpss = 3\n",
                 "3: unknown key 'scene.fpss' (known here: alpha, antialias, background, first_frame, fps, "
                 "frame_height, frame_step, frame_width, last_frame, name, pixel_aspect, "
                 "plugins)"},
        BadScene{"colour = 1\n",
                 "1: unknown key 'colour' (known here: ambient, camera, filters, images, "
                 "lights, objects, scene, surfaces)"},
        BadScene{"[scene]\nframe_width = 2.5\n",
                 "2: scene.frame_width: expected an integer, found a floating-point number"},
        BadScene{"[scene]\nframe_width = 0\n", "2: scene.frame_width: must be above 0"},
        BadScene{"[scene]\nframe_width = 30000\nframe_height = 30000\n",
                 "2: scene.frame_width: a frame of 30000 x 30000 pixels (900,000,000) is more "
                 "than the 134,217,728 kempt renders (as 16384 x 8192), the most an image it "
                 "reads may have"},
        BadScene{"[scene]\nframe_height = 2000000000\n",
                 "2: scene.frame_height: a frame of 640 x 2000000000 pixels "
                 "(1,280,000,000,000) is more than the 134,217,728 kempt renders (as 16384 x "
                 "8192), the most an image it reads may have"},
        BadScene{"[scene]\nfirst_frame = 5\nlast_frame = 4\n",
                 "1: scene.last_frame 4 lies before first_frame 5"},
        BadScene{"[scene]\nfps = inf\n", "2: scene.fps: must be a finite number"},
        BadScene{"[scene]\nplugins = [\"a.p\", 3]\n",
                 "2: scene.plugins: expected an array of strings, with a string, found an "
                 "integer"},
        BadScene{"scene = 1\n", "1: scene: expected a table ([scene]), found an integer"},
        BadScene{"[objects]\nname = \"a\"\n",
                 "1: objects: expected an array of tables ([[objects]]), found a table"},
        BadScene{"[[objects]]\nname = \"a\"\npivot = [1, 2]\n",
                 "3: objects[0].pivot: expected an array of 3 numbers, found an array of 2 "
                 "values"},
        BadScene{"[[objects]]\nname = \"a\"\nposition = [1, \"2\", 3]\n",
                 "3: objects[0].position: expected an array of 3 numbers, with a number, found "
                 "a string"},
        BadScene{"[[objects]]\nname = \"a\"\n[[objects.keys]]\nposition = [1, 2, 3]\n",
                 "3: objects[0].keys[0] needs the key 'frame'"},
        BadScene{"[[objects]]\nname = \"a\"\n[[objects.keys]]\nframe = 1\ncolor = [1, 1, 1]\n",
                 "5: unknown key 'objects[0].keys[0].color' (known here: frame, position, "
                 "rotation, scaling)"},
        BadScene{"[[objects]]\nname = \"a\"\nposition = [0, 0, 0]\n[[objects.keys]]\nframe = "
                 "1\nposition = [1, 2, 3]\n",
                 "4: objects[0].keys[0].position: position is also given on objects[0] "
                 "itself; give it one way"},
        BadScene{"[[objects]]\nname = \"a\"\n[[objects.keys]]\nframe = 1\nscaling = [1, 1, "
                 "1]\n[[objects.keys]]\nframe = 1\nscaling = [2, 2, 2]\n",
                 "6: objects[0].keys[1].scaling: a key at frame 1 already gives scaling "
                 "(line 3)"},
        BadScene{"[[objects]]\nname = \"a\"\n[objects.displacement]\nlines = []\n",
                 "3: objects[0].displacement needs the key 'server'"},
        BadScene{"[[objects]]\nname = \"a\"\n[objects.displacement]\nserver = \"S\"\nlines = "
                 "\"one\"\n",
                 "5: objects[0].displacement.lines: expected an array of strings, found a "
                 "string"},
        BadScene{"[[objects]]\nname = \"a\"\n[objects.displacement]\nserver = \"S\"\nline = "
                 "[]\n",
                 "5: unknown key 'objects[0].displacement.line' (known here: lines, server)"},
        BadScene{"[[objects]]\npivot = [0, 0, 0]\n",
                 "1: objects[0] needs a name (or a file to take it from)"},
        BadScene{"[[objects]]\nname = \"a\"\n[[objects]]\nname = \"a\"\n",
                 "3: a second item is named 'a' (the first at line 1); parents are found by "
                 "name, so names must differ"},
        BadScene{"[[objects]]\nname = \"a\"\nparent = \"b\"\n",
                 "1: parent 'b' of 'a' is no item of the scene"},
        BadScene{"[[objects]]\nname = \"a\"\nparent = \"b\"\n[[objects]]\nname = \"b\"\nparent "
                 "= \"a\"\n",
                 "1: 'a' is its own ancestor"},
        BadScene{"[[lights]]\ntype = \"point\"\n", "1: lights[0] needs the key 'name'"},
        BadScene{"[[lights]]\nname = \"l\"\ntype = \"area\"\n",
                 "3: lights[0].type: 'area' is not a light type (distant, point or spot)"},
        BadScene{"[[lights]]\nname = \"l\"\noff = 1\n",
                 "3: lights[0].off: expected a boolean (true or false), found an integer"},
        BadScene{"[[lights]]\nname = \"l\"\n[[lights.keys]]\nframe = 0\nintensity = \"x\"\n",
                 "5: lights[0].keys[0].intensity: expected a number, found a string"},
        BadScene{"[camera]\nzoom = 2\nfov = 1\n", "1: camera: give either zoom or fov, not both"},
        BadScene{"[camera]\n[[camera.keys]]\nframe = 3\nzoom = -1\n",
                 "4: camera.keys[0].zoom: must be above 0"},
        BadScene{"[camera]\nfov = 4\n", "2: camera.fov: must lie between 0 and pi radians"},
        BadScene{"[camera]\nfocal_distance = 0\n", "2: camera.focal_distance: must be above 0"},
        BadScene{"[[images]]\nname = \"x\"\n", "1: images[0] needs the key 'file'"},
        BadScene{"[[surfaces]]\nname = \"S\"\nshader = \"L\"\ndata = \"***\"\n",
                 "4: surfaces[0].data: is not base64 text"},
        BadScene{"[[surfaces]]\nobject = \"nobody\"\nname = \"S\"\nshader = \"L\"\n",
                 "1: surfaces[0].object: no object is named 'nobody'"},
        BadScene{"[[filters]]\nlines = []\n", "1: filters[0] needs the key 'server'"},
        BadScene{"[scene\n", "1: Error while parsing table header: expected ']', saw '\\n'"}));

// Formatting, parsing and formatting again must give the same text. That alone would miss a key
// the writer leaves out, since it would be absent from both texts; the checks after it therefore
// compare with the scene first read from the file.
TEST(SceneFile, FormatReadsBackToTheSameScene)
{
    const Scene scene = readSceneFile(fixtures + "/complete.toml");
    const std::string text = formatScene(scene);
    // Parsed under the same file name, so the name cannot be a source of difference.
    const Scene again = parseScene(text, fixtures + "/complete.toml");
    EXPECT_EQ(formatScene(again), text);
    EXPECT_EQ(again.objects[1].displacement->lines, scene.objects[1].displacement->lines);
    EXPECT_EQ(again.surfaces[0].data, scene.surfaces[0].data);
    EXPECT_EQ(again.lights[0].intensity.keys.size(), 2u);
    EXPECT_EQ(again.camera.lensKind, LensKind::Fov);
}

// Puts the same awkward lines through both places that hold plug-in lines, an object's
// displacement and a filter, and expects each byte back after one format and parse.
TEST(SceneFile, PluginLinesSurviveSavingByteForByte)
{
    // The length 13 is needed for the zero byte: 7 characters, the zero and 5 more; without it the
    // string would end at the zero. The umlaut word is split into two literals because the 'e'
    // after \x9f is a hex digit and would be read as part of the escape. The last entry looks like
    // numbers but is text, so "0.300000" must keep its zeros.
    const std::vector<std::string> lines = {"Version 2.00",
                                            "",
                                            "   blanks around   ",
                                            "tab\there, quote \" and back-slash \\ and \\n as text",
                                            "control \x01\x1f\x7f and a line break\r\n inside",
                                            std::string("a zero \0 byte", 13),
                                            "Gr\xc3\xbc\xc3\x9f"
                                            "e \xe2\x9c\x93 \xf0\x9f\x8c\xac",
                                            "0.300000 1e-06 -0"};
    Scene scene = defaultScene();
    scene.fileName = "lines.toml";
    SceneObject object;
    object.name = "hair";
    object.displacement = PluginLines{"ZANTO_Anchor", lines, 0};
    scene.objects.push_back(object);
    // A filter's lines take the same path as a displacement's and must come back just as exactly.
    scene.filters.push_back(PluginLines{"ZANTO_Vcomp", lines, 0});

    const Scene again = parseScene(formatScene(scene), "lines.toml");
    EXPECT_EQ(again.objects[0].displacement->lines, lines);
    EXPECT_EQ(again.filters[0].lines, lines);
}

// The writer must give enough digits for the reader to reach the same double. The comparisons are
// exact, so a rounding in the last place fails.
TEST(SceneFile, NumbersReadBackExactly)
{
    Scene scene = defaultScene();
    scene.framesPerSecond = 29.97;
    // The sum is 0.30000000000000004, not the double nearest 0.3, so a writer that stops at six or
    // even fifteen digits would read back as another number.
    scene.ambientIntensity = 0.1 + 0.2;
    SceneObject object;
    object.name = "o";
    // Each key is a frame and then x, y, z. The values cover a fraction without an end, a very
    // small and a very large magnitude and a whole number of 17 digits; the frame 2.5 shows that
    // keys need not lie on whole frames.
    object.motion.position.keys = {{0.0, {1.0 / 3.0, -1e-300, 6.02e23}}, {2.5, {-0.0, 1e16, 5.0}}};
    scene.objects.push_back(object);
    const Scene again = parseScene(formatScene(scene), "numbers.toml");
    EXPECT_EQ(again.framesPerSecond, 29.97);
    EXPECT_EQ(again.ambientIntensity, 0.1 + 0.2);
    const auto &keys = again.objects[0].motion.position.keys;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].value.x, 1.0 / 3.0);
    EXPECT_EQ(keys[0].value.y, -1e-300);
    EXPECT_EQ(keys[0].value.z, 6.02e23);
    EXPECT_EQ(keys[1].frame, 2.5);
    EXPECT_EQ(keys[1].value.y, 1e16);
}

// Gives each test a scratch folder of its own, so the files one test saves cannot be counted or
// read by another.
class SceneSaving : public testing::Test {
protected:
    void SetUp() override
    {
        scratch_ = std::make_unique<kempt::test::ScratchFolder>("kempt-scene-save");
        folder_ = scratch_->path();
        // Does nothing when the folder is already there, so it holds whether or not the scratch
        // folder made it.
        std::filesystem::create_directories(folder_);
    }
    // Ends the scratch folder's life here, before the fixture itself is destroyed; folder_ is a
    // separate path value and stays valid.
    void TearDown() override { scratch_.reset(); }

    // Empty until SetUp makes it, and the fixture is its only owner.
    std::unique_ptr<kempt::test::ScratchFolder> scratch_;

    // The path the tests build their file names from; valid only after SetUp.
    std::filesystem::path folder_;
};

// Checks what a save leaves behind: the target holds exactly the text formatScene gives, and
// nothing else lies beside it.
TEST_F(SceneSaving, WritesTheFileThroughARename)
{
    const Scene scene = readSceneFile(fixtures + "/complete.toml");
    const std::string path = (folder_ / "saved.toml").string();
    saveScene(scene, path);
    EXPECT_EQ(readText(path), formatScene(scene));
    int files = 0;
    // The iterator skips "." and ".." and does not enter subfolders, so the saved file alone
    // counts as 1.
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder_))
        ++files;
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

// A scene that cannot be written must fail before the target is touched, so the file already there
// keeps its content.
TEST_F(SceneSaving, RefusesTextThatIsNotUtf8AndKeepsTheOldFile)
{
    const std::string path = (folder_ / "kept.toml").string();
    // The stream is a temporary that closes at the end of this statement, so the old text is on
    // disk before the save starts.
    std::ofstream(path) << "[scene]\nfps = 25\n";
    Scene scene = defaultScene();
    SceneObject object;
    object.name = "hair";
    object.displacement = PluginLines{"ZANTO_Anchor", {"Version 2.00", "Gravity \xe9t\xe9"}, 0};
    scene.objects.push_back(object);
    try {
        saveScene(scene, path);
        FAIL() << "saved a line that is not UTF-8";
    } catch (const SceneError &e) {
        // The message names the file, the plug-in, the object and the line, so a user can find the
        // text to mend.
        EXPECT_EQ(std::string(e.what()),
                  path + ": cannot save displacement ZANTO_Anchor of object 'hair' line 2: it "
                         "is not UTF-8 text, which a scene file must hold");
    }
    EXPECT_EQ(readText(path), "[scene]\nfps = 25\n");
}

TEST_F(SceneSaving, AFolderThatCannotBeWrittenIsAnError)
{
    // The folder "missing" is not created by the fixture, and saving must report that rather than
    // create it.
    const std::string path = (folder_ / "missing" / "scene.toml").string();
    EXPECT_THROW(saveScene(defaultScene(), path), SceneError);
}

// Meshes are read in a step of their own after parsing, so the scene has to remember where each
// object stood for the error to name its line.
TEST(SceneFile, ReadingMeshesNamesTheObjectLine)
{
    Scene scene = parseScene("[[objects]]\nname = \"ball\"\nfile = \"ball.obj\"\n\n"
                             "[[objects]]\nname = \"gone\"\nfile = \"gone.obj\"\n",
                             fixtures + "/inline.toml");
    try {
        loadSceneMeshes(scene);
        FAIL() << "a missing object file was accepted";
    } catch (const SceneError &e) {
        // A search from the end limited to position 0 finds the text only at the very start, so
        // this tests a prefix. The rest of the message, the reason the file could not be read, is
        // left open.
        EXPECT_EQ(std::string(e.what()).rfind(fixtures + "/inline.toml:5: object 'gone': ", 0), 0u)
            << e.what();
    }
    // The error does not undo earlier work: objects are read in order, and the mesh already loaded
    // stays in the scene.
    EXPECT_EQ(scene.objects[0].mesh.points.size(), 4u) << "the object before it was read";
}

// The complete example of docs/scene-files.md is a scene the reader takes as it is.
TEST(SceneFile, TheDocumentedExampleReads)
{
    // docs/scene-files.md shows this file as it is
    // (DocsCommands.PagesShowTheExampleFilesAsTheyAre).
    const Scene scene =
        readSceneFile(std::string(KEMPT_SOURCE_DIR) + "/docs/examples/complete-scene.toml");
    EXPECT_EQ(scene.objects.size(), 3u);
    EXPECT_EQ(scene.lights.size(), 2u);
    EXPECT_EQ(scene.filters.size(), 2u);
    // 24 bytes are eight whole groups of three, so their base64 text has 32 characters and no
    // padding.
    EXPECT_EQ(scene.surfaces[0].data.size(), 24u);
}

// A pair that must hold in both directions: bytes encode to text, and text decodes to bytes.
struct Base64Case {
    std::vector<std::uint8_t> bytes;
    const char *text;
};

TEST(Base64, EncodesAndDecodesTheStandardAlphabet)
{
    // Lengths of one, two and three bytes give two, one and no padding signs: 'f' is 01100110,
    // split into 011001 and 10 filled up to 100000, hence "Zg==". The last case brings out '+' and
    // '/', the characters for 62 and 63.
    const Base64Case cases[] = {
        {{}, ""},
        {{'f'}, "Zg=="},
        {{'f', 'o'}, "Zm8="},
        {{'f', 'o', 'o'}, "Zm9v"},
        {{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy"},
        {{0x00, 0xff, 0xfe, 0x3e, 0x3f}, "AP/+Pj8="},
    };
    for (const Base64Case &c : cases) {
        EXPECT_EQ(encodeBase64(c.bytes), c.text);
        // Empty text decodes to an empty list, which is a success and distinct from the failure
        // the bad texts below must give.
        EXPECT_EQ(decodeBase64(c.text), c.bytes) << c.text;
    }
    // Line breaks and blanks inside the text are skipped, so wrapped data decodes like unwrapped.
    EXPECT_EQ(decodeBase64("Zm9v\n YmFy"),
              (std::vector<std::uint8_t>{'f', 'o', 'o', 'b', 'a', 'r'}));
    // In turn: a group of three characters, a single character whose 6 bits make no byte, more
    // text after the padding, a character outside the alphabet, and padding at the front.
    for (const char *bad : {"Zm9", "Z===", "Zg==Zg==", "Zm9v!", "=Zm9"})
        EXPECT_FALSE(decodeBase64(bad)) << bad;
}

} // namespace
} // namespace kempt::host
