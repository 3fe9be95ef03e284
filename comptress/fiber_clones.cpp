#include "comptress/fiber_clones.h"

#include "comptress/fiber_texture.h"
#include "math/color.h"
#include "math/item_transform.h"
#include "pluginkit/scene_items.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kempt::comptress {

namespace {

constexpr double BYTE_TO_UNIT = 0.00392156862745098;
constexpr double NEAR_DISTANCE = 1e-4; // camera-space z below which a clone is cut off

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

} // namespace

// The half-extents come from the field of view alone: the host projects with the field of
// view, so scaling them by the focal distance would move the clones away from the fibers it
// renders whenever that distance is not 1.
bool setUpView(const CompositorContext &context, double time, bool preview, View &view)
{
    const HostItemInfo &itemInfo = *context.itemInfo;
    const HostItemID camera = pluginkit::firstCamera(itemInfo);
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

void prepareEntry(const CompositorContext &context, const SortEntry &entry,
                  const Shading &shading, EntryClones &out)
{
    const AnchorInstance &instance = *entry.instance;
    out.instance = &instance;
    out.shading = shading;
    const int S = instance.segments;
    const int k = entry.segmentIndex;
    const int f = k / S;
    const int s = k % S;
    const int i = f * (S + 1) + s;
    out.S = S;
    out.k = k;
    out.s = s;
    out.i = i;
    const Vec3 *points = instance.pointPositions;

    // Colour of the whole fiber: the shaded colour, or the texture at the fiber's root.
    out.base = instance.shadeColor;
    const CompositorTexture *texture = textureOf(instance);
    if (texture != nullptr && texture->image != nullptr && context.imageList != nullptr) {
        double u = 0.0;
        double v = 0.0;
        textureCoordinates(*texture, points[f * (S + 1)], u, v);
        out.base = imageColour(*context.imageList, texture->image, texel(texture->imageWidth, u),
                               texel(texture->imageHeight, v));
    }
    // The fiber map takes precedence; a map without pixels is not sampled.
    out.mapped = instance.mapImage != nullptr && instance.mapWidth > 0 && instance.mapHeight > 0 &&
                 context.imageList != nullptr;
    out.mapX = out.mapped ? clampedPixel(static_cast<double>(s) / S * instance.mapWidth,
                                         instance.mapWidth - 1)
                          : 0;
    out.hue = 0.0;
    out.saturation = 0.0;
    out.value = 0.0;
    if (!out.mapped)
        rgbToHsv(out.base.x, out.base.y, out.base.z, out.hue, out.saturation, out.value);

    out.T0 = tangentWorld(points[i], points[i + 1], instance.objectRotation);
    out.lastSegment = s >= S - 1;
    out.T1 = out.lastSegment ? out.T0
                             : tangentWorld(points[i + 1], points[i + 2], instance.objectRotation);

    out.shade = ShadeContext{};
    out.shade.cameraPosition = instance.cameraPosition;
    out.shade.luminous = instance.shadeLuminous;
    out.shade.diffuse = instance.shadeDiffuse;
    out.shade.specular = instance.shadeSpecular;
    out.shade.roughness = instance.shadeRoughness;

    out.radius = instance.vRadius * 0.001;
    out.clones = std::clamp(instance.vQty, 1, MAX_VQTY);
}

void computeClone(const CompositorContext &context, const View &view, double subpixelX,
                  double subpixelY, const EntryClones &entry, const CloneDraws &draws,
                  CloneLine &line)
{
    line.visible = false;
    const AnchorInstance &instance = *entry.instance;
    const Vec3 *points = instance.pointPositions;
    const int S = entry.S;
    const int w = draws.clone;
    const double r = draws.window[0];

    Vec3 colour = entry.base;
    double h = entry.hue;
    double sat = entry.saturation;
    double val = entry.value;
    if (entry.mapped) {
        const std::int64_t row =
            ((static_cast<std::int64_t>(w) * S + entry.k) / S) % instance.mapHeight;
        colour = imageColour(*context.imageList, instance.mapImage, entry.mapX,
                             static_cast<int>(row));
        rgbToHsv(colour.x, colour.y, colour.z, h, sat, val);
    }
    val = std::clamp(val + instance.valueJitter * r * 0.01, 0.0, 1.0);
    hsvToRgb(h, sat, val, colour.x, colour.y, colour.z);

    const double radius = entry.radius;
    const Vec3 offset{draws.window[1] * radius, draws.window[2] * radius,
                      draws.window[3] * radius};
    Vec3 P0;
    Vec3 P1;
    add(points[entry.i], offset, P0);
    add(points[entry.i + 1], offset, P1);

    Vec3 c0;
    Vec3 c1;
    transformPoint(P0, instance.objectToCamera, c0);
    transformPoint(P1, instance.objectToCamera, c1);
    if (!clipSegmentToNear(P0, P1, c0, c1))
        return;
    Point2 G = view.project(c0);
    Point2 I = view.project(c1);
    if (!clipSegmentToView(G, I))
        return;
    line.x0 = clampedPixel(view.pixelX(G.x) + subpixelX, static_cast<int>(view.x1));
    line.y0 = clampedPixel(view.pixelY(G.y) + subpixelY, static_cast<int>(view.y1));
    line.x1 = clampedPixel(view.pixelX(I.x) + subpixelX, static_cast<int>(view.x1));
    line.y1 = clampedPixel(view.pixelY(I.y) + subpixelY, static_cast<int>(view.y1));

    Vec3 Pw0;
    Vec3 Pw1;
    transformPoint(P0, instance.objectWorld, Pw0);
    transformPoint(P1, instance.objectWorld, Pw1);
    const double z0 = view.depth(Pw0);
    const double z1 = view.depth(Pw1);

    ShadeContext shade = entry.shade;
    shade.position = Pw0;
    shade.colour = colour;
    // Both ends are shaded at the clone's first end, along the real segment and the next.
    unsigned char bytes[2][3];
    const Vec3 tangents[2] = {entry.T0, entry.T1};
    shadeBytes(entry.shading, tangents, entry.lastSegment ? 1 : 2, shade, bytes);
    if (entry.lastSegment)
        std::memcpy(bytes[1], bytes[0], 3);
    std::memcpy(line.c0, bytes[0], 3);
    std::memcpy(line.c1, bytes[1], 3);

    const double coverage = 255.0 * instance.vWidth / (1.0 + view.hfov * z0);
    line.alpha = static_cast<unsigned char>(clampedPixel(coverage, 255));
    line.z0 = toFloat(z0);
    line.z1 = toFloat(z1);
    line.visible = true;
}

} // namespace kempt::comptress
