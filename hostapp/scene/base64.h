// Base64 (RFC 4648 alphabet, with padding) for the binary data blocks kept in scene files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kempt::host {

std::string encodeBase64(const std::vector<std::uint8_t> &bytes);

/// The bytes of base64 text; blanks and line breaks are skipped. Empty when the text holds any
/// other character outside the alphabet, or padding in the wrong place.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

} // namespace kempt::host
