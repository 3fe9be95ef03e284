// libFuzzer target for the scene reader: any text is parsed; a scene that parses is written
// again (unless a name or a saved line is no UTF-8, which a TOML file cannot hold) and must
// parse again to a scene that writes the same text. The text is also edited in place as a panel
// would change it: an edit that is made must read back as the full rewrite does.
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

    Scene changed = scene;
    for (SceneObject &object : changed.objects)
        if (object.displacement)
            object.displacement->lines.push_back("Edited 1");
    if (!changed.filters.empty())
        changed.filters.front().lines.clear();
    changed.filters.push_back({"FUZZ_Filter", {"Version 1.0"}});
    changed.surfaces.push_back({"", "Fuzz", "FUZZ_Shader", {1, 2, 3}});
    std::string edited;
    try {
        edited = editedSceneText(text, changed);
    } catch (const SceneError &) {
        return 0;
    }
    if (edited.empty())
        return 0;
    try {
        if (formatScene(parseScene(edited, "fuzz.toml")) !=
            formatScene(parseScene(formatScene(changed), "fuzz.toml")))
            std::abort();
    } catch (const SceneError &) {
        std::abort(); // an edit that is made must read back
    }
    return 0;
}
