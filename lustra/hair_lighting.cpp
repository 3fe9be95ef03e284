/*
 * Shades a sample on a fiber from the fiber's tangent instead of a surface normal, and leaves the
 * result as a fully luminous colour. shadeFiberSample finds the object's anchor, copies the
 * surface settings into it and locates the segment; then the mapping image, the random brightness
 * and one of two lighting models each work on the colour left by the step before. Both models
 * gather their light through forEachLight. The object's world matrix is kept in the module between
 * samples.
 */
#include "lustra/hair_lighting.h"

#include "lustra/fiber_map.h"
#include "lustra/fiber_spot.h"
#include "math/color.h"
#include "math/item_transform.h"
#include "math/mat4.h"
#include "pluginkit/scene_items.h"

#include <cmath>

namespace kempt::lustra {

namespace {

constexpr double PERCENT = 0.01;
constexpr double RANDOMIZE_RANGE = 32767.0;
constexpr double HALF = 0.5;
constexpr double PI_APPROX = 3.141592;

double clamp01(double x)
{
    if (x < 0.0)
        return 0.0;
    if (x > 1.0)
        return 1.0;
    return x;
}

void addScaled(Vec3 &sum, const double color[3], double weight)
{
    sum.x += color[0] * weight;
    sum.y += color[1] * weight;
    sum.z += color[2] * weight;
}

double channel(const Vec3 &v, int c)
{
    return c == 0 ? v.x : c == 1 ? v.y : v.z;
}

// Calls `visit(L, C)` for every light that reaches the spot and adds something (its flag word
// lets through at least the diffuse or the highlight term), with L the unit direction toward
// the light and C its colour there.
template <typename Visit>
void forEachLight(const HostItemInfo *itemInfo, const HostLightInfo *lightInfo,
                  const HairSample &sample, Visit visit)
{
    // Without these the visitor is not called and the sums stay as they began, leaving ambient
    // light and luminosity to light the fiber.
    if (itemInfo == nullptr || itemInfo->first == nullptr || itemInfo->next == nullptr ||
        sample.illuminate == nullptr)
        return;
    const double position[3] = {sample.positionWorld.x, sample.positionWorld.y,
                                sample.positionWorld.z};
    pluginkit::forEachLight(*itemInfo, [&](HostItemID light) {
        // A missing light info gives flag word 0, which turns both terms on.
        const unsigned int flags =
            lightInfo != nullptr && lightInfo->flags != nullptr ? lightInfo->flags(light) : 0u;
        const bool diffuseOn = (flags & NO_DIFFUSE_FLAGS) == 0;
        const bool highlightOn = (flags & NO_HIGHLIGHT_FLAGS) == 0;
        // Tested before illuminate, so that the host is not asked about a light that would add
        // nothing.
        if (!diffuseOn && !highlightOn)
            return;
        double direction[3] = {0.0, 0.0, 0.0};
        double color[3] = {0.0, 0.0, 0.0};
        if (sample.illuminate(sample.hostData, light, position, direction, color) == 0)
            return;
        // The host's direction runs from the light to the spot; the models need the opposite one.
        const Vec3 toLight{-direction[0], -direction[1], -direction[2]};
        visit(toLight, color, diffuseOn, highlightOn);
    });
}

} // namespace

// Bends c, from 0 to 1, into a highlight that keeps both ends fixed. Roughness 1 returns c itself,
// and lower values narrow the peak: with roughness 0.1, c = 0.5 gives 0.05 / 0.55, about 0.09.
// Negative roughness counts as 0.
double highlightShape(double c, double roughness)
{
    const double r = roughness > 0.0 ? roughness : 0.0;
    const double denominator = r * c + 1.0 - c;
    // Roughness 0 with c = 1 would be 0 / 0; it is the very peak of the highlight, so it gives 1.
    if (denominator == 0.0)
        return 1.0;
    return r * c / denominator;
}

// Keeps the diffuse and highlight sums apart and unscaled; the caller multiplies them by the
// sample's diffuse and specular settings.
DarkHairSums hairLightDark(const HostItemInfo *itemInfo, const HostLightInfo *lightInfo,
                           const HairSample &sample, bool wantDiffuse, bool wantHighlight)
{
    DarkHairSums sums;
    if (!wantDiffuse && !wantHighlight)
        return sums;
    const Vec3 &T = sample.tangentWorld;
    forEachLight(itemInfo, lightInfo, sample,
                 [&](const Vec3 &L, const double C[3], bool diffuseOn, bool highlightOn) {
                     if (wantDiffuse && diffuseOn)
                         addScaled(sums.diffuse, C, std::fabs(dot(T, L)));
                     if (wantHighlight && highlightOn) {
                         Vec3 H;
                         add(L, sample.toEyeWorld, H);
                         H = Vec3{HALF * H.x, HALF * H.y, HALF * H.z};
                         normalize(H);
                         // Largest when the vector halfway between light and eye is square to the
                         // fiber, and 0 when the two are parallel.
                         const double c = 1.0 - std::fabs(dot(T, H));
                         addScaled(sums.highlight, C, highlightShape(c, sample.roughness));
                     }
                 });
    return sums;
}

// Unlike hairLightDark, this weights each light by the sample's diffuse and specular settings
// before adding it, so the caller must not apply them again.
Vec3 hairLightLight(const HostItemInfo *itemInfo, const HostLightInfo *lightInfo,
                    const HairSample &sample)
{
    Vec3 sum;
    const Vec3 &T = sample.tangentWorld;
    const double b = dot(T, sample.toEyeWorld);
    forEachLight(itemInfo, lightInfo, sample,
                 [&](const Vec3 &L, const double C[3], bool diffuseOn, bool highlightOn) {
                     const double a = dot(T, L);
                     double l = 0.0;
                     if (diffuseOn)
                         l = std::fabs(std::sin(a)) * sample.diffuse;
                     if (highlightOn) {
                         const double c = std::fabs(std::cos(a + b - PI_APPROX));
                         l += highlightShape(c, sample.roughness) * sample.specular;
                     }
                     addScaled(sum, C, l);
                 });
    return sum;
}

// Returns with the sample untouched when the object has no anchor or the polygon has no segment.
// Past that point the colour and the surface settings are both overwritten.
void shadeFiberSample(LustraModule &module, ShaderInstance &instance, HostShaderAccess &sample)
{
    FiberRegistry *registry = module.registry;
    if (registry == nullptr)
        return;
    AnchorInstance *anchor = registry->first;
    while (anchor != nullptr && anchor->object != sample.objID)
        anchor = anchor->next;
    if (anchor == nullptr)
        return;

    // Copied before the mapping image, the randomising and the final reset change the sample, so
    // the anchor gets the values the host passed in. This happens even when no segment is found
    // below.
    instance.objectId = sample.objID;
    anchor->shadeLuminous = sample.luminous;
    anchor->shadeDiffuse = sample.diffuse;
    anchor->shadeSpecular = sample.specular;
    anchor->useAmbient = instance.useAmbient;
    anchor->lightingModel = instance.lightingModel;
    anchor->mapImage = instance.mapImage;
    anchor->mapWidth = instance.mapWidth;
    anchor->mapHeight = instance.mapHeight;
    anchor->shadeColor = Vec3{sample.color[0], sample.color[1], sample.color[2]};
    anchor->shadeRoughness = sample.roughness;
    anchor->shadeTransparency = sample.transparency;

    FiberSpot spot;
    // On false the spot is unspecified, so nothing after this may read it.
    if (!locateFiberSpot(*anchor, sample.polNum, spot))
        return;

    if (instance.mapImage != nullptr)
        sampleFiberMap(module, instance, *anchor, spot, sample);

    // Recomputed only when the object or the time differs from the last sample's; matrixKnown
    // covers the first use, when there is nothing to compare with. Anything else that the matrix
    // came to depend on would have to join this test.
    if (!module.matrixKnown || module.matrixObject != anchor->object ||
        module.matrixTime != module.time) {
        module.worldFromObject = module.itemInfo != nullptr
                                     ? itemWorldMatrix(*module.itemInfo, anchor->object, module.time)
                                     : identityMatrix();
        module.matrixKnown = true;
        module.matrixObject = anchor->object;
        module.matrixTime = module.time;
    }
    const Mat4 &worldFromObject = module.worldFromObject;

    Vec3 ambient;
    if (instance.useAmbient != 0 && module.lightInfo != nullptr &&
        module.lightInfo->ambient != nullptr) {
        double color[3] = {0.0, 0.0, 0.0};
        module.lightInfo->ambient(module.time, color);
        ambient = Vec3{color[0], color[1], color[2]};
    }

    // Shifts only the HSV value, so hue and saturation stay. With colorRandomize 20 and a value of
    // 0.5, a draw of 0 gives 0.3 and a draw of 32767 gives 0.7.
    if (instance.colorRandomize >= 1) {
        double h = 0.0;
        double s = 0.0;
        double v = 0.0;
        rgbToHsv(sample.color[0], sample.color[1], sample.color[2], h, s, v);
        RandomizeRng rng;
        // Seeded afresh from the fiber's index for each sample, so that all samples along one
        // fiber get the same shift and the fiber does not turn speckled.
        seedRandomize(rng, fiberRandomizeSeed(spot.fiber));
        const int r = nextRandomize(rng);
        v = clamp01(v + (2.0 * r / RANDOMIZE_RANGE - 1.0) * instance.colorRandomize * PERCENT);
        hsvToRgb(h, s, v, sample.color[0], sample.color[1], sample.color[2]);
    }

    Vec3 tangentObject;
    subtract(spot.endObject, spot.startObject, tangentObject);
    normalize(tangentObject);
    // The tangent is a direction, so the matrix's translation, elements 12 to 14, is cleared;
    // otherwise the object's position would be added to it.
    Mat4 turnAndScale = worldFromObject;
    turnAndScale.m[12] = 0.0;
    turnAndScale.m[13] = 0.0;
    turnAndScale.m[14] = 0.0;

    HairSample hair;
    transformPoint(tangentObject, turnAndScale, hair.tangentWorld);
    hair.positionWorld = Vec3{sample.wPos[0], sample.wPos[1], sample.wPos[2]};
    subtract(Vec3{sample.raySource[0], sample.raySource[1], sample.raySource[2]},
             hair.positionWorld, hair.toEyeWorld);
    normalize(hair.toEyeWorld);
    hair.roughness = sample.roughness;
    hair.diffuse = sample.diffuse;
    hair.specular = sample.specular;
    hair.hostData = sample.hostData;
    hair.illuminate = sample.illuminate;

    switch (instance.lightingModel) {
    case DARK_HAIR: {
        // A term whose setting is not above 0 is left out of the light loop, as it would be
        // multiplied away below.
        const DarkHairSums sums = hairLightDark(module.itemInfo, module.lightInfo, hair,
                                                sample.diffuse > 0.0, sample.specular > 0.0);
        // Light is summed first, then multiplied by the fiber's colour and clamped. A diffuse sum
        // of 0.5 at setting 0.8 with ambient 0.1 gives 0.5, which turns a colour of 0.6 into 0.3.
        for (int c = 0; c < 3; ++c)
            sample.color[c] = clamp01((channel(sums.diffuse, c) * sample.diffuse +
                                       channel(sums.highlight, c) * sample.specular +
                                       channel(ambient, c) + sample.luminous) *
                                      sample.color[c]);
        break;
    }
    case LIGHT_HAIR: {
        const Vec3 lit = hairLightLight(module.itemInfo, module.lightInfo, hair);
        for (int c = 0; c < 3; ++c)
            sample.color[c] = clamp01((channel(ambient, c) + channel(lit, c) + sample.luminous) *
                                      sample.color[c]);
        break;
    }
    default:
        // Only damaged data names another model: the colour stays as mapped and randomised.
        break;
    }

    // The colour now includes the lighting, so luminosity is full and the other terms are zero to
    // keep the host from lighting it a second time. This must come last, since the steps above
    // read the original settings.
    sample.luminous = 1.0;
    sample.diffuse = 0.0;
    sample.specular = 0.0;
    sample.mirror = 0.0;
    sample.transparency = 0.0;
    sample.eta = 0.0;
    sample.roughness = 0.0;
}

} // namespace kempt::lustra
