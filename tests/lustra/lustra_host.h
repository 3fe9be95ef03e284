// lustra.p as the host drives it: a host session with anchor.p and lustra.p loaded through the
// loader, a scene with its services, anchor's displacement run at a frame, and the shader's
// handler table called directly with hand-filled shading samples.
#pragma once

#include "fiber/fiber_registry.h"
#include "hostapp/scene/displacement_pass.h"
#include "hostapp/scene/scene.h"
#include "hostapp/scene/scene_services.h"
#include "hostapp/services/host_session.h"
#include "lustra/lustra_module.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kempt::lustra::test {

inline const std::string pluginDir = KEMPT_PLUGIN_DIR;

/// Fibers of `segments` segments and `sides` sides in the fiber layout, on the surface
/// "Fiber_Scalp": fiber f is rooted at (f, 0, 0) and runs up +y in steps of `step`; the
/// vertices of a ring (ribbons, tubes) lie 0.1 around the path point in the x-z plane.
host::Mesh fiberMesh(int fibers, int segments, int sides = 1, double step = 1.0);

/// A scene of one fiber object "hair" carrying ZANTO_Anchor of coordinate type `coordType`,
/// a null object "plain" without it, and the given lights (name, off, no_diffuse).
struct LightSetup {
    std::string name;
    bool off = false;
    bool noDiffuse = false;
};
host::Scene fiberScene(host::Mesh mesh, int segments, int sides, int coordType,
                       const std::vector<LightSetup> &lights = {{"Key"}});

/// What the test's illuminate answers per light: the direction the light travels at the spot
/// (unit), its colour, and whether it reaches the spot.
struct TestLight {
    Vec3 direction{0.0, 0.0, 1.0};
    Vec3 color{1.0, 1.0, 1.0};
    bool reaches = true;
};
struct TestLights {
    std::map<HostItemID, TestLight> lights;
    int calls = 0;
};
int testIlluminate(void *hostData, HostItemID light, const double position[3], double direction[3],
                   double color[3]);

class LustraHost {
public:
    /// Loads anchor.p (unless told not to) and lustra.p, binds the scene's services and runs
    /// the displacement at frame 0.
    explicit LustraHost(host::Scene scene, bool loadAnchor = true);
    ~LustraHost();
    LustraHost(const LustraHost &) = delete;
    LustraHost &operator=(const LustraHost &) = delete;

    /// Activates the ShaderHandler into `handler`; returns its status.
    int activate(int version = host::HostSession::interfaceVersion);
    /// A new instance through create (activating first when that has not been done).
    ShaderInstance *create();
    void destroy(ShaderInstance *instance);
    /// Destroys the instances left, ends the displacement and unloads the plug-ins.
    void unloadPlugins();
    HostError load(ShaderInstance *instance, const std::vector<std::uint8_t> &block);
    std::vector<std::uint8_t> save(ShaderInstance *instance);
    /// The per-render initialisation and the per-frame update at `time`.
    void beginRender(ShaderInstance *instance, int frame = 0, double time = 0.0);
    void evaluate(ShaderInstance *instance, HostShaderAccess &sample);

    /// A sample halfway along segment `segment` of fiber `fiber` of "hair" (line layout),
    /// white, diffuse 1, specular 0, luminosity 0, roughness 0.5, seen from (0, 0, -10).
    HostShaderAccess sampleOn(long long fiber, int segment, double along = 0.5);

    FiberRegistry &registry();
    AnchorInstance &hairAnchor();
    HostItemID hair() const { return services->objectId(0); }
    HostItemID plain() const { return services->objectId(1); }
    HostItemID light(std::size_t index) const { return services->lightId(index); }
    std::vector<std::string> errors() const;

    host::HostSession session;
    host::Scene scene;
    std::unique_ptr<host::SceneServices> services;
    std::unique_ptr<host::DisplacementPass> pass;
    HostShaderHandler handler{};
    TestLights lights;
    int segments = 0;

private:
    std::vector<ShaderInstance *> created_;
};

/// The bytes of a block: version 1, the settings characters, the randomize byte and the image
/// part naming `image` ("(none)" for none), padded after an odd name.
std::vector<std::uint8_t> blockBytes(char ambient, char model, std::int8_t randomize,
                                     const std::string &image = "(none)", int version = 1);

} // namespace kempt::lustra::test
