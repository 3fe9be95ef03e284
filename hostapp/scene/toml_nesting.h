// A bound on how deeply a TOML text nests, checked before the TOML parser sees the text: the
// parser descends once per part of a dotted key and per bracket, so a header of tens of
// thousands of parts ("[a.a.a...]") would overflow the stack inside it.
#pragma once

#include <optional>
#include <string_view>

namespace kempt::host {

/// How deeply a scene file may nest: the parts of a table header and of a key, arrays and
/// inline tables, added up. A scene needs five (`[objects.displacement]`, `lines`, its array).
constexpr int MAX_SCENE_NESTING = 64;

/// The first line (from 1) at which `text` nests deeper than `limit`, or nothing. The scan
/// follows TOML's strings, comments, keys and values without building anything and uses no
/// more stack than `limit` levels. It stops quietly where the text is no TOML, since the parser
/// reports such text itself before it reads past that place.
std::optional<int> lineNestedDeeperThan(std::string_view text, int limit);

} // namespace kempt::host
