// kempt animate SCENE: the scene's displacement handlers run frame by frame from frame 0; each
// frame asked for is written as one mesh (OBJ, or LWOB for a .lwo pattern) of the scene's
// objects in world space.
#include "hostapp/mesh/mesh.h"
#include "hostapp/mesh/mesh_file.h"
#include "hostapp/panels/panel_script.h"
#include "hostapp/scene/displacement_pass.h"
#include "hostapp/scene/scene_file.h"
#include "hostapp/scene/scene_plugins.h"
#include "hostapp/scene/scene_services.h"
#include "hostapp/services/host_session.h"
#include "tools/kempt/command_support.h"
#include "tools/kempt/commands.h"
#include "tools/kempt/frame_options.h"
#include "tools/kempt/frame_pattern.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kempt::cli {

namespace {

struct AnimateOptions {
    std::string scene;
    std::string frames;
    int passes = 1;
    std::string pattern = "frame-%04d.obj";
};

// Goes from cheap checks to costly ones. What the command line alone can settle ends with
// EXIT_USAGE; then the scene is read, the output place checked, the plug-ins loaded and the
// displacement pass built, each failing with EXIT_ERROR before a frame is evaluated.
int runAnimate(const AnimateOptions &options)
{
    if (!checkFramePattern("-o", options.pattern, "frame-%04d.obj", options.frames))
        return EXIT_USAGE;
    // The format found here only words the closing message, as writeMesh is given just the file
    // name. Asking now turns an extension that cannot be written into a usage error before the
    // scene is read.
    host::MeshFormat format = host::MeshFormat::Obj;
    try {
        format = host::writeFormatOf(options.pattern);
    } catch (const host::MeshError &e) {
        printError("-o " + options.pattern + ": " + e.problem(),
                   "Name the frames .obj (or .lwo), as in frame-%04d.obj.");
        return EXIT_USAGE;
    }
    if (!checkPassesOption(options.passes))
        return EXIT_USAGE;

    std::optional<FrameSpan> asked;
    // The assignment inside the condition runs only for a non-empty --frames, so `asked` stays
    // empty when the option was left out, and a value that does not parse ends the command.
    if (!options.frames.empty() && !(asked = framesOption(options.frames)))
        return EXIT_USAGE;
    std::optional<host::Scene> read = readSceneReporting(options.scene, true);
    if (!read)
        return EXIT_ERROR;
    host::Scene &scene = *read;
    const FrameSpan range = asked ? *asked : FrameSpan{scene.firstFrame, scene.lastFrame};

    // Only the first frame's name is checked, so that a missing folder shows up before plug-ins
    // load and frames are evaluated.
    if (!checkOutputPath("-o", frameFileName(options.pattern, range.first)))
        return EXIT_ERROR;

    // Locals are destroyed in reverse order: the pass goes first, then the services, then the
    // session, so none outlives what it was constructed from.
    host::HostSession session;
    session.messages().setEcho(true);
    if (!loadScenePluginsReporting(session, scene))
        return EXIT_ERROR;

    host::SceneServices services(scene, session);
    std::unique_ptr<host::DisplacementPass> pass;
    try {
        pass = std::make_unique<host::DisplacementPass>(services, session);
    } catch (const host::SceneError &e) {
        printError(e.what(), "Nothing was written.");
        return EXIT_ERROR;
    }

    ProgressLine progress;
    std::string failure;
    std::vector<std::string> written;
    size_t points = 0, polygons = 0;
    const double fps = scene.framesPerSecond;
    // A scene step of zero or less counts as 1, which also keeps the remainder below from dividing
    // by zero. The step applies to a range given with --frames too.
    const int step = scene.frameStep > 0 ? scene.frameStep : 1;
    host::runFrames(*pass, fps, range.first, range.last, options.passes,
                    [&](int frame, int passIndex, double time) {
                        // Later passes write no file: pass 0 is the one at the frame's own time.
                        if (passIndex != 0)
                            return true;
                        progress.show("kempt: animating, frame " + std::to_string(frame) + " of " +
                                      std::to_string(range.last));
                        // Steps count from the first frame of the range, not from 0: frames 10 to
                        // 20 with a step of 4 write 10, 14 and 18.
                        if ((frame - range.first) % step != 0)
                            return true;
                        try {
                            const host::Mesh world = host::worldMesh(services, pass.get(), time);
                            const std::string name = frameFileName(options.pattern, frame);
                            host::writeMesh(world, name);
                            // Added only after writeMesh returns, so the list names no frame whose
                            // writing threw, and the error message below can rely on it.
                            written.push_back(name);
                            points = world.points.size();
                            polygons = world.polygons.size();
                        } catch (const host::MeshError &e) {
                            // Kept for later, since the progress line is still on the screen and
                            // has to be cleared before an error is printed.
                            failure = e.what();
                            return false;
                        }
                        return true;
                    });
    progress.clear();
    if (!failure.empty()) {
        printError(failure, written.empty()
                                ? "Nothing was written."
                                : "The frames before it were written (" + written.front() +
                                      (written.size() > 1 ? " to " + written.back() : "") + ").");
        return EXIT_ERROR;
    }
    if (written.empty()) {
        std::fprintf(stderr, "kempt: no frame was written\n");
        return EXIT_OK;
    }
    std::string libraries;
    std::error_code error;
    // Looks beside the first frame only, frame-0000.mtl for frame-0000.obj. With the error_code
    // form a failed lookup counts as no file instead of throwing.
    if (format == host::MeshFormat::Obj &&
        std::filesystem::exists(std::filesystem::path(written.front()).replace_extension(".mtl"),
                                error))
        libraries = written.size() == 1 ? " with its .mtl file" : " with their .mtl files";
    const std::string frames = written.size() == 1 ? "1 frame, " + written.front()
                                                   : std::to_string(written.size()) + " frames, " +
                                                         written.front() + " to " + written.back();
    std::fprintf(stderr, "kempt: wrote %s%s (%zu points and %zu polygons%s)\n",
                 host::printableText(frames).c_str(), libraries.c_str(), points, polygons,
                 written.size() == 1 ? "" : " each");
    return EXIT_OK;
}

} // namespace

void addAnimateCommand(CLI::App &app, CommandRun &run)
{
    // Shared because parsing writes into the options after this function has returned; the
    // callback's copy, and then the one in `run`, keep them alive until the work is done.
    auto options = std::make_shared<AnimateOptions>();
    CLI::App *command = app.add_subcommand(
        "animate", "Evaluate a Layout scene frame by frame and write each frame's objects, "
                   "displaced and in world space, to OBJ (or LWOB)");
    command->add_option("SCENE", options->scene, "the scene file (docs/scene-files.md)")
        ->required();
    command->add_option("--frames", options->frames,
                        "the frames to write, A-B or one frame (default: the scene's frame range); "
                        "frames from 0 up to B are evaluated in order all the same");
    command->add_option("--passes", options->passes,
                        "passes per frame (motion blur): the frame's own time first, then "
                        "steps of 1/N frame back toward the previous frame (default 1, at most "
                        "256)");
    command->add_option("-o,--output", options->pattern,
                        "file name pattern with one printf integer conversion for the frame, or a "
                        "plain name when --frames names one frame (default frame-%04d.obj); .obj, "
                        "or .lwo for LWOB frames");
    // Parsing only stores the work in `run`, for the caller to start afterwards. `run` is captured
    // by reference, so it has to outlive the parsing.
    command->callback([options, &run] { run = [options] { return runAnimate(*options); }; });
}

} // namespace kempt::cli
