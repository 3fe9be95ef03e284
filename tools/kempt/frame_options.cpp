/*
 * Validates the options that name and count frames, and loads the scene they apply to. Each
 * function prints the problem with advice itself and hands back false or an empty optional, so a
 * caller only has to stop. Patterns are judged by isFramePattern and ranges by parseFrameSpan;
 * what is added here is mostly working out why a value was refused and which corrected value to
 * suggest.
 */
#include "tools/kempt/frame_options.h"

#include "hostapp/scene/scene_file.h"
#include "tools/kempt/command_support.h"
#include "tools/kempt/commands.h"
#include "tools/kempt/frame_pattern.h"

#include <cctype>
#include <filesystem>

namespace kempt::cli {

bool checkFramePattern(const std::string &option, const std::string &pattern,
                       const std::string &example, const std::optional<std::string> &frames)
{
    if (isFramePattern(pattern))
        return true;
    // Without any % the likely slips are a folder or a plain file name, and each gets its own
    // advice. A pattern that does hold a % but was refused falls through to the general message at
    // the end.
    if (pattern.find('%') == std::string::npos) {
        // The error_code overload makes is_directory answer false for a path it cannot examine,
        // where the other one would throw.
        std::error_code error;
        if (!pattern.empty() &&
            (pattern.back() == '/' || std::filesystem::is_directory(pattern, error))) {
            const std::string folder = pattern.back() == '/' ? pattern : pattern + "/";
            printError((option.empty() ? "" : option + " ") + pattern +
                           " is a folder, not a frame pattern",
                       "Name the frames in it, as in " + folder +
                           std::filesystem::path(example).filename().string() + ".");
            return false;
        }
        // A --frames text that does not parse, or that spans several frames, earns no exemption:
        // several frames would all be written to the one name.
        if (frames && !frames->empty()) {
            const std::optional<FrameSpan> span = parseFrameSpan(*frames);
            if (span && span->first == span->last)
                return true;
        }
        // A plain file name: show it with the frame number put in, before the extension.
        const std::size_t slash = pattern.rfind('/');
        // A dot counts as the start of an extension only after the last slash and not directly
        // behind it. So out/frame.png becomes out/frame-%04d.png, while out.d/frame and out/.frame
        // get the number at their end.
        const std::size_t dot = pattern.rfind('.');
        const std::size_t at =
            dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)
                ? dot
                : pattern.size();
        // The pattern holds no % on this path, so the inserted conversion is the only one, as
        // frameFileName requires.
        const std::string named = pattern.substr(0, at) + "-%04d" + pattern.substr(at);
        printError(
            (option.empty() ? "" : option + " ") + pattern +
                " is not a frame pattern: it has no %d for the frame number",
            "Put one where the number goes, as in " + named +
                " (frame 5: " + frameFileName(named, 5) + ")" +
                (frames ? "; with --frames naming one frame, " + pattern + " is written as it is."
                        : "."));
        return false;
    }
    printError((option.empty() ? "" : option + " ") + pattern + " is not a frame pattern",
               "Give a file name with one integer conversion for the frame of at most two width "
               "digits, as in " +
                   example + ".");
    return false;
}

bool checkFrameExtension(const std::string &option, const std::string &pattern,
                         const std::string &extension, const std::string &example)
{
    // A name shorter than the extension yields an empty end, which keeps the subtraction from
    // wrapping around.
    std::string end = pattern.size() >= extension.size()
                          ? pattern.substr(pattern.size() - extension.size())
                          : std::string();
    // Only the name's end is lowered, so callers must pass the extension in lower case. The cast
    // is needed because tolower is undefined for negative char values.
    for (char &c : end)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (end == extension)
        return true;
    printError(option + " " + pattern + ": kempt writes " + extension + " files here",
               "Name the files with the extension " + extension + ", as in " + example + ".");
    return false;
}

std::optional<FrameSpan> framesOption(const std::string &text)
{
    const std::optional<FrameSpan> span = parseFrameSpan(text);
    if (!span)
        printError("--frames " + text + " is not a frame range",
                   "Give A-B with 0 <= A <= B <= " + std::to_string(host::MAX_FRAME) +
                       ", as in --frames 0-47, or a single frame.");
    return span;
}

bool checkPassesOption(int passes)
{
    if (passes >= 1 && passes <= MAX_PASSES)
        return true;
    printError("--passes " + std::to_string(passes) + " is not a pass count",
               passes < 1 ? std::string("Give 1 or more passes per frame.")
                          : "Give at most " + std::to_string(MAX_PASSES) +
                                " passes per frame; 16 already blur motion smoothly.");
    return false;
}

std::optional<host::Scene> readSceneReporting(const std::string &path, bool withMeshes)
{
    host::Scene scene;
    try {
        scene = host::readSceneFile(path);
    } catch (const host::SceneError &e) {
        printError(e.what(), sceneReadAdvice(path));
        return std::nullopt;
    }
    if (!withMeshes)
        return scene;
    // The meshes go into the scene already read; if one fails, the caller gets nothing rather than
    // a scene with part of its objects.
    try {
        host::loadSceneMeshes(scene);
    } catch (const host::SceneError &e) {
        printError(e.what(), "Object files are found relative to the scene file's folder.");
        return std::nullopt;
    }
    return scene;
}

} // namespace kempt::cli
