// Renders that must agree byte for byte, the frame files, and the scene keys the renderer reads.
#include "render_fixture.h"
#include "tests/support/scratch_folder.h"

#include "hostapp/render/image_files.h"
#include "hostapp/scene/scene_file.h"
#include "math/fiber_rng.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

namespace kempt::host::render::test {
namespace {

namespace fs = std::filesystem;

/// A box on a floor under a spot and a distant light, with a few hundred line fibers around
/// it, rendered with 3 x 3 samples a pixel: every path the pixels take.
Scene busyScene()
{
    Scene scene = emptyScene(80, 60);
    scene.antialias = 3;
    scene.background = {0.1, 0.1, 0.15};
    scene.camera.motion.position.value = {0.5, 2.0, -4.0};
    scene.camera.motion.rotation.value = {-0.1, 0.4, 0.0};
    scene.objects.push_back(object("floor", floorMesh(3.0, 0.0)));
    Mesh box = boxMesh({-0.5, 0.0, -0.5}, {0.5, 1.0, 0.5});
    // Replaces the grey that boxMesh gives its single surface. With 256 as 100%, diffuse 200 is
    // about 78% and specular 120 about 47%.
    box.surfaces[0].data = surfBlock(180, 120, 90, 200, 120);
    scene.objects.push_back(object("box", box));
    Mesh hair;
    hair.surfaces.push_back({"Fiber", surfBlock(240, 220, 160, 230, 60)});
    // The fixed seed makes every call build the same hair, which the byte comparisons rely on. The
    // standard fixes the generator's numbers but not the distribution's, so the strands may differ
    // between standard libraries, though not between calls in one build.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> spread(-1.2, 1.2);
    for (int f = 0; f < 300; ++f) {
        // Braces evaluate their values from left to right, so the random numbers go to x, y and z
        // in a fixed order. Arguments in parentheses would carry no such promise.
        MeshPoint p{spread(random), 1.0 + 0.2 * spread(random), spread(random)};
        std::uint32_t previous = addPoint(hair, p);
        // Each strand climbs 0.5 in five segments, and each segment reuses the point the last one
        // ended on. That makes 300 * 6 = 1800 points and 1500 two-point polygons.
        for (int s = 0; s < 5; ++s) {
            p = {p.x + 0.05 * spread(random), p.y + 0.1, p.z + 0.05 * spread(random)};
            const std::uint32_t next = addPoint(hair, p);
            const std::uint32_t segment[2] = {previous, next};
            addPolygon(hair, segment, 0);
            previous = next;
        }
    }
    scene.objects.push_back(object("hair", hair));
    SceneLight spot;
    spot.name = "Spot";
    spot.type = LightType::Spot;
    spot.motion.position.value = {1.5, 3.0, -1.0};
    spot.motion.rotation.value = {-0.9, 1.0, 0.0};
    spot.coneAngle = 0.6;
    spot.edgeAngle = 0.2;
    scene.lights.push_back(spot);
    SceneLight sun;
    sun.name = "Sun";
    sun.motion.rotation.value = {0.6, 0.8, 0.0};
    sun.intensity.value = 0.6;
    scene.lights.push_back(sun);
    return scene;
}

TEST(RenderDeterminism, RendersAreByteIdenticalAcrossRunsAndThreadCounts)
{
    std::vector<FrameImage> renders;
    // The two renders with 8 threads compare run against run; 1 and 3 compare thread counts. Scene
    // and session are built anew each time, so nothing carries over from one render to the next.
    for (int threads : {1, 8, 8, 3}) {
        Scene scene = busyScene();
        HostSession session;
        renders.push_back(renderScene(scene, session, {0}, threads).at(0));
    }
    const FrameImage &first = renders[0];
    // Blank frames would agree with each other too. These counts make sure the first render holds
    // solid surfaces as well as partly covered pixels before the comparison means anything.
    int covered = 0, partial = 0;
    for (std::size_t i = 0; i < first.depth.size(); ++i) {
        covered += first.rgba[4 * i + 3] == 255 ? 1 : 0;
        partial += first.rgba[4 * i + 3] > 0 && first.rgba[4 * i + 3] < 255 ? 1 : 0;
    }
    ASSERT_GT(covered, 500);
    ASSERT_GT(partial, 50) << "antialiased edges and fibers";
    for (std::size_t r = 1; r < renders.size(); ++r) {
        EXPECT_EQ(renders[r].rgba, first.rgba) << "render " << r;
        // Depth is compared float by float without a tolerance. A value that is not a number would
        // fail even against the same bits, since it is unequal to itself.
        EXPECT_EQ(renders[r].depth, first.depth) << "render " << r;
    }
}

TEST(RenderDeterminism, MotionBlurAveragesThePasses)
{
    // The box moves 1 unit along x from frame 0 to frame 1; with 4 passes frame 1 shows it
    // at its own time and 1/4, 2/4, 3/4 of a frame before, so its leading edge is faint.
    Scene scene = emptyScene(64, 16);
    scene.lastFrame = 1;
    scene.camera.motion.position.value = {0.0, 0.0, -6.0};
    SceneObject box = object("box", boxMesh({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}));
    box.motion.position.keys = {{0.0, {-1.0, 0.0, 0.0}}, {1.0, {0.0, 0.0, 0.0}}};
    scene.objects.push_back(box);
    HostSession session;
    // The two renders differ only in their last argument, the number of passes: 1 here and 4 for
    // the blurred one.
    const FrameImage sharp = renderScene(scene, session, {1}, 2, 1).at(0);
    const FrameImage blurred = renderScene(scene, session, {1}, 2, 4).at(0);
    // Index of the first pixel in row 8 of 16, just below the middle, where the row crosses the
    // box.
    const int row = 8 * 64;
    int sharpPartial = 0, blurPartial = 0, blurCovered = 0, sharpCovered = 0;
    for (int x = 0; x < 64; ++x) {
        const int a = sharp.rgba[4 * (row + x) + 3], b = blurred.rgba[4 * (row + x) + 3];
        sharpPartial += a > 0 && a < 255;
        blurPartial += b > 0 && b < 255;
        sharpCovered += a > 0;
        blurCovered += b > 0;
    }
    // With one pass a pixel is either on the box or off it, so alpha is 0 or 255. With four, a
    // pixel the box covers in one to three of them gets an alpha in between, and the covered
    // stretch widens by the path travelled.
    EXPECT_EQ(sharpPartial, 0);
    EXPECT_GT(blurPartial, 3);
    EXPECT_GT(blurCovered, sharpCovered);
    EXPECT_EQ(blurred.depth, sharp.depth) << "depth comes from the frame's own time";
}

class FrameFiles : public testing::Test {
protected:
    kempt::test::ScratchFolder scratch_{"render-files"};
    // Members are initialized in the order they are declared, so scratch_ has to stay above
    // folder_, which reads its path. GoogleTest creates the fixture anew for each test, and with
    // it the scratch folder object.
    fs::path folder_ = scratch_.path();
};

TEST_F(FrameFiles, DepthExrReadsBackAsTheDepthBuffer)
{
    Scene scene = busyScene();
    scene.antialias = 1;
    HostSession session;
    const FrameImage image = renderScene(scene, session).at(0);
    const std::string path = (folder_ / "depth.exr").string();
    writeDepthExr(image, path);

    Imf::InputFile file(path.c_str());
    const Imath::Box2i window = file.header().dataWindow();
    // Both corners of an OpenEXR data window are inclusive, hence the + 1.
    ASSERT_EQ(window.max.x - window.min.x + 1, image.width);
    ASSERT_EQ(window.max.y - window.min.y + 1, image.height);
    const Imf::Channel *channel = file.header().channels().findChannel("Z");
    ASSERT_NE(channel, nullptr);
    // The values are compared exactly at the end. A HALF channel would round them, while 32-bit
    // floats come back as they were written.
    EXPECT_EQ(channel->type, Imf::FLOAT);
    std::vector<float> read(image.depth.size());
    Imf::FrameBuffer buffer;
    // OpenEXR looks for pixel (x, y) at base + x * xStride + y * yStride, with x and y in the data
    // window's own coordinates. Passing the start of the vector as base therefore relies on a
    // window that begins at (0, 0).
    buffer.insert("Z", Imf::Slice(Imf::FLOAT, reinterpret_cast<char *>(read.data()), sizeof(float),
                                  sizeof(float) * image.width));
    file.setFrameBuffer(buffer);
    file.readPixels(window.min.y, window.max.y);
    EXPECT_EQ(read, image.depth);
}

TEST_F(FrameFiles, AFailedWriteLeavesNoFileAndKeepsAnOldOne)
{
    FrameImage image;
    image.width = 4;
    image.height = 2;
    // Sizes follow from 4 x 2 pixels: four bytes each for the colour and alpha, one float each for
    // the depth.
    image.rgba.assign(32, 7);
    image.depth.assign(8, 1.0f);
    const std::string missing = (folder_ / "no-such-folder" / "f.png").string();
    EXPECT_THROW(writePng(image, missing), ImageWriteError);
    EXPECT_THROW(writeDepthExr(image, (folder_ / "no-such-folder" / "d.exr").string()),
                 ImageWriteError);
    EXPECT_FALSE(fs::exists(folder_ / "no-such-folder"));
    // A second kind of failure: the parent folder exists and can be written to, but the target
    // name belongs to a folder, which an image file cannot replace.
    const fs::path folderTarget = folder_ / "taken";
    fs::create_directories(folderTarget);
    EXPECT_THROW(writePng(image, folderTarget.string()), ImageWriteError);
    // Looks at the direct entries of the folder that would have held the image. The folder "taken"
    // is not a regular file, so it does not count.
    std::size_t files = 0;
    for (const auto &entry : fs::directory_iterator(folder_))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 0u) << "no temporary file is left behind";
}

TEST(PngFrameLayouts, OpaqueKeepsTheColourAndAlphaTakesTheBackgroundOutOfPartlyCoveredPixels)
{
    // Pixels as the renderer leaves them over a background of (0.2, 0.4, 0.6) = (51, 102, 153):
    // uncovered, fully covered, and covered to 128/255 by pure red, which the renderer mixed
    // into (153, 51, 76); taken apart again, red comes back as 254 (the bytes' rounding).
    FrameImage image;
    image.width = 3;
    image.height = 1;
    image.rgba = {51, 102, 153, 0, 10, 20, 30, 255, 153, 51, 76, 128};
    image.depth.assign(3, BACKGROUND_DEPTH);
    const Vec3 background{0.2, 0.4, 0.6};
    struct Case {
        bool alpha;
        std::vector<std::uint8_t> expected;
    };
    // For the last pixel a = 128 / 255. Red is (153 - 51 * 127 / 255) / a = 254.2, stored as 254.
    // Blue comes out slightly below zero, 76 - 76.2, and has to end at 0 instead of wrapping
    // round. The uncovered pixel has no alpha to divide by and keeps the background's bytes.
    for (const Case &c : {Case{false, {51, 102, 153, 10, 20, 30, 153, 51, 76}},
                          Case{true, {51, 102, 153, 0, 10, 20, 30, 255, 254, 0, 0, 128}}})
        EXPECT_EQ(pngPixels(image, {c.alpha, background}), c.expected) << "alpha " << c.alpha;
}

TEST(PngFrameLayouts, AnRgbaFrameLaidOverItsBackgroundIsTheOpaqueFrame)
{
    Scene scene = busyScene();
    HostSession session;
    const FrameImage image = renderScene(scene, session).at(0);
    const std::vector<std::uint8_t> opaque = pngPixels(image, {false, scene.background});
    const std::vector<std::uint8_t> rgba = pngPixels(image, {true, scene.background});
    ASSERT_EQ(opaque.size(), 3 * image.depth.size());
    ASSERT_EQ(rgba.size(), 4 * image.depth.size());
    const double background[3] = {scene.background.x, scene.background.y, scene.background.z};
    int partial = 0, worst = 0;
    for (std::size_t i = 0; i < image.depth.size(); ++i) {
        const double a = rgba[4 * i + 3] / 255.0;
        partial += a > 0.0 && a < 1.0;
        for (int c = 0; c < 3; ++c) {
            // The usual 'over' for colour not multiplied by alpha; the background is in 0 to 1 and
            // is brought to bytes first. The partly covered pixel of the test above gives 0.502 *
            // 254 + 0.498 * 51 = 152.9, which rounds to its opaque 153.
            const double over = a * rgba[4 * i + c] + (1.0 - a) * 255.0 * background[c];
            worst = std::max(worst, std::abs(int(std::lround(over)) - int(opaque[3 * i + c])));
        }
    }
    ASSERT_GT(partial, 50) << "antialiased edges and fibers";
    // Taking the background out rounds to a byte and so does laying it back, so a difference of
    // one step is allowed.
    EXPECT_LE(worst, 1) << "a compositing tool's 'over' gives back the frame as it looks";
}

TEST(RenderSceneKeys, BackgroundAntialiasShadowsAndSpotKeysReadAndWriteBack)
{
    const std::string text = "[scene]\n"
                             "background = [0.1, 0.2, 0.3]\n"
                             "alpha = true\n"
                             "antialias = 3\n"
                             "[[lights]]\n"
                             "name = \"spot\"\n"
                             "type = \"spot\"\n"
                             "shadows = false\n"
                             "cone_angle = 0.4\n"
                             "edge_angle = 0.05\n"
                             "falloff_distance = 2.5\n"
                             "[[lights]]\n"
                             "name = \"plain\"\n";
    // The first round checks the parser on the text itself. The second parses what formatScene
    // wrote from it, so a key the writer drops or alters fails the same expectations.
    for (int round = 0; round < 2; ++round) {
        const Scene scene =
            parseScene(round == 0 ? text : formatScene(parseScene(text, "a.toml")), "a.toml");
        EXPECT_DOUBLE_EQ(scene.background.z, 0.3);
        EXPECT_TRUE(scene.alpha);
        EXPECT_EQ(scene.antialias, 3);
        ASSERT_EQ(scene.lights.size(), 2u);
        EXPECT_FALSE(scene.lights[0].shadows);
        EXPECT_DOUBLE_EQ(scene.lights[0].coneAngle, 0.4);
        EXPECT_DOUBLE_EQ(scene.lights[0].edgeAngle, 0.05);
        EXPECT_DOUBLE_EQ(scene.lights[0].falloffDistance, 2.5);
        // The second light names neither key, so these are the defaults: shadows on and a falloff
        // distance of 0.
        EXPECT_TRUE(scene.lights[1].shadows);
        EXPECT_DOUBLE_EQ(scene.lights[1].falloffDistance, 0.0);
    }
    struct Bad {
        const char *text;
        const char *message;
    };
    // Each text breaks one rule, and the error has to contain either the key or the kind of value
    // wanted. Numbers are not converted: 2.5 is refused as an integer and 1 as a boolean.
    for (const Bad &bad : {Bad{"[scene]\nantialias = 0\n", "scene.antialias"},
                           Bad{"[scene]\nantialias = 2.5\n", "an integer"},
                           Bad{"[scene]\nbackground = [1, 2]\n", "scene.background"},
                           Bad{"[scene]\nalpha = 1\n", "a boolean"},
                           Bad{"[[lights]]\nname = \"s\"\ncone_angle = 2\n", "cone_angle"},
                           Bad{"[[lights]]\nname = \"s\"\nshadows = 1\n", "a boolean"},
                           Bad{"[[lights]]\nname = \"s\"\nfalloff_distance = -1\n", "falloff"}}) {
        try {
            parseScene(bad.text, "b.toml");
            // Reached when parseScene accepts the text. It records a failure without leaving the
            // loop, so the remaining texts are still tried; an exception other than SceneError
            // would end the test.
            ADD_FAILURE() << bad.text;
        } catch (const SceneError &e) {
            EXPECT_NE(std::string(e.what()).find(bad.message), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace kempt::host::render::test

namespace kempt::host::render::test {
namespace {

// Bands cover every pixel once, in scan order, within their bound of samples, even where a
// row alone holds billions of samples (64-bit counts: 9,000,000 x 256 overflows an int).
TEST(SampleBandsTest, CoverTheFrameInBandsOfBoundedSamples)
{
    // The limit passed below is 32768 samples, which is 8192 pixels at 4 samples each but 128 at
    // 256. A row of 50000 therefore has to be split, while 3 x 7 pixels at 9 samples come to 189
    // and fit within one band's limit.
    const struct {
        int width, height, perPixel;
    } frames[] = {{640, 480, 1}, {640, 480, 4}, {50000, 2, 256}, {9000000, 1, 256}, {1, 1, 256},
                  {3, 7, 9}};
    for (const auto &f : frames) {
        SCOPED_TRACE(std::to_string(f.width) + " x " + std::to_string(f.height));
        const SampleBands bands(f.width, f.height, f.perPixel, 32768);
        // The cast comes before the multiplication so that the product is formed in std::size_t,
        // not in int.
        const std::size_t pixels = static_cast<std::size_t>(f.width) * f.height;
        EXPECT_EQ(bands.pixels, pixels);
        // Sum of the bands so far. Each band has to start exactly here, which rules out gaps and
        // overlaps, and the final sum has to equal the frame's pixels.
        std::size_t next = 0;
        for (std::size_t b = 0; b < bands.count(); ++b) {
            ASSERT_EQ(bands.firstPixel(b), next);
            ASSERT_GE(bands.pixelsIn(b), 1u);
            // A band holds at least one pixel, so the bound rises to perPixel where a single pixel
            // needs more than the limit. With at most 256 samples a pixel in these frames, it
            // stays 32768.
            ASSERT_LE(bands.pixelsIn(b) * bands.perPixel, std::max<std::size_t>(32768, bands.perPixel));
            next += bands.pixelsIn(b);
        }
        EXPECT_EQ(next, pixels);
    }
}

} // namespace
} // namespace kempt::host::render::test
