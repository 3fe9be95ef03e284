#include "comptress/fiber_rasterizer.h"

#include "comptress/fiber_texture.h"
#include "math/color.h"
#include "math/fiber_rng.h"
#include "math/item_transform.h"
#include "math/mat4.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kempt::comptress {

namespace {

constexpr double BYTE_TO_UNIT = 0.00392156862745098;
constexpr double SPECULAR_PHASE = 3.141592;
constexpr double LINE_DEPTH_BIAS = 0.002;
constexpr double NEAR_DISTANCE = 1e-4; // camera-space z below which a clone is cut off
constexpr unsigned int DIFFUSE_MASK = 0x3FFFFFFFu;
constexpr unsigned int HIGHLIGHT_MASK = 0x0FFFFFFFu;

// Depths are kept as floats; a depth beyond float's range is held at its largest value.
float toFloat(double value)
{
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(value);
}

// Clamped to 0..high and truncated; not a number gives 0.
int clampedPixel(double value, int high)
{
    if (!(value > 0.0))
        return 0;
    if (value > high)
        return high;
    return static_cast<int>(value);
}

unsigned char unitToByte(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 1.0)
        return 255;
    return static_cast<unsigned char>(255.0 * value);
}

// The per-pass camera: world to camera space, the depth of a world point, the projection.
struct View {
    Mat4 worldToCamera;
    Vec3 camPos;
    Vec3 camFwd; // C's third row, not normalised: a scaled camera scales depths
    double d0 = 0.0;
    double hx = 1.0;
    double hy = 1.0;
    double hfov = 0.0;
    double x1 = 0.0; // viewport: the largest pixel column and row
    double y1 = 0.0;

    double depth(const Vec3 &world) const { return dot(camFwd, world) + d0; }

    // Camera coordinates to ndc. No near-plane test: points behind the camera go through the
    // same formula.
    Point2 project(const Vec3 &c) const
    {
        if (-c.z != 0.0)
            return {c.x / (hx * c.z), -c.y / (hy * c.z)};
        return {-c.x / hx, c.y / hy};
    }

    // ndc to pixels: -1 lands on pixel 1 and +1 on x1 + 1, which the clamp pulls back to x1.
    double pixelX(double ndcX) const { return (ndcX + 1.0) * x1 / 2.0 + 1.0; }
    double pixelY(double ndcY) const { return (ndcY + 1.0) * y1 / 2.0 + 1.0; }
};

HostItemID firstCamera(const HostItemInfo &itemInfo)
{
    return itemInfo.first(HOST_ITEM_CAMERA, nullptr);
}

// The camera of the scene at `time`. The half-extents come from the field of view alone:
// the host projects with the field of view, so scaling them by the focal distance would move
// the clones away from the fibers it renders whenever that distance is not 1.
bool setUpView(const CompositorContext &context, double time, bool preview, View &view)
{
    const HostItemInfo &itemInfo = *context.itemInfo;
    const HostItemID camera = firstCamera(itemInfo);
    const Mat4 C = itemWorldMatrix(itemInfo, camera, time);
    Mat4 inverseRotation;
    if (!inverseAnglePreserving(C, inverseRotation))
        return false;
    double hfov = 0.0;
    double vfov = 0.0;
    context.cameraInfo->fovAngles(camera, time, &hfov, &vfov);
    view.hx = std::tan(hfov / 2.0);
    view.hy = std::tan(vfov / 2.0);
    if (!(view.hx > 0.0) || !(view.hy > 0.0) || !std::isfinite(view.hx) ||
        !std::isfinite(view.hy))
        return false;
    view.hfov = hfov;
    view.camPos = {C.m[12], C.m[13], C.m[14]};
    view.camFwd = {C.m[8], C.m[9], C.m[10]};
    view.d0 = -dot(view.camFwd, view.camPos);
    // c = (p - camPos) x R^-1: the inverse rotation with the camera's position taken out.
    view.worldToCamera = inverseRotation;
    Vec3 moved = view.camPos;
    negate(moved);
    Vec3 translation;
    transformPoint(moved, inverseRotation, translation);
    view.worldToCamera.m[12] = translation.x;
    view.worldToCamera.m[13] = translation.y;
    view.worldToCamera.m[14] = translation.z;
    if (preview) {
        view.x1 = PREVIEW_WIDTH - 1;
        view.y1 = PREVIEW_HEIGHT - 1;
    } else {
        view.x1 = context.frameWidth - 1;
        view.y1 = context.frameHeight - 1;
    }
    return true;
}

// Visits the lights of the scene with their flag word, direction of travel and colour. With
// the host's illuminate, lights that do not reach the point are skipped; `wanted` tells from
// the flag word whether a light can add anything, so that lights that cannot are not lit.
template <typename Wanted, typename Visit>
void visitLights(const LightSource &lights, const Vec3 &position, Wanted wanted, Visit visit)
{
    if (lights.itemInfo == nullptr || lights.lightInfo == nullptr)
        return;
    const HostItemInfo &itemInfo = *lights.itemInfo;
    for (HostItemID light = itemInfo.first(HOST_ITEM_LIGHT, nullptr); light != nullptr;
         light = itemInfo.next(light)) {
        const unsigned int flags = lights.lightInfo->flags(light);
        if (!wanted(flags))
            continue;
        Vec3 direction;
        Vec3 colour;
        if (lights.access != nullptr) {
            const double where[3] = {position.x, position.y, position.z};
            double d[3] = {0.0, 0.0, 0.0};
            double c[3] = {0.0, 0.0, 0.0};
            if (lights.access->illuminate == nullptr ||
                !lights.access->illuminate(lights.access->hostData, light, where, d, c))
                continue;
            direction = {d[0], d[1], d[2]};
            colour = {c[0], c[1], c[2]};
        } else {
            const Mat4 world = itemWorldMatrix(itemInfo, light, lights.time);
            subtract(position, Vec3{world.m[12], world.m[13], world.m[14]}, direction);
            normalize(direction);
            double c[3] = {0.0, 0.0, 0.0};
            lights.lightInfo->color(light, lights.time, c);
            colour = {c[0], c[1], c[2]};
        }
        visit(flags, direction, colour);
    }
}

bool addsDiffuse(unsigned int flags)
{
    return (flags & DIFFUSE_MASK) == 0;
}

bool addsHighlight(unsigned int flags)
{
    return (flags & HIGHLIGHT_MASK) == 0;
}

void accumulate(Vec3 &sum, double weight, const Vec3 &colour)
{
    sum.x += weight * colour.x;
    sum.y += weight * colour.y;
    sum.z += weight * colour.z;
}

Vec3 toCamera(const ShadeContext &shade)
{
    Vec3 v;
    subtract(shade.cameraPosition, shade.position, v);
    return normalize(v);
}

// The sums of one or two tangents at the same point, in one visit of the lights: `a` of the
// light-hair model, `highlight` and `diffuse` of the dark-hair model. Each tangent gets exactly
// the sums it would get on its own.
struct TangentSums {
    Vec3 a;
    Vec3 highlight;
    Vec3 diffuse;
};

void lightSums(const LightSource &lights, const Vec3 *T, int count, bool darkModel,
               const ShadeContext &shade, TangentSums *sums)
{
    const Vec3 V = toCamera(shade);
    const double n = 1.0 / shade.roughness;
    double b[2] = {0.0, 0.0};
    for (int t = 0; t < count; ++t) {
        sums[t] = TangentSums{};
        b[t] = dot(T[t], V);
    }
    visitLights(
        lights, shade.position,
        [](unsigned int flags) { return addsDiffuse(flags) || addsHighlight(flags); },
        [&](unsigned int flags, const Vec3 &Dl, const Vec3 &Lc) {
            Vec3 toLight = Dl;
            negate(toLight);
            if (!darkModel) {
                for (int t = 0; t < count; ++t) {
                    const double a = dot(T[t], toLight);
                    double l = 0.0;
                    if (addsDiffuse(flags))
                        l = std::fabs(std::sin(a)) * shade.diffuse;
                    if (addsHighlight(flags)) {
                        const double c = std::fabs(std::cos(a + b[t] - SPECULAR_PHASE));
                        l += shade.specular * highlightTerm(c, n);
                    }
                    accumulate(sums[t].a, l, Lc);
                }
                return;
            }
            Vec3 half;
            if (addsHighlight(flags)) {
                blend(toLight, V, half, 0.5, 0.5);
                normalize(half);
            }
            for (int t = 0; t < count; ++t) {
                if (addsHighlight(flags)) {
                    const double c = 1.0 - std::fabs(dot(T[t], half));
                    accumulate(sums[t].highlight, highlightTerm(c, n), Lc);
                }
                if (addsDiffuse(flags))
                    accumulate(sums[t].diffuse, dot(T[t], toLight), Lc);
            }
        });
}

struct Shading {
    const LightSource *lights;
    Vec3 ambient;
    int lightingModel;
};

// The bytes of one or two tangents at the shaded point.
void shadeBytes(const Shading &shading, const Vec3 *T, int count, const ShadeContext &shade,
                unsigned char out[][3])
{
    const bool dark = shading.lightingModel != 0;
    TangentSums sums[2];
    lightSums(*shading.lights, T, count, dark, shade, sums);
    for (int t = 0; t < count; ++t) {
        Vec3 value;
        if (!dark) {
            const Vec3 &L = sums[t].a;
            value = {(shade.luminous + shading.ambient.x + L.x) * shade.colour.x,
                     (shade.luminous + shading.ambient.y + L.y) * shade.colour.y,
                     (shade.luminous + shading.ambient.z + L.z) * shade.colour.z};
        } else {
            const Vec3 &H = sums[t].highlight;
            const Vec3 &D = sums[t].diffuse;
            value = {
                (shade.specular * H.x + shade.diffuse * D.x + shade.luminous + shading.ambient.x) *
                    shade.colour.x,
                (shade.specular * H.y + shade.diffuse * D.y + shade.luminous + shading.ambient.y) *
                    shade.colour.y,
                (shade.specular * H.z + shade.diffuse * D.z + shade.luminous + shading.ambient.z) *
                    shade.colour.z};
        }
        out[t][0] = unitToByte(value.x);
        out[t][1] = unitToByte(value.y);
        out[t][2] = unitToByte(value.z);
    }
}

// Whether the instance's points hold every segment its polygons name: fiber f owns points
// f (S + 1) ... f (S + 1) + S.
bool modelFits(const AnchorInstance &instance)
{
    const int S = instance.segments;
    if (S <= 0 || instance.polygonCount <= 0 || instance.pointPositions == nullptr)
        return false;
    const std::int64_t last = instance.polygonCount - 1;
    const std::int64_t lastPoint = (last / S) * (S + 1) + last % S + 1;
    return lastPoint < instance.pointCount;
}

Vec3 imageColour(const HostImageList &imageList, HostImageID image, int x, int y)
{
    unsigned char rgb[3] = {0, 0, 0};
    imageList.rgb(image, x, y, rgb);
    return {rgb[0] * BYTE_TO_UNIT, rgb[1] * BYTE_TO_UNIT, rgb[2] * BYTE_TO_UNIT};
}

// A texture coordinate in 0..1 times an image size, as a pixel index inside the image.
int texel(int size, double coordinate)
{
    return clampedPixel(size * coordinate, size > 0 ? size - 1 : 0);
}

Vec3 tangentWorld(const Vec3 &from, const Vec3 &to, const Mat4 &objectRotation)
{
    Vec3 along;
    subtract(to, from, along);
    normalize(along);
    Vec3 world;
    transformPoint(along, objectRotation, world);
    return world;
}

// Keeps the part of a clone in front of the camera. A point behind it would project mirrored
// through the formula of the view and, with a negative depth, win every depth test: the clone
// would blacken pixels on the far side of the image. Moves an end that lies behind the near
// distance onto it (object and camera coordinates alike, the transform being affine); false
// when the whole segment lies behind.
bool clipSegmentToNear(Vec3 &P0, Vec3 &P1, Vec3 &c0, Vec3 &c1)
{
    const bool front0 = c0.z >= NEAR_DISTANCE;
    const bool front1 = c1.z >= NEAR_DISTANCE;
    if (front0 && front1)
        return true;
    if (!front0 && !front1)
        return false;
    const double t = (NEAR_DISTANCE - c0.z) / (c1.z - c0.z);
    Vec3 P;
    Vec3 c;
    lerp(P0, P1, t, P);
    lerp(c0, c1, t, c);
    if (front0) {
        P1 = P;
        c1 = c;
    } else {
        P0 = P;
        c0 = c;
    }
    return true;
}

struct PassTargets {
    CompositorContext *context;
    PreviewBuffers *preview; // the preview pass's target, null in the render pass
};

void drawEntry(const CompositorModule &module, const View &view, const SortEntry &entry,
               const Shading &shading, const PassTargets &targets)
{
    const CompositorContext &context = module.context;
    const AnchorInstance &instance = *entry.instance;
    const int S = instance.segments;
    const int k = entry.segmentIndex;
    const int f = k / S;
    const int s = k % S;
    const int i = f * (S + 1) + s;
    const Vec3 *points = instance.pointPositions;

    // Colour of the whole fiber: the shaded colour, or the texture at the fiber's root.
    Vec3 base = instance.shadeColor;
    const CompositorTexture *texture = textureOf(instance);
    if (texture != nullptr && texture->image != nullptr && context.imageList != nullptr) {
        double u = 0.0;
        double v = 0.0;
        textureCoordinates(*texture, points[f * (S + 1)], u, v);
        base = imageColour(*context.imageList, texture->image, texel(texture->imageWidth, u),
                           texel(texture->imageHeight, v));
    }
    // The fiber map takes precedence; a map without pixels is not sampled.
    const bool mapped = instance.mapImage != nullptr && instance.mapWidth > 0 &&
                        instance.mapHeight > 0 && context.imageList != nullptr;
    const int mapX = mapped ? clampedPixel(static_cast<double>(s) / S * instance.mapWidth,
                                           instance.mapWidth - 1)
                            : 0;
    double hue = 0.0;
    double saturation = 0.0;
    double value = 0.0;
    if (!mapped)
        rgbToHsv(base.x, base.y, base.z, hue, saturation, value);

    const Vec3 T0 = tangentWorld(points[i], points[i + 1], instance.objectRotation);
    const bool lastSegment = s >= S - 1;
    const Vec3 T1 =
        lastSegment ? T0 : tangentWorld(points[i + 1], points[i + 2], instance.objectRotation);

    ShadeContext shade;
    shade.cameraPosition = instance.cameraPosition;
    shade.luminous = instance.shadeLuminous;
    shade.diffuse = instance.shadeDiffuse;
    shade.specular = instance.shadeSpecular;
    shade.roughness = instance.shadeRoughness;

    const double radius = instance.vRadius * 0.001;
    const int clones = std::clamp(instance.vQty, 1, MAX_VQTY);

    // Clone w restarts the generator and takes its w-th value as the value jitter and the next
    // three as the offset. Consecutive clones thus share three of their four values, so one
    // generator sliding over a window of four gives every clone exactly its values at one
    // step per clone.
    FiberRng rng;
    double window[4];
    for (double &drawn : window)
        drawn = rngNextSigned(rng);

    for (int w = 1; w <= clones; ++w) {
        if (w > 1) {
            window[0] = window[1];
            window[1] = window[2];
            window[2] = window[3];
            window[3] = rngNextSigned(rng);
        }
        const double r = window[0];

        Vec3 colour = base;
        double h = hue;
        double sat = saturation;
        double val = value;
        if (mapped) {
            const std::int64_t row =
                ((static_cast<std::int64_t>(w) * S + k) / S) % instance.mapHeight;
            colour = imageColour(*context.imageList, instance.mapImage, mapX, static_cast<int>(row));
            rgbToHsv(colour.x, colour.y, colour.z, h, sat, val);
        }
        val = std::clamp(val + instance.valueJitter * r * 0.01, 0.0, 1.0);
        hsvToRgb(h, sat, val, colour.x, colour.y, colour.z);

        const Vec3 offset{window[1] * radius, window[2] * radius, window[3] * radius};
        Vec3 P0;
        Vec3 P1;
        add(points[i], offset, P0);
        add(points[i + 1], offset, P1);

        Vec3 c0;
        Vec3 c1;
        transformPoint(P0, instance.objectToCamera, c0);
        transformPoint(P1, instance.objectToCamera, c1);
        if (!clipSegmentToNear(P0, P1, c0, c1))
            continue;
        Point2 G = view.project(c0);
        Point2 I = view.project(c1);
        if (!clipSegmentToView(G, I))
            continue;
        const int X0 = clampedPixel(view.pixelX(G.x) + module.subpixelX, static_cast<int>(view.x1));
        const int Y0 = clampedPixel(view.pixelY(G.y) + module.subpixelY, static_cast<int>(view.y1));
        const int X1 = clampedPixel(view.pixelX(I.x) + module.subpixelX, static_cast<int>(view.x1));
        const int Y1 = clampedPixel(view.pixelY(I.y) + module.subpixelY, static_cast<int>(view.y1));

        Vec3 Pw0;
        Vec3 Pw1;
        transformPoint(P0, instance.objectWorld, Pw0);
        transformPoint(P1, instance.objectWorld, Pw1);
        const double z0 = view.depth(Pw0);
        const double z1 = view.depth(Pw1);

        shade.position = Pw0;
        shade.colour = colour;
        // Both ends are shaded at the clone's first end, along the real segment and the next.
        unsigned char bytes[2][3];
        const Vec3 tangents[2] = {T0, T1};
        shadeBytes(shading, tangents, lastSegment ? 1 : 2, shade, bytes);
        if (lastSegment)
            std::memcpy(bytes[1], bytes[0], 3);
        const unsigned char *bytes0 = bytes[0];
        const unsigned char *bytes1 = bytes[1];

        const double coverage = 255.0 * instance.vWidth / (1.0 + view.hfov * z0);
        const int alpha = clampedPixel(coverage, 255);

        if (targets.preview != nullptr)
            drawPreviewLine(*targets.preview, X0, Y0, X1, Y1, bytes0, alpha, bytes1, toFloat(z0),
                            toFloat(z1));
        else
            drawFiberLine(*targets.context, X0, Y0, X1, Y1, bytes0, alpha, bytes1, toFloat(z0),
                          toFloat(z1));
    }
}

void resetPlanes(CompositorContext &context)
{
    const std::size_t pixels =
        static_cast<std::size_t>(context.frameWidth) * static_cast<std::size_t>(context.frameHeight);
    std::memset(context.planeRed, 0, pixels);
    std::memset(context.planeGreen, 0, pixels);
    std::memset(context.planeBlue, 0, pixels);
    std::memset(context.planeAlpha, 0, pixels);
    std::fill(context.planeDepth, context.planeDepth + pixels, EMPTY_DEPTH);
}

void reportProgress(CompositorModule &module)
{
    if (module.progressChanged != nullptr)
        module.progressChanged(module.progressData);
}

} // namespace

double highlightTerm(double t, double n)
{
    if (!std::isfinite(n))
        return t >= 1.0 ? 1.0 : 0.0;
    const double denominator = t + n - n * t;
    if (denominator == 0.0)
        return 0.0;
    const double term = t / denominator;
    return std::isfinite(term) ? term : 0.0;
}

Vec3 lightModelA(const LightSource &lights, const Vec3 &T, const ShadeContext &shade)
{
    TangentSums sums;
    lightSums(lights, &T, 1, false, shade, &sums);
    return sums.a;
}

Vec3 lightHighlightB(const LightSource &lights, const Vec3 &T, const ShadeContext &shade)
{
    TangentSums sums;
    lightSums(lights, &T, 1, true, shade, &sums);
    return sums.highlight;
}

Vec3 lightDiffuseB(const LightSource &lights, const Vec3 &T, const ShadeContext &shade)
{
    TangentSums sums;
    lightSums(lights, &T, 1, true, shade, &sums);
    return sums.diffuse;
}

namespace {

// Pixel i of a line of n pixels (i = 0 the first end), at o = i / n along it. Kept inline in
// both stepping loops.
//
// The perspective-correct parameter u = z0 / (z1 / o + z0 - z1) is evaluated as
// z0 i / (z1 n + (z0 - z1) i): the same value with one division instead of three. The ends'
// depths are floats and i, n small integers, so the products and the difference are exact in
// double and only the sum and the quotient round.
template <bool withAlpha>
[[gnu::always_inline]] inline void plotPixel(const RasterPlanes &planes, std::ptrdiff_t index,
                                             int i, int n, double zStart, double zEnd, float z0,
                                             const unsigned char c0[3], const int dc[3], float g,
                                             int alpha)
{
    double u = 0.0;
    float z = z0;
    if (i > 0) {
        u = zStart * i / (zEnd * n + (zStart - zEnd) * i);
        // The plane keeps floats: a depth is tested as it would be stored, so a clone on top
        // of an earlier one compares equal and fails the strict test.
        z = toFloat(zStart + (zEnd - zStart) * u - LINE_DEPTH_BIAS);
    }
    float &depth = planes.depth[index];
    if (!(z < depth))
        return;
    depth = z;
    // Between ends in front of the camera u stays in 0..1; ends behind it can push it out.
    const double t = u > 0.0 ? (u < 1.0 ? u : 1.0) : 0.0;
    unsigned char *const channels[3] = {planes.red + index, planes.green + index,
                                        planes.blue + index};
    for (int c = 0; c < 3; ++c) {
        const int line = static_cast<int>(c0[c] + t * dc[c]);
        const int old = *channels[c];
        *channels[c] = static_cast<unsigned char>(old + g * static_cast<float>(line - old));
    }
    if constexpr (withAlpha) {
        const int sum = planes.alpha[index] + alpha;
        planes.alpha[index] = static_cast<unsigned char>(sum < 255 ? sum : 255);
    }
}

template <bool withAlpha>
void stepLine(const RasterPlanes &planes, int x0, int y0, int x1, int y1, const unsigned char c0[3],
              int alpha, const unsigned char c1[3], float z0, float z1)
{
    const int W = planes.width;
    int dx = x1 - x0;
    int xs = 1;
    if (dx < 0) {
        dx = -dx;
        xs = -1;
    }
    int dy = y1 - y0;
    int ys = W;
    if (dy < 0) {
        dy = -dy;
        ys = -W;
    }
    std::ptrdiff_t index = static_cast<std::ptrdiff_t>(y0) * W + x0;
    const float g = static_cast<float>(alpha / 255.0);
    const double zStart = z0;
    const double zEnd = z1;
    const int dc[3] = {c1[0] - c0[0], c1[1] - c0[1], c1[2] - c0[2]};

    if (dx > dy) {
        const int n = dx + 1;
        int e = 0;
        for (int i = 0; i < n; ++i) {
            plotPixel<withAlpha>(planes, index, i, n, zStart, zEnd, z0, c0, dc, g, alpha);
            index += xs;
            e += dy;
            if (e > dx) {
                e -= dx;
                index += ys;
            }
        }
    } else {
        const int n = dy + 1;
        int e = 0;
        for (int i = 0; i < n; ++i) {
            // A line of one pixel is plotted at its far end (o = 1).
            plotPixel<withAlpha>(planes, index, n == 1 ? 1 : i, n, zStart, zEnd, z0, c0, dc, g, alpha);
            index += ys;
            e += dx;
            if (e > 0) {
                e -= dy;
                index += xs;
            }
        }
    }
}

} // namespace

void drawLine(const RasterPlanes &planes, int x0, int y0, int x1, int y1, const unsigned char c0[3],
              int alpha, const unsigned char c1[3], float z0, float z1)
{
    if (planes.alpha != nullptr)
        stepLine<true>(planes, x0, y0, x1, y1, c0, alpha, c1, z0, z1);
    else
        stepLine<false>(planes, x0, y0, x1, y1, c0, alpha, c1, z0, z1);
}

void drawFiberLine(CompositorContext &context, int x0, int y0, int x1, int y1,
                   const unsigned char c0[3], int alpha, const unsigned char c1[3], float z0,
                   float z1)
{
    const RasterPlanes planes{context.planeRed,  context.planeGreen, context.planeBlue,
                              context.planeAlpha, context.planeDepth, context.frameWidth};
    drawLine(planes, x0, y0, x1, y1, c0, alpha, c1, z0, z1);
}

void drawPreviewLine(PreviewBuffers &preview, int x0, int y0, int x1, int y1,
                     const unsigned char c0[3], int alpha, const unsigned char c1[3], float z0,
                     float z1)
{
    const RasterPlanes planes{preview.red, preview.green, preview.blue,
                              nullptr,     preview.depth, PREVIEW_WIDTH};
    drawLine(planes, x0, y0, x1, y1, c0, alpha, c1, z0, z1);
}

bool clipSegmentToView(Point2 &p0, Point2 &p1)
{
    if (!std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p1.x) ||
        !std::isfinite(p1.y))
        return false;
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = p1.x - p0.x;
    const double dy = p1.y - p0.y;
    const double ps[4] = {-dx, dx, -dy, dy};
    const double qs[4] = {p0.x + 1.0, 1.0 - p0.x, p0.y + 1.0, 1.0 - p0.y};
    for (int j = 0; j < 4; ++j) {
        const double p = ps[j];
        const double q = qs[j];
        if (p < 0.0) {
            const double r = q / p;
            if (r > t1)
                return false;
            if (r > t0)
                t0 = r;
        } else if (p > 0.0) {
            const double r = q / p;
            if (r < t0)
                return false;
            if (r < t1)
                t1 = r;
        } else if (q < 0.0) {
            return false;
        }
    }
    const Point2 start = p0;
    if (t1 < 1.0)
        p1 = {start.x + t1 * dx, start.y + t1 * dy};
    if (t0 > 0.0)
        p0 = {start.x + t0 * dx, start.y + t0 * dy};
    return true;
}

void rasterizeFibers(CompositorModule &module, double time, int previewMode)
{
    CompositorContext &context = module.context;
    const bool preview = previewMode != 0;
    PassTargets targets{&context, preview ? module.preview : nullptr};
    if (preview) {
        if (targets.preview == nullptr)
            return;
    } else {
        if (context.planeRed == nullptr || context.planeDepth == nullptr)
            return;
        if (!preFilterPresent(module))
            resetPlanes(context);
    }
    if (context.pixelAccess == nullptr)
        return;
    if (context.registry == nullptr || context.itemInfo == nullptr ||
        context.cameraInfo == nullptr)
        return;

    View view;
    if (!setUpView(context, time, preview, view))
        return;

    // Sort pass: one entry per real segment of the enabled instances.
    int appended = 0;
    int filled = 0;
    for (AnchorInstance *instance = context.registry->first; instance != nullptr;
         instance = instance->next) {
        if (CompositorTexture *texture = textureOf(*instance)) {
            texture->imageWidth = 0;
            texture->imageHeight = 0;
            if (texture->image != nullptr && context.imageList != nullptr)
                context.imageList->size(texture->image, &texture->imageWidth,
                                        &texture->imageHeight);
        }
        if (instance->compositorOn == 0)
            continue;
        instance->cameraPosition = view.camPos;
        instance->objectWorld = itemWorldMatrix(*context.itemInfo, instance->object, time);
        instance->objectRotation = instance->objectWorld;
        instance->objectRotation.m[12] = 0.0;
        instance->objectRotation.m[13] = 0.0;
        instance->objectRotation.m[14] = 0.0;
        matMultiply(instance->objectWorld, view.worldToCamera, instance->objectToCamera);
        if (!modelFits(*instance))
            continue;
        const int S = instance->segments;
        for (int k = 0; k < instance->polygonCount; ++k) {
            ++appended;
            if (filled >= context.sortCapacity || context.sortEntries == nullptr)
                continue;
            const int i = (k / S) * (S + 1) + k % S;
            Vec3 A;
            Vec3 B;
            transformPoint(instance->pointPositions[i], instance->objectWorld, A);
            transformPoint(instance->pointPositions[i + 1], instance->objectWorld, B);
            Vec3 middle;
            blend(A, B, middle, 0.5, 0.5);
            context.sortEntries[filled++] = {view.depth(middle), instance, k};
        }
    }
    if (appended != context.sortCapacity)
        reportError(context, "mismatch!", nullptr);
    std::sort(context.sortEntries, context.sortEntries + filled,
              [](const SortEntry &a, const SortEntry &b) { return a.depth > b.depth; });

    // Draw pass, farthest segments first.
    LightSource lights;
    lights.itemInfo = context.itemInfo;
    lights.lightInfo = context.lightInfo;
    lights.access = preview ? nullptr : context.pixelAccess;
    lights.time = time;
    Vec3 ambient;
    if (context.lightInfo != nullptr) {
        double a[3] = {0.0, 0.0, 0.0};
        context.lightInfo->ambient(time, a);
        ambient = {a[0], a[1], a[2]};
    }
    for (int e = 0; e < filled; ++e) {
        const SortEntry &entry = context.sortEntries[e];
        const Shading shading{&lights, entry.instance->useAmbient ? ambient : Vec3{},
                              entry.instance->lightingModel};
        drawEntry(module, view, entry, shading, targets);
        if (preview) {
            module.previewProgress = static_cast<double>(e) / context.sortCapacity;
            reportProgress(module);
        }
    }
    if (preview) {
        module.previewProgress = 0.0;
        reportProgress(module);
        module.frameComposited = false;
    }
}

} // namespace kempt::comptress
