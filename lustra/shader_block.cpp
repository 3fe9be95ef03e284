#include "lustra/shader_block.h"

#include "lustra/block_io.h"
#include "lustra/fiber_map.h"

namespace kempt::lustra {

namespace {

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
    char versionByte = 0;
    if (readBlockBytes(state, &versionByte, 1) != 1)
        return nullptr; // no block: a fresh instance keeps its defaults
    // Unsigned: 255 is a later version, not -1.
    const int version = static_cast<unsigned char>(versionByte);
    if (version > SHADER_BLOCK_VERSION)
        reportError(module, "This fiber shader is for a older version of LW",
                    "Update PX if you have problems");

    char settings[SETTINGS_BYTES] = {};
    if (readBlockBytes(state, settings, SETTINGS_BYTES) != SETTINGS_BYTES)
        return BLOCK_CUT_SHORT;
    instance.useAmbient = oneCharacterNumber(settings[0]);
    instance.lightingModel = oneCharacterNumber(settings[1]);

    char randomize = 0;
    if (readBlockBytes(state, &randomize, 1) != 1)
        return BLOCK_CUT_SHORT;
    instance.colorRandomize = static_cast<signed char>(randomize);

    if (HostError problem = readImagePart(module, instance, state))
        return problem;
    // A block of this version ends with its image part: more bytes mean the name's length
    // was written short. Later versions may add parts, which are left unread.
    char more = 0;
    if (version <= SHADER_BLOCK_VERSION && readBlockBytes(state, &more, 1) == 1) {
        instance.mapImage = nullptr;
        return BLOCK_NAME_LONGER;
    }
    return nullptr;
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
    return writeImagePart(module, instance, state);
}

} // namespace kempt::lustra
