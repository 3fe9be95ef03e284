#include "comptress/scene_lines.h"

#include "comptress/compositor_module.h"
#include "comptress/fiber_rasterizer.h"
#include "comptress/fiber_texture.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kempt::comptress {

namespace {

constexpr int LINE_READ_LENGTH = 64;

// Long enough for "%f" of the largest double, three times.
constexpr int LINE_WRITE_SIZE = 1100;

// Columns where each line's value starts, after its keyword and blank.
constexpr int VRADIUS_COLUMN = 8;      // "Vradius "
constexpr int VWIDTH_COLUMN = 7;       // "Vwidth "
constexpr int VQTY_COLUMN = 5;         // "Vqty "
constexpr int VALUE_JITTER_COLUMN = 12; // "ValueJitter "
constexpr int ON_COLUMN = 3;           // "On "
constexpr int VECTOR_COLUMN = 3;       // "TC ", "TS "
constexpr int TYPE_COLUMN = 5;         // "Type "
constexpr int AXIS_COLUMN = 5;         // "Axis "

constexpr const char *NO_IMAGE = "(none)";

void writeLine(const HostSaveState &state, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

void writeLine(const HostSaveState &state, const char *format, ...)
{
    char line[LINE_WRITE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    state.write(state.writeData, line, static_cast<int>(std::strlen(line)));
}

bool readLine(const HostLoadState &state, char *buffer, int length)
{
    buffer[0] = '\0';
    if (state.read(state.readData, buffer, length) < 0)
        return false;
    buffer[length - 1] = '\0';
    return true;
}

const char *fromColumn(const char *line, int column)
{
    const std::size_t lineLength = std::strlen(line);
    return line + (lineLength < static_cast<std::size_t>(column) ? lineLength : column);
}

double decimalAt(const char *text)
{
    return std::strtod(text, nullptr);
}

int integerAt(const char *text)
{
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// "x y z" from a column: x there, y after the first blank, z after the second.
Vec3 vectorFrom(const char *line)
{
    const char *x = fromColumn(line, VECTOR_COLUMN);
    Vec3 v{decimalAt(x), 0.0, 0.0};
    const char *y = std::strchr(x, ' ');
    if (y == nullptr)
        return v;
    v.y = decimalAt(y + 1);
    const char *z = std::strchr(y + 1, ' ');
    if (z != nullptr)
        v.z = decimalAt(z + 1);
    return v;
}

void copyName(char *target, const char *name)
{
    std::snprintf(target, TEXTURE_NAME_SIZE, "%s", name != nullptr ? name : "");
}

// Finds the image whose file name for frame 0 is `name`, or loads it. False when neither works.
bool attachImage(const HostImageList *imageList, CompositorTexture &texture, const char *name)
{
    if (imageList == nullptr)
        return false;
    for (HostImageID image = imageList->first(); image != nullptr; image = imageList->next(image)) {
        const char *fileName = imageList->fileName(image, 0);
        if (fileName != nullptr && std::strcmp(fileName, name) == 0) {
            texture.image = image;
            copyName(texture.imageName, name);
            return true;
        }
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
    char line[LINE_READ_LENGTH];
    char name[TEXTURE_NAME_SIZE];
    Vec3 centre;
    Vec3 size;
    int type = 0;
    int axis = 0;
    bool complete = readLine(state, line, LINE_READ_LENGTH);
    if (complete) {
        centre = vectorFrom(line);
        complete = readLine(state, line, LINE_READ_LENGTH);
    }
    if (complete) {
        size = vectorFrom(line);
        complete = readLine(state, line, LINE_READ_LENGTH);
    }
    if (complete) {
        type = integerAt(fromColumn(line, TYPE_COLUMN));
        complete = readLine(state, line, LINE_READ_LENGTH);
    }
    if (complete) {
        axis = integerAt(fromColumn(line, AXIS_COLUMN));
        complete = readLine(state, name, TEXTURE_NAME_SIZE);
    }
    if (texture == nullptr)
        return complete;
    texture->centre = centre;
    texture->size = size;
    texture->mappingType = type;
    texture->mappingAxis = axis;
    if (!complete)
        return false;
    if (std::strcmp(name, NO_IMAGE) == 0) {
        texture->image = nullptr;
        copyName(texture->imageName, "none");
        return true;
    }
    if (!attachImage(imageList, *texture, name)) {
        if (messages != nullptr && messages->error != nullptr)
            messages->error("cant load image", name);
        removeTexture(instance);
    }
    return true;
}

} // namespace

void saveCompositorLines(HostGlobalFunc global, const HostSaveState &state)
{
    if (global == nullptr)
        return;
    const auto *imageList =
        static_cast<const HostImageList *>(global(HOST_IMAGE_LIST_NAME, HOST_GLOBAL_TRANSIENT));
    FiberRegistry *registry = lookUpRegistry(global);
    if (registry == nullptr)
        return;
    for (const AnchorInstance *instance = registry->first; instance != nullptr;
         instance = instance->next) {
        writeLine(state, "Version 1.0");
        writeLine(state, "Vradius %f", instance->vRadius);
        writeLine(state, "Vwidth %f", instance->vWidth);
        writeLine(state, "Vqty %d", instance->vQty);
        writeLine(state, "ValueJitter %d", instance->valueJitter);
        writeLine(state, "On %d", instance->compositorOn);
        const CompositorTexture *texture = textureOf(*instance);
        if (texture == nullptr) {
            writeLine(state, "Texture 0");
            continue;
        }
        writeLine(state, "Texture 1");
        writeLine(state, "TC %f %f %f", texture->centre.x, texture->centre.y, texture->centre.z);
        writeLine(state, "TS %f %f %f", texture->size.x, texture->size.y, texture->size.z);
        writeLine(state, "Type %i", texture->mappingType);
        writeLine(state, "Axis %i", texture->mappingAxis);
        const char *fileName = texture->image != nullptr && imageList != nullptr
                                   ? imageList->fileName(texture->image, 0)
                                   : nullptr;
        writeLine(state, "%s", fileName != nullptr ? fileName : NO_IMAGE);
    }
}

void loadCompositorLines(HostGlobalFunc global, const HostMessageFuncs *messages,
                         const HostLoadState &state)
{
    if (global == nullptr)
        return;
    const auto *imageList =
        static_cast<const HostImageList *>(global(HOST_IMAGE_LIST_NAME, HOST_GLOBAL_TRANSIENT));
    FiberRegistry *registry = lookUpRegistry(global);
    if (registry == nullptr)
        return;
    char line[LINE_READ_LENGTH];
    if (!readLine(state, line, LINE_READ_LENGTH))
        return;
    for (AnchorInstance *instance = registry->first; instance != nullptr;
         instance = instance->next) {
        // The current line is the block's version line; its content is not examined.
        if (!readLine(state, line, LINE_READ_LENGTH))
            return;
        instance->vRadius = decimalAt(fromColumn(line, VRADIUS_COLUMN));
        if (!readLine(state, line, LINE_READ_LENGTH))
            return;
        instance->vWidth = decimalAt(fromColumn(line, VWIDTH_COLUMN));
        if (!readLine(state, line, LINE_READ_LENGTH))
            return;
        instance->vQty = integerAt(fromColumn(line, VQTY_COLUMN));
        if (instance->vQty > MAX_VQTY) {
            char notice[96];
            std::snprintf(notice, sizeof notice,
                          "Vqty %d is more than the %d clones a segment may have; set to %d",
                          instance->vQty, MAX_VQTY, MAX_VQTY);
            instance->vQty = MAX_VQTY;
            if (messages != nullptr && messages->info != nullptr)
                messages->info(notice, nullptr);
        }
        if (!readLine(state, line, LINE_READ_LENGTH))
            return;
        instance->valueJitter = integerAt(fromColumn(line, VALUE_JITTER_COLUMN));
        if (!readLine(state, line, LINE_READ_LENGTH))
            return;
        instance->compositorOn = integerAt(fromColumn(line, ON_COLUMN));
        if (!readLine(state, line, LINE_READ_LENGTH))
            return;
        if (std::strcmp(line, "Texture 1") == 0 &&
            !loadTexture(imageList, messages, *instance, state))
            return;
        // The next block's version line.
        if (instance->next != nullptr && !readLine(state, line, LINE_READ_LENGTH))
            return;
    }
}

} // namespace kempt::comptress
