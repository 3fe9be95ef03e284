// kempt demo [DIR]: the main job end to end on a head of its own. Each step is one of kempt's own
// documented commands, run from DIR as a child process exactly as the summary prints it, so that
// a user can repeat any step by hand and get the same files.
#include "hostapp/mesh/file_io.h"
#include "hostapp/mesh/mesh_file.h"
#include "hostapp/mesh/sample_mesh.h"
#include "tools/kempt/child_process.h"
#include "tools/kempt/commands.h"
#include "tools/kempt/frame_images.h"
#include "tools/kempt/frame_pattern.h"

#include "demo_inputs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kempt::cli {

namespace {

namespace fs = std::filesystem;

// Defaults for `kempt demo` with no arguments. The help texts in addDemoCommand repeat both values
// by hand, so a change here needs the same change there. The range of `frames` is checked in
// runDemo, not here.
struct DemoOptions {
    std::string folder = "kempt-demo";
    int frames = 48;
};

using Arguments = std::vector<std::string>;

// One numbered entry of the summary. runDemo runs `commands` in order and later prints them from
// the same vectors, so the text to copy matches what was run. `outputs` serves only the size
// listing: a name that is not on disk shows there without a size and stops nothing.
struct DemoStep {
    std::string title;
    std::string what;                // one line on what the step shows
    std::vector<Arguments> commands; // kempt's arguments, without the binary
    std::vector<std::string> outputs;
};

// Steps stand in the order they must run, since later commands read what earlier ones wrote:
// contact-sheet and gif, for one, read the frames of the render command before them. File names
// are relative to the demo folder, where each child process starts.
std::vector<DemoStep> demoSteps(int frames)
{
    // Frames count from 0, so the last number is one less than the count: 48 frames give the range
    // "0-47" here, `--frames 47` for animate and hair-0047.obj as the last mesh listed.
    const std::string range = "0-" + std::to_string(frames - 1);
    return {
        {"grow",
         "the Modeler tool grows hair on the head's Scalp, shaped by a guide, gravity and curl",
         {{"grow", "head.lwo", "--script", "groom.txt", "--fibers-only", "-o", "hair.lwo",
           "--preview", "preview.png", "--save-settings", "scalp.kset"},
          {"grow", "head.lwo", "--script", "groom.txt", "-o", "head+hair.obj"}},
         {"head.lwo", "groom.txt", "panel.png", "preview.png", "scalp.kset", "hair.lwo",
          "head+hair.obj"}},
        {"animate",
         "the head turns and stops; the anchor's dynamics make the hair trail and settle",
         {{"panel", "ZANTO_Lustra", "scene.toml", "--object", "hair", "--surface", "Fiber_Scalp",
           "--set", "lighting model=light hair", "--set", "Color randomize=25", "--set",
           "Fiber mapping=hair-colour"},
          {"panel", "ZANTO_Vcomp", "scene.toml", "--object", "hair", "--set", "cloned fiber qty=40",
           "--set", "cluster radius mm=10", "--set", "value jitter=25", "--set", "on=on"},
          {"animate", "scene.toml", "--frames", std::to_string(frames - 1), "-o", "hair-%04d.obj"}},
         {"scene.toml", "hair-colour.png", frameFileName("hair-%04d.obj", frames - 1)}},
        {"render",
         "every frame rendered with the hair shader and the fiber compositor",
         {{"render", "scene.toml", "--frames", range, "-o", "frames/frame-%04d.png"},
          {"contact-sheet", "frames/frame-%04d.png", "--frames", range, "--every", "4", "-o",
           "contact-sheet.png"},
          {"gif", "frames/frame-%04d.png", "--frames", range, "-o", "swing.gif"}},
         {"frames/frame-0000.png", "contact-sheet.png", "swing.gif"}},
    };
}

/// An argument as a shell would need it typed: bare when it is plain, else in single quotes.
std::string typed(const std::string &argument)
{
    // The plain set includes % and +, so frames/frame-%04d.png and head+hair.obj print bare, while
    // `Fiber mapping=hair-colour` holds a space and falls through to the quotes.
    if (argument.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                   "0123456789-_./=+%,:") == std::string::npos)
        return argument;
    std::string quoted = "'";
    // Inside single quotes a shell treats only the closing quote as special. Each quote in the
    // argument therefore closes the string, adds an escaped quote and opens a new string: it's
    // becomes 'it'\''s'.
    for (char c : argument)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Only for text that a person reads or pastes. runChild gets the argument vector itself, so the
// quoting here has no effect on what the demo runs.
std::string commandLine(const std::string &kempt, const Arguments &arguments)
{
    std::string line = kempt;
    for (const std::string &argument : arguments)
        line += " " + typed(argument);
    return line;
}

// Units change at powers of 1024: 900 gives "900 B", 2048 gives "2 KB" and 1572864 gives "1.5 MB".
// The branch is chosen before rounding, so 1048575 bytes shows as "1024 KB".
std::string humanSize(std::uintmax_t bytes)
{
    char text[32];
    if (bytes >= 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024 * 1024));
    else if (bytes >= 1024)
        std::snprintf(text, sizeof text, "%.0f KB", double(bytes) / 1024);
    else
        std::snprintf(text, sizeof text, "%ju B", bytes);
    return text;
}

// The std::string finds the text's length, and the inner braces then build the byte container from
// its two iterators. runDemo calls this inside its try block, where an exception becomes a message
// and EXIT_ERROR.
void writeInput(const fs::path &path, const char *text)
{
    const std::string content = text;
    host::writeFileAtomically(path.string(), {content.begin(), content.end()});
}

/// The hair's colour along the fibers: columns run from the root (dark brown) to the tip (a warm
/// light brown), and each row, one fiber in sixteen, is a little lighter or darker.
RgbImage hairColourMap()
{
    constexpr int MAP_WIDTH = 64;
    constexpr int MAP_HEIGHT = 16;
    constexpr double ROOT_COLOUR[3] = {62, 38, 24}, MIDDLE_COLOUR[3] = {138, 92, 56},
                     TIP_COLOUR[3] = {196, 156, 108};
    RgbImage image{MAP_WIDTH, MAP_HEIGHT, std::vector<std::uint8_t>(MAP_WIDTH * MAP_HEIGHT * 3)};
    for (int y = 0; y < MAP_HEIGHT; ++y) {
        // Because 7 and 16 share no factor, (y * 7) % 16 takes each value from 0 to 15 once, in a
        // scattered order, so neighbouring rows differ clearly. Row 0 gives 0.88, row 1 gives
        // 0.992, row 2 gives 1.104, and row 9 reaches the top, 1.12.
        const double shade = 0.88 + 0.24 * ((y * 7) % MAP_HEIGHT) / (MAP_HEIGHT - 1);
        for (int x = 0; x < MAP_WIDTH; ++x) {
            // Dividing by the width less one makes u exactly 1 in the last column, so column 0 is
            // the pure root colour and column 63 the pure tip. The two blends below meet at the
            // middle colour, which avoids a step between columns 31 and 32.
            const double u = double(x) / (MAP_WIDTH - 1);
            for (int k = 0; k < 3; ++k) {
                const double c =
                    u < 0.5 ? ROOT_COLOUR[k] + (MIDDLE_COLOUR[k] - ROOT_COLOUR[k]) * u * 2
                            : MIDDLE_COLOUR[k] + (TIP_COLOUR[k] - MIDDLE_COLOUR[k]) * (u - 0.5) * 2;
                // Adding 0.5 turns the cut to an integer into rounding: the darkest root red is 62
                // * 0.88 = 54.56 and is stored as 55. The brightest tip red comes to 220, so the
                // cap matters only if the colours or the shade are raised; a double beyond the
                // byte's range must not reach the cast.
                image.at(x, y)[k] = std::uint8_t(std::min(255.0, c * shade + 0.5));
            }
        }
    }
    return image;
}

// A file in `folder` that the demo would write over and that an earlier demo did not write, or
// empty. A folder whose scene.toml begins as the demo's does is an earlier demo's; any other
// file of the demo's names is the user's own (a project folder given as DIR).
std::string othersFileInTheWay(const fs::path &folder, int frames)
{
    // The overloads that take an error code do not throw on a file system error. A path that
    // cannot be examined counts as absent here, and runDemo then meets the problem when it makes
    // the folder or writes.
    std::error_code error;
    if (!fs::exists(folder, error))
        return {};
    const std::string scene = demoInputs::sceneFile;
    // The + 1 keeps the newline in the compared text, so a first line that only starts the same
    // way and then goes on does not match.
    const std::string firstLine = scene.substr(0, scene.find('\n') + 1);
    if (std::FILE *file = std::fopen((folder / "scene.toml").c_str(), "rb")) {
        std::string head(firstLine.size(), '\0');
        // A file shorter than the first line gives fewer bytes. Cutting `head` to the count that
        // was read makes the comparison fail instead of comparing padding.
        head.resize(std::fread(head.data(), 1, head.size(), file));
        std::fclose(file);
        if (head == firstLine)
            return {};
    }
    // This list is kept by hand and is not derived from demoSteps. A step that writes a new file
    // needs its name here too, or the check will not notice a user's file of that name.
    std::vector<std::string> names = {"head.lwo",      "groom.txt",         "scene.toml",
                                      "hair-colour.png", "hair.lwo",        "preview.png",
                                      "scalp.kset",    "panel.png",         "head+hair.obj",
                                      "head+hair.mtl", "contact-sheet.png", "swing.gif",
                                      frameFileName("hair-%04d.obj", frames - 1),
                                      frameFileName("hair-%04d.mtl", frames - 1)};
    for (int frame = 0; frame < frames; ++frame)
        names.push_back(frameFileName("frames/frame-%04d.png", frame));
    for (const std::string &name : names)
        if (fs::exists(folder / name, error))
            return (folder / name).string();
    return {};
}

// Both checks come before the first write, so a refused run leaves the folder as it was. After
// that the order is inputs, child processes, summary; the first failure ends the run, and the
// summary appears only when every command succeeded.
int runDemo(const DemoOptions &options)
{
    if (options.frames < 2 || options.frames > 480) {
        printError("--frames " + std::to_string(options.frames) + " is not a demo length",
                   "Give 2 to 480 frames (the demo's scene moves over its first 48).");
        return EXIT_USAGE;
    }
    const fs::path folder = options.folder;
    if (const std::string inTheWay = othersFileInTheWay(folder, options.frames);
        !inTheWay.empty()) {
        printError(inTheWay + " is not the demo's: the demo would write over it",
                   "Give the demo a folder of its own (kempt demo DIR), or an earlier demo's.");
        return EXIT_ERROR;
    }
    std::error_code error;
    // Making `frames` also makes the demo folder above it. Folders that already exist are no
    // error, which lets an earlier demo's folder be used again.
    fs::create_directories(folder / "frames", error);
    if (error) {
        printError(options.folder + ": the demo's folder cannot be made (" + error.message() + ")",
                   "Give a folder you can write to: kempt demo DIR.");
        return EXIT_ERROR;
    }
    try {
        host::writeMesh(host::demoHeadMesh(), (folder / "head.lwo").string());
        writeInput(folder / "groom.txt", demoInputs::groomScript);
        writeInput(folder / "scene.toml", demoInputs::sceneFile);
        writePng(hairColourMap(), (folder / "hair-colour.png").string());
    } catch (const std::exception &e) {
        printError(e.what(), "Give a folder you can write to: kempt demo DIR.");
        return EXIT_ERROR;
    }

    const std::string kempt = kemptExecutable();
    // The binary as the summary's commands name it from inside the demo folder: relative when it
    // is near (../build/kempt), else absolute.
    const fs::path shown = fs::relative(kempt, fs::absolute(folder), error);
    // The prefix test allows at most two levels up: ../../build/kempt counts as near,
    // ../../../build/kempt does not. An error or an empty result, when no relative path exists,
    // also falls back to the full name.
    const bool near = !error && !shown.empty() && shown.string().rfind("../../../", 0) != 0;
    // A shell looks up a name without a slash on PATH, so a binary in the demo folder itself is
    // shown as ./kempt.
    const std::string kemptFromFolder =
        !near ? kempt : (shown.has_parent_path() ? "" : "./") + shown.string();

    using Clock = std::chrono::steady_clock;
    const Clock::time_point demoStart = Clock::now();
    const std::vector<DemoStep> steps = demoSteps(options.frames);
    std::vector<double> seconds;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const DemoStep &step = steps[i];
        std::fprintf(stderr, "kempt demo: %zu/%zu %s: %s\n", i + 1, steps.size(),
                     step.title.c_str(), step.what.c_str());
        const Clock::time_point stepStart = Clock::now();
        for (const Arguments &command : step.commands) {
            Arguments arguments{kempt};
            arguments.insert(arguments.end(), command.begin(), command.end());
            // The child starts in the demo folder, which is what makes the relative names in
            // demoSteps resolve. It is started by the name from kemptExecutable; the shorter
            // relative form is for printing only.
            const std::optional<ChildResult> result = runChild(arguments, {folder.string(), false});
            // An empty result carries no exit status, so the message leaves the status out in that
            // case. The hint prints the failed command alone, since the commands before it have
            // already left their files.
            if (!result || result->status != 0) {
                printError(
                    "the demo's " + step.title + " step failed" +
                        (result ? " (exit status " + std::to_string(result->status) + ")" : ""),
                    "Its message is above. To repeat it, from " + options.folder +
                        "/ run: " + commandLine(kemptFromFolder, command));
                return EXIT_ERROR;
            }
        }
        // One entry per finished step. A failed step returns above, so the summary can index
        // `seconds` and `steps` with the same i.
        seconds.push_back(std::chrono::duration<double>(Clock::now() - stepStart).count());
    }
    const double total = std::chrono::duration<double>(Clock::now() - demoStart).count();

    std::printf("kempt demo: from a bare head to rendered, moving hair in %s/ (%.1f s)\n\n",
                options.folder.c_str(), total);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        std::printf("%zu. %-8s %5.1f s  %s\n", i + 1, steps[i].title.c_str(), seconds[i],
                    steps[i].what.c_str());
        for (const std::string &output : steps[i].outputs) {
            // `error` is set or cleared by this call and read on the next line. If the size cannot
            // be read, the name is still listed with an empty size.
            const std::uintmax_t size = fs::file_size(folder / output, error);
            std::printf("     %-24s %s\n", output.c_str(), error ? "" : humanSize(size).c_str());
        }
    }
    std::printf("\nEvery step by hand, from %s/:\n", options.folder.c_str());
    for (const DemoStep &step : steps)
        for (const Arguments &command : step.commands)
            std::printf("  %s\n", commandLine(kemptFromFolder, command).c_str());
    // The 4 must agree with `--every 4` in demoSteps.
    std::printf("\nLook at contact-sheet.png first: every 4th frame with its number.\n");
    return EXIT_OK;
}

} // namespace

void addDemoCommand(CLI::App &app, CommandRun &run)
{
    // CLI11 writes parsed values through references into this object after this function has
    // returned. The shared pointer held by the callback keeps it alive until then.
    auto options = std::make_shared<DemoOptions>();
    CLI::App *command = app.add_subcommand(
        "demo", "Grow hair on a head of its own, animate and render it, into one folder: the "
                "frames, a contact sheet and a GIF, and the commands of each step (start here)");
    command->add_option("DIR", options->folder, "the folder to write into (default kempt-demo)");
    command->add_option("--frames", options->frames,
                        "how many frames to render, from frame 0 (default 48)");
    // Parsing only stores the work in `run`; the caller starts it later. The inner lambda takes
    // its own copy of the pointer, while `run` is held by reference and must outlive the parsing.
    command->callback([options, &run] { run = [options] { return runDemo(*options); }; });
}

} // namespace kempt::cli
