// comptress.p and anchor.p as the host runs them: a scene (fiber objects displaced by anchor),
// the compositor's filters activated from the loaded file, and a frame buffer of colours and
// depths that a small pixel loop hands to each filter in turn, every pixel in scan order with
// its sample at the pixel's centre, as the renderer does.
#pragma once

#include "fiber/fiber_registry.h"
#include "host/layout.h"
#include "hostapp/scene/displacement_pass.h"
#include "hostapp/scene/scene.h"
#include "hostapp/scene/scene_services.h"
#include "hostapp/services/host_session.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kempt::comptress::test {

/// Depth of a pixel the renderer's rays miss (below the compositor's empty 1.3e12).
inline constexpr float BACKGROUND_DEPTH = 1e12f;

/// Colours and depths of a rendered frame.
struct FrameBuffer {
    FrameBuffer(int width, int height, std::array<unsigned char, 4> fill = {0, 0, 0, 255},
                float depth = BACKGROUND_DEPTH);
    int width;
    int height;
    std::vector<unsigned char> rgba;
    std::vector<float> depth;
    std::size_t current = 0; // the pixel being handed out

    unsigned char *at(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    float &depthAt(int x, int y) { return depth[static_cast<std::size_t>(y) * width + x]; }
};

/// A light as the pixel access's illuminate reports it: reaching every point from one
/// direction (of travel) with one colour, unless `reaches` is false.
struct TestLight {
    double direction[3] = {0.0, 0.0, 1.0};
    double color[3] = {1.0, 1.0, 1.0};
    bool reaches = true;
};

/// One activated pixel filter of comptress.p and its instance.
struct Filter {
    std::string server;
    HostPixelFilterHandler table{};
    HostInstance instance = nullptr;
    int activation = -1;
};

/// Line fibers, each a list of host-space points, root first.
using FiberLines = std::vector<std::vector<Vec3>>;

/// Writes the fibers as an LWOB object (two-point polygons on "Fiber_Hair") into the tests'
/// scratch folder and returns its name there.
std::string writeFiberObject(const std::string &name, const FiberLines &fibers);

/// The scratch folder scenes are read from (made once per test process).
std::string scratchFolder();

class CompositorHost {
public:
    /// Loads anchor.p (unless `withAnchor` is false) and comptress.p, reads the scene text
    /// (relative files from the scratch folder) and creates the displacement instances.
    explicit CompositorHost(const std::string &sceneText, bool withAnchor = true);
    ~CompositorHost();

    host::HostSession session;
    host::Scene scene;
    std::unique_ptr<host::SceneServices> services;
    std::unique_ptr<host::DisplacementPass> pass;
    std::vector<std::unique_ptr<Filter>> filters;
    TestLight light;

    /// The registry through KEMPT_Server; null without anchor.p.
    FiberRegistry *registry();
    /// The anchor instance of the n-th object that carries one, in registry order.
    AnchorInstance &instance(int n);

    /// Activates a handler of comptress.p and creates its instance (loading `lines`).
    Filter &addFilter(const std::string &server, const std::vector<std::string> &lines = {},
                      int version = host::HostSession::interfaceVersion);
    void destroyFilter(Filter &filter);

    /// The displacement pass at frame f, then for every filter in order: newTime, then one
    /// evaluation per pixel of `frame`. init must have run (startRender).
    void renderFrame(int f, FrameBuffer &frame);
    /// init of every filter; the first error text, or an empty text.
    std::string startRender();
    void endRender();

    /// Saves the lines the filter writes.
    std::vector<std::string> save(const Filter &filter);
    /// The error messages the plug-ins showed, "line1 / line2" each.
    std::vector<std::string> errors() const;
    void clearMessages();

    /// The scene's item id of an object, a light, the camera.
    HostItemID objectId(std::size_t i) const { return services->objectId(i); }
};

/// An RGB picture read from a PNG (empty when it cannot be read).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char *at(int x, int y) const { return &rgb[(y * width + x) * 3]; }
};
Picture readPng(const std::string &path);

/// Shades an instance as the shader would: colour and the four values, light hair.
void shadeInstance(AnchorInstance &instance, double r, double g, double b, double luminous,
                   double diffuse = 0.0, double specular = 0.0, double roughness = 0.5);

/// Pixels of the frame whose colour is not `background`.
int changedPixels(const FrameBuffer &frame, std::array<unsigned char, 4> background);

} // namespace kempt::comptress::test
