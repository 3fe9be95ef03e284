// kempt gif PATTERN --frames A-B -o OUT.gif: the frames of a range as one looping animation.
#include "hostapp/services/output_file.h"
#include "tools/kempt/animated_gif.h"
#include "tools/kempt/commands.h"
#include "tools/kempt/frame_images.h"
#include "tools/kempt/frame_options.h"
#include "tools/kempt/frame_pattern.h"
#include "tools/kempt/frame_shards.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kempt::cli {

namespace {

// The initial values here are also what the help text shows as defaults.
struct GifCommandOptions {
    std::string pattern;
    std::string frames;
    GifOptions gif;
    double fps = 24;
    std::string output = "animation.gif";
};

// Checks every option before touching a frame, so a mistyped one returns EXIT_USAGE with nothing
// written; a failure while making the animation returns EXIT_ERROR.
int runGif(const GifCommandOptions &options)
{
    // No frames text is passed on, so a plain name without a conversion is refused even when the
    // range is a single frame.
    if (!checkFramePattern("", options.pattern, "frames/frame-%04d.png"))
        return EXIT_USAGE;
    const std::optional<FrameSpan> span = framesOption(options.frames);
    if (!span)
        return EXIT_USAGE;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(options.fps >= 1 && options.fps <= 100)) {
        printError("--fps must be 1 to 100", "GIF delays are whole hundredths of a second.");
        return EXIT_USAGE;
    }
    // The length test comes first because substr would throw on a name shorter than four
    // characters. The comparison is case-sensitive: OUT.GIF is refused.
    if (options.output.size() < 4 || options.output.substr(options.output.size() - 4) != ".gif") {
        printError("-o " + options.output + " does not name a .gif file",
                   "kempt gif writes GIF; give a name ending in .gif.");
        return EXIT_USAGE;
    }
    std::vector<std::string> paths;
    for (int frame = span->first; frame <= span->last; ++frame)
        paths.push_back(frameFileName(options.pattern, frame));
    GifOptions gif = options.gif;
    // Rounds to the nearest hundredth: 24 fps gives 4.17 and so a delay of 4, which plays at 25
    // fps. The limits above keep the delay between 1 and 100.
    gif.delayHundredths = int(100.0 / options.fps + 0.5);
    if (!writeFramePicture([&] { writeAnimatedGif(paths, gif, options.output); }, "kempt gif"))
        return EXIT_ERROR;
    std::fprintf(stderr, "kempt: wrote %s: %zu frames\n", options.output.c_str(), paths.size());
    return EXIT_OK;
}

} // namespace

void addGifCommand(CLI::App &app, CommandRun &run)
{
    // Shared ownership keeps the options alive after this function returns: the parser fills them
    // in later, and the stored run reads them later still.
    auto options = std::make_shared<GifCommandOptions>();
    CLI::App *command = app.add_subcommand(
        "gif", "Make a looping animated GIF of a frame range; the frames must all be of one size");
    // Called while the options are being declared, before parsing, so it still sees the initial
    // values.
    const auto byDefault = [](const auto &value) {
        std::ostringstream text;
        text << " (default " << value << ")";
        return text.str();
    };
    command->add_option("PATTERN", options->pattern, "the frames, as in frames/frame-%04d.png")
        ->required()
        ->type_name("");
    command->add_option("--frames", options->frames, "the range, as in 0-47")
        ->required()
        ->type_name("A-B");
    command
        ->add_option("--width", options->gif.width,
                     "width in pixels" + byDefault(options->gif.width))
        ->type_name("PIXELS");
    command->add_option("--fps", options->fps, "frames per second" + byDefault(options->fps))
        ->type_name("N");
    command
        ->add_option("-o,--output", options->output,
                     "the animation, a .gif file" + byDefault(options->output))
        ->type_name("GIF");
    // Parsing only stores the work in run, and the caller starts it. As run is captured by
    // reference, it must outlive the parse.
    command->callback([options, &run] { run = [options] { return runGif(*options); }; });
}

} // namespace kempt::cli
