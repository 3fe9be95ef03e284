// The surface settings file: one SurfaceSettings record without its name, host data, runtime
// state or clip object, as a flat 404-byte little-endian record headed by "KEMPT 2".
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/services.h"
#include "plexmod/core/surface_settings.h"

namespace kempt::plexmod {

inline constexpr int SETTINGS_FILE_SIZE = 404;
using SettingsBytes = std::array<std::uint8_t, SETTINGS_FILE_SIZE>;

/// The record's saved fields in file order.
SettingsBytes encodeSurfaceSettings(const SurfaceSettings &record);

/// Applies a complete file to the record when its first seven bytes are "KEMPT 2" (the eighth
/// byte is not compared). Returns false, leaving the record untouched, on any other magic.
/// Fields the file does not hold (name, generators, display lists, grow, hide, the guide
/// polygon, the clip object, host data) are never touched.
bool decodeSurfaceSettings(const SettingsBytes &bytes, SurfaceSettings &record);

/// Writes the record to path through a temporary file renamed into place, so a failed write
/// leaves no half-written file. Returns false when the file cannot be written.
bool saveSurfaceSettings(const SurfaceSettings &record, const std::string &path);

/// The name of the record's first floating-point field (in file order, as the file format names
/// it: "fiberLength", "guidePoints", ...) that is NaN or infinite, or null when all are finite.
const char *firstNonFiniteField(const SurfaceSettings &record);

/// Clamps every field a control of the panel sets to what that control can set: the sliders to
/// their ranges (setting_ranges.h; a percent field as the fraction of its range), "fiber
/// length" and "fiber radius" to 0 and up, the check boxes and "guide spline type" to 0 or 1,
/// the "UV bias" point to -1..1 and "fiber color" to 0..1. Each field that changed is reported
/// as a notice through `messages` (may be null). Returns the number of fields clamped.
int clampToControls(SurfaceSettings &record, const HostMessageFuncs *messages);

/// A complete file's bytes applied to the record: refused when the magic does not match, or,
/// with an error naming the field, when a field is not a finite number; otherwise decoded,
/// clamped to the controls (clampToControls) and applied. Returns true when applied; a refused
/// file leaves the record untouched.
bool applySurfaceSettings(const SettingsBytes &bytes, SurfaceSettings &record,
                          const HostMessageFuncs *messages);

/// Reads all 404 bytes of path first and applies them (applySurfaceSettings) only when the file
/// is complete; a missing, short or foreign file changes nothing, without a message. Returns
/// true when applied.
bool loadSurfaceSettings(SurfaceSettings &record, const std::string &path,
                         const HostMessageFuncs *messages = nullptr);

} // namespace kempt::plexmod
