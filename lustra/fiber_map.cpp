/*
 * Colours fiber samples from an image, and saves and loads that image by file name. fetchMapSize
 * stores the size that sampleFiberMap later relies on, so it must run first; a size of 0 x 0 turns
 * sampling off. writeImagePart and readImagePart mirror each other field by field (tag, four
 * digits, name, pad byte), so a change to one needs the same change in the other.
 */
#include "lustra/fiber_map.h"

#include "lustra/block_io.h"
#include "pluginkit/scene_items.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace kempt::lustra {

void fetchMapSize(LustraModule &module, ShaderInstance &instance)
{
    // Cleared first, so that each early return leaves 0 x 0 and not the size of an earlier image.
    instance.mapWidth = 0;
    instance.mapHeight = 0;
    if (instance.mapImage == nullptr)
        return;
    const HostImageList *images = refreshImageList(module);
    if (images == nullptr || images->size == nullptr)
        return;
    int width = 0;
    int height = 0;
    images->size(instance.mapImage, &width, &height);
    instance.mapWidth = width > 0 ? width : 0;
    instance.mapHeight = height > 0 ? height : 0;
}

double fiberFraction(const AnchorInstance &anchor, const FiberSpot &spot, const Vec3 &spotObject)
{
    Vec3 axis;
    subtract(spot.endObject, spot.startObject, axis);
    Vec3 offset;
    subtract(spotObject, spot.startObject, offset);

    double segmentLength = length(axis);
    double distance = 0.0;
    if (spot.line) {
        distance = length(offset);
        // A state index at or past polygonCount is not looked up; the distance between the
        // segment's ends then stands.
        if (anchor.coordType == ANCHOR_COORD_DYNAMIC && anchor.segmentStates != nullptr &&
            spot.stateIndex < anchor.polygonCount)
            segmentLength = anchor.segmentStates[spot.stateIndex].length;
    } else if (segmentLength > 0.0) {
        // Projecting onto the axis drops the sideways part of the offset. A spot behind the start
        // counts as at the start, while one past the end is not capped here and can push the
        // result above 1.
        distance = dot(offset, axis) / segmentLength;
        if (distance < 0.0)
            distance = 0.0;
    }
    // A tiny but nonzero length can make the quotient overflow to infinity, so it must be finite
    // as well.
    const double along = segmentLength > 0.0 && std::isfinite(distance / segmentLength)
                             ? distance / segmentLength
                             : 0.0;
    // Halfway along segment 2 of 4 this gives 0.5 / 4 + 2 / 4 = 0.625.
    return along / spot.segments + static_cast<double>(spot.segment) / spot.segments;
}

void sampleFiberMap(LustraModule &module, const ShaderInstance &instance,
                    const AnchorInstance &anchor, const FiberSpot &spot, HostShaderAccess &sample)
{
    const int width = instance.mapWidth;
    const int height = instance.mapHeight;
    const HostImageList *images = module.imageList;
    if (width < 1 || height < 1 || images == nullptr || images->rgb == nullptr)
        return;
    const Vec3 spotObject{sample.oPos[0], sample.oPos[1], sample.oPos[2]};
    const double columnPlace = fiberFraction(anchor, spot, spotObject) * width;
    // Truncated toward zero; the tip's column (width) and anything past it read the last one.
    int column = width - 1;
    // Compared as a double before the cast, because converting a value outside int's range is
    // undefined. With a width of 100, 0.625 reads column 62 and 1.0 reads column 99.
    if (columnPlace < width)
        column = columnPlace > 0.0 ? static_cast<int>(columnPlace) : 0;
    // Rows repeat when there are more fibers than rows: fiber 130 of an image 100 high reads row
    // 30.
    const int row = static_cast<int>(spot.fiber % height);
    unsigned char rgb[3] = {0, 0, 0};
    images->rgb(instance.mapImage, column, row, rgb);
    for (int c = 0; c < 3; ++c)
        sample.color[c] = rgb[c] / 255.0;
}

HostError writeImagePart(LustraModule &module, const ShaderInstance &instance,
                         const HostSaveState &state)
{
    HostError problem = nullptr;
    writeBlockBytes(state, IMAGE_PART_TAG, 4);
    const char *name = nullptr;
    if (instance.mapImage != nullptr) {
        const HostImageList *images = refreshImageList(module);
        if (images != nullptr && images->fileName != nullptr)
            name = images->fileName(instance.mapImage, 0);
    }
    std::size_t nameLength = name != nullptr ? std::strlen(name) : 0;
    if (nameLength > static_cast<std::size_t>(MAX_IMAGE_NAME_LENGTH)) {
        problem = "The fiber mapping image's file name is too long to save (more than 9999 "
                  "characters)";
        nameLength = 0;
    }
    // No image, no file name, an empty name and a name that is too long all end here, so the part
    // is complete even when an error is returned.
    if (nameLength == 0) {
        name = NO_IMAGE_NAME;
        nameLength = std::strlen(NO_IMAGE_NAME);
    }
    // Holds four digits and the terminator, of which only the digits are written: "0006" for
    // "(none)".
    char lengthText[8];
    std::snprintf(lengthText, sizeof lengthText, "%04d", static_cast<int>(nameLength));
    writeBlockBytes(state, lengthText, 4);
    writeBlockBytes(state, name, static_cast<int>(nameLength));
    if (nameLength % 2 == 1) {
        const char pad = 0;
        writeBlockBytes(state, &pad, 1);
    }
    return problem;
}

HostError readImagePart(LustraModule &module, ShaderInstance &instance,
                        const HostLoadState &state)
{
    // Cleared before anything is read, so that no error return leaves the earlier image in place.
    instance.mapImage = nullptr;
    char tag[4];
    if (readBlockBytes(state, tag, 4) != 4)
        return BLOCK_CUT_SHORT;
    if (std::memcmp(tag, IMAGE_PART_TAG, 4) != 0)
        return "The Lustra data block is damaged: its image part does not begin with BIMG";
    char lengthText[4];
    if (readBlockBytes(state, lengthText, 4) != 4)
        return BLOCK_CUT_SHORT;
    int nameLength = 0;
    // Four digits cannot exceed 9999, which keeps the sum within an int and bounds the buffer made
    // from it: "0012" becomes 12.
    for (char c : lengthText) {
        if (c < '0' || c > '9')
            return "The Lustra data block is damaged: the image name's length is not four "
                   "digits";
        nameLength = nameLength * 10 + (c - '0');
    }
    std::string name(static_cast<std::size_t>(nameLength), '\0');
    if (readBlockBytes(state, name.data(), nameLength) != nameLength)
        return BLOCK_CUT_SHORT;
    // The lookups below take a C string, which would silently end at a zero byte and name another
    // file.
    if (name.find('\0') != std::string::npos)
        return "The Lustra data block is damaged: the image name holds a zero byte (its length "
               "is wrong)";
    // The pad byte after an odd name; a block that ends without it still names its image.
    // Anything but zero there is the name going on past the length given for it.
    if (nameLength % 2 == 1) {
        char pad = 0;
        if (readBlockBytes(state, &pad, 1) == 1 && pad != 0)
            return BLOCK_NAME_LONGER;
    }

    if (name.empty() || name == NO_IMAGE_NAME)
        return nullptr;
    const HostImageList *images = refreshImageList(module);
    if (images == nullptr)
        return nullptr;
    if (HostImageID image = pluginkit::imageWithFileName(*images, name.c_str())) {
        instance.mapImage = image;
        return nullptr;
    }
    // Reached only when no image in the list has this name, so a file already there is not loaded
    // again.
    if (images->load != nullptr)
        instance.mapImage = images->load(name.c_str());
    return nullptr;
}

} // namespace kempt::lustra
