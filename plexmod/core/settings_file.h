// The surface settings file: one SurfaceSettings record without its name, host data, runtime
// state or clip object, as a flat 404-byte little-endian record headed by "KEMPT 2".
#pragma once

#include "plexmod/core/surface_settings.h"

#include <array>
#include <cstdint>
#include <string>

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

/// Reads all 404 bytes of path first and applies them only when the file is complete and its
/// magic matches; a missing, short or foreign file changes nothing. Returns true when applied.
bool loadSurfaceSettings(SurfaceSettings &record, const std::string &path);

} // namespace kempt::plexmod
