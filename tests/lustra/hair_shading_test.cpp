// Shading samples through lustra.p: the host's handler table called with hand-filled samples on
// a fiber object that anchor.p displaced.
#include "lustra_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kempt::lustra::test {
namespace {

// Shades single samples through the plugin's handlers and compares the colour that comes back with
// values worked out by hand. A test creates a shader instance, sets its fields, calls beginRender,
// fills in a sample and a light, and calls evaluate, which changes the sample in place. Before
// beginRender there is no registry and evaluate leaves the sample alone, so that order matters.
// The material that a sample arrived with is also copied to the anchor instance of the fiber
// object, where several tests look for it. Most tests are tables that vary one input and silence
// the other sources of light.
constexpr double tolerance = 1e-9;

// The default scene has 8 line fibers of 4 segments, so polygons 0 to 31 are fiber x 4 + segment.
// The other constructor lets a derived fixture bring its own scene.
struct Shading : testing::Test {
    explicit Shading(host::Scene scene) : host(std::move(scene)) {}
    Shading() : Shading(fiberScene(fiberMesh(8, 4), 4, 1, ANCHOR_COORD_NONE)) {}

    // Settings are in place before beginRender. Each call adds another instance to the same host,
    // so a loop over cases never reuses one that an earlier case has set up.
    ShaderInstance *shader(int model, int ambient = 0, int randomize = 0)
    {
        ShaderInstance *instance = host.create();
        instance->lightingModel = model;
        instance->useAmbient = ambient;
        instance->colorRandomize = randomize;
        host.beginRender(instance);
        return instance;
    }
    // Returns the host's own light by reference, so a change made through it stays for later cases
    // of the same test; a table must set each property it varies every time.
    TestLight &key() { return host.lights.lights[host.light(0)]; }
    void grey(HostShaderAccess &sample, double value)
    {
        for (double &c : sample.color)
            c = value;
    }

    LustraHost host;
};

TEST_F(Shading, SamplesOfOtherObjectsAndBeforeTheFirstRenderAreLeftAlone)
{
    ShaderInstance *instance = host.create();
    HostShaderAccess sample = host.sampleOn(1, 2);
    HostShaderAccess before = sample;
    host.evaluate(instance, sample);
    // Comparing the whole struct catches a change to any field, not only to the colour.
    EXPECT_EQ(std::memcmp(&sample, &before, sizeof sample), 0) << "no registry yet";

    host.beginRender(instance);
    // Both copies get the new object, so the comparison still shows only what evaluate changed.
    sample.objID = before.objID = host.plain();
    host.evaluate(instance, sample);
    EXPECT_EQ(std::memcmp(&sample, &before, sizeof sample), 0) << "no anchor on the object";
    EXPECT_EQ(instance->objectId, nullptr);
    // Not even a light was asked, so the shader turned back before any lighting work.
    EXPECT_EQ(host.lights.calls, 0);
}

TEST_F(Shading, EverySampleLeavesFullyLuminousWithNoOtherSurfaceValues)
{
    for (int model : {0, 1, 2}) {
        SCOPED_TRACE(model);
        ShaderInstance *instance = shader(model);
        HostShaderAccess sample = host.sampleOn(3, 1);
        // The inputs start away from 0 and 1, so a field that the shader forgets to overwrite is
        // noticed.
        sample.luminous = 0.3;
        sample.specular = 0.6;
        sample.mirror = 0.2;
        sample.transparency = 0.4;
        sample.eta = 1.5;
        sample.roughness = 0.7;
        host.evaluate(instance, sample);
        // With luminosity 1 and the other terms 0, the host adds no shading of its own to the
        // colour already lit by the shader.
        EXPECT_EQ(sample.luminous, 1.0);
        for (double value : {sample.diffuse, sample.specular, sample.mirror, sample.transparency,
                             sample.eta, sample.roughness})
            EXPECT_EQ(value, 0.0);
    }
}

TEST_F(Shading, TheAnchorInstanceHoldsTheSamplesMaterial)
{
    ShaderInstance *instance = shader(1, 1);
    instance->mapImage = nullptr;
    HostShaderAccess sample = host.sampleOn(2, 3);
    // The values differ from one another, so two fields stored in each other's place would fail.
    sample.color[0] = 0.9;
    sample.color[1] = 0.6;
    sample.color[2] = 0.3;
    sample.luminous = 0.1;
    sample.diffuse = 0.8;
    sample.specular = 0.45;
    sample.transparency = 0.25;
    sample.roughness = 0.35;
    host.evaluate(instance, sample);

    const AnchorInstance &anchor = host.hairAnchor();
    EXPECT_EQ(instance->objectId, host.hair());
    EXPECT_EQ(anchor.shadeColor.x, 0.9);
    EXPECT_EQ(anchor.shadeColor.y, 0.6);
    EXPECT_EQ(anchor.shadeColor.z, 0.3);
    // This is the luminosity the sample came in with, not the 1.0 it leaves with, so the shader
    // must store the material before it overwrites the sample.
    EXPECT_EQ(anchor.shadeLuminous, 0.1);
    EXPECT_EQ(anchor.shadeDiffuse, 0.8);
    EXPECT_EQ(anchor.shadeSpecular, 0.45);
    EXPECT_EQ(anchor.shadeTransparency, 0.25);
    EXPECT_EQ(anchor.shadeRoughness, 0.35);
    EXPECT_EQ(anchor.lightingModel, 1);
    EXPECT_EQ(anchor.useAmbient, 1);
    EXPECT_EQ(anchor.mapImage, nullptr);
}

// The fiber runs along +y. A light travelling along `direction` lies toward -direction.
TEST_F(Shading, DarkHairDiffuseFollowsTheAngleToTheFiber)
{
    // The expected factor is |T . L| with T = (0, 1, 0). At 60 degrees the direction (0, -0.5,
    // 0.866) has length 1 and gives 0.5, so a white sample under a light of 0.8 shows 0.4. The
    // sign drops out, which is why both ways along the fiber agree.
    const struct {
        const char *what;
        Vec3 direction;
        bool reaches;
        double expected;
    } cases[] = {
        {"along the fiber", {0, -1, 0}, true, 1.0},
        {"along it the other way", {0, 1, 0}, true, 1.0},
        {"across the fiber", {1, 0, 0}, true, 0.0},
        {"at 60 degrees", {0, -0.5, std::sqrt(0.75)}, true, 0.5},
        {"in shadow", {0, -1, 0}, false, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ShaderInstance *instance = shader(1);
        key().direction = c.direction;
        key().reaches = c.reaches;
        key().color = {0.8, 0.8, 0.8};
        HostShaderAccess sample = host.sampleOn(0, 1);
        host.evaluate(instance, sample);
        for (double channel : sample.color)
            EXPECT_NEAR(channel, 0.8 * c.expected, tolerance);
    }
}

// Seen straight along -z: V = (0, 0, -1).
TEST_F(Shading, DarkHairHighlightNarrowsWithTheRoughness)
{
    // With the light along the fiber, L = (0, 1, 0) and H = (0, 1, -1) / sqrt(2), so |T . H| =
    // 0.7071 and c = 0.2929. Roughness 0.5 means k = 2, and c / (c + k - k c) = 0.2929 / 1.7071 =
    // 0.1716. At roughness 1 the divisor is 1 and c itself remains. With the light along the view,
    // T . H = 0 and c = 1, the peak for any roughness.
    const struct {
        const char *what;
        Vec3 direction;
        double roughness;
        double expected; // f(c) with c = 1 - |T . H|
    } cases[] = {
        {"half vector across the fiber", {0, 0, 1}, 0.5, 1.0},
        {"light along the fiber", {0, -1, 0}, 0.5, 0.17157287525381},
        {"light along the fiber, rough", {0, -1, 0}, 1.0, 0.29289321881345},
        {"roughness 0 off the peak", {0, -1, 0}, 0.0, 0.0},
        {"roughness 0 at the peak", {0, 0, 1}, 0.0, 1.0},
        {"negative roughness counts as 0", {0, -1, 0}, -0.5, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ShaderInstance *instance = shader(1);
        key().direction = c.direction;
        HostShaderAccess sample = host.sampleOn(0, 1);
        // The ray starts 10 units away along z only, which makes the view direction exactly (0, 0,
        // -1) wherever the sample lies.
        sample.raySource[0] = sample.wPos[0];
        sample.raySource[1] = sample.wPos[1];
        sample.raySource[2] = sample.wPos[2] - 10.0;
        // No diffuse and full specular leave the highlight as the only term.
        sample.diffuse = 0.0;
        sample.specular = 1.0;
        sample.roughness = c.roughness;
        grey(sample, 0.5);
        host.evaluate(instance, sample);
        for (double channel : sample.color) {
            // k = 1 / roughness has no finite value at 0, so a form without its own case there
            // could give infinity or NaN.
            EXPECT_TRUE(std::isfinite(channel));
            // The factor 0.5 is the surface colour, which tints the highlight as well as the
            // diffuse light.
            EXPECT_NEAR(channel, 0.5 * c.expected, 1e-12);
        }
    }
}

TEST_F(Shading, LightHairTakesTheSineOfTheDotProduct)
{
    // The sine is taken of the dot product read as radians, not of the angle between fiber and
    // light. A light along the fiber gives sin(1) = 0.8415, where the sine of the angle would be
    // 0; with the colour 0.5 the sample shows 0.4207. In the last row the result is 0, while the
    // dark hair model reaches 1 for the same light, view and roughness.
    const struct {
        const char *what;
        Vec3 direction;
        double diffuse, specular, roughness;
        double expected;
    } cases[] = {
        {"T . L = 0 gives no diffuse light", {1, 0, 0}, 1.0, 0.0, 0.5, 0.0},
        {"T . L = 1", {0, -1, 0}, 1.0, 0.0, 0.5, std::sin(1.0)},
        {"T . L = -1", {0, 1, 0}, 1.0, 0.0, 0.5, std::sin(1.0)},
        {"highlight at a = b = 0", {0, 0, 1}, 0.0, 1.0, 0.5, 1.0},
        {"roughness 0 misses the peak by the rounded pi", {0, 0, 1}, 0.0, 1.0, 0.0, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ShaderInstance *instance = shader(0);
        key().direction = c.direction;
        HostShaderAccess sample = host.sampleOn(0, 1);
        sample.raySource[0] = sample.wPos[0];
        sample.raySource[1] = sample.wPos[1];
        sample.raySource[2] = sample.wPos[2] - 10.0;
        sample.diffuse = c.diffuse;
        sample.specular = c.specular;
        sample.roughness = c.roughness;
        grey(sample, 0.5);
        host.evaluate(instance, sample);
        for (double channel : sample.color)
            EXPECT_NEAR(channel, 0.5 * c.expected, 1e-9);
    }
}

TEST(ShadingLights, FlagsTakeAwayTheTermsTheyName)
{
    // Three lights along the fiber: an ordinary one, one switched off, one without diffuse.
    LustraHost host(fiberScene(fiberMesh(2, 4), 4, 1, ANCHOR_COORD_NONE,
                               {{"Key"}, {"Off", true, false}, {"Rim", false, true}}));
    // All three lights get the same direction and colour, so only their flags can tell them apart.
    for (auto &[id, light] : host.lights.lights) {
        light.direction = {0, -1, 0};
        light.color = {0.25, 0.25, 0.25};
    }
    for (int model : {0, 1}) {
        SCOPED_TRACE(model);
        ShaderInstance *instance = host.create();
        instance->lightingModel = model;
        host.beginRender(instance);
        // The host is shared by both models, so the count starts again for each evaluate.
        host.lights.calls = 0;
        HostShaderAccess sample = host.sampleOn(1, 0);
        sample.diffuse = 1.0;
        sample.specular = 0.0;
        host.evaluate(instance, sample);
        // Only "Key" adds diffuse light; "Rim" is asked (it could add a highlight), "Off" not.
        const double lit = model == 1 ? 0.25 : 0.25 * std::sin(1.0);
        for (double channel : sample.color)
            EXPECT_NEAR(channel, lit, tolerance);
        // "Rim" is asked although the sample's specular is 0, so the count follows the lights'
        // flags and not the material.
        EXPECT_EQ(host.lights.calls, 2);
    }
}

TEST_F(Shading, AmbientAndLuminosityAddToTheLight)
{
    // The ambient light contributes 0.25 and the luminosity its own value, both times the white
    // sample: 0.25 + 0.5 = 0.75. Model 2 adds nothing, even with ambient switched on.
    const struct {
        int model, ambient;
        double luminous;
        double expected;
    } cases[] = {
        {0, 1, 0.0, 0.25}, {1, 1, 0.0, 0.25}, {0, 0, 0.0, 0.0},
        {1, 0, 0.5, 0.5},  {0, 1, 0.5, 0.75}, {2, 1, 0.0, 1.0}, // model 2: the colour as it is
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << c.ambient << " " << c.luminous);
        ShaderInstance *instance = shader(c.model, c.ambient);
        // With the only direct light blocked, what remains is ambient light and luminosity.
        key().reaches = false;
        HostShaderAccess sample = host.sampleOn(4, 2);
        sample.luminous = c.luminous;
        host.evaluate(instance, sample);
        for (double channel : sample.color)
            EXPECT_NEAR(channel, c.expected, tolerance);
    }
}

// The colour randomize draw of fiber f, as docs/shader.md gives it: the seed is f + 0x9E3779B9
// through MurmurHash3's 32-bit finalizer, then one step s = s x 214013 + 2531011 and
// r = (s >> 16) & 0x7FFF.
int randomizeDraw(std::uint32_t fiber)
{
    // The arithmetic must stay unsigned: the products are meant to wrap at 32 bits, and signed
    // overflow would be undefined. The draw is computed here a second time, apart from the shader,
    // so a change of the shader's formula fails the test.
    std::uint32_t h = fiber + 0x9E3779B9u;
    h = (h ^ (h >> 16)) * 0x85EBCA6Bu;
    h = (h ^ (h >> 13)) * 0xC2B2AE35u;
    h ^= h >> 16;
    const std::uint32_t s = h * 214013u + 2531011u;
    // Fifteen bits remain, so the draw runs from 0 to 32767.
    return static_cast<int>((s >> 16) & 0x7FFFu);
}

TEST_F(Shading, ColourRandomizeMovesTheValueOfEachFiberAlike)
{
    for (int randomize : {0, 35, 100}) {
        SCOPED_TRACE(randomize);
        ShaderInstance *instance = shader(0, 0, randomize);
        // With no light and a luminosity of 1, the sample shows the randomised colour itself.
        key().reaches = false;
        for (int fiber = 0; fiber < 8; ++fiber) {
            // Colours are not negative, so -1 marks that no sample of this fiber has been seen
            // yet.
            double shown = -1.0;
            for (int segment = 0; segment < 4; ++segment) {
                // One spot near each end of the segment, so a draw that depended on the position
                // would differ between them.
                for (double along : {0.1, 0.9}) {
                    HostShaderAccess sample = host.sampleOn(fiber, segment, along);
                    sample.luminous = 1.0;
                    // The channels stand at 4 : 2 : 1. The first is the largest and so the value
                    // in HSV terms, which makes it the channel to compare with the expected value.
                    sample.color[0] = 0.5;
                    sample.color[1] = 0.25;
                    sample.color[2] = 0.125;
                    host.evaluate(instance, sample);
                    if (shown < 0.0)
                        shown = sample.color[0];
                    EXPECT_EQ(sample.color[0], shown) << "all samples of a fiber agree";
                    // Hue and saturation stay: the channels keep their ratios.
                    EXPECT_NEAR(sample.color[1] * 2.0, sample.color[0], 1e-12);
                    EXPECT_NEAR(sample.color[2] * 4.0, sample.color[0], 1e-12);
                }
            }
            // The draw is mapped to -1..1 and scaled by the percentage. At 35, a draw of 0 gives
            // 0.5 - 0.35 = 0.15 and a draw of 32767 gives 0.85. At 100 the sum can leave 0..1,
            // hence the clamp.
            const double expected = std::clamp(
                0.5 + (2.0 * randomizeDraw(fiber) / 32767.0 - 1.0) * randomize * 0.01, 0.0, 1.0);
            EXPECT_NEAR(shown, expected, 1e-12) << "fiber " << fiber;
        }
    }
}

// Over any run of a few hundred fibers the changes spread over the whole of ±p with a mean
// near 0, and neighbouring fibers are not alike. A fiber's change is read through the shader
// unclamped: black moves up by max(0, change), white down by min(0, change), and the two add
// up to the change.
struct RandomizeRun {
    // A percentage: 35 allows changes of up to 0.35 either way.
    int randomize;
    int first; // the run's first fiber
    int count;
};

class ColourRandomizeRuns : public testing::TestWithParam<RandomizeRun> {};

TEST_P(ColourRandomizeRuns, SpreadOverPlusMinusPWithMeanNearZeroAndNeighboursUnrelated)
{
    const RandomizeRun run = GetParam();
    // One segment per fiber makes the polygon number equal the fiber number. 1500 fibers cover the
    // longest run, and the runs starting at 1200 end at the last fiber.
    LustraHost host(fiberScene(fiberMesh(1500, 1), 1, 1, ANCHOR_COORD_NONE));
    ShaderInstance *instance = host.create();
    instance->lightingModel = 2; // shows the randomised colour as it is
    instance->colorRandomize = run.randomize;
    host.beginRender(instance);
    // Shades one sample of the fiber with a grey input and returns its first channel.
    auto shown = [&](int fiber, double grey) {
        HostShaderAccess sample = host.sampleOn(fiber, 0);
        for (double &c : sample.color)
            c = grey;
        host.evaluate(instance, sample);
        return sample.color[0];
    };
    const double p = run.randomize * 0.01;
    std::vector<double> change;
    // A change of -0.2 leaves black at 0 and takes white to 0.8, so the sum is 0 + (0.8 - 1) =
    // -0.2. A single mid grey could not show this at 100, where large changes would be clamped.
    for (int fiber = run.first; fiber < run.first + run.count; ++fiber)
        change.push_back(shown(fiber, 0.0) + (shown(fiber, 1.0) - 1.0));

    double sum = 0.0, low = 0.0, high = 0.0;
    for (double d : change) {
        EXPECT_LE(std::abs(d), p + 1e-12);
        sum += d;
        low = std::min(low, d);
        high = std::max(high, d);
    }
    const double mean = sum / change.size();
    // lagged sums the products of neighbouring deviations; divided by the variance sum, it is the
    // correlation between each fiber and the one before it.
    double variance = 0.0, lagged = 0.0;
    for (std::size_t i = 0; i < change.size(); ++i) {
        variance += (change[i] - mean) * (change[i] - mean);
        if (i > 0)
            lagged += (change[i] - mean) * (change[i - 1] - mean);
    }
    // At 0 nothing may change at all. The test has to stop here, since the strict bounds below
    // would compare 0 with 0 and the correlation would divide 0 by 0.
    if (run.randomize == 0) {
        EXPECT_EQ(low, 0.0);
        EXPECT_EQ(high, 0.0);
        return;
    }
    // Draws even over ±p: mean 0, standard deviation p / sqrt(3) = 0.577 p.
    EXPECT_LT(std::abs(mean), 0.1 * p) << "some fibers brighter, as many darker";
    // The mean's limit of 0.1 p leaves room for chance: over 300 independent draws it strays by
    // about 0.577 p / sqrt(300) = 0.033 p.
    EXPECT_LT(low, -0.9 * p) << "the darkest reach nearly -p";
    EXPECT_GT(high, 0.9 * p) << "the brightest reach nearly +p";
    const double deviation = std::sqrt(variance / change.size());
    // The window around 0.577 p rules out draws bunched near 0, which fall below it, and draws
    // gathered at the two ends, which come close to p.
    EXPECT_GT(deviation, 0.5 * p);
    EXPECT_LT(deviation, 0.65 * p);
    // Near 1 would mean that neighbours brighten together, near -1 that they alternate.
    // Independent draws over 300 fibers stray by about 1 / sqrt(300) = 0.058.
    EXPECT_LT(std::abs(lagged / variance), 0.15) << "neighbouring fibers are unrelated";
}

INSTANTIATE_TEST_SUITE_P(Table, ColourRandomizeRuns,
                         testing::Values(RandomizeRun{0, 0, 300}, RandomizeRun{0, 0, 1500},
                                         RandomizeRun{35, 0, 300}, RandomizeRun{35, 1200, 300},
                                         RandomizeRun{35, 0, 1500}, RandomizeRun{100, 0, 300},
                                         RandomizeRun{100, 1200, 300}, RandomizeRun{100, 0, 1500}),
                         [](const testing::TestParamInfo<RandomizeRun> &info) {
                             // GoogleTest needs a distinct name for each run, made of letters,
                             // digits and underscores. {35, 1200, 300} becomes
                             // "p35_fibers1200to1499"; the last fiber in the name keeps apart runs
                             // that start at the same one.
                             return "p" + std::to_string(info.param.randomize) + "_fibers" +
                                    std::to_string(info.param.first) + "to" +
                                    std::to_string(info.param.first + info.param.count - 1);
                         });

TEST(ShadingTransform, TheFiberDirectionTurnsAndScalesWithTheObject)
{
    // Model 1 shows the colour 0.25 times |T . L|. A quarter turn of bank lays the fiber along x,
    // so a light along y then gives 0 and one along x the full 0.25. The last row shows that the
    // turned direction is not brought back to length 1: a scale of 2 doubles the result to 0.5.
    const struct {
        const char *what;
        Vec3 rotation; // heading, pitch, bank
        Vec3 scaling;
        Vec3 lightDirection;
        double expected;
    } cases[] = {
        {"upright, light along y", {0, 0, 0}, {1, 1, 1}, {0, 1, 0}, 0.25},
        {"banked a quarter turn, light along y",
         {0, 0, 1.5707963267948966},
         {1, 1, 1},
         {0, 1, 0},
         0.0},
        {"banked a quarter turn, light along x",
         {0, 0, 1.5707963267948966},
         {1, 1, 1},
         {1, 0, 0},
         0.25},
        {"scaled twice", {0, 0, 0}, {2, 2, 2}, {0, 1, 0}, 0.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        host::Scene scene = fiberScene(fiberMesh(2, 4), 4, 1, ANCHOR_COORD_NONE);
        scene.objects[0].motion.rotation.value = c.rotation;
        scene.objects[0].motion.scaling.value = c.scaling;
        // The offset must not matter, because a direction turns and scales with the object but
        // does not move with it.
        scene.objects[0].motion.position.value = {5, 6, 7};
        // The scene is moved into the host, so the motion has to be set before this line.
        LustraHost host(std::move(scene));
        ShaderInstance *instance = host.create();
        instance->lightingModel = 1;
        host.beginRender(instance);
        host.lights.lights[host.light(0)].direction = c.lightDirection;
        HostShaderAccess sample = host.sampleOn(1, 1);
        for (double &channel : sample.color)
            channel = 0.25;
        host.evaluate(instance, sample);
        for (double channel : sample.color)
            EXPECT_NEAR(channel, c.expected, 1e-12);
    }
}

// Ribbons and tubes: the direction runs from ring centre to ring centre, along the fiber.
TEST(ShadingLayouts, RibbonsAndTubesAreLitAlongTheirFibers)
{
    for (int sides : {2, 3}) {
        SCOPED_TRACE(sides);
        LustraHost host(fiberScene(fiberMesh(3, 3, sides), 3, sides, ANCHOR_COORD_NONE));
        // The counts of tubes also fit line fibers, which the anchor tries first; the shader
        // reads whatever model the anchor instance names.
        AnchorInstance &anchor = host.hairAnchor();
        // Segments and sides are written straight into the anchor instance, before beginRender, in
        // place of the layout it found by itself.
        anchor.segments = 3;
        anchor.sides = sides;
        ShaderInstance *instance = host.create();
        instance->lightingModel = 1;
        host.beginRender(instance);
        const int polygons = static_cast<int>(host.scene.objects[0].mesh.polygons.size());
        // One light along the fibers and one across them: the first must give the full colour, the
        // second nothing.
        for (const Vec3 &direction : {Vec3{0, -1, 0}, Vec3{1, 0, 0}}) {
            host.lights.lights[host.light(0)].direction = direction;
            for (int polygon = 0; polygon < polygons; ++polygon) {
                HostShaderAccess sample = host.sampleOn(0, 0);
                // Only the polygon number changes from sample to sample, so each side of every
                // segment is looked up in turn.
                sample.polNum = polygon;
                for (double &channel : sample.color)
                    channel = 0.5;
                host.evaluate(instance, sample);
                // The narrow tolerance matters for the light across: a direction running between
                // corners of different sides would lean sideways and leave some light.
                EXPECT_NEAR(sample.color[0], direction.y != 0 ? 0.5 : 0.0, 1e-12)
                    << "polygon " << polygon;
            }
        }
    }
}

TEST_F(Shading, SamplesWithoutAFiberKeepTheHostsShading)
{
    ShaderInstance *instance = shader(1);
    AnchorInstance &anchor = host.hairAnchor();
    // 8 fibers of 4 segments use polygons 0 to 31, so 32 is the first one past them.
    const struct {
        const char *what;
        int segments;
        int polygon;
    } cases[] = {
        {"an unrecognised model (segments 0)", 0, 5},
        {"a polygon past the fibers", 4, 32},
        {"a negative polygon number", 4, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The anchor is shared by all cases, so its segment count is kept and put back right after
        // evaluate.
        const int segments = anchor.segments;
        anchor.segments = c.segments;
        HostShaderAccess sample = host.sampleOn(0, 0);
        sample.polNum = c.polygon;
        sample.diffuse = 0.7;
        // Copied only after the polygon and diffuse are set, so the comparison shows nothing but
        // the shader's own changes.
        const HostShaderAccess before = sample;
        host.evaluate(instance, sample);
        anchor.segments = segments;
        EXPECT_EQ(std::memcmp(&sample, &before, sizeof sample), 0);
        EXPECT_EQ(anchor.shadeDiffuse, 0.7) << "the material still reaches the compositor";
    }
}

struct Mapping : Shading {
    // Static, because it runs to build the argument of the base constructor, before any member of
    // the fixture exists.
    static host::Scene mappedScene(int coordType)
    {
        // Six fibers over an image of four rows, so fibers 4 and 5 have to start again at the
        // first rows.
        host::Scene scene = fiberScene(fiberMesh(6, 4), 4, 1, coordType);
        scene.images.push_back({"gradient", std::string(KEMPT_FIXTURE_DIR) + "/gradient.png", 0});
        return scene;
    }
    Mapping() : Shading(mappedScene(ANCHOR_COORD_DYNAMIC)) {}
};

// gradient.png is 16 x 4: pixel (x, y) is (16 x, 60 y, 255).
TEST_F(Mapping, EachFiberTakesARowAndThePlaceAlongItTheColumn)
{
    ShaderInstance *instance = host.create();
    // The image is assigned before beginRender, and its size is checked on the anchor instance
    // further down.
    instance->mapImage = host.services->imageId(0);
    host.beginRender(instance);
    key().reaches = false;
    // The column is u x 16 with u = (segment + along) / 4, and the row is the fiber number modulo
    // 4. Fiber 5, halfway along segment 2, gives u = 0.625, column 10 and row 1. At the tip u = 1
    // would give column 16, one past the image, so the last column 15 is read.
    const struct {
        int fiber, segment;
        double along;
        int column, row;
    } cases[] = {
        {5, 2, 0.5, 10, 1}, // u = 0.625
        {0, 0, 0.0, 0, 0},  // the root
        {3, 3, 1.0, 15, 3}, // the tip reads the last column
        {4, 1, 0.25, 5, 0}, // u = 0.3125
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "fiber " << c.fiber << " segment " << c.segment);
        HostShaderAccess sample = host.sampleOn(c.fiber, c.segment, c.along);
        // Full luminosity and no light show the image's pixel unchanged in place of the sample's
        // white.
        sample.luminous = 1.0;
        host.evaluate(instance, sample);
        EXPECT_NEAR(sample.color[0], 16 * c.column / 255.0, 1e-12);
        EXPECT_NEAR(sample.color[1], 60 * c.row / 255.0, 1e-12);
        EXPECT_NEAR(sample.color[2], 1.0, 1e-12);
        const AnchorInstance &anchor = host.hairAnchor();
        // The compositor gets the image and its size beside the material, not the pixel already
        // looked up.
        EXPECT_EQ(anchor.mapImage, instance->mapImage);
        EXPECT_EQ(anchor.mapWidth, 16);
        EXPECT_EQ(anchor.mapHeight, 4);
        EXPECT_EQ(anchor.shadeColor.x, 1.0) << "the compositor gets the surface's own colour";
    }
}

} // namespace
} // namespace kempt::lustra::test
