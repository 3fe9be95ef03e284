/*
 * Saves and restores the compositor settings of each anchor instance as text lines in the scene.
 * Saving walks the registry list and writes a block per instance; loading walks the same list and
 * refills the instances, so both sides must agree on line order, keywords and columns. A texture
 * block is optional, and its five lines are read by a helper that continues on the same load state
 * as the main loop. A false result from a read means the lines ran out and ends the whole load.
 */
#include "comptress/scene_lines.h"

#include "comptress/compositor_module.h"
#include "comptress/fiber_rasterizer.h"
#include "comptress/fiber_texture.h"
#include "pluginkit/messages.h"
#include "pluginkit/scene_items.h"
#include "pluginkit/scene_lines.h"
#include "pluginkit/services.h"

#include <cstdio>
#include <cstring>

namespace kempt::comptress {

namespace {

// Columns where each line's value starts, after its keyword and blank.
constexpr int VRADIUS_COLUMN = 8;       // "Vradius "
constexpr int VWIDTH_COLUMN = 7;        // "Vwidth "
constexpr int VQTY_COLUMN = 5;          // "Vqty "
constexpr int VALUE_JITTER_COLUMN = 12; // "ValueJitter "
constexpr int ON_COLUMN = 3;            // "On "
constexpr int VECTOR_COLUMN = 3;        // "TC ", "TS "
constexpr int TYPE_COLUMN = 5;          // "Type "
constexpr int AXIS_COLUMN = 5;          // "Axis "

// Written by the save and compared by the load, so both must keep using this one text.
constexpr const char *NO_IMAGE = "(none)";

// "x y z" from a column: x there, y after the first blank, z after the second.
Vec3 vectorFrom(const char *line)
{
    // With "TC 1.0 2.0 3.0", x is read at column 3, y after the blank at 6 and z after the blank
    // at 10. Components must be separated by exactly one blank, as the save writes them; a missing
    // one stays 0.
    const char *x = pluginkit::fromColumn(line, VECTOR_COLUMN);
    Vec3 v{pluginkit::decimalAt(x), 0.0, 0.0};
    const char *y = std::strchr(x, ' ');
    if (y == nullptr)
        return v;
    v.y = pluginkit::decimalAt(y + 1);
    const char *z = std::strchr(y + 1, ' ');
    if (z != nullptr)
        v.z = pluginkit::decimalAt(z + 1);
    return v;
}

void copyName(char *target, const char *name)
{
    // The name is an argument, not the format, so a percent sign in it is copied literally; a
    // longer name is cut to fit, and null gives an empty string.
    std::snprintf(target, TEXTURE_NAME_SIZE, "%s", name != nullptr ? name : "");
}

// Finds the image whose file name for frame 0 is `name`, or loads it. False when neither works.
bool attachImage(const HostImageList *imageList, CompositorTexture &texture, const char *name)
{
    if (imageList == nullptr)
        return false;
    // An image that is already in the list is reused, so several instances naming the same file
    // share it.
    if (HostImageID image = pluginkit::imageWithFileName(*imageList, name)) {
        texture.image = image;
        copyName(texture.imageName, name);
        return true;
    }
    HostImageID loaded = imageList->load(name);
    if (loaded == nullptr)
        return false;
    texture.image = loaded;
    copyName(texture.imageName, imageList->name(loaded));
    return true;
}

// Reads a texture block after its "Texture 1" line. False when the lines ran out.
bool loadTexture(const HostImageList *imageList, const HostMessageFuncs *messages,
                 AnchorInstance &instance, const HostLoadState &state)
{
    CompositorTexture *texture = ensureTexture(instance);
    pluginkit::LineReader lines(state);
    char name[TEXTURE_NAME_SIZE];
    Vec3 centre;
    Vec3 size;
    int type = 0;
    int axis = 0;
    // Each step parses the line already fetched and then fetches the next, so once one fetch fails
    // the remaining steps are skipped.
    bool complete = lines.next();
    if (complete) {
        centre = vectorFrom(lines.line());
        complete = lines.next();
    }
    if (complete) {
        size = vectorFrom(lines.line());
        complete = lines.next();
    }
    if (complete) {
        type = lines.integer(TYPE_COLUMN);
        complete = lines.next();
    }
    if (complete) {
        axis = lines.integer(AXIS_COLUMN);
        // The image name is a whole line without a keyword, and it can be longer than the reader's
        // own lines, hence the separate buffer.
        complete = pluginkit::readLine(state, name, TEXTURE_NAME_SIZE);
    }
    // Checked only after the block's lines are consumed, so that without a record the next block
    // still starts at its version line.
    if (texture == nullptr)
        return complete;
    texture->centre = centre;
    texture->size = size;
    texture->mappingType = type;
    texture->mappingAxis = axis;
    if (!complete)
        return false;
    if (std::strcmp(name, NO_IMAGE) == 0) {
        // The record stays without an image, so a later save writes the texture block again with
        // the same placeholder.
        texture->image = nullptr;
        copyName(texture->imageName, "none");
        return true;
    }
    if (!attachImage(imageList, *texture, name)) {
        pluginkit::showError(messages, "cant load image", name);
        removeTexture(instance);
    }
    // True even when the image failed: the block was read in full, and false would stop the load
    // for all following instances.
    return true;
}

} // namespace

void saveCompositorLines(HostGlobalFunc global, const HostSaveState &state)
{
    if (global == nullptr)
        return;
    const auto *imageList = pluginkit::lookUp<HostImageList>(global, HOST_IMAGE_LIST_NAME);
    FiberRegistry *registry = lookUpRegistry(global);
    if (registry == nullptr)
        return;
    for (const AnchorInstance *instance = registry->first; instance != nullptr;
         instance = instance->next) {
        pluginkit::writeLine(state, "Version 1.0");
        pluginkit::writeLine(state, "Vradius %f", instance->vRadius);
        pluginkit::writeLine(state, "Vwidth %f", instance->vWidth);
        pluginkit::writeLine(state, "Vqty %d", instance->vQty);
        pluginkit::writeLine(state, "ValueJitter %d", instance->valueJitter);
        pluginkit::writeLine(state, "On %d", instance->compositorOn);
        const CompositorTexture *texture = textureOf(*instance);
        if (texture == nullptr) {
            pluginkit::writeLine(state, "Texture 0");
            // A block is 7 lines without a texture and 12 with one.
            continue;
        }
        pluginkit::writeLine(state, "Texture 1");
        pluginkit::writeLine(state, "TC %f %f %f", texture->centre.x, texture->centre.y,
                             texture->centre.z);
        pluginkit::writeLine(state, "TS %f %f %f", texture->size.x, texture->size.y,
                             texture->size.z);
        pluginkit::writeLine(state, "Type %i", texture->mappingType);
        pluginkit::writeLine(state, "Axis %i", texture->mappingAxis);
        // Frame 0 matches the lookup at load; without an image list the placeholder is written.
        const char *fileName = texture->image != nullptr && imageList != nullptr
                                   ? imageList->fileName(texture->image, 0)
                                   : nullptr;
        pluginkit::writeLine(state, "%s", fileName != nullptr ? fileName : NO_IMAGE);
    }
}

void loadCompositorLines(HostGlobalFunc global, const HostMessageFuncs *messages,
                         const HostLoadState &state)
{
    if (global == nullptr)
        return;
    const auto *imageList = pluginkit::lookUp<HostImageList>(global, HOST_IMAGE_LIST_NAME);
    FiberRegistry *registry = lookUpRegistry(global);
    if (registry == nullptr)
        return;
    pluginkit::LineReader lines(state);
    if (!lines.next())
        return;
    for (AnchorInstance *instance = registry->first; instance != nullptr;
         instance = instance->next) {
        // The current line is the block's version line; its content is not examined.
        if (!lines.nextDecimal(VRADIUS_COLUMN, instance->vRadius) ||
            !lines.nextDecimal(VWIDTH_COLUMN, instance->vWidth) ||
            !lines.nextInteger(VQTY_COLUMN, instance->vQty))
            return;
        if (instance->vQty > MAX_VQTY) {
            // The fixed text is 58 characters and three 32-bit numbers take at most 33, so 96
            // bytes hold it with the terminator.
            char notice[96];
            std::snprintf(notice, sizeof notice,
                          "Vqty %d is more than the %d clones a segment may have; set to %d",
                          instance->vQty, MAX_VQTY, MAX_VQTY);
            instance->vQty = MAX_VQTY;
            pluginkit::showInfo(messages, notice);
        }
        // The last fetch here makes the texture line current for the comparison below.
        if (!lines.nextInteger(VALUE_JITTER_COLUMN, instance->valueJitter) ||
            !lines.nextInteger(ON_COLUMN, instance->compositorOn) || !lines.next())
            return;
        if (std::strcmp(lines.line(), "Texture 1") == 0 &&
            !loadTexture(imageList, messages, *instance, state))
            return;
        // The next block's version line.
        if (instance->next != nullptr && !lines.next())
            return;
    }
}

} // namespace kempt::comptress
