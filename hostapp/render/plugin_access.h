// What plug-ins are handed during a render: the illuminate behind the shader and pixel access
// records, the pixel access's buffer reads and writes, and the shader access record of a
// sample. illuminateForPlugin only reads the frame's lights and geometry, so a plug-in may call
// it from any thread while its callback runs; the pixel functions belong to the filter call.
#pragma once

#include "host/layout.h"
#include "hostapp/render/camera.h"
#include "hostapp/render/frame_geometry.h"
#include "hostapp/render/frame_lights.h"
#include "hostapp/render/host_shading.h"
#include "hostapp/render/renderer.h"
#include "hostapp/render/surface_look.h"
#include "hostapp/scene/scene_services.h"

#include <cstddef>
#include <cstdint>

namespace kempt::host::render {

struct IlluminateContext {
    const SceneServices *services;
    const FrameLights *lights;
    RayOrigin skip;          // the sample's own primitive, for shaders
    Vec3 spot, shadowOrigin; // a shader asking at its sample's spot gets its shadow origin
    bool hasSpot = false;
    // Lights (bit i: light i) whose answer at the spot is known, traced ahead on the workers,
    // and of those the ones that reach it.
    std::uint32_t knownLights = 0, reachingLights = 0;
};

/// The access record's illuminate; hostData is an IlluminateContext (or a record that starts
/// with one).
int illuminateForPlugin(void *hostData, HostItemID light, const double position[3],
                        double direction[3], double color[3]);

/// The pixel-access record's host side: the pixel being evaluated.
struct PixelContext {
    IlluminateContext illuminate;
    FrameImage *image = nullptr;
    std::size_t index = 0;
    bool depthAllowed = false;
};

void getFloats(void *hostData, int buffer, int count, float *values);
void getBytes(void *hostData, int buffer, int count, unsigned char *values);
void setRGBA(void *hostData, const unsigned char rgba[4]);

/// The shader access record of a sample that hit `hit` on a surface of that look, with
/// `context` (which must outlive the calls) behind its illuminate.
HostShaderAccess shaderAccess(const SurfaceHit &hit, double px, double py, const SurfaceLook &look,
                              const RenderCamera &camera, HostItemID object,
                              IlluminateContext &context);

/// The surface values the shaders left in the record (the roughness handed to them was
/// `roughness`).
void takeShaderValues(const HostShaderAccess &access, double roughness, ShadeValues &values);

} // namespace kempt::host::render
