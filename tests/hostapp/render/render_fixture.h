// Small scenes built in code for the renderer's tests, and the analytic camera they are checked
// against.
#pragma once

#include "hostapp/mesh/lwob.h"
#include "hostapp/mesh/mesh.h"
#include "hostapp/render/renderer.h"
#include "hostapp/scene/scene.h"
#include "hostapp/scene/scene_services.h"
#include "hostapp/services/host_session.h"
#include "math/mat4.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kempt::host::render::test {

/// A SURF block with a colour and diffuse, specular levels (256 = 100%).
inline std::vector<std::uint8_t> surfBlock(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                           std::uint16_t diffuse = 256, std::uint16_t specular = 0)
{
    std::vector<std::uint8_t> block;
    const std::uint8_t colour[4] = {r, g, b, 0};
    appendSurfSubchunk(block, "COLR", colour);
    const std::uint8_t d[2] = {static_cast<std::uint8_t>(diffuse >> 8),
                               static_cast<std::uint8_t>(diffuse)};
    appendSurfSubchunk(block, "DIFF", d);
    const std::uint8_t s[2] = {static_cast<std::uint8_t>(specular >> 8),
                               static_cast<std::uint8_t>(specular)};
    appendSurfSubchunk(block, "SPEC", s);
    return block;
}

/// An axis-aligned box from `low` to `high` on one surface, six quads facing outward.
inline Mesh boxMesh(MeshPoint low, MeshPoint high, const std::string &surface = "Box")
{
    Mesh mesh;
    mesh.surfaces.push_back({surface, surfBlock(200, 200, 200)});
    for (int i = 0; i < 8; ++i)
        addPoint(mesh, {(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y,
                        (i & 4) ? high.z : low.z});
    // Clockwise seen from outside, in left-handed coordinates.
    const std::uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto &face : faces)
        addPolygon(mesh, face, 0);
    return mesh;
}

/// A square in the plane y = height, from -half to half in x and z.
inline Mesh floorMesh(double half, double height, const std::string &surface = "Floor")
{
    Mesh mesh;
    mesh.surfaces.push_back({surface, surfBlock(200, 200, 200)});
    addPoint(mesh, {-half, height, -half});
    addPoint(mesh, {-half, height, half});
    addPoint(mesh, {half, height, half});
    addPoint(mesh, {half, height, -half});
    const std::uint32_t face[4] = {0, 1, 2, 3};
    addPolygon(mesh, face, 0);
    return mesh;
}

inline Scene emptyScene(int width, int height)
{
    Scene scene = defaultScene();
    scene.fileName = "test.toml";
    scene.firstFrame = scene.lastFrame = 0;
    scene.frameWidth = width;
    scene.frameHeight = height;
    return scene;
}

inline SceneObject object(const std::string &name, Mesh mesh)
{
    SceneObject o;
    o.name = name;
    o.mesh = std::move(mesh);
    return o;
}

/// Renders frames of a scene whose plug-ins (if any) are loaded into `session`.
inline std::vector<FrameImage> renderScene(Scene &scene, HostSession &session,
                                           std::vector<int> frames = {0}, int threads = 2,
                                           int passes = 1)
{
    RenderOptions options;
    options.frames = std::move(frames);
    options.threads = threads;
    options.passes = passes;
    std::vector<FrameImage> images;
    renderFrames(scene, session, options, [&](const FrameImage &image) {
        images.push_back(image);
        return true;
    });
    return images;
}

/// The camera as the scene describes it, written out independently of the renderer: axes from
/// the camera's world matrix, tan(h / 2) = 1 / zoom, tan(v / 2) from the frame's shape.
struct AnalyticCamera {
    double position[3];
    double axis[3][3];
    double tanH, tanV;
    int width, height;

    AnalyticCamera(Scene &scene, double time = 0.0)
    {
        HostSession session;
        SceneServices services(scene, session);
        const Mat4 m = services.worldMatrix(services.cameraId(), time);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                axis[r][c] = m.m[4 * r + c];
        for (int c = 0; c < 3; ++c)
            position[c] = m.m[12 + c];
        tanH = scene.camera.lensKind == LensKind::Zoom ? 1.0 / scene.camera.lens.value
                                                        : std::tan(scene.camera.lens.value / 2.0);
        tanV = tanH * scene.frameHeight / (scene.frameWidth * scene.pixelAspect);
        width = scene.frameWidth;
        height = scene.frameHeight;
    }

    double coordinate(const double p[3], int r) const
    {
        double d = 0.0;
        for (int c = 0; c < 3; ++c)
            d += (p[c] - position[c]) * axis[r][c];
        return d;
    }
    /// Pixel coordinates (continuous) of a world point in front of the camera.
    void project(const double p[3], double &px, double &py) const
    {
        const double x = coordinate(p, 0), y = coordinate(p, 1), z = coordinate(p, 2);
        px = (x / (z * tanH) + 1.0) * 0.5 * width;
        py = (1.0 - y / (z * tanV)) * 0.5 * height;
    }
    /// The unit ray through pixel position (px, py).
    void ray(double px, double py, double d[3]) const
    {
        const double cx = (2.0 * px / width - 1.0) * tanH;
        const double cy = (1.0 - 2.0 * py / height) * tanV;
        double len = 0.0;
        for (int c = 0; c < 3; ++c) {
            d[c] = cx * axis[0][c] + cy * axis[1][c] + axis[2][c];
            len += d[c] * d[c];
        }
        for (int c = 0; c < 3; ++c)
            d[c] /= std::sqrt(len);
    }
    /// camFwd · p + d0.
    double depth(const double p[3]) const { return coordinate(p, 2); }
};

} // namespace kempt::host::render::test
