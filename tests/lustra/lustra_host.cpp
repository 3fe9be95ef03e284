/*
 * Builds the meshes, scenes, shading samples and settings bytes that tests feed to the lustra
 * plug-in, and calls its handler table directly. A scene made here can be handed to LustraHost,
 * which loads the plug-ins, binds the scene services and runs the displacement before a shader
 * instance is created. Instances are tracked until destroyed, because teardown has to call into
 * the plug-in while it is still loaded. Samples point at the host's light table, from which
 * testIlluminate answers the shader's light queries.
 */
#include "lustra_host.h"

#include "hostapp/scene/state_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace kempt::lustra::test {

// Each fiber takes segments * sides + 1 consecutive points, ring by ring from the root and then
// the tip, and its polygons follow in segment order. With 2 segments and 3 sides, fiber 1 starts
// at point 7.
host::Mesh fiberMesh(int fibers, int segments, int sides, double step)
{
    host::Mesh mesh;
    const std::uint32_t surface = host::surfaceNamed(mesh, "Fiber_Scalp");
    for (int f = 0; f < fibers; ++f) {
        const std::uint32_t base = static_cast<std::uint32_t>(mesh.points.size());
        for (int ring = 0; ring < segments; ++ring) {
            for (int k = 0; k < sides; ++k) {
                const double angle = sides == 1 ? 0.0 : 6.283185307179586 * k / sides;
                const double radius = sides == 1 ? 0.0 : 0.1;
                host::addPoint(
                    mesh, {f + radius * std::cos(angle), ring * step, radius * std::sin(angle)});
            }
        }
        host::addPoint(mesh, {static_cast<double>(f), segments * step, 0.0});
        if (sides == 1) {
            for (int s = 0; s < segments; ++s) {
                const std::uint32_t ends[] = {base + s, base + s + 1};
                host::addPolygon(mesh, ends, surface);
            }
            continue;
        }
        // With two sides, k = 0 and k = 1 would span the same four points, so a ribbon gets one
        // polygon per segment; a tube gets one per side.
        const int perSegment = sides == 2 ? 1 : sides;
        for (int s = 0; s < segments; ++s) {
            for (int k = 0; k < perSegment; ++k) {
                const int next = (k + 1) % sides;
                std::vector<std::uint32_t> vertices = {base + s * sides + k,
                                                       base + s * sides + next};
                // No ring lies above the last segment, so its polygons close on the shared tip
                // point. With 2 segments and 3 sides, s = 1 and k = 2 wrap to next = 0 and give
                // the triangle base + 5, base + 3, base + 6.
                if (s == segments - 1) {
                    vertices.push_back(base + segments * sides);
                } else {
                    // The upper edge goes in reversed, next before k, so the outline runs round
                    // the quad instead of crossing itself.
                    vertices.push_back(base + (s + 1) * sides + next);
                    vertices.push_back(base + (s + 1) * sides + k);
                }
                host::addPolygon(mesh, vertices, surface);
            }
        }
    }
    return mesh;
}

host::Scene fiberScene(host::Mesh mesh, int segments, int sides, int coordType,
                       const std::vector<LightSetup> &lights)
{
    host::Scene scene = host::defaultScene();
    scene.fileName = "lustra-test.toml";
    host::SceneObject hair;
    hair.name = "hair";
    hair.mesh = std::move(mesh);
    host::PluginLines anchor;
    anchor.server = "ZANTO_Anchor";
    char line[64];
    anchor.lines.push_back("Version 2.00");
    std::snprintf(line, sizeof line, "Sides %d", sides);
    anchor.lines.push_back(line);
    std::snprintf(line, sizeof line, "Segs %d", segments);
    anchor.lines.push_back(line);
    anchor.lines.push_back("none");
    anchor.lines.push_back("Damping 0.500000");
    anchor.lines.push_back("Spring 0.500000");
    std::snprintf(line, sizeof line, "Type %d", coordType);
    anchor.lines.push_back(line);
    anchor.lines.push_back("Density 1.000000");
    hair.displacement = anchor;
    // The order of the objects matters: hair() and plain() find them by index 0 and 1.
    scene.objects.push_back(std::move(hair));
    host::SceneObject plain;
    plain.name = "plain";
    scene.objects.push_back(std::move(plain));
    for (const LightSetup &setup : lights) {
        host::SceneLight light;
        light.name = setup.name;
        light.off = setup.off;
        light.noDiffuse = setup.noDiffuse;
        scene.lights.push_back(light);
    }
    return scene;
}

int testIlluminate(void *hostData, HostItemID light, const double *, double direction[3],
                   double color[3])
{
    auto &lights = *static_cast<TestLights *>(hostData);
    // Counted before the lookup, so queries for unknown or unreaching lights are included. Those
    // return 0 and leave direction and color untouched.
    ++lights.calls;
    const auto found = lights.lights.find(light);
    if (found == lights.lights.end() || !found->second.reaches)
        return 0;
    const TestLight &answer = found->second;
    direction[0] = answer.direction.x;
    direction[1] = answer.direction.y;
    direction[2] = answer.direction.z;
    color[0] = answer.color.x;
    color[1] = answer.color.y;
    color[2] = answer.color.z;
    return 1;
}

LustraHost::LustraHost(host::Scene sceneToUse, bool loadAnchor) : scene(std::move(sceneToUse))
{
    // Recovers the segment count that sampleOn needs to number polygons. Lines that don't start
    // with "Segs" leave the value alone, so it stays 0 without a displacement.
    if (!scene.objects.empty() && scene.objects[0].displacement)
        for (const std::string &line : scene.objects[0].displacement->lines)
            std::sscanf(line.c_str(), "Segs %d", &segments);
    if (loadAnchor)
        session.plugins().load(pluginDir + "/anchor.p");
    session.plugins().load(pluginDir + "/lustra.p");
    services = std::make_unique<host::SceneServices>(scene, session);
    if (loadAnchor) {
        pass = std::make_unique<host::DisplacementPass>(*services, session);
        pass->run(0, 0.0);
    }
    // Each scene light starts out white, travelling along +z and reaching the spot; a test can
    // then change its entry.
    for (std::size_t i = 0; i < scene.lights.size(); ++i)
        lights.lights[services->lightId(i)] = TestLight{};
}

LustraHost::~LustraHost()
{
    unloadPlugins();
}

void LustraHost::destroy(ShaderInstance *instance)
{
    // Forgotten first, so that unloadPlugins doesn't destroy the instance a second time.
    std::erase(created_, instance);
    handler.destroy(instance);
}

// The order is essential: instances go while the handler's function pointers are still valid, then
// the pass before the services it was built on, and the plug-ins last. A repeated call, as from
// the destructor, finds no instances and null pointers.
void LustraHost::unloadPlugins()
{
    for (ShaderInstance *instance : created_)
        if (handler.destroy)
            handler.destroy(instance);
    created_.clear();
    handler = HostShaderHandler{};
    pass.reset();
    services.reset();
    session.plugins().clear();
}

int LustraHost::activate(int version)
{
    return session.plugins().activate(HOST_CLASS_SHADER_HANDLER, "ZANTO_Lustra", version,
                                      host::HostSession::globalFunction(), &handler);
}

ShaderInstance *LustraHost::create()
{
    // The pointer is null before the first activation and again after unloadPlugins. If activating
    // leaves it null, the caller gets a null instance.
    if (!handler.create) {
        EXPECT_EQ(activate(), HOST_DONE);
    }
    if (!handler.create)
        return nullptr;
    HostError error = nullptr;
    auto *instance = static_cast<ShaderInstance *>(handler.create(&error, nullptr));
    EXPECT_NE(instance, nullptr);
    EXPECT_EQ(error, nullptr);
    if (instance)
        created_.push_back(instance);
    return instance;
}

HostError LustraHost::load(ShaderInstance *instance, const std::vector<std::uint8_t> &block)
{
    host::StateReader reader(block);
    return handler.load(instance, reader.state());
}

std::vector<std::uint8_t> LustraHost::save(ShaderInstance *instance)
{
    host::StateWriter writer(HOST_IO_BINARY);
    EXPECT_EQ(handler.save(instance, writer.state()), nullptr);
    return writer.bytes();
}

void LustraHost::beginRender(ShaderInstance *instance, int frame, double time)
{
    EXPECT_EQ(handler.init(instance), nullptr);
    EXPECT_EQ(handler.newTime(instance, frame, time), nullptr);
}

void LustraHost::evaluate(ShaderInstance *instance, HostShaderAccess &sample)
{
    handler.evaluate(instance, &sample);
}

HostShaderAccess LustraHost::sampleOn(long long fiber, int segment, double along)
{
    HostShaderAccess sample{};
    const double x = static_cast<double>(fiber);
    // Matches the mesh only when fiberMesh was given a step of 1.
    const double y = segment + along;
    sample.oPos[0] = sample.wPos[0] = x;
    sample.oPos[1] = sample.wPos[1] = y;
    sample.raySource[2] = -10.0;
    sample.rayLength = 10.0;
    sample.objID = hair();
    // Follows fiberMesh's numbering for one side, one polygon per segment: with 4 segments, fiber
    // 2 and segment 1 give 2 * 4 + 1 = 9.
    sample.polNum = static_cast<int>(fiber * segments + segment);
    for (double &c : sample.color)
        c = 1.0;
    sample.diffuse = 1.0;
    sample.roughness = 0.5;
    sample.eta = 1.0;
    // Points into this host, so the sample must not be evaluated after the host is gone.
    sample.hostData = &lights;
    sample.illuminate = testIlluminate;
    return sample;
}

FiberRegistry &LustraHost::registry()
{
    const auto *table = static_cast<const RegistryServiceTable *>(
        session.globals().lookup(FIBER_REGISTRY_SERVICE_NAME, HOST_GLOBAL_TRANSIENT));
    EXPECT_NE(table, nullptr);
    return *table->getRegistry();
}

// Usable only while pass exists, that is, with loadAnchor set and before unloadPlugins.
AnchorInstance &LustraHost::hairAnchor()
{
    return *static_cast<AnchorInstance *>(pass->instance(0));
}

std::vector<std::string> LustraHost::errors() const
{
    std::vector<std::string> lines;
    for (const auto &message : const_cast<host::HostSession &>(session).messages().messages())
        lines.push_back(message.line1 + (message.line2.empty() ? "" : " / " + message.line2));
    return lines;
}

std::vector<std::uint8_t> blockBytes(char ambient, char model, std::int8_t randomize,
                                     const std::string &image, int version)
{
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(version),
                                       static_cast<std::uint8_t>(ambient),
                                       static_cast<std::uint8_t>(model),
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       static_cast<std::uint8_t>(randomize)};
    char length[8];
    // The length is decimal text of at least four digits and leaves out the padding byte: "(none)"
    // gives "0006" and a block of 10 + 4 + 4 + 6 = 24 bytes.
    std::snprintf(length, sizeof length, "%04d", static_cast<int>(image.size()));
    for (const char c : std::string("BIMG") + length + image)
        bytes.push_back(static_cast<std::uint8_t>(c));
    if (image.size() % 2 == 1)
        bytes.push_back(0);
    return bytes;
}

} // namespace kempt::lustra::test
