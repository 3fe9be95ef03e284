/*
 * Loads and saves the settings of one shader instance as a small binary block, field by field in
 * the same order on both sides, with the image name left to the image part functions. A short read
 * stops the load with an error text, except at the version byte, where it means there is no block.
 */
#include "lustra/shader_block.h"

#include "lustra/block_io.h"
#include "lustra/fiber_map.h"

namespace kempt::lustra {

namespace {

constexpr const char *CUT_SHORT = "The Lustra data block is cut short";

// The decimal value of one character read as a one-character number: '1' gives 1, a zero byte
// (or anything but a digit) 0.
int oneCharacterNumber(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

} // namespace

HostError loadShaderBlock(LustraModule &module, ShaderInstance &instance,
                          const HostLoadState &state)
{
    char version = 0;
    if (readBlockBytes(state, &version, 1) != 1)
        return nullptr; // no block: a fresh instance keeps its defaults
    if (static_cast<signed char>(version) > SHADER_BLOCK_VERSION)
        reportError(module, "This fiber shader is for a older version of LW",
                    "Update PX if you have problems");

    char settings[SETTINGS_BYTES] = {};
    if (readBlockBytes(state, settings, SETTINGS_BYTES) != SETTINGS_BYTES)
        return CUT_SHORT;
    // A stored '3' loads as 3, but saving writes it back as a zero byte.
    instance.useAmbient = oneCharacterNumber(settings[0]);
    instance.lightingModel = oneCharacterNumber(settings[1]);

    char randomize = 0;
    if (readBlockBytes(state, &randomize, 1) != 1)
        return CUT_SHORT;
    // The sign is kept whatever the platform's plain char is: byte 200 loads as −56, and shading
    // randomises only from 1 upward.
    instance.colorRandomize = static_cast<signed char>(randomize);

    return readImagePart(module, instance, state) ? nullptr : CUT_SHORT;
}

HostError saveShaderBlock(LustraModule &module, const ShaderInstance &instance,
                          const HostSaveState &state)
{
    const char version = SHADER_BLOCK_VERSION;
    writeBlockBytes(state, &version, 1);
    char settings[SETTINGS_BYTES] = {};
    settings[0] = instance.useAmbient == 1 ? '1' : 0;
    settings[1] = instance.lightingModel == 1 ? '1' : 0;
    writeBlockBytes(state, settings, SETTINGS_BYTES);
    const char randomize = static_cast<char>(static_cast<signed char>(instance.colorRandomize));
    writeBlockBytes(state, &randomize, 1);
    writeImagePart(module, instance, state);
    return nullptr;
}

} // namespace kempt::lustra
