// The options every frame-range command shares: an output pattern, a --frames range, a scene.
// Each check prints what is wrong the way every command does, so the messages are written once.
#pragma once

#include "hostapp/scene/scene.h"
#include "tools/kempt/frame_shards.h"

#include <optional>
#include <string>

namespace kempt::cli {

/// Whether `pattern` is a frame pattern; prints why not. `option` is the option as the user
/// typed it ("-o", "--depth", or empty for an argument) and `example` a good pattern. `frames`
/// is the --frames text of a command that writes frames: a plain name (no %) passes when it
/// names a single frame, and is then written as it is.
bool checkFramePattern(const std::string &option, const std::string &pattern,
                       const std::string &example,
                       const std::optional<std::string> &frames = std::nullopt);

/// Whether the names `pattern` gives end in `extension` (".png"; in any case), the format the
/// command writes under `option`; prints why not.
bool checkFrameExtension(const std::string &option, const std::string &pattern,
                         const std::string &extension, const std::string &example);

/// The frames of a --frames option ("A-B" or "A"); prints why not and gives nothing.
std::optional<FrameSpan> framesOption(const std::string &text);

/// The most passes a frame is rendered or evaluated in. Motion blur from 256 steps of 1/256
/// frame is as smooth as the eye can tell; a frame's time grows with the count.
constexpr int MAX_PASSES = 256;

/// Whether --passes `passes` lies in 1 ... MAX_PASSES; prints why not.
bool checkPassesOption(int passes);

/// The scene file at `path`, with its object files when `withMeshes`; prints why not.
std::optional<host::Scene> readSceneReporting(const std::string &path, bool withMeshes);

} // namespace kempt::cli
