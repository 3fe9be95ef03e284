// lustra.p in a render: the host's renderer shades a curtain of vertical line fibers that
// anchor.p displaces, and the frames and the anchor instance show what the shader did.
#include "hostapp/render/renderer.h"
#include "lustra_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kempt::lustra::test {
namespace {

constexpr int width = 64;
constexpr int height = 48;
constexpr double halfPi = 1.5707963267948966;

// 10 fibers of 4 segments, 0.1 apart, from y = -0.5 (the roots) up to 0.5, on a surface of the
// given look: COLR, DIFF and SPEC in percent, GLOS.
host::Mesh curtain(int diffusePercent, int specularPercent)
{
    host::Mesh mesh;
    const std::uint32_t surface = host::surfaceNamed(mesh, "Fiber_Scalp");
    auto level = [](int percent) {
        const int stored = (percent * 256 + 50) / 100;
        return std::vector<std::uint8_t>{0, 2, static_cast<std::uint8_t>(stored >> 8),
                                         static_cast<std::uint8_t>(stored & 0xFF)};
    };
    std::vector<std::uint8_t> &data = mesh.surfaces[surface].data;
    for (const auto &[tag, body] : std::vector<std::pair<std::string, std::vector<std::uint8_t>>>{
             {"COLR", {0, 4, 200, 150, 100, 0}},
             {"DIFF", level(diffusePercent)},
             {"SPEC", level(specularPercent)},
             {"GLOS", {0, 2, 0, 20}}}) {
        data.insert(data.end(), tag.begin(), tag.end());
        data.insert(data.end(), body.begin(), body.end());
    }
    for (int f = 0; f < 10; ++f) {
        const std::uint32_t base = static_cast<std::uint32_t>(mesh.points.size());
        for (int j = 0; j <= 4; ++j)
            host::addPoint(mesh, {-0.45 + 0.1 * f, -0.5 + 0.25 * j, 0.0});
        for (std::uint32_t s = 0; s < 4; ++s) {
            const std::uint32_t ends[] = {base + s, base + s + 1};
            host::addPolygon(mesh, ends, surface);
        }
    }
    return mesh;
}

// The curtain 3 units in front of the camera, lustra on its fibers with `block`, one distant
// light without shadows travelling along `rotation`'s forward axis.
host::Scene curtainScene(host::Mesh mesh, const std::vector<std::uint8_t> &block,
                         const Vec3 &lightRotation)
{
    host::Scene scene = fiberScene(std::move(mesh), 4, 1, ANCHOR_COORD_DYNAMIC, {});
    scene.frameWidth = width;
    scene.frameHeight = height;
    scene.firstFrame = scene.lastFrame = 0;
    scene.objects[0].motion.position.value = {0.0, 0.0, 3.0};
    host::SceneLight light;
    light.name = "Key";
    light.motion.rotation.value = lightRotation;
    light.shadows = false;
    scene.lights.push_back(light);
    host::SceneSurface shader;
    shader.object = "hair";
    shader.name = "Fiber_Scalp";
    shader.shader = "ZANTO_Lustra";
    shader.data = block;
    scene.surfaces.push_back(shader);
    return scene;
}

struct Rendered {
    host::render::FrameImage image;
    AnchorInstance anchor; // the fields the shader wrote, as the frame left them
    bool seen = false;
};

Rendered render(host::Scene scene)
{
    host::HostSession session;
    session.plugins().load(pluginDir + "/anchor.p");
    session.plugins().load(pluginDir + "/lustra.p");
    Rendered result;
    host::render::RenderOptions options;
    options.frames = {0};
    options.threads = 2;
    host::render::renderFrames(scene, session, options, [&](const host::render::FrameImage &image) {
        result.image = image;
        const auto *table = static_cast<const RegistryServiceTable *>(
            session.globals().lookup(FIBER_REGISTRY_SERVICE_NAME, HOST_GLOBAL_TRANSIENT));
        if (table != nullptr && table->getRegistry()->first != nullptr) {
            const AnchorInstance &anchor = *table->getRegistry()->first;
            result.anchor.shadeColor = anchor.shadeColor;
            result.anchor.shadeLuminous = anchor.shadeLuminous;
            result.anchor.shadeDiffuse = anchor.shadeDiffuse;
            result.anchor.shadeSpecular = anchor.shadeSpecular;
            result.anchor.shadeTransparency = anchor.shadeTransparency;
            result.anchor.shadeRoughness = anchor.shadeRoughness;
            result.anchor.lightingModel = anchor.lightingModel;
            result.anchor.useAmbient = anchor.useAmbient;
            result.anchor.mapImage = anchor.mapImage;
            result.anchor.mapWidth = anchor.mapWidth;
            result.seen = true;
        }
        return true;
    });
    EXPECT_TRUE(session.messages().messages().empty())
        << session.messages().messages().front().line1;
    return result;
}

// The red bytes of the pixels the fibers cover (alpha above 0), in scan order.
std::vector<int> hairReds(const host::render::FrameImage &image)
{
    std::vector<int> reds;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4)
        if (image.rgba[i + 3] > 0)
            reds.push_back(image.rgba[i]);
    return reds;
}

TEST(LustraRender, TheAnchorInstanceHoldsTheSurfacesMaterialAfterARender)
{
    const Rendered rendered =
        render(curtainScene(curtain(80, 50), blockBytes('1', '1', 0), {0, halfPi, 0}));
    ASSERT_TRUE(rendered.seen);
    const AnchorInstance &anchor = rendered.anchor;
    EXPECT_NEAR(anchor.shadeColor.x, 200 / 255.0, 1e-12);
    EXPECT_NEAR(anchor.shadeColor.y, 150 / 255.0, 1e-12);
    EXPECT_NEAR(anchor.shadeColor.z, 100 / 255.0, 1e-12);
    EXPECT_NEAR(anchor.shadeDiffuse, 205 / 256.0, 1e-12);
    EXPECT_NEAR(anchor.shadeSpecular, 128 / 256.0, 1e-12);
    EXPECT_NEAR(anchor.shadeRoughness, std::sqrt(2.0 / 22.0), 1e-12);
    EXPECT_EQ(anchor.shadeLuminous, 0.0);
    EXPECT_EQ(anchor.shadeTransparency, 0.0);
    EXPECT_EQ(anchor.lightingModel, 1);
    EXPECT_EQ(anchor.useAmbient, 1);
    EXPECT_EQ(anchor.mapImage, nullptr);
    EXPECT_FALSE(hairReds(rendered.image).empty());
}

// Diffuse 100 %, specular 0: a fully covered pixel shows the surface's red (200) times the
// model's light. A light travelling down (pitch a quarter turn) runs along the fibers, one
// travelling along x (heading a quarter turn) across them.
TEST(LustraRender, TheModelsLightTheFibersByTheirDirection)
{
    const struct {
        const char *what;
        char model;
        Vec3 lightRotation;
        int brightest;
    } cases[] = {
        {"dark hair, light along the fibers", '1', {0, halfPi, 0}, 200},
        {"dark hair, light across the fibers", '1', {halfPi, 0, 0}, 0},
        {"light hair, light along the fibers",
         0,
         {0, halfPi, 0},
         static_cast<int>(std::lround(200 * std::sin(1.0)))},
        {"light hair, light across the fibers", 0, {halfPi, 0, 0}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Rendered rendered =
            render(curtainScene(curtain(100, 0), blockBytes(0, c.model, 0), c.lightRotation));
        const std::vector<int> reds = hairReds(rendered.image);
        ASSERT_GT(reds.size(), 40u) << "the fibers are in the frame";
        EXPECT_NEAR(*std::max_element(reds.begin(), reds.end()), c.brightest, 1);
    }
}

// gradient.png is 16 x 4 with red 16 x column: along every fiber the red grows from the root
// (bottom) to the tip (top).
TEST(LustraRender, TheMappingImageColoursEachFiberFromRootToTip)
{
    host::Scene scene = curtainScene(
        curtain(100, 0), blockBytes(0, '1', 0, std::string(KEMPT_FIXTURE_DIR) + "/gradient.png"),
        {0, halfPi, 0});
    const Rendered rendered = render(std::move(scene));
    ASSERT_TRUE(rendered.seen);
    EXPECT_EQ(rendered.anchor.mapWidth, 16);
    const host::render::FrameImage &image = rendered.image;
    int columnsChecked = 0;
    for (int x = 0; x < image.width; ++x) {
        std::vector<int> reds; // bottom to top
        for (int y = image.height - 1; y >= 0; --y) {
            const std::size_t i = 4 * (static_cast<std::size_t>(y) * image.width + x);
            if (image.rgba[i + 3] == 255)
                reds.push_back(image.rgba[i]);
        }
        if (reds.size() < 10)
            continue;
        ++columnsChecked;
        EXPECT_TRUE(std::is_sorted(reds.begin(), reds.end())) << "column " << x;
        EXPECT_LE(reds.front(), 32);
        EXPECT_GE(reds.back(), 208);
        for (int red : reds)
            EXPECT_EQ(red % 16, 0) << "every pixel is one of the image's";
    }
    EXPECT_GE(columnsChecked, 5);
}

} // namespace
} // namespace kempt::lustra::test
