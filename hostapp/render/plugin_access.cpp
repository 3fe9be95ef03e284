/*
 * Connects plug-in callbacks with the renderer's data. shaderAccess fills a record from a hit and
 * a look, and takeShaderValues reads it back into the ShadeValues that hostShade takes; in
 * between, the record's illuminate finds the frame's lights through hostData. The pixel functions
 * find their image and pixel through hostData too, so the context must point at the right pixel
 * before a plug-in calls them. A null hostData gives a 0 answer, zero values or no write.
 */
#include "hostapp/render/plugin_access.h"

#include "hostapp/render/render_math.h"

#include <algorithm>
#include <cstring>

namespace kempt::host::render {

int illuminateForPlugin(void *hostData, HostItemID light, const double position[3],
                        double direction[3], double color[3])
{
    Vec3 dir, col;
    bool reached = false;
    const auto *context = static_cast<const IlluminateContext *>(hostData);
    if (context && position) {
        const auto ref = context->services->item(light);
        const Vec3 spot{position[0], position[1], position[2]};
        // The comparison is exact: a shader that hands its spot back unchanged gets the skip
        // primitive, the shadow origin and the known answers. A point moved even slightly is
        // treated as a free one, whose ray leaves from the point itself.
        const bool atSample = context->hasSpot && spot.x == context->spot.x &&
                              spot.y == context->spot.y && spot.z == context->spot.z;
        // An id that finds no item, or an item other than a light, is answered with 0.
        if (ref && ref->type == HOST_ITEM_LIGHT) {
            int known = -1;
            // The masks hold 32 lights, and a shift by 32 or more would be undefined, hence the
            // index test. With knownLights 101 and reachingLights 100 in binary, light 0 is known
            // as 0, light 2 as 1, and light 1 stays −1 and has its ray cast.
            if (atSample && ref->index < 32 && (context->knownLights >> ref->index & 1u))
                known = static_cast<int>(context->reachingLights >> ref->index & 1u);
            reached = context->lights->illuminate(
                ref->index, spot, atSample ? context->shadowOrigin : spot,
                atSample ? context->skip : RayOrigin{}, dir, col, known);
        }
    }
    // Either output may be null. Both are written even when the answer is 0, and a light in shadow
    // still leaves its direction and colour, so callers must go by the return value.
    if (direction) {
        direction[0] = dir.x;
        direction[1] = dir.y;
        direction[2] = dir.z;
    }
    if (color) {
        color[0] = col.x;
        color[1] = col.y;
        color[2] = col.z;
    }
    return reached ? 1 : 0;
}

// The pixel functions run for every pixel of every filter on the calling thread: the usual
// requests (one depth, four bytes) take a short way to the same answer.
void getFloats(void *hostData, int buffer, int count, float *values)
{
    const auto *pixel = static_cast<const PixelContext *>(hostData);
    if (!values || count <= 0)
        return;
    if (count == 1) {
        values[0] = pixel && buffer == HOST_BUFFER_DEPTH && pixel->depthAllowed
                        ? pixel->image->depth[pixel->index]
                        : 0.0f;
        return;
    }
    // Depth is a single value: a larger request gets it in the first float and zeros in the rest.
    // Other buffers, or depth that is not allowed, read as all zeros.
    std::fill(values, values + count, 0.0f);
    if (pixel && buffer == HOST_BUFFER_DEPTH && pixel->depthAllowed)
        values[0] = pixel->image->depth[pixel->index];
}

void getBytes(void *hostData, int buffer, int count, unsigned char *values)
{
    const auto *pixel = static_cast<const PixelContext *>(hostData);
    if (!values || count <= 0)
        return;
    if (count == 4 && pixel && buffer == HOST_BUFFER_RGBA_BYTES) {
        std::memcpy(values, pixel->image->rgba.data() + 4 * pixel->index, 4);
        return;
    }
    // A count of 3 gives red, green and blue; a count of 6 gives the four bytes and two zeros.
    std::fill(values, values + count, static_cast<unsigned char>(0));
    if (pixel && buffer == HOST_BUFFER_RGBA_BYTES)
        for (int c = 0; c < std::min(count, 4); ++c)
            values[c] = pixel->image->rgba[4 * pixel->index + c];
}

// Writes straight into the image, so a later getBytes on this pixel returns the new bytes.
void setRGBA(void *hostData, const unsigned char rgba[4])
{
    auto *pixel = static_cast<PixelContext *>(hostData);
    if (pixel && rgba)
        std::memcpy(pixel->image->rgba.data() + 4 * pixel->index, rgba, 4);
}

HostShaderAccess shaderAccess(const SurfaceHit &hit, double px, double py, const SurfaceLook &look,
                              const RenderCamera &camera, HostItemID object,
                              IlluminateContext &context)
{
    HostShaderAccess access{};
    // The cast drops the fraction, turning a sample position into its pixel: 10.7 becomes 10.
    access.sx = static_cast<int>(px);
    access.sy = static_cast<int>(py);
    auto put = [](double out[3], const Vec3 &v) {
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
    };
    put(access.oPos, hit.objectPos);
    put(access.wPos, hit.worldPos);
    put(access.gNorm, hit.geometricNormal);
    put(access.wNorm, hit.shadingNormal);
    put(access.raySource, camera.position);
    access.rayLength = hit.distance;
    access.objID = object;
    access.polNum = static_cast<int>(hit.polygon);
    put(access.color, look.color);
    access.luminous = look.luminosity;
    access.diffuse = look.diffuse;
    access.specular = look.specular;
    access.mirror = look.mirror;
    access.transparency = look.transparency;
    access.eta = look.eta;
    // takeShaderValues must later be given this same number, since it detects a change by exact
    // comparison.
    access.roughness = roughnessOf(look.glossiness);
    access.hostData = &context;
    access.illuminate = &illuminateForPlugin;
    return access;
}

// The mirror, transparency and eta fields are not read back. `v` must come in with its glossiness
// and normal set, as both stay when the shader left nothing usable. A changed roughness r becomes
// 2 / r² − 2: 0.5 gives 6, 1 or more gives 0, and zero or less gives the very sharp 1e6.
void takeShaderValues(const HostShaderAccess &access, double roughness, ShadeValues &v)
{
    v.color = {access.color[0], access.color[1], access.color[2]};
    v.luminous = access.luminous;
    v.diffuse = access.diffuse;
    v.specular = access.specular;
    // A shader that changed the roughness changes the highlight's sharpness.
    if (access.roughness != roughness)
        v.glossiness = access.roughness > 0.0
                           ? std::max(2.0 / (access.roughness * access.roughness) - 2.0, 0.0)
                           : 1e6;
    const Vec3 normal = unit({access.wNorm[0], access.wNorm[1], access.wNorm[2]});
    // A normal without length fails this test, and so does one with NaN in it; the earlier normal
    // then stays.
    if (dot(normal, normal) > 0.0)
        v.normal = normal;
}

} // namespace kempt::host::render
