// libFuzzer target for the surface settings reader: any byte string is a settings file loaded
// into a record. Only a complete file with the magic may change the record, and then only its
// saved fields: saving it again gives the file's first 404 bytes back, the magic's eighth byte
// as written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "plexmod/core/settings_file.h"

using namespace kempt::plexmod;

namespace {

// The file each input is written to, removed when the run ends.
struct ScratchFile {
    std::string path = "/tmp/kempt-settings-fuzz-" + std::to_string(getpid()) + ".kempt";
    ~ScratchFile() { std::remove(path.c_str()); }
};

const std::string &scratchPath()
{
    static const ScratchFile scratch;
    return scratch.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::FILE *file = std::fopen(scratchPath().c_str(), "wb");
    if (!file)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);

    SurfaceSettings record{};
    std::strcpy(record.name, "Fuzz");
    SurfaceSettings before;
    std::memcpy(&before, &record, sizeof record);
    const bool applied = loadSurfaceSettings(record, scratchPath());
    const bool complete = size >= SETTINGS_FILE_SIZE && std::memcmp(data, "KEMPT 2", 7) == 0;
    if (applied != complete)
        std::abort();
    if (!applied && std::memcmp(&record, &before, sizeof record) != 0)
        std::abort();
    if (std::strcmp(record.name, "Fuzz") != 0)
        std::abort();
    if (applied) {
        const SettingsBytes again = encodeSurfaceSettings(record);
        if (std::memcmp(again.data() + 8, data + 8, SETTINGS_FILE_SIZE - 8) != 0)
            std::abort();
    }
    return 0;
}
