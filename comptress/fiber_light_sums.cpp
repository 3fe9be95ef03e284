// The clones' light sums: per light of the scene, its direction and colour at the clone, from
// the host's illuminate in a render and from the light's position and plain colour in the
// panel's preview; then the two lighting models' bytes. Runs on any thread.
#include "comptress/fiber_clones.h"

#include "math/item_transform.h"
#include "pluginkit/scene_items.h"

#include <cmath>

namespace kempt::comptress {

namespace {

constexpr double SPECULAR_PHASE = 3.141592;
constexpr unsigned int DIFFUSE_MASK = 0x3FFFFFFFu;
constexpr unsigned int HIGHLIGHT_MASK = 0x0FFFFFFFu;

unsigned char unitToByte(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 1.0)
        return 255;
    return static_cast<unsigned char>(255.0 * value);
}

// Visits the lights of the scene with their flag word, direction of travel and colour. With
// the host's illuminate, lights that do not reach the point are skipped; `wanted` tells from
// the flag word whether a light can add anything, so that lights that cannot are not lit.
// One light's direction of travel and colour at `position`; false when it does not reach it.
bool lightAt(const LightSource &lights, HostItemID light, int listed, const Vec3 &position,
             Vec3 &direction, Vec3 &colour)
{
    if (lights.access != nullptr) {
        const double where[3] = {position.x, position.y, position.z};
        double d[3] = {0.0, 0.0, 0.0};
        double c[3] = {0.0, 0.0, 0.0};
        if (lights.access->illuminate == nullptr ||
            !lights.access->illuminate(lights.access->hostData, light, where, d, c))
            return false;
        direction = {d[0], d[1], d[2]};
        colour = {c[0], c[1], c[2]};
        return true;
    }
    Vec3 from;
    if (listed >= 0) {
        from = lights.list->position[listed];
        colour = lights.list->colour[listed];
    } else {
        const Mat4 world = itemWorldMatrix(*lights.itemInfo, light, lights.time);
        from = {world.m[12], world.m[13], world.m[14]};
        double c[3] = {0.0, 0.0, 0.0};
        lights.lightInfo->color(light, lights.time, c);
        colour = {c[0], c[1], c[2]};
    }
    subtract(position, from, direction);
    normalize(direction);
    return true;
}

template <typename Wanted, typename Visit>
void visitLights(const LightSource &lights, const Vec3 &position, Wanted wanted, Visit visit)
{
    if (lights.itemInfo == nullptr || lights.lightInfo == nullptr)
        return;
    Vec3 direction;
    Vec3 colour;
    if (lights.list != nullptr && lights.list->count >= 0) {
        const LightList &list = *lights.list;
        for (int l = 0; l < list.count; ++l)
            if (wanted(list.flags[l]) &&
                lightAt(lights, list.ids[l], l, position, direction, colour))
                visit(list.flags[l], direction, colour);
        return;
    }
    pluginkit::forEachLight(*lights.itemInfo, [&](HostItemID light) {
        const unsigned int flags = lights.lightInfo->flags(light);
        if (wanted(flags) && lightAt(lights, light, -1, position, direction, colour))
            visit(flags, direction, colour);
    });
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

} // namespace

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

void listLights(const LightSource &lights, LightList &list)
{
    list.count = -1;
    if (lights.itemInfo == nullptr || lights.lightInfo == nullptr)
        return;
    const HostItemInfo &itemInfo = *lights.itemInfo;
    int count = 0;
    // More lights than the list holds: the list stays unused and the lights are walked.
    if (!pluginkit::forEachLight(itemInfo, [&](HostItemID light) {
            if (count == LIGHT_LIST_SIZE)
                return false;
            list.ids[count] = light;
            list.flags[count] = lights.lightInfo->flags(light);
            const Mat4 world = itemWorldMatrix(itemInfo, light, lights.time);
            list.position[count] = {world.m[12], world.m[13], world.m[14]};
            double c[3] = {0.0, 0.0, 0.0};
            lights.lightInfo->color(light, lights.time, c);
            list.colour[count] = {c[0], c[1], c[2]};
            ++count;
            return true;
        }))
        return;
    list.count = count;
}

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

} // namespace kempt::comptress
