// kempt contact-sheet PATTERN --frames A-B [--step S]: checks that every frame of the range (every
// S-th, as a scene's frame_step renders them) exists and tiles every N-th of them, with its
// number, into one picture.
#include "hostapp/services/output_file.h"
#include "tools/kempt/commands.h"
#include "tools/kempt/contact_sheet.h"
#include "tools/kempt/frame_images.h"
#include "tools/kempt/frame_options.h"
#include "tools/kempt/frame_pattern.h"
#include "tools/kempt/frame_shards.h"

#include <sys/stat.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kempt::cli {

namespace {

// Registers the subcommand and does its work. Parsing fills a shared options struct, and the
// stored run function later passes it to runContactSheet. That checks the options, then walks the
// frame range once, gathering the missing frames and the tiles to draw, and draws the sheet only
// when nothing is missing. Wrong options, or an output that is itself one of the frames, end with
// EXIT_USAGE; missing frames or a sheet that could not be made end with EXIT_ERROR.
struct ContactSheetOptions {
    std::string pattern;
    std::string frames;
    int step = 1;
    // Counts the frames that --step leaves: with step 2 and every 3, the range 0-47 tiles frames
    // 0, 6, 12 and so on.
    int every = 1;
    ContactSheetLayout layout;
    std::string output = "contact-sheet.png";
};

// stat follows symbolic links, so a link to a regular file counts. `info` describes the file for
// the caller and is meaningful here only when the result is true.
bool isRegularFile(const std::string &path, struct stat &info)
{
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

/// "3, 7-9, 12": the frames in runs.
std::string frameList(const std::vector<int> &frames)
{
    std::string text;
    for (std::size_t i = 0; i < frames.size();) {
        // Grows j to the end of the run that starts at i. The list must be ascending: for 3, 7, 8,
        // 9, 12 the second run starts at index 1 and ends at index 3, giving "7-9". Frames missed
        // at a step of 2 are never consecutive, so they are listed singly.
        std::size_t j = i;
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1)
            ++j;
        if (!text.empty())
            text += ", ";
        text += std::to_string(frames[i]);
        if (j > i)
            text += "-" + std::to_string(frames[j]);
        i = j + 1;
    }
    return text;
}

int runContactSheet(const ContactSheetOptions &options)
{
    if (!checkFramePattern("", options.pattern, "frames/frame-%04d.png"))
        return EXIT_USAGE;
    const std::optional<FrameSpan> span = framesOption(options.frames);
    if (!span)
        return EXIT_USAGE;
    // A step of 0 would keep the loop below on one frame forever, and a negative one would walk
    // away from the end of the range.
    if (options.step < 1) {
        printError("--step " + std::to_string(options.step) + " is not a frame step",
                   "Give the scene's frame_step: 1 for every frame, 2 for every other.");
        return EXIT_USAGE;
    }
    if (!checkFrameExtension("-o", options.output, ".png", "contact-sheet.png"))
        return EXIT_USAGE;
    // `every` is a divisor below, so 0 must not get that far, and a negative value would turn into
    // a huge unsigned one.
    if (options.every < 1) {
        printError("--every " + std::to_string(options.every) + " is not a step",
                   "Give 1 to tile every frame, 4 for every 4th.");
        return EXIT_USAGE;
    }

    // A sheet written over one of its frames would lose that frame: the same file under any
    // name (./, a link) is refused.
    struct stat sheet {};
    // An output that does not exist yet could only be a missing frame of the range, and missing
    // frames stop the run anyway.
    const bool sheetExists = isRegularFile(options.output, sheet);
    std::vector<int> missing;
    std::vector<SheetFrame> tiles;
    std::size_t total = 0;
    // The counter is wider than int so that stepping past a `last` near the int limit cannot
    // overflow. `total` counts the frames looked for, missing ones included, since `continue`
    // still runs the increment.
    for (long long frame = span->first; frame <= span->last; frame += options.step, ++total) {
        const std::string path = frameFileName(options.pattern, int(frame));
        struct stat info {};
        if (!isRegularFile(path, info)) {
            // The walk goes on after a missing frame so that one message can name them all.
            missing.push_back(int(frame));
            continue;
        }
        // Device and inode together identify a file whatever path leads to it. This comes before
        // the --every test, so frames that would not be tiled are protected too.
        if (sheetExists && info.st_dev == sheet.st_dev && info.st_ino == sheet.st_ino) {
            printError("-o " + options.output + " is frame " + std::to_string(frame) + " of " +
                           options.pattern + ": the sheet would replace it",
                       "Give the sheet a name of its own, as in contact-sheet.png.");
            return EXIT_USAGE;
        }
        // Goes by position in the range, not by frame number: 10-20 with every 4 tiles 10, 14 and
        // 18.
        if (total % std::size_t(options.every) == 0)
            tiles.push_back({int(frame), path});
    }
    if (!missing.empty()) {
        printError(std::to_string(missing.size()) + " of " + std::to_string(total) +
                       " frames are missing (" + options.pattern + "): " + frameList(missing),
                   missing.size() == total
                       ? "None is there: check that the pattern names the frames as they were "
                         "written (kempt render -o), or render them with kempt render SCENE "
                         "--frames A-B."
                       : "Their render tasks failed or have not run; render them again with "
                         "kempt render SCENE --frames A-B.");
        return EXIT_ERROR;
    }
    // The column count and tile width are not checked above; writeContactSheet refuses bad ones by
    // throwing.
    if (!writeFramePicture([&] { writeContactSheet(tiles, options.layout, options.output); },
                           "kempt contact-sheet"))
        return EXIT_ERROR;
    // The count is of the frames tiled, which --every can make smaller than the number checked.
    std::fprintf(stderr, "kempt: wrote %s: %zu of frames %d-%d\n", options.output.c_str(),
                 tiles.size(), span->first, span->last);
    return EXIT_OK;
}

} // namespace

void addContactSheetCommand(CLI::App &app, CommandRun &run)
{
    // Shared because the parser writes into these fields after this function has returned, and the
    // run function reads them later still.
    auto options = std::make_shared<ContactSheetOptions>();
    CLI::App *command = app.add_subcommand(
        "contact-sheet", "Check that a range of frames exists and tile them into one picture "
                         "(PNG); the frames must all be of one size");
    // Called while the options are registered, before parsing, so the help text shows the struct's
    // initial values and follows them when they change.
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
        ->add_option("--step", options->step,
                     "check only every S-th frame of the range, as the scene's frame_step "
                     "renders them" +
                         byDefault(options->step))
        ->type_name("S");
    command
        ->add_option("--every", options->every,
                     "tile every N-th frame (all are checked)" + byDefault(options->every))
        ->type_name("N");
    command
        ->add_option("--columns", options->layout.columns,
                     "tiles per row" + byDefault(options->layout.columns))
        ->type_name("N");
    command
        ->add_option("--tile-width", options->layout.tileWidth,
                     "width of a tile in pixels" + byDefault(options->layout.tileWidth))
        ->type_name("PIXELS");
    command
        ->add_option("-o,--output", options->output,
                     "the sheet, a PNG file" + byDefault(options->output))
        ->type_name("PNG");
    // The callback only stores the work. `run` is captured by reference and must outlive parsing,
    // while the inner lambda holds its own share of the options.
    command->callback([options, &run] { run = [options] { return runContactSheet(*options); }; });
}

} // namespace kempt::cli
