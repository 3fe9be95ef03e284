// kempt render [SCENE]: the scene's frames rendered by the host's renderer, with its
// displacement, shaders and pixel filters running, each frame written as a PNG, opaque or with
// alpha (and its depth buffer as OpenEXR with --depth). Without SCENE, the built-in sample scene.
#include "hostapp/loader/plugin_module.h"
#include "hostapp/render/image_files.h"
#include "hostapp/render/renderer.h"
#include "hostapp/render/sample_scene.h"
#include "hostapp/scene/scene_file.h"
#include "hostapp/services/host_session.h"
#include "tools/kempt/command_support.h"
#include "tools/kempt/commands.h"
#include "tools/kempt/frame_options.h"
#include "tools/kempt/frame_pattern.h"
#include "tools/kempt/frame_shards.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kempt::cli {

namespace {

// The defaults are what a bare "kempt render" uses. An empty scene means the built-in sample, an
// empty frames the scene's own range and an empty depthPattern no depth files.
struct RenderCommandOptions {
    std::string scene;
    std::string frames;
    int passes = 1;
    std::string pattern = "frame-%04d.png";
    std::string depthPattern;
    int threads = 0;
    std::string shard;
    bool shardGiven = false; // --shard "" is a share that names nothing, not no share
    bool alpha = false;      // RGBA frames instead of opaque RGB
};

/// Whether two frame patterns name one file for a frame (as x-%d.png and ./x-%d.png do).
bool sameFiles(const std::string &pattern, const std::string &other)
{
    namespace fs = std::filesystem;
    // The patterns are compared through the name they give frame 1: x-%d.png and ./x-%d.png both
    // end up as x-1.png in the current folder.
    std::error_code error;
    // Made absolute first: a relative name of nothing that exists yet stays relative in
    // weakly_canonical.
    return fs::weakly_canonical(fs::absolute(frameFileName(pattern, 1)), error) ==
           fs::weakly_canonical(fs::absolute(frameFileName(other, 1)), error);
}

// "48 frames, frame-0000.png to frame-0047.png (640 x 480)", with the depth files when there
// are any.
std::string framesWritten(const RenderCommandOptions &options, const std::vector<int> &frames,
                          const host::Scene &scene)
{
    // Needs at least one frame, since front and back of an empty list are undefined. A single
    // frame gives one name, without "to".
    auto files = [&frames](const std::string &pattern) {
        const std::string first = frameFileName(pattern, frames.front());
        return frames.size() == 1 ? first : first + " to " + frameFileName(pattern, frames.back());
    };
    std::string text = std::to_string(frames.size()) +
                       (frames.size() == 1 ? " frame, " : " frames, ") + files(options.pattern);
    if (!options.depthPattern.empty())
        text += " and " + files(options.depthPattern);
    return text + " (" + std::to_string(scene.frameWidth) + " x " +
           std::to_string(scene.frameHeight) + ")";
}

std::string secondsText(double seconds)
{
    char text[32];
    // One decimal is kept, so 12.34 gives "12.3 s"; snprintf cuts a longer text to fit the buffer
    // instead of running past it.
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// Rejects bad options before reading the scene, then settles the frames of this run and the output
// names, and only then loads plug-ins and renders. The renderer hands images to writeFrame, which
// writes them and keeps the reason of a failed write in failure; that is looked at once
// renderFrames is back. Problems in the command line give EXIT_USAGE, the others EXIT_ERROR.
int runRender(const RenderCommandOptions &options)
{
    // The --frames text goes along because a name without a conversion is acceptable only when one
    // frame is asked for.
    if (!checkFramePattern("-o", options.pattern, "frame-%04d.png", options.frames) ||
        (!options.depthPattern.empty() &&
         !checkFramePattern("--depth", options.depthPattern, "depth-%04d.exr", options.frames)))
        return EXIT_USAGE;
    // Comes after the pattern checks, since sameFiles fills both patterns in with a frame number.
    if (!options.depthPattern.empty() && sameFiles(options.pattern, options.depthPattern)) {
        printError("-o and --depth name the same files, " + options.depthPattern,
                   "Give the depth buffers names of their own, as in depth-%04d.exr.");
        return EXIT_USAGE;
    }
    if (!checkFrameExtension("-o", options.pattern, ".png", "frame-%04d.png") ||
        (!options.depthPattern.empty() &&
         !checkFrameExtension("--depth", options.depthPattern, ".exr", "depth-%04d.exr")))
        return EXIT_USAGE;
    if (!checkPassesOption(options.passes))
        return EXIT_USAGE;
    if (options.threads < 0) {
        printError("--threads " + std::to_string(options.threads) + " is not a thread count",
                   "Give 1 or more threads, or 0 for the cores this process may run on.");
        return EXIT_USAGE;
    }
    std::optional<Shard> shard;
    if (options.shardGiven) {
        shard = parseShard(options.shard);
        if (!shard) {
            printError("--shard " + (options.shard.empty() ? "\"\"" : options.shard) +
                           " is not a share",
                       "Give I/N with 0 <= I < N, as in --shard 0/3 for the first of three.");
            return EXIT_USAGE;
        }
    }
    std::optional<FrameSpan> asked;
    // Parses and tests in one step. Without --frames the call is skipped and asked stays empty,
    // which later selects the scene's own range.
    if (!options.frames.empty() && !(asked = framesOption(options.frames)))
        return EXIT_USAGE;

    host::Scene scene;
    if (options.scene.empty()) {
        try {
            scene = host::render::sampleRenderScene(host::pluginFolderBesideExecutable());
        } catch (const host::render::RenderError &e) {
            printError(
                e.what(),
                "kempt looks for plexmod.p in the folder plugins/ beside the kempt binary (the "
                "build's build/plugins/); copy that folder along with a kempt moved elsewhere.");
            return EXIT_ERROR;
        }
    } else {
        std::optional<host::Scene> read = readSceneReporting(options.scene, true);
        if (!read)
            return EXIT_ERROR;
        scene = std::move(*read);
    }
    if (scene.frameWidth <= 0 || scene.frameHeight <= 0) {
        printError("the frame size " + std::to_string(scene.frameWidth) + " x " +
                       std::to_string(scene.frameHeight) + " has no pixels",
                   "Give frame_width and frame_height of 1 or more in the scene's [scene] table.");
        return EXIT_ERROR;
    }
    const FrameSpan range = asked ? *asked : FrameSpan{scene.firstFrame, scene.lastFrame};
    std::vector<int> frames =
        host::render::frameList(range.first, range.last, scene.frameStep > 0 ? scene.frameStep : 1);
    if (shard) {
        // A share of the frames to render, by position in the list, so that a frame step
        // still gives shares of nearly equal work.
        const std::optional<FrameSpan> share = shardFrames({0, int(frames.size()) - 1}, *shard);
        // An empty share is a success, not an error: three frames split five ways leave at least
        // two shares with nothing to do, and the runs given those should not count as failed.
        if (!share) {
            std::fprintf(stderr, "kempt: share %d/%d of frames %d-%d is empty: nothing to render\n",
                         shard->index, shard->count, range.first, range.last);
            return EXIT_OK;
        }
        // The share holds positions in the list, not frame numbers, and its last is included,
        // hence the + 1. From frames 0, 2, 4, 6, 8, 10, positions 2 to 3 keep frames 4 and 6.
        frames = std::vector<int>(frames.begin() + share->first, frames.begin() + share->last + 1);
    }

    // An output that cannot be written is found before any work is done.
    for (const std::string *pattern : {&options.pattern, &options.depthPattern}) {
        if (pattern->empty())
            continue;
        // Taken after the shard is applied, so the first file of this run's own share is tried,
        // not the first of the range.
        const std::string first = frameFileName(*pattern, frames.front());
        // The loop goes over pointers so that comparing addresses tells which option the message
        // should name.
        if (!checkOutputPath(pattern == &options.pattern ? "-o" : "--depth", first))
            return EXIT_ERROR;
        std::string reason;
        if (!host::render::canWriteBeside(first, reason)) {
            printError("cannot write " + first + ": " + reason,
                       "Check that the output folder exists and can be written.");
            return EXIT_ERROR;
        }
    }

    host::HostSession session;
    session.messages().setEcho(true);
    if (!loadScenePluginsReporting(session, scene))
        return EXIT_ERROR;

    host::render::RenderOptions renderOptions;
    renderOptions.frames = frames;
    renderOptions.passes = options.passes;
    renderOptions.threads = options.threads;

    ProgressLine progress;
    // Filled by writeFrame through its capture. A failed write is not thrown through the renderer
    // but leaves its text here, to be printed after the progress line is cleared.
    std::string failure;
    std::string failureAdvice = "Check that the output folder exists and can be written.";
    // Set one second back so that the first report is not held up by the 100 ms limit below.
    auto lastShown = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    auto showProgress = [&](int frame, double done) {
        const auto now = std::chrono::steady_clock::now();
        // Calls less than 100 ms after the last shown line are dropped, except at done 1.0 or
        // above, so the final state still appears.
        if (now - lastShown < std::chrono::milliseconds(100) && done < 1.0)
            return;
        lastShown = now;
        // A negative done marks a frame that is only evaluated, ahead of the first one to render.
        // For the others the fraction is rounded down: 0.999 shows 99%, and 100% appears only once
        // done reaches 1.
        if (done < 0.0)
            progress.show("kempt: evaluating frame " + std::to_string(frame) + " on the way to " +
                          std::to_string(range.first));
        else
            progress.show("kempt: rendering frame " + std::to_string(frame) + " (frames " +
                          std::to_string(range.first) + "-" + std::to_string(range.last) + "), " +
                          std::to_string(static_cast<int>(std::floor(done * 100.0))) + "%");
    };
    const host::render::PngFrameLayout layout{options.alpha || scene.alpha, scene.background};
    auto writeFrame = [&](const host::render::FrameImage &image) {
        try {
            // Depth goes before the PNG: if the depth file cannot be written, the PNG of that
            // frame is not started, so a PNG written by this run has its depth file too.
            if (!options.depthPattern.empty())
                host::render::writeDepthExr(image,
                                            frameFileName(options.depthPattern, image.frame));
            host::render::writePng(image, frameFileName(options.pattern, image.frame), layout);
        } catch (const host::render::ImageWriteError &e) {
            failure = e.what();
            if (e.outOfSpace())
                failureAdvice = "Make room on that disk; the frames written before it are whole "
                                "(render the rest with --frames).";
            return false;
        }
        return true;
    };
    // Started after the scene and plug-ins are loaded, so the time reported covers rendering and
    // writing only.
    const auto started = std::chrono::steady_clock::now();
    try {
        host::render::renderFrames(scene, session, renderOptions, writeFrame, showProgress);
    } catch (const host::render::RenderError &e) {
        // The progress line is cleared before the message, here and in the other failing paths, so
        // that the two do not run together.
        progress.clear();
        printError(e.what(), "Nothing more was written.");
        return EXIT_ERROR;
    } catch (const host::SceneError &e) {
        progress.clear();
        printError(e.what(), "Nothing was written.");
        return EXIT_ERROR;
    }
    // renderFrames can return normally after a failed write, since writeFrame answers false
    // instead of throwing; without this test the run would report success.
    if (!failure.empty()) {
        progress.clear();
        printError(failure, failureAdvice);
        return EXIT_ERROR;
    }
    progress.keep();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // frames is the list after sharding, so the count and the file names are those of this share.
    std::fprintf(
        stderr, "kempt: wrote %s\n",
        host::printableText(framesWritten(options, frames, scene) + ", " + secondsText(seconds))
            .c_str());
    return EXIT_OK;
}

} // namespace

void addRenderCommand(CLI::App &app, CommandRun &run)
{
    // Held by shared pointer because the fields are written during parsing, after this function
    // has returned, and read later still by the stored run.
    auto options = std::make_shared<RenderCommandOptions>();
    CLI::App *command = app.add_subcommand(
        "render",
        "Render a Layout scene's frames to PNG (displacement, shaders and pixel "
        "filters run); without SCENE, the built-in sample: a head-sized sphere with hair");
    command->add_option("SCENE", options->scene,
                        "the scene file (docs/scene-files.md); default: the built-in sample");
    command->add_option("--frames", options->frames,
                        "the frames to render, A-B or one frame (default: the scene's frame "
                        "range); frames from 0 up to B are evaluated in order all the same");
    command->add_option("--passes", options->passes,
                        "passes per frame (motion blur): the frame's own time first, then "
                        "steps of 1/N frame back toward the previous frame (default 1, at most "
                        "256)");
    command->add_option("-o,--output", options->pattern,
                        "PNG file name pattern with one printf integer conversion for the frame, "
                        "or a plain name when --frames names one frame (default frame-%04d.png)");
    command->add_flag("--alpha", options->alpha,
                      "write RGBA frames, alpha 0 where nothing covers, for compositing over a "
                      "plate (default: opaque RGB with the scene's background colour; the "
                      "scene's [scene] alpha = true does the same)");
    command->add_option("--depth", options->depthPattern,
                        "also write each frame's depth buffer as 32-bit float OpenEXR, for "
                        "example depth-%04d.exr");
    command->add_option("--threads", options->threads,
                        "threads for the whole render: ray casting, shading, scene builds and "
                        "the plug-ins' own work (default 0: the cores this process may run "
                        "on); the pixels do not depend on it");
    // The option itself is kept because its text cannot tell a missing --shard from an empty one;
    // its count can.
    CLI::Option *shard = command->add_option(
        "--shard", options->shard,
        "render only the I-th (from 0) of N contiguous shares of the frames, exactly as a "
        "whole run renders them (docs/cluster.md)");
    command->callback([options, shard, &run] {
        options->shardGiven = shard->count() > 0;
        // Only stored here; rendering starts when the caller invokes run, which is captured by
        // reference and must outlive the parsing.
        run = [options] { return runRender(*options); };
    });
}

} // namespace kempt::cli
