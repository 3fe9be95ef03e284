// The compositor's texture record: an image of the host's image list projected onto a fiber
// object by a planar, cylindrical or spherical mapping. The colour of a whole real fiber and all
// its clones is the image colour at the projection of the fiber's root.
//
// The record hangs on an AnchorInstance as compositorTexture. comptress allocates it; anchor
// releases it with its instance by calling the release function in the header, so it always
// goes back to the allocator that made it.
#pragma once

#include "fiber/fiber_registry.h"
#include "math/vec3.h"

#include <type_traits>

namespace kempt::comptress {

/// Bytes of the stored image name, terminator included.
inline constexpr int TEXTURE_NAME_SIZE = 260;

enum TextureMapping { MAPPING_PLANAR = 0, MAPPING_CYLINDRICAL = 1, MAPPING_SPHERICAL = 2 };
enum TextureAxis { AXIS_X = 0, AXIS_Y = 1, AXIS_Z = 2 };

struct CompositorTexture {
    CompositorTextureHeader header; // first: anchor sees the record through it
    Vec3 centre;                    // object space; saved as "TC"
    Vec3 size{1.0, 1.0, 1.0};       // per axis; saved as "TS"
    int mappingType = MAPPING_PLANAR;
    int mappingAxis = AXIS_X;
    HostImageID image = nullptr;
    char imageName[TEXTURE_NAME_SIZE] = {};
    // The image's size, taken by each rasterizer pass before it draws.
    int imageWidth = 0;
    int imageHeight = 0;
};

static_assert(std::is_standard_layout_v<CompositorTexture>);

/// A new record with the defaults (centre 0, size 1, planar, X axis, no image); null when it
/// cannot be allocated.
CompositorTexture *createTexture();

/// The record an instance carries, or null.
CompositorTexture *textureOf(const AnchorInstance &instance);

/// Releases the instance's record and leaves it without one.
void removeTexture(AnchorInstance &instance);

/// The instance's record, created with the defaults when it has none; null when that fails.
CompositorTexture *ensureTexture(AnchorInstance &instance);

/// Texture coordinates of a point in the object's space, each in 0 <= x < 1. Mapping types
/// other than planar and cylindrical behave as spherical, axes other than X and Y as Z. A size
/// component of 0 makes its quotient 0 instead of dividing by it.
void textureCoordinates(const CompositorTexture &texture, const Vec3 &point, double &u, double &v);

/// The angle about an axis of the point (a, b) in the plane across it, in radians.
double headingAngle(double a, double b);

/// Longitude and latitude of (a, b, c), radians; b runs along the axis.
void sphereAngles(double a, double b, double c, double &longitude, double &latitude);

/// Sizes the instance's texture to the box of the fiber roots and the object's origin.
void automaticSizing(const AnchorInstance &instance, CompositorTexture &texture);

} // namespace kempt::comptress
