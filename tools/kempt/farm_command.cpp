// kempt farm slurm SCENE: renders a frame range on a Slurm cluster as a job array, one task per
// share of the frames, and a check job after it that reports missing frames and writes the
// contact sheet. The scripts are submitted with sbatch; --dry-run prints them instead, and
// --missing-only submits tasks for only the frames that are not on disk.
#include "hostapp/mesh/file_io.h"
#include "hostapp/render/renderer.h"
#include "tools/kempt/child_process.h"
#include "tools/kempt/commands.h"
#include "tools/kempt/frame_options.h"
#include "tools/kempt/frame_pattern.h"
#include "tools/kempt/slurm_scripts.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kempt::cli {

namespace {

namespace fs = std::filesystem;

// Values as typed, before any check. An empty string means the option was not given. `cpusPerTask`
// is optional so that a typed 0 can be refused while an absent option leaves the choice to the
// cluster.
struct FarmOptions {
    std::string scene;
    std::string frames;
    int shards = 0;
    std::string pattern;
    std::string sheet;
    std::string partition;
    std::string time;
    bool dryRun = false;
    bool missingOnly = false;
    std::optional<int> cpusPerTask;
};

// stat follows symbolic links, so a link to a frame counts as the frame. A folder of that name, or
// a path that cannot be examined, does not, and the frame is then treated as missing.
bool isRegularFile(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

/// The frames of `frames` (a frame list with `step`) that `pattern` names no file for.
std::vector<int> missingFrames(FrameSpan frames, int step, const std::string &pattern)
{
    std::vector<int> missing;
    // The step belongs to the question: with frames 0-10 and step 2, an absent frame 3 is not
    // missing, because the scene does not render it. The caller passes a step of at least 1.
    for (int frame : host::render::frameList(frames.first, frames.last, step))
        if (!isRegularFile(frameFileName(pattern, frame)))
            missing.push_back(frame);
    return missing;
}

/// "4-7, 9": `frames` (ascending, `step` apart where they follow one another) in runs.
std::string runsText(const std::vector<int> &frames, int step)
{
    std::string text;
    for (std::size_t i = 0; i < frames.size();) {
        // j runs on while the next frame is exactly one step further, and the loop then continues
        // after it. With step 2, the frames 0, 2, 4, 8 give "0-4, 8"; a run of one frame gets no
        // dash.
        std::size_t j = i;
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + step)
            ++j;
        text += (text.empty() ? "" : ", ") + std::to_string(frames[i]);
        if (j > i)
            text += "-" + std::to_string(frames[j]);
        i = j + 1;
    }
    return text;
}

/// The job id of `sbatch --parsable` ("123" or "123;cluster"), or nothing.
std::optional<std::string> parsableJobId(const std::string &out)
{
    // Cutting at the first semicolon or newline turns "123;cluster" into "123". If neither occurs,
    // the whole text is kept.
    std::string id = out.substr(0, out.find_first_of(";\n"));
    // The id goes into the dependency argument of the next sbatch call and into the commands
    // printed for the user, so anything but digits counts as no id.
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return id;
}

// Returns the job id, or nothing once the error has been printed, so callers only need to stop.
// The script file must be the last argument, because the refusal message names it with back().
std::optional<std::string> submit(const std::vector<std::string> &arguments)
{
    // `true` is passed here because the output is read below for the job id; the demo passes false
    // and does not read it.
    const std::optional<ChildResult> result = runChild(arguments, {"", true});
    // 127 is the status by which shells report a command that was not found, so it gets the hint
    // about PATH rather than the one about a refused job.
    if (!result || result->status == 127) {
        printError("sbatch could not be run",
                   "Run kempt farm slurm on a machine where Slurm's sbatch is on PATH, or give "
                   "--dry-run to see the scripts.");
        return std::nullopt;
    }
    const std::optional<std::string> id = parsableJobId(result->output);
    // A zero status alone is not enough: without a readable id the check job could not be tied to
    // the render job.
    if (result->status != 0 || !id) {
        printError("sbatch refused " + arguments.back() + " (exit status " +
                       std::to_string(result->status) + ")",
                   "Its message is above; check --partition and --time against sinfo.");
        return std::nullopt;
    }
    return id;
}

// Works from cheap to costly: options, then the scene, then names, then the scripts. Nothing is
// written or submitted until all of these have passed, and --dry-run or a complete set of frames
// returns before the first write.
int runFarmSlurm(const FarmOptions &options)
{
    if (options.shards < 1) {
        printError("--shards " + std::to_string(options.shards) + " is not a task count",
                   "Give the number of array tasks, 1 or more.");
        return EXIT_USAGE;
    }
    if (options.cpusPerTask && *options.cpusPerTask < 1) {
        printError("--cpus-per-task " + std::to_string(*options.cpusPerTask) +
                       " is not a CPU count",
                   "Give the CPUs each render task should have, 1 or more.");
        return EXIT_USAGE;
    }
    if (!checkFramePattern("-o", options.pattern, "/shared/shot/frame-%04d.png"))
        return EXIT_USAGE;
    std::optional<FrameSpan> asked;
    // The assignment inside the condition runs only when --frames was given, so `asked` stays
    // empty otherwise and the scene's own range is used further down.
    if (!options.frames.empty() && !(asked = framesOption(options.frames)))
        return EXIT_USAGE;

    // The scene is read here, so that a bad one fails now rather than on every node.
    const std::optional<host::Scene> scene = readSceneReporting(options.scene, false);
    if (!scene)
        return EXIT_ERROR;
    const FrameSpan frames = asked ? *asked : FrameSpan{scene->firstFrame, scene->lastFrame};

    FarmJob job;
    job.kempt = kemptExecutable();
    // Full paths, so that the scripts do not depend on the folder a job starts in. The normal form
    // is worked out from the text alone: ./out/../f.png under /shared becomes /shared/f.png
    // without looking at the disk.
    job.scene = fs::absolute(options.scene).lexically_normal().string();
    job.frames = frames;
    job.frameStep = scene->frameStep;
    job.shards = options.shards;
    job.pattern = fs::absolute(options.pattern).lexically_normal().string();
    const fs::path outputFolder = fs::path(job.pattern).parent_path();
    // Without --sheet the sheet goes beside the frames. Both forms end up absolute and normalised
    // like the pattern, which the comparison with frame names below relies on.
    job.sheet = options.sheet.empty() ? (outputFolder / "contact-sheet.png").string()
                                      : fs::absolute(options.sheet).lexically_normal().string();
    // The check job writes the sheet once every task has ended: a name it would refuse, or one
    // of the frames it would replace, is told now rather than after the render.
    if (!options.sheet.empty()) {
        if (!checkFrameExtension("--sheet", options.sheet, ".png", "contact-sheet.png"))
            return EXIT_USAGE;
        // A step of 0 or less would keep the loop below from ending, so it counts as 1.
        const int step = scene->frameStep > 0 ? scene->frameStep : 1;
        // The counter is wider than int so that adding the step to a last frame near the largest
        // int cannot overflow. The cast back is exact, since the loop keeps `frame` between the
        // two int ends.
        for (long long frame = frames.first; frame <= frames.last; frame += step)
            if (frameFileName(job.pattern, int(frame)) == job.sheet) {
                printError("--sheet " + options.sheet + " is frame " + std::to_string(frame) +
                               " of " + options.pattern + ": the sheet would replace it",
                           "Give the sheet a name of its own, as in contact-sheet.png.");
                return EXIT_USAGE;
            }
    }
    job.logFolder = (outputFolder / "slurm").string();
    job.partition = options.partition;
    job.time = options.time;
    // In the job, 0 stands for "not given". It cannot be confused with a typed value, since those
    // below 1 were refused at the top.
    job.cpusPerTask = options.cpusPerTask.value_or(0);
    // Checked while `taskRuns` is still empty, and before any script text is built from these
    // names.
    if (const std::optional<std::string> problem = farmJobProblem(job)) {
        printError(*problem, "Give plain names: Slurm reads them from the job script.");
        return EXIT_USAGE;
    }

    std::string missingText; // "the 4 missing frames of 0-11: 4-7"
    if (options.missingOnly) {
        const int step = scene->frameStep > 0 ? scene->frameStep : 1;
        // Looks at the disk at the time of submission. Frames that running tasks have yet to write
        // count as missing too.
        const std::vector<int> missing = missingFrames(frames, step, job.pattern);
        if (missing.empty()) {
            std::printf("every frame of %d-%d is there (%s): nothing to submit\n", frames.first,
                        frames.last, job.pattern.c_str());
            return EXIT_OK;
        }
        missingText = "the " + std::to_string(missing.size()) + " missing frames of " +
                      std::to_string(frames.first) + "-" + std::to_string(frames.last) + ": " +
                      runsText(missing, step);
        // Only --missing-only fills `taskRuns`. While it is empty the job stands for equal
        // treatment of the whole range by `shards` tasks, and both the task count and the closing
        // message below depend on that distinction.
        job.taskRuns = shareRuns(missing, options.shards, step);
    }
    const int tasks = job.taskRuns.empty() ? job.shards : int(job.taskRuns.size());

    const std::string renderScript = renderArrayScript(job);
    const std::string check = checkScript(job);
    // Prints the same two strings that would be written to the files. RENDER_JOB_ID stays as a
    // word in the output because the real id exists only after the first submission.
    if (options.dryRun) {
        std::printf("# %s/render.sbatch\n%s\n# %s/check.sbatch\n%s", job.logFolder.c_str(),
                    renderScript.c_str(), job.logFolder.c_str(), check.c_str());
        std::printf("\n# submitted as:\n#   sbatch --parsable %s/render.sbatch\n"
                    "#   sbatch --parsable --dependency=afterany:RENDER_JOB_ID %s/check.sbatch\n",
                    job.logFolder.c_str(), job.logFolder.c_str());
        return EXIT_OK;
    }

    const std::string renderFile = job.logFolder + "/render.sbatch";
    const std::string checkFile = job.logFolder + "/check.sbatch";
    try {
        // The log folder lies inside the output folder, so this makes both. It has to exist before
        // the jobs start, because Slurm does not create the folder of a log file.
        fs::create_directories(job.logFolder);
        host::writeFileAtomically(renderFile, {renderScript.begin(), renderScript.end()});
        host::writeFileAtomically(checkFile, {check.begin(), check.end()});
    } catch (const std::exception &e) {
        printError(std::string("the job scripts cannot be written: ") + e.what(),
                   "The output folder must be writable, on a file system every node sees.");
        return EXIT_ERROR;
    }

    // The render job goes first because the check job's dependency needs its id.
    const std::optional<std::string> renderId = submit({"sbatch", "--parsable", renderFile});
    if (!renderId)
        return EXIT_ERROR;
    // afterany, not afterok: the check job must also run when a task failed, to say which
    // frames it left missing.
    const std::optional<std::string> checkId =
        submit({"sbatch", "--parsable", "--dependency=afterany:" + *renderId, checkFile});
    // By now the render array is already queued, and nothing here takes it back. The user
    // therefore gets its id and the command to cancel it.
    if (!checkId) {
        std::fprintf(stderr,
                     "       The render job array %s was submitted; cancel it with "
                     "scancel %s.\n",
                     renderId->c_str(), renderId->c_str());
        return EXIT_ERROR;
    }

    // A --missing-only run has gaps, so "frames 0-11" would mislead; it prints the prepared list
    // of runs instead.
    if (job.taskRuns.empty())
        std::printf("submitted render job array %s (%d tasks, frames %d-%d) and check job %s\n",
                    renderId->c_str(), tasks, frames.first, frames.last, checkId->c_str());
    else
        std::printf("submitted render job array %s (%d tasks, %s) and check job %s\n",
                    renderId->c_str(), tasks, missingText.c_str(), checkId->c_str());
    std::printf("watch:   squeue -j %s,%s\n", renderId->c_str(), checkId->c_str());
    std::printf("after:   sacct -j %s,%s --format=JobID,State,Elapsed,ExitCode\n",
                renderId->c_str(), checkId->c_str());
    std::printf("logs:    %s/render-%s_*.log, %s/check-%s.log\n", job.logFolder.c_str(),
                renderId->c_str(), job.logFolder.c_str(), checkId->c_str());
    // The pattern is passed as an argument and not as the format, so its %04d is printed as it
    // stands.
    std::printf("result:  %s, then %s\n", job.pattern.c_str(), job.sheet.c_str());
    return EXIT_OK;
}

} // namespace

void addFarmCommand(CLI::App &app, CommandRun &run)
{
    // Shared by the option bindings and the stored run, as CLI11 fills these fields only after
    // this function has returned.
    auto options = std::make_shared<FarmOptions>();
    CLI::App *farm = app.add_subcommand("farm", "Render a frame range on a cluster's scheduler");
    // `kempt farm` alone does nothing, so the parser insists on naming a scheduler.
    farm->require_subcommand(1);
    CLI::App *slurm = farm->add_subcommand(
        "slurm", "Submit a Slurm job array (one task per share of the frames) and a check job");
    slurm->add_option("SCENE", options->scene, "the scene file (TOML)")->required();
    slurm->add_option("--frames", options->frames, "the range, as in 0-47 (default: the scene's)");
    slurm->add_option("--shards", options->shards, "array tasks, each rendering one share")
        ->required();
    slurm
        ->add_option("-o,--output", options->pattern,
                     "output frames on a shared folder, as in "
                     "/shared/shot/frame-%04d.png")
        ->required();
    slurm->add_option("--sheet", options->sheet,
                      "the contact sheet (default: contact-sheet.png beside the frames)");
    slurm->add_option("--partition", options->partition, "the Slurm partition");
    slurm->add_option("--time", options->time, "time limit per task, as in 1:00:00");
    // Bound to an optional, which stays empty unless the option is typed; runFarmSlurm depends on
    // that to tell "absent" from 0.
    slurm->add_option("--cpus-per-task", options->cpusPerTask,
                      "CPUs for each render task, which renders with as many threads "
                      "(default: the cluster's, one as a rule)");
    slurm->add_flag("--dry-run", options->dryRun, "print the scripts, submit nothing");
    slurm->add_flag("--missing-only", options->missingOnly,
                    "render only the frames of the range that are not on disk (after a task "
                    "failed); the check job still checks the whole range");
    // The callback only records what to run. The work starts once the caller invokes `run`, with
    // the options kept alive by the captured pointer.
    slurm->callback([options, &run] { run = [options] { return runFarmSlurm(*options); }; });
}

} // namespace kempt::cli
