// libFuzzer target for the surface settings reader: any byte string is a settings file's bytes
// applied to a record, as "load surface" applies a file it has read. Only a complete file with the
// magic and finite fields may change the record, and then only its saved fields, each within what
// its control can set; a file already within those ranges comes back unchanged when saved again.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plexmod/core/setting_ranges.h"
#include "plexmod/core/settings_file.h"

using namespace kempt::plexmod;

namespace {

bool within(double value, const SliderRange &range, double scale)
{
    return value >= range.minimum * scale && value <= range.maximum * scale;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    SurfaceSettings record{};
    std::strcpy(record.name, "Fuzz");
    SurfaceSettings before;
    std::memcpy(&before, &record, sizeof record);

    bool applied = false;
    bool complete = size >= SETTINGS_FILE_SIZE && std::memcmp(data, "KEMPT 2", 7) == 0;
    SurfaceSettings decoded{};
    if (size >= SETTINGS_FILE_SIZE) {
        SettingsBytes bytes;
        std::memcpy(bytes.data(), data, bytes.size());
        applied = applySurfaceSettings(bytes, record, nullptr);
        complete = complete && decodeSurfaceSettings(bytes, decoded) &&
                   firstNonFiniteField(decoded) == nullptr;
    }
    if (applied != complete)
        std::abort();
    if (!applied && std::memcmp(&record, &before, sizeof record) != 0)
        std::abort();
    if (std::strcmp(record.name, "Fuzz") != 0)
        std::abort();
    if (applied) {
        if (firstNonFiniteField(record) != nullptr ||
            !within(record.fiberQty, FIBER_QTY_RANGE, 1) ||
            !within(record.segmentQty, SEGMENT_QTY_RANGE, 1) ||
            !within(record.fiberSides, FIBER_SIDES_RANGE, 1) ||
            !within(record.taper, TAPER_RANGE, 0.01) ||
            !within(record.curlTurns, CURL_TURNS_RANGE, 0.1) || !(record.fiberLength >= 0.0))
            std::abort();
        const bool inRange = clampToControls(decoded, nullptr) == 0;
        const SettingsBytes again = encodeSurfaceSettings(record);
        if (inRange && std::memcmp(again.data() + 8, data + 8, SETTINGS_FILE_SIZE - 8) != 0)
            std::abort();
    }
    return 0;
}
