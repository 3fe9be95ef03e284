// Scene files: TOML text in the form docs/scene-files.md gives. Reading checks every key: an
// unknown key or a value of the wrong type is an error naming the key and its line. Writing
// produces the same form again, plug-in lines byte for byte as the plug-ins wrote them.
#pragma once

#include "hostapp/scene/scene.h"

#include <string>
#include <string_view>

namespace kempt::host {

/// Parses scene text. `fileName` names the file in messages and becomes the scene's fileName
/// (relative paths in the scene are taken from its folder). Object files are not read.
/// Throws SceneError ("FILE:LINE: problem").
Scene parseScene(std::string_view text, const std::string &fileName);

/// Reads and parses the scene file at `path`; object files are not read. Throws SceneError.
Scene readSceneFile(const std::string &path);

/// The largest scene file read: far more than any scene's text (saved states are small), small
/// enough that a wrong file given as a scene is refused at once. A directory, FIFO or device is
/// refused as well.
constexpr size_t MAX_SCENE_BYTES = 16 << 20;

/// Reads the mesh of every object that names a file (`.lwo` or `.obj`, relative to the scene's
/// folder). Throws SceneError naming the object's line and the mesh reader's message.
void loadSceneMeshes(Scene &scene);

/// readSceneFile, then loadSceneMeshes.
Scene loadScene(const std::string &path);

/// The scene as TOML text. Throws SceneError for what a TOML file cannot hold: a name or a
/// plug-in line that is not valid UTF-8.
std::string formatScene(const Scene &scene);

/// `original`, the text of a scene file, edited to hold `scene`: only the plug-in lines,
/// servers and shader data that differ are replaced, and [[surfaces]] and [[filters]] tables
/// that are new are added after the last of their kind, so that comments, blank lines and the
/// order of keys stay as written. The result reads back as formatScene(scene) does. Empty when
/// the scene differs in anything else (or the text cannot be read): then only a full rewrite
/// holds it. Throws SceneError for a value a TOML file cannot hold.
std::string editedSceneText(std::string_view original, const Scene &scene);

/// Writes the scene to `path` through a temporary file and a rename; on failure the file is
/// left as it was. An existing file is edited in place (editedSceneText) where it can be, and
/// otherwise, like a new one, written whole as formatScene gives it. Throws SceneError.
void saveScene(const Scene &scene, const std::string &path);

} // namespace kempt::host
