// The data block the host stores for every shader instance (binary, through the host's load
// and save states):
//
//   1 byte   block version, 1
//   8 bytes  settings: byte 0 the character '1' when ambient light is used, byte 1 '1' for
//            dark hair, zero bytes otherwise
//   1 byte   colour randomize percentage, a signed byte
//   ...      the image part: "BIMG", the name's length as four decimal digits, the image's
//            frame-0 file name, a zero pad byte after a name of odd length; "(none)" (0006)
//            without an image
#pragma once

#include "lustra/lustra_module.h"

namespace kempt::lustra {

inline constexpr int SHADER_BLOCK_VERSION = 1;
inline constexpr int SETTINGS_BYTES = 8;

/// Reads the block into the instance. A block written by a later version (version byte above
/// 1) is read as version 1 after the warning "This fiber shader is for a older version of LW" /
/// "Update PX if you have problems". An empty block leaves the defaults. Returns null, or an
/// error text when the block ends early or its image part is damaged (see readImagePart; a
/// version 1 block with bytes after its image part too); the settings read before are kept.
HostError loadShaderBlock(LustraModule &module, ShaderInstance &instance,
                          const HostLoadState &state);

/// Writes the block. Only the value 1 of useAmbient and lightingModel is written as '1'.
/// Returns the error of writeImagePart: a whole block is written even then.
HostError saveShaderBlock(LustraModule &module, const ShaderInstance &instance,
                          const HostSaveState &state);

} // namespace kempt::lustra
