// What the host hands its shaders and pixel filters, seen through the probe plug-ins: the call
// order, the shading samples, the pixels, the depth and colour a filter reads, a second filter
// seeing the first's output; and shadows as illuminate and the pixels show them.
#include "render_fixture.h"
#include "render_probe.h"

#include "hostapp/loader/plugin_module.h"
#include "hostapp/mesh/sample_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>

namespace kempt::host::render::test {
namespace {

// Renders small scenes with the probe plug-in loaded and checks its log against the finished image
// and against geometry worked out in the tests. The fixture owns the session, loads the plug-in
// before each test and hands out copies of the logged calls, filtered by kind. The tests build a
// scene, attach probe shaders or filters to it, render, and then walk the records. Several index
// the log by position, so they first assert how many records there are. The later tests compare
// illuminate's answers with where a shadow must or must not fall.
class RenderProbe : public testing::Test {
protected:
    void SetUp() override
    {
        session_.messages().setEcho(false);
        session_.plugins().load(RENDER_PROBE_PLUGIN);
    }

    // Looked up on first use and then cached. The service comes from the plug-in that SetUp loads,
    // and the result is dereferenced unchecked, so a failed lookup would crash here.
    const RenderProbeLog &log()
    {
        if (!log_)
            log_ = static_cast<const RenderProbeLog *>(
                session_.globals().lookup(RENDER_PROBE_LOG, HOST_GLOBAL_TRANSIENT));
        return *log_;
    }

    // Kinds start at 0, which leaves negative values free to mean every kind. The records are
    // copied out, so they stay valid when the plug-in's log grows or is cleared.
    std::vector<RenderProbeCall> calls(int kind = -1)
    {
        std::vector<RenderProbeCall> out;
        for (int i = 0; i < log().callCount(); ++i)
            if (kind < 0 || log().call(i)->kind == kind)
                out.push_back(*log().call(i));
        return out;
    }

    // The surface argument picks the mesh surface that gets the probe, and data becomes the block
    // the probe parses on load. An empty block leaves the shading unchanged.
    static SceneSurface shader(const std::string &surface, const std::string &data = "")
    {
        SceneSurface entry;
        entry.name = surface;
        entry.shader = RENDER_PROBE_SHADER;
        entry.data.assign(data.begin(), data.end());
        return entry;
    }
    // The last member is the line number quoted in error messages, as the unknown-server test
    // shows; 0 serves where no error is expected.
    static PluginLines filter(std::vector<std::string> lines)
    {
        return {RENDER_PROBE_FILTER, std::move(lines), 0};
    }

    HostSession session_;
    const RenderProbeLog *log_ = nullptr;
};

/// A box in front of the camera, moved off the origin so object and world spaces differ.
Scene boxScene(int width, int height)
{
    Scene scene = emptyScene(width, height);
    scene.camera.motion.position.value = {0.2, 0.5, -1.0};
    scene.camera.motion.rotation.value = {0.1, 0.15, 0.0};
    SceneObject box = object("box", boxMesh({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}));
    box.motion.position.value = {0.1, 0.2, 3.0};
    box.motion.rotation.value = {0.4, 0.0, 0.0};
    scene.objects.push_back(box);
    SceneLight light;
    light.name = "Key";
    light.motion.rotation.value = {0.3, 0.6, 0.0};
    scene.lights.push_back(light);
    return scene;
}

// Two filters and one shader over two frames. Serial numbers follow creation, so the filters are 1
// and 2 and the shader is 3; the expected numbers rely on the plug-in's counter starting at 0.
TEST_F(RenderProbe, CallsComeInTheirFixedOrder)
{
    Scene scene = boxScene(8, 6);
    scene.lastFrame = 2;
    scene.filters = {filter({"first"}), filter({"second"})};
    scene.surfaces = {shader("Box", "keep")};
    renderScene(scene, session_, {1, 2});

    // One line per call, the instance number after the kind; runs of samples and pixels of one
    // instance collapse into one entry.
    std::vector<std::string> seen;
    // Indexed by the call's kind, so the order must match enum RenderProbeKind.
    const char *names[] = {"create", "load", "init", "newTime", "shade", "pixel", "cleanup",
                           "destroy"};
    for (const RenderProbeCall &call : calls()) {
        std::string line = std::string(names[call.kind]) + " " + std::to_string(call.instance);
        if (call.kind == PROBE_NEW_TIME)
            line += " frame " + std::to_string(call.frame);
        // Drops only neighbouring repeats. If the two filters took turns pixel by pixel, "pixel 1"
        // and "pixel 2" would show up many times and the comparison would fail.
        if (seen.empty() || seen.back() != line)
            seen.push_back(line);
    }
    const std::vector<std::string> expected = {
        "create 1", "load 1", "create 2", "load 2", "create 3", "load 3", // filters, then shaders
        "init 3", "init 1", "init 2",                                     // shaders, then filters
        "newTime 3 frame 1", "shade 3", "newTime 1 frame 1", "newTime 2 frame 1", "pixel 1",
        "pixel 2",
        "newTime 3 frame 2", "shade 3", "newTime 1 frame 2", "newTime 2 frame 2", "pixel 1",
        "pixel 2",
        "cleanup 3", "cleanup 1", "cleanup 2", "destroy 1", "destroy 2", "destroy 3"};
    EXPECT_EQ(seen, expected);

    const auto creates = calls(PROBE_CREATE);
    // Guards the fixed indexes below: 0 is the first filter and 2 is the shader.
    ASSERT_EQ(creates.size(), 3u);
    EXPECT_EQ(creates[0].item, nullptr) << "filters are created without an item";
    EXPECT_NE(creates[2].item, nullptr) << "a shader is created for its object";
    const auto loads = calls(PROBE_LOAD);
    EXPECT_STREQ(loads[0].text, "first");
    EXPECT_STREQ(loads[2].text, "keep");
    const auto times = calls(PROBE_NEW_TIME);
    // The first newTime record belongs to frame 1, so its time is one frame at 30 frames per
    // second.
    EXPECT_DOUBLE_EQ(times[0].time, 1.0 / 30.0);
}

// Checks each logged sample against the scene's geometry: its place in the scan, its polygon, its
// projection, its ray and its normal.
TEST_F(RenderProbe, ShadingSamplesNameTheirPolygonAndSpotAndComeInScanOrder)
{
    Scene scene = boxScene(24, 18);
    // Gives up to 2 x 2 samples a pixel, which sets the upper bound on the sample count below.
    scene.antialias = 2;
    scene.surfaces = {shader("Box")};
    const FrameImage image = renderScene(scene, session_).at(0);
    const AnalyticCamera camera(scene);
    // A second set of services over the same scene supplies the box's item ID and world matrix;
    // the ID has to equal the one the render gave the shader.
    SceneServices services(scene, session_);
    const Mat4 world = services.worldMatrix(services.objectId(0), 0.0);
    const Mesh &mesh = scene.objects[0].mesh;

    const auto samples = calls(PROBE_SHADE);
    // Keeps the loop below from passing on an almost empty log.
    ASSERT_GT(samples.size(), 100u);
    // Counts pixels with any coverage. With 100 of them, the number of samples must lie between
    // 100 and 400.
    int covered = 0;
    for (std::size_t i = 0; i < image.depth.size(); ++i)
        covered += image.rgba[4 * i + 3] > 0 ? 1 : 0;
    EXPECT_GE(samples.size(), static_cast<std::size_t>(covered)) << "every covered pixel shades";
    EXPECT_LE(samples.size(), static_cast<std::size_t>(4 * covered)) << "at most 2 x 2 a pixel";

    for (std::size_t k = 0; k < samples.size(); ++k) {
        const RenderProbeCall &s = samples[k];
        if (k > 0) {
            const RenderProbeCall &before = samples[k - 1];
            // Rows must not go back, and columns must not go back within a row. Equal positions
            // are allowed because the samples of one antialiased pixel share sx and sy.
            EXPECT_TRUE(s.sy > before.sy || (s.sy == before.sy && s.sx >= before.sx))
                << "sample " << k << " out of scan order";
        }
        EXPECT_EQ(s.objID, services.objectId(0));
        // The world spot is the object spot moved into the world.
        Vec3 moved;
        transformPoint({s.oPos[0], s.oPos[1], s.oPos[2]}, world, moved);
        EXPECT_NEAR(moved.x, s.wPos[0], 1e-9);
        EXPECT_NEAR(moved.y, s.wPos[1], 1e-9);
        EXPECT_NEAR(moved.z, s.wPos[2], 1e-9);
        // The object spot lies on the face its polygon number names.
        ASSERT_GE(s.polNum, 0);
        ASSERT_LT(s.polNum, 6);
        const auto face = pointsOf(mesh, mesh.polygons[static_cast<std::size_t>(s.polNum)]);
        const MeshPoint &corner = mesh.points[face[0]];
        const MeshPoint n = polygonNormal(mesh, mesh.polygons[static_cast<std::size_t>(s.polNum)]);
        // The dot product of the polygon's normal with the offset from one of its corners is zero
        // for a point in the polygon's plane.
        const double off = (s.oPos[0] - corner.x) * n.x + (s.oPos[1] - corner.y) * n.y +
                           (s.oPos[2] - corner.z) * n.z;
        EXPECT_NEAR(off, 0.0, 1e-6) << "sample " << k << " is off polygon " << s.polNum;
        // The spot projects into the sample's pixel, and the ray comes from the camera.
        double px, py;
        camera.project(s.wPos, px, py);
        // Pixel sx covers the range from sx to sx + 1, so a sample logged at 7 must project
        // between 7 and 8, give or take rounding.
        EXPECT_GE(px, s.sx - 1e-6);
        EXPECT_LE(px, s.sx + 1 + 1e-6);
        EXPECT_GE(py, s.sy - 1e-6);
        EXPECT_LE(py, s.sy + 1 + 1e-6);
        double length = 0.0;
        for (int c = 0; c < 3; ++c) {
            EXPECT_DOUBLE_EQ(s.raySource[c], camera.position[c]);
            // Sums the squared distance from the ray's source to the spot; its root must equal the
            // reported ray length.
            length += (s.wPos[c] - s.raySource[c]) * (s.wPos[c] - s.raySource[c]);
        }
        EXPECT_NEAR(s.rayLength, std::sqrt(length), 1e-5);
        // Normals are unit and face the eye; the surface values come from SURF.
        double facing = 0.0, unitLength = 0.0;
        for (int c = 0; c < 3; ++c) {
            // Positive when the geometric normal points from the spot toward the eye, that is,
            // within 90 degrees of that direction.
            facing += s.gNorm[c] * (s.raySource[c] - s.wPos[c]);
            unitLength += s.gNorm[c] * s.gNorm[c];
        }
        EXPECT_GT(facing, 0.0);
        EXPECT_NEAR(unitLength, 1.0, 1e-9);
        EXPECT_NEAR(s.color[0], 200.0 / 255.0, 1e-12);
        EXPECT_DOUBLE_EQ(s.diffuse, 1.0);
        EXPECT_GT(s.roughness, 0.0);
    }
}

// Runs the probe's flat colour through the whole render and reads it back as bytes.
TEST_F(RenderProbe, AShaderThatSetsLuminosityOneAndNoDiffuseShowsItsColourAsItIs)
{
    struct Case {
        const char *data;
        int rgb[3];
    };
    // Channels are clamped to 0..1; a value that is not a number shows as 0.
    for (const Case &c : {Case{"flat 0.25 0.5 0.75", {64, 128, 191}},
                          Case{"flat nan 2 -1", {0, 255, 0}}}) {
        Scene scene = boxScene(16, 12);
        scene.surfaces = {shader("Box", c.data)};
        const FrameImage image = renderScene(scene, session_).at(0);
        int seen = 0;
        for (std::size_t i = 0; i < image.depth.size(); ++i) {
            // Pixels that are not fully covered are skipped, since their colour need not be the
            // shader's alone.
            if (image.rgba[4 * i + 3] != 255)
                continue;
            ++seen;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(image.rgba[4 * i + k], c.rgb[k]) << c.data << " channel " << k;
        }
        // Without this a render that missed the box would pass, having compared nothing.
        EXPECT_GT(seen, 20) << c.data;
    }
}

// Tells the filters apart by what they ask for: the first wants depth and inverts, the second only
// wants depth, and the third does neither.
TEST_F(RenderProbe, FiltersSeePixelsInScanOrderAndEachSeesThePreviousOnesOutput)
{
    Scene scene = boxScene(20, 15);
    scene.background = {0.1, 0.2, 0.3};
    scene.filters = {filter({"depth", "invert"}), filter({"depth"}), filter({})};
    const FrameImage image = renderScene(scene, session_).at(0);
    const auto pixels = calls(PROBE_PIXEL);
    const std::size_t count = image.depth.size();
    // Each filter finishes the image before the next begins, so the log is three blocks of 20 * 15
    // = 300 records. Record i of each block is the same pixel.
    ASSERT_EQ(pixels.size(), 3 * count);
    int geometry = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const RenderProbeCall &first = pixels[i];
        const RenderProbeCall &second = pixels[count + i];
        const RenderProbeCall &third = pixels[2 * count + i];
        // Undoes the row-by-row order: i = 43 is x = 3, y = 2, and the filter is expected to see
        // that pixel at its centre, (3.5, 2.5).
        const int x = static_cast<int>(i % 20), y = static_cast<int>(i / 20);
        for (const RenderProbeCall *p : {&first, &second, &third}) {
            EXPECT_DOUBLE_EQ(p->px, x + 0.5);
            EXPECT_DOUBLE_EQ(p->py, y + 0.5);
        }
        EXPECT_EQ(first.depth, image.depth[i]);
        EXPECT_EQ(second.depth, image.depth[i]);
        EXPECT_EQ(third.depth, 0.0f) << "a filter that does not ask gets no depth";
        for (int c = 0; c < 3; ++c) {
            // The second filter reads what the first wrote, so a background red of 26 arrives as
            // 229. It writes nothing itself, and neither does the third, so the final image still
            // holds these values.
            EXPECT_EQ(second.rgba[c], 255 - first.rgba[c]);
            EXPECT_EQ(image.rgba[4 * i + c], second.rgba[c]);
        }
        EXPECT_EQ(second.rgba[3], first.rgba[3]);
        // Alpha 0 marks a pixel where no geometry was hit. Its red is the background's 0.1 * 255 =
        // 25.5, expected as 26.
        if (first.rgba[3] == 0) {
            EXPECT_EQ(first.rgba[0], 26);
            EXPECT_EQ(first.depth, BACKGROUND_DEPTH);
        } else {
            ++geometry;
            // The box's centre is about 4 units from the camera, so 10 is a loose upper limit that
            // still separates it from the background.
            EXPECT_LT(first.depth, 10.0f);
        }
    }
    EXPECT_GT(geometry, 20);
}

TEST_F(RenderProbe, AFilterWhoseInitFailsSitsOutTheRenderWithAMessage)
{
    Scene scene = boxScene(8, 6);
    // The first filter would also invert, so its lines alone cannot explain a missing pixel pass;
    // it is the failed init that keeps it out.
    scene.filters = {filter({"fail", "invert"}), filter({})};
    const FrameImage image = renderScene(scene, session_).at(0);
    const auto pixels = calls(PROBE_PIXEL);
    // One record per pixel means a single filter ran, and the serial number 2 below shows which
    // one.
    ASSERT_EQ(pixels.size(), image.depth.size()) << "only the second filter runs";
    for (std::size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(pixels[i].instance, 2);
    bool told = false;
    for (const auto &message : session_.messages().messages())
        told = told || message.line1.find("probe asked to fail") != std::string::npos;
    EXPECT_TRUE(told);
    // One cleanup for the filter that failed and one for the filter that ran; the scene has no
    // probe shader to add a third.
    EXPECT_EQ(calls(PROBE_CLEANUP).size(), 2u) << "init was called, so cleanup is too";
}

TEST_F(RenderProbe, UnknownServersStopTheRenderBeforeAnyFrame)
{
    // The first pass names an unknown filter and the second an unknown shader. Their line numbers,
    // 4 and 9, must come back in the error text.
    for (int which = 0; which < 2; ++which) {
        Scene scene = boxScene(8, 6);
        if (which == 0)
            scene.filters = {{"NO_SuchFilter", {}, 4}};
        else
            scene.surfaces = {SceneSurface{"", "Box", "NO_SuchShader", {}, 9}};
        int frames = 0;
        RenderOptions options;
        options.frames = {0};
        try {
            // The callback counts the frames it is given and returns true; the count must still be
            // 0 after the error.
            renderFrames(scene, session_, options, [&](const FrameImage &) { return ++frames, true; });
            // Reached only if renderFrames returns without throwing.
            ADD_FAILURE() << "no error";
        } catch (const RenderError &e) {
            EXPECT_NE(std::string(e.what()).find(which == 0 ? "NO_SuchFilter" : "NO_SuchShader"),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(which == 0 ? "test.toml:4" : "test.toml:9"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(frames, 0);
    }
}

// ----- shadows -------------------------------------------------------------------------------

TEST_F(RenderProbe, ASmoothedConvexSurfaceDoesNotShadowItselfWhereItFacesTheLight)
{
    // The sample head is smoothed and convex: wherever its shading normal faces the light,
    // nothing lies between, however coarse its facets are near the terminator.
    Scene scene = emptyScene(96, 72);
    scene.camera.motion.position.value = {0.0, 0.0, -0.6};
    scene.objects.push_back(object("head", sampleMesh()));
    SceneLight side;
    side.name = "Side";
    side.motion.rotation.value = {-1.2, 0.3, 0.0};
    scene.lights.push_back(side);
    // Both named surfaces get the probe, so their samples are all logged.
    scene.surfaces = {shader("Skin"), shader("Scalp")};
    renderScene(scene, session_);
    int checked = 0;
    for (const RenderProbeCall &s : calls(PROBE_SHADE)) {
        double facing = 0.0;
        // The light direction runs from the light toward the spot, hence the minus sign: a normal
        // of (0, 1, 0) under light going (0, -1, 0) gives 1.
        for (int c = 0; c < 3; ++c)
            facing -= s.wNorm[c] * s.lightDirection[0][c];
        // Skips spots that face away from the light or are lit at a grazing angle, where this test
        // makes no claim.
        if (facing < 0.01)
            continue;
        ++checked;
        EXPECT_EQ(s.lit[0], 1) << "shadowed at " << s.wPos[0] << ", " << s.wPos[1] << ", "
                               << s.wPos[2] << " facing " << facing;
    }
    // Makes sure enough spots were left to check after the skipping.
    EXPECT_GT(checked, 500);
}

struct ShadowCase {
    const char *name;
    bool shadows;
};

// Lets GoogleTest print a case by its name when it reports a parameter.
std::ostream &operator<<(std::ostream &out, const ShadowCase &c)
{
    return out << c.name;
}

// Joins the probe fixture with a parameter, so the same scene is rendered with the light's shadows
// on and off.
class Shadow : public RenderProbe, public testing::WithParamInterface<ShadowCase> {};

TEST_P(Shadow, IlluminateSaysNoUnderTheBoxAndThosePixelsAreDarker)
{
    const bool shadows = GetParam().shadows;
    Scene scene = emptyScene(64, 48);
    scene.camera.motion.position.value = {0.0, 4.0, -5.0};
    scene.camera.motion.rotation.value = {0.0, 0.7, 0.0};
    scene.objects.push_back(object("floor", floorMesh(3.0, 0.0)));
    // The box floats between heights 1.0 and 1.6 over a floor at height 0.
    scene.objects.push_back(object("box", boxMesh({-0.5, 1.0, -0.5}, {0.5, 1.6, 0.5})));
    SceneLight sun;
    sun.name = "Sun";
    // Shining down and toward -x, so the shadow falls on the floor beside the box.
    sun.motion.rotation.value = {-std::numbers::pi / 2, 1.1, 0.0};
    sun.shadows = shadows;
    scene.lights.push_back(sun);
    // Only the floor carries the probe, so the logged samples are floor points and their height
    // can be checked against 0.
    scene.surfaces = {shader("Floor")};
    const FrameImage image = renderScene(scene, session_).at(0);

    double litSum = 0.0, shadeSum = 0.0;
    int lit = 0, shaded = 0;
    // The light travels along (-cos 1.1, -sin 1.1, 0), so going back toward it gains about 0.509
    // in x per unit of height.
    const double k = std::cos(1.1) / std::sin(1.1); // x gained per unit of height toward the sun
    for (const RenderProbeCall &s : calls(PROBE_SHADE)) {
        const double x = s.wPos[0], z = s.wPos[2];
        EXPECT_NEAR(s.wPos[1], 0.0, 1e-9);
        EXPECT_NEAR(s.lightDirection[0][0], -std::cos(1.1), 1e-12);
        EXPECT_NEAR(s.lightDirection[0][1], -std::sin(1.1), 1e-12);
        // Seen from (x, 0, z) toward the sun, the box spans heights 1.0 to 1.6.
        const double from = x + k * 1.0, to = x + k * 1.6;
        const double margin = 0.03;
        if (std::fabs(std::fabs(z) - 0.5) < margin || std::fabs(to + 0.5) < margin ||
            std::fabs(from - 0.5) < margin)
            continue; // too near the shadow's edge to call
        // The stretch of x crossed between the two heights must overlap the box's width. On the
        // floor that means x from about -1.314 to -0.009, with z between -0.5 and 0.5.
        const bool under = std::fabs(z) < 0.5 && to > -0.5 && from < 0.5;
        // Expects 0 only for a point under the box with shadows on. With shadows off the same
        // points are still sorted into the two groups, but must be lit.
        EXPECT_EQ(s.lit[0], shadows && under ? 0 : 1) << "at " << x << ", " << z;
        // Red byte of the sample's pixel, at four bytes a pixel: with a width of 64, sx = 3 and sy
        // = 2 give index 4 * 131 = 524.
        const double red = image.rgba[4 * (s.sy * image.width + s.sx)];
        (under ? shadeSum : litSum) += red;
        (under ? shaded : lit) += 1;
    }
    // These two checks also keep the averages below from dividing by zero.
    ASSERT_GT(shaded, 5);
    ASSERT_GT(lit, 50);
    // With shadows on, the shaded mean must be under half the lit mean; with them off, the two may
    // differ by at most one byte level.
    if (shadows)
        EXPECT_LT(shadeSum / shaded, 0.5 * litSum / lit);
    else
        EXPECT_NEAR(shadeSum / shaded, litSum / lit, 1.0);
}

// The last argument names each instance after its case, so the tests end in "/on" and "/off"
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Cases, Shadow,
                         testing::Values(ShadowCase{"on", true}, ShadowCase{"off", false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace kempt::host::render::test
