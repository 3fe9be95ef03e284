// Compositor: clone segments per second for a frame of 1,000 fibers x 8 segments with vQty 100
// (800,000 clone segments) at 1280 x 720.
//
// - WholePass: rasterizeFibers in render mode as the filter runs it on the first pixel: plane
//   reset, camera and view, the sort pass, and per clone its colour, offset, projection,
//   clipping, shading with one light through the pixel access's illuminate, coverage and line.
// - LineDrawing: drawFiberLine alone over the same clone segments, projected beforehand.
// - MesaLines: the same segments as depth-tested, alpha-blended GL lines into an OSMesa buffer
//   of the same size (Mesa's llvmpipe), glFinish included.
#include <benchmark/benchmark.h>

#include "comptress/compositor_module.h"
#include "comptress/fiber_rasterizer.h"
#include "math/fiber_rng.h"

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace kempt;
using namespace kempt::comptress;

namespace {

constexpr int FRAME_WIDTH = 1280;
constexpr int FRAME_HEIGHT = 720;
constexpr int FIBERS = 1000;
constexpr int SEGMENTS = 8;
constexpr int CLONES = 100;
constexpr int CLONE_SEGMENTS = FIBERS * SEGMENTS * CLONES;
constexpr double HFOV = 0.8726646259971648; // 50 degrees
constexpr double RADIUS_MM = 30.0;

// The scene: a camera at the origin looking along +z, the fiber object, one light.
int cameraTag, objectTag, lightTag;
// The ids are just the addresses of three ints, which makes them distinct and non-null. The
// callbacks below compare them and never read what they point to.
const HostItemID camera = reinterpret_cast<HostItemID>(&cameraTag);
const HostItemID object = reinterpret_cast<HostItemID>(&objectTag);
const HostItemID light = reinterpret_cast<HostItemID>(&lightTag);

// Together with nextItem, which ends the walk at once, this gives a list of exactly one item for
// each of the three types and an empty list for any other type.
HostItemID firstItem(int type, HostItemID)
{
    return type == HOST_ITEM_CAMERA ? camera
           : type == HOST_ITEM_LIGHT ? light
           : type == HOST_ITEM_OBJECT ? object
                                      : nullptr;
}
HostItemID nextItem(HostItemID)
{
    return nullptr;
}
const char *itemName(HostItemID)
{
    return "item";
}
int itemType(HostItemID item)
{
    return item == camera ? HOST_ITEM_CAMERA : item == light ? HOST_ITEM_LIGHT : HOST_ITEM_OBJECT;
}
HostItemID itemParent(HostItemID)
{
    return nullptr;
}
// Zero position and rotation with unit scale put every item at the origin, unrotated. cloneLines
// depends on this when it treats world coordinates as camera coordinates.
void itemParam(HostItemID, int param, double, double v[3])
{
    const double value = param == HOST_PARAM_SCALING ? 1.0 : 0.0;
    v[0] = v[1] = v[2] = value;
}
double focalDistance(HostItemID, double)
{
    return 1.0;
}
// The vertical angle follows from the horizontal one and the frame's aspect, so pixels are square:
// tan(25 degrees) = 0.466, times 720 / 1280 = 0.262, which gives about 29.4 degrees.
void fovAngles(HostItemID, double, double *h, double *v)
{
    *h = HFOV;
    *v = 2.0 * std::atan(std::tan(HFOV / 2.0) * FRAME_HEIGHT / FRAME_WIDTH);
}
void ambient(double, double c[3])
{
    c[0] = c[1] = c[2] = 0.1;
}
int lightType(HostItemID)
{
    return HOST_LIGHT_DISTANT;
}
void lightColor(HostItemID, double, double c[3])
{
    c[0] = c[1] = c[2] = 1.0;
}
unsigned int lightFlags(HostItemID)
{
    return 0;
}
// Every point gets the same light. The direction is nearly unit length: 0.09 + 0.36 + 0.5476 =
// 0.9976.
int illuminate(void *, HostItemID, const double[3], double direction[3], double color[3])
{
    direction[0] = 0.3;
    direction[1] = -0.6;
    direction[2] = 0.74;
    color[0] = color[1] = color[2] = 1.0;
    return 1;
}

// These tables are filled by position, so the callbacks must stay in the order of the host
// structs' members.
const HostItemInfo itemInfo = {firstItem, nextItem, itemName, itemType, itemParent, itemParam};
const HostCameraInfo cameraInfo = {focalDistance, fovAngles};
const HostLightInfo lightInfo = {ambient, lightType, lightColor, lightFlags};

// 1,000 fibers hanging from a cap of a sphere 4 units in front of the camera.
std::vector<Vec3> fiberPoints()
{
    // The points lie fiber after fiber, nine to each. The step is fixed within a fiber, so fibers
    // are straight: over eight steps each one drops 0.56 units and comes 0.08 nearer to the
    // camera.
    std::vector<Vec3> points;
    FiberRng rng;
    for (int f = 0; f < FIBERS; ++f) {
        const double a = rngNextSigned(rng) * 1.2;
        const double b = rngNextSigned(rng) * 0.8;
        Vec3 p{std::sin(a) * std::cos(b), 0.6 + std::sin(b) * 0.5, 4.0 - std::cos(a) * 0.3};
        const Vec3 step{std::sin(a) * 0.02, -0.07, -0.01};
        for (int s = 0; s <= SEGMENTS; ++s) {
            points.push_back(p);
            add(p, step, p);
        }
    }
    return points;
}

// Owns all storage of the benchmark scene and wires the module's context to it with raw pointers.
// Those pointers lead to members of this very object, so a copied or moved Scene would still refer
// to the old one.
struct Scene {
    Scene()
    {
        points = fiberPoints();
        instance.object = object;
        instance.segments = SEGMENTS;
        // The counts must agree with the point layout: 1,000 x (8 + 1) = 9,000 points and 8,000
        // polygons, one for each segment.
        instance.pointCount = static_cast<int>(points.size());
        instance.polygonCount = FIBERS * SEGMENTS;
        // Points into the vector's buffer, so the vector must not grow from here on.
        instance.pointPositions = points.data();
        instance.compositorOn = 1;
        instance.vQty = CLONES;
        instance.vRadius = RADIUS_MM;
        instance.valueJitter = 20;
        instance.useAmbient = 1;
        instance.shadeColor = {0.45, 0.3, 0.2};
        instance.shadeLuminous = 0.05;
        instance.shadeDiffuse = 0.8;
        instance.shadeSpecular = 0.4;
        instance.shadeRoughness = 0.3;
        registry.first = &instance;

        access.illuminate = illuminate;
        CompositorContext &context = module.context;
        context.registry = &registry;
        context.itemInfo = &itemInfo;
        context.cameraInfo = &cameraInfo;
        context.lightInfo = &lightInfo;
        context.frameWidth = FRAME_WIDTH;
        context.frameHeight = FRAME_HEIGHT;
        // The cast comes before the product, so the multiplication is done in size_t; each plane
        // holds 921,600 elements.
        const std::size_t pixels = static_cast<std::size_t>(FRAME_WIDTH) * FRAME_HEIGHT;
        red.resize(pixels);
        green.resize(pixels);
        blue.resize(pixels);
        alpha.resize(pixels);
        depth.resize(pixels);
        context.planeRed = red.data();
        context.planeGreen = green.data();
        context.planeBlue = blue.data();
        context.planeAlpha = alpha.data();
        context.planeDepth = depth.data();
        context.pixelAccess = &access;
        // One entry for each segment, not for each clone. The capacity told to the context has to
        // equal the vector's length.
        entries.resize(instance.polygonCount);
        context.sortEntries = entries.data();
        context.sortCapacity = instance.polygonCount;
    }
    ~Scene()
    {
        // The vectors own the planes and entries; the module must not release them.
        module.context = CompositorContext{};
        // The point array belongs to a vector as well, so the instance lets go of it before the
        // members are destroyed.
        instance.pointPositions = nullptr;
    }

    std::vector<Vec3> points;
    AnchorInstance instance;
    FiberRegistry registry;
    HostPixelAccess access{};
    CompositorModule module;
    std::vector<unsigned char> red, green, blue, alpha;
    std::vector<float> depth;
    std::vector<SortEntry> entries;
};

// One clone segment as the line drawer receives it.
struct Line {
    int x0, y0, x1, y1;
    unsigned char c0[3], c1[3];
    int alpha;
    float z0, z1;
};

// The clone segments of the scene, projected as the pass projects them (the camera sits at
// the origin with identity axes, so camera space is world space), in the pass's order within
// each segment.
std::vector<Line> cloneLines(const Scene &scene)
{
    std::vector<Line> lines;
    // An upper bound, since clipped segments are left out; it avoids reallocation while the list
    // grows.
    lines.reserve(CLONE_SEGMENTS);
    const double hx = std::tan(HFOV / 2.0);
    double hfov = 0.0;
    double vfov = 0.0;
    fovAngles(camera, 0.0, &hfov, &vfov);
    const double hy = std::tan(vfov / 2.0);
    const double x1 = FRAME_WIDTH - 1;
    const double y1 = FRAME_HEIGHT - 1;
    // Clamps to 0..high and drops the fraction. In x, a view coordinate of 0 gives 1279 / 2 + 1 =
    // 640.5 and so pixel 640, while 1 gives 1280, which is clamped to 1279.
    auto pixel = [](double v, double high) {
        return v < 0.0 ? 0 : v > high ? static_cast<int>(high) : static_cast<int>(v);
    };
    for (int k = 0; k < FIBERS * SEGMENTS; ++k) {
        // Steps over the last point of each fiber, which starts no segment: k = 7 joins points 7
        // and 8, and k = 8 joins 9 and 10, not 8 and 9.
        const int i = (k / SEGMENTS) * (SEGMENTS + 1) + k % SEGMENTS;
        // Created inside the loop so that the sequence does not run on from the segment before.
        // With one shared generator, clone w would be offset differently in neighbouring segments
        // and their ends would not meet.
        FiberRng rng;
        double window[4];
        for (double &v : window)
            v = rngNextSigned(rng);
        for (int w = 1; w <= CLONES; ++w) {
            // The window slides by one draw per clone: the first clone takes its offset from draws
            // 2, 3 and 4, the second from 3, 4 and 5. A segment thus needs 4 + 99 = 103 draws
            // instead of three new ones per clone.
            if (w > 1) {
                window[0] = window[1];
                window[1] = window[2];
                window[2] = window[3];
                window[3] = rngNextSigned(rng);
            }
            const double r = RADIUS_MM * 0.001;
            const Vec3 offset{window[1] * r, window[2] * r, window[3] * r};
            Vec3 a;
            Vec3 b;
            add(scene.points[i], offset, a);
            add(scene.points[i + 1], offset, b);
            // Perspective division into a view that spans -1..1 on both axes. The y sign is
            // flipped because pixel rows count downwards.
            Point2 g{a.x / (hx * a.z), -a.y / (hy * a.z)};
            Point2 h{b.x / (hx * b.z), -b.y / (hy * b.z)};
            // A rejected segment adds no line, so the list can be shorter than CLONE_SEGMENTS; the
            // two line benchmarks therefore count lines.size().
            if (!clipSegmentToView(g, h))
                continue;
            Line line{};
            line.x0 = pixel((g.x + 1.0) * x1 / 2.0 + 1.0, x1);
            line.y0 = pixel((g.y + 1.0) * y1 / 2.0 + 1.0, y1);
            line.x1 = pixel((h.x + 1.0) * x1 / 2.0 + 1.0, x1);
            line.y1 = pixel((h.y + 1.0) * y1 / 2.0 + 1.0, y1);
            // Spreads the clones over shades 80 to 199. Clone 1 gets 80 + 37 = 117, hence the
            // colour 117, 78, 58, the same at both ends.
            const unsigned char shade = static_cast<unsigned char>(80 + (w * 37) % 120);
            line.c0[0] = line.c1[0] = shade;
            line.c0[1] = line.c1[1] = static_cast<unsigned char>(shade * 2 / 3);
            line.c0[2] = line.c1[2] = static_cast<unsigned char>(shade / 2);
            // Opacity falls with the depth of the segment's first end: at z = 4 it is 255 / 4.49,
            // cut to 56.
            line.alpha = static_cast<int>(255.0 / (1.0 + HFOV * a.z));
            line.z0 = static_cast<float>(a.z);
            line.z1 = static_cast<float>(b.z);
            lines.push_back(line);
        }
    }
    return lines;
}

void WholePass(benchmark::State &state)
{
    Scene scene;
    for (auto _ : state) {
        rasterizeFibers(scene.module, 0.0, 0);
        benchmark::DoNotOptimize(scene.red.data());
    }
    // Counts every clone segment of the scene, including those that clipping drops during the
    // pass.
    state.SetItemsProcessed(state.iterations() * CLONE_SEGMENTS);
    state.SetLabel("clone segments");
}
BENCHMARK(WholePass)->Unit(benchmark::kMillisecond)->UseRealTime();

void LineDrawing(benchmark::State &state)
{
    Scene scene;
    const std::vector<Line> lines = cloneLines(scene);
    CompositorContext &context = scene.module.context;
    for (auto _ : state) {
        // Depths left by the previous pass would otherwise affect this one. The fill is part of
        // the measured time, and the colour planes are not reset here.
        std::fill(scene.depth.begin(), scene.depth.end(), EMPTY_DEPTH);
        for (const Line &l : lines)
            drawFiberLine(context, l.x0, l.y0, l.x1, l.y1, l.c0, l.alpha, l.c1, l.z0, l.z1);
        benchmark::DoNotOptimize(scene.red.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
    state.SetLabel("clone segments");
}
BENCHMARK(LineDrawing)->Unit(benchmark::kMillisecond)->UseRealTime();

void MesaLines(benchmark::State &state)
{
    Scene scene;
    const std::vector<Line> lines = cloneLines(scene);
    OSMesaContext mesa = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    // OSMesa renders straight into this memory, four bytes per pixel, so it must outlive the
    // context.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(FRAME_WIDTH) * FRAME_HEIGHT * 4);
    // The null test comes first, so a failed creation never reaches OSMesaMakeCurrent.
    if (mesa == nullptr ||
        !OSMesaMakeCurrent(mesa, buffer.data(), GL_UNSIGNED_BYTE, FRAME_WIDTH, FRAME_HEIGHT)) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    // Pixel centres, depth along the forward axis mapped into 0..1 over 0..10 units.
    std::vector<float> vertices;
    std::vector<unsigned char> colours;
    vertices.reserve(lines.size() * 6);
    colours.reserve(lines.size() * 8);
    for (const Line &l : lines) {
        const float ends[2][3] = {{l.x0 + 0.5f, l.y0 + 0.5f, l.z0 / 10.0f},
                                  {l.x1 + 0.5f, l.y1 + 0.5f, l.z1 / 10.0f}};
        const unsigned char *cs[2] = {l.c0, l.c1};
        for (int e = 0; e < 2; ++e) {
            vertices.insert(vertices.end(), ends[e], ends[e] + 3);
            colours.insert(colours.end(), {cs[e][0], cs[e][1], cs[e][2],
                                           static_cast<unsigned char>(l.alpha)});
        }
    }
    glViewport(0, 0, FRAME_WIDTH, FRAME_HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom and top are swapped so that y grows downwards like the pixel rows. With near 0 and
    // far -1, a vertex z of 0..1 maps to the same window depth, so 4 units lands at 0.4 and nearer
    // lines pass GL_LESS.
    glOrtho(0, FRAME_WIDTH, FRAME_HEIGHT, 0, 0.0, -1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // GL keeps only the addresses and reads the arrays at each draw, so both vectors must stay
    // alive and unchanged until the loop ends.
    glVertexPointer(3, GL_FLOAT, 0, vertices.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data());
    glClearColor(0, 0, 0, 0);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lines.size() * 2));
        // Waits until the drawing is complete; without it an iteration could end with lines still
        // queued and the time would come out too short.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
    state.SetLabel("clone segments");
    OSMesaDestroyContext(mesa);
}
// Wall-clock time matters here because llvmpipe can rasterize on worker threads, whose work the
// main thread's CPU time would miss.
BENCHMARK(MesaLines)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
