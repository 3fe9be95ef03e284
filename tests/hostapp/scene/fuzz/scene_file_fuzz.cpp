// libFuzzer target for the scene reader: any text is parsed; a scene that parses is written
// again (unless a name or a saved line is no UTF-8, which a TOML file cannot hold) and must
// parse again to a scene that writes the same text.
#include "hostapp/scene/scene_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace kempt::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    Scene scene;
    try {
        scene = parseScene(text, "fuzz.toml");
    } catch (const SceneError &) {
        return 0;
    }
    std::string written;
    try {
        written = formatScene(scene);
    } catch (const SceneError &) {
        return 0;
    }
    Scene again;
    try {
        again = parseScene(written, "fuzz.toml");
    } catch (const SceneError &) {
        std::abort(); // what the writer wrote must read back
    }
    if (formatScene(again) != written)
        std::abort();
    return 0;
}
