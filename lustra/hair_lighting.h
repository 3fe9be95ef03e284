// The hair lighting models and the per-sample shading of lustra.
//
// Instead of adjusting the host's material values, the shader lights the fiber itself along the
// fiber's direction at the sample, writes the lit colour into the sample and leaves it fully
// luminous with every other surface value 0, so the host's own shading adds nothing. On the way
// it copies the sample's material into the anchor instance of the object, where the compositor
// shades its virtual fibers from it.
//
// Spaces: `tangentWorld`, the light directions and positions are world space; the fiber's
// points are in the object space of the anchor instance's object.
#pragma once

#include "lustra/lustra_module.h"
#include "math/vec3.h"

#include <cstdint>

namespace kempt::lustra {

/// Light flag bits that take away a light's diffuse term, and its highlight term.
inline constexpr unsigned int NO_DIFFUSE_FLAGS = 0x3FFFFFFFu;   // bits 0..29
inline constexpr unsigned int NO_HIGHLIGHT_FLAGS = 0x0FFFFFFFu; // bits 0..27

/// The colour randomize generator: a 32-bit state s, s := s × 214013 + 2531011 (mod 2^32),
/// each step returning (s >> 16) & 0x7FFF (0..32767).
struct RandomizeRng {
    std::uint32_t state = 0;
};

inline void seedRandomize(RandomizeRng &rng, std::int64_t seed)
{
    rng.state = static_cast<std::uint32_t>(seed);
}

inline int nextRandomize(RandomizeRng &rng)
{
    rng.state = rng.state * 214013u + 2531011u;
    return static_cast<int>((rng.state >> 16) & 0x7FFFu);
}

/// The seed of a fiber's colour randomize draw: its index (mod 2^32) plus 0x9E3779B9, through
/// the 32-bit finalizer of MurmurHash3. The generator's first draw is nearly linear in its seed
/// (38, 41, 45, 48, ... for seeds 0, 1, 2, 3), so consecutive indices as seeds would darken
/// every fiber of an object alike, smoothly along the index; mixed seeds give neighbouring
/// fibers unrelated draws over the whole range. The finalizer is a bijection: distinct fibers
/// (below 2^32) get distinct seeds.
inline std::uint32_t fiberRandomizeSeed(long long fiber)
{
    std::uint32_t h = static_cast<std::uint32_t>(fiber) + 0x9E3779B9u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

/// The highlight shape c / (c + k − k c) with k = 1 / roughness, written as
/// r c / (r c + 1 − c) so that it holds at roughness 0 too: there it is 0 below c = 1 and 1 at
/// c = 1 (its limit). A negative or NaN roughness counts as 0.
double highlightShape(double c, double roughness);

/// What the light loops need of a sample.
struct HairSample {
    Vec3 tangentWorld;  // T: the fiber's direction, turned and scaled into world space
    Vec3 positionWorld; // the spot
    Vec3 toEyeWorld;    // V: unit, from the spot toward the ray's source
    double roughness = 0.0;
    double diffuse = 0.0; // the light hair model's weights
    double specular = 0.0;
    void *hostData = nullptr;
    HostIlluminateFunc illuminate = nullptr;
};

struct DarkHairSums {
    Vec3 diffuse;   // Σ |T · L| C over lights with none of bits 0..29 set
    Vec3 highlight; // Σ f(1 − |T · H|) C over lights with none of bits 0..27 set
};

/// The dark hair model over the scene's lights (walked with the item information); each sum
/// only when asked for, in one pass. Lights that do not reach the spot add nothing.
DarkHairSums hairLightDark(const HostItemInfo *itemInfo, const HostLightInfo *lightInfo,
                           const HairSample &sample, bool wantDiffuse, bool wantHighlight);

/// The light hair model: Σ l C with l = |sin(T · L)| × diffuse for lights with none of bits
/// 0..29 set, plus f(|cos(T · L + T · V − 3.141592)|) × specular for lights with none of bits
/// 0..27 set.
Vec3 hairLightLight(const HostItemInfo *itemInfo, const HostLightInfo *lightInfo,
                    const HairSample &sample);

/// The shader's evaluation of one sample (changed in place).
///
/// A sample of an object without an anchor instance is left exactly as the host gave it. On a
/// fiber object the sample's material is first copied into the anchor instance; a sample whose
/// fiber cannot be located (the instance has no fiber model: segments 0, no displaced points
/// yet, a polygon past its fibers) is then also left to the host's shading. Every other sample
/// leaves with the lit colour, luminosity 1 and diffuse, specular, mirror, transparency,
/// refraction index and roughness 0.
void shadeFiberSample(LustraModule &module, ShaderInstance &instance, HostShaderAccess &sample);

} // namespace kempt::lustra
