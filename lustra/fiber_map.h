// Fiber mapping images: every fiber takes one row of the image and the place along the fiber
// picks the column, so an image that changes from left to right colours fibers from root to
// tip.
#pragma once

#include "lustra/fiber_spot.h"
#include "lustra/lustra_module.h"

namespace kempt::lustra {

/// The tag of the image part of the data block.
inline constexpr char IMAGE_PART_TAG[4] = {'B', 'I', 'M', 'G'};
/// The name stored for no image.
inline constexpr const char *NO_IMAGE_NAME = "(none)";
/// The longest name the four-digit length field can give.
inline constexpr int MAX_IMAGE_NAME_LENGTH = 9999;

/// Why a data block is refused, where more than one reader finds it.
inline constexpr const char *BLOCK_CUT_SHORT = "The Lustra data block is cut short";
inline constexpr const char *BLOCK_NAME_LONGER =
    "The Lustra data block is damaged: the image name goes on past its length";

/// Per-render initialisation: the size of the mapping image into mapWidth and mapHeight (0 x 0
/// without an image, or when the image cannot be read).
void fetchMapSize(LustraModule &module, ShaderInstance &instance);

/// The fraction of the fiber from root (0) to tip (1) at the sample's object-space position.
/// Line fibers take the distance from the segment's first point; ribbons and tubes the
/// distance along the segment's axis (their surface lies off the axis). The segment's length
/// is its SegmentState's `length` for line fibers of the dynamic type, otherwise the distance
/// between its ends; a segment of no length counts the spot as at its start.
double fiberFraction(const AnchorInstance &anchor, const FiberSpot &spot, const Vec3 &spotObject);

/// Replaces the sample's colour by the mapping image's pixel: column u × mapWidth, row
/// fiber mod mapHeight. The tip (u = 1, or a spot just past it) reads the last column; an image
/// of no width or height leaves the colour as it is.
void sampleFiberMap(LustraModule &module, const ShaderInstance &instance,
                    const AnchorInstance &anchor, const FiberSpot &spot, HostShaderAccess &sample);

/// The image part of the data block: the tag, then the frame-0 file name of the image with its
/// length and, for an odd length, a zero pad byte; "(none)" without an image. A name longer
/// than the length field can hold (9999 characters) is written as "(none)", so that the block
/// still reads, and the save fails: the returned error says why, and the host keeps what it
/// had rather than a block without the user's image.
HostError writeImagePart(LustraModule &module, const ShaderInstance &instance,
                         const HostSaveState &state);

/// Reads the image part. "(none)" or an empty name gives no image; otherwise the first image of
/// the list whose frame-0 file name is the name, or else the image list's load of that file (0
/// when it cannot load it, without a message). Returns why the part is damaged (the block ends
/// inside it, a tag other than "BIMG", a length that is not four digits, a name with a zero
/// byte, a pad byte that is not zero), with mapImage 0, or null.
HostError readImagePart(LustraModule &module, ShaderInstance &instance,
                        const HostLoadState &state);

} // namespace kempt::lustra
