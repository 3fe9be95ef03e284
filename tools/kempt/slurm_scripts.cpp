/*
 * Builds the text of the Slurm job scripts and of the command that resubmits missing frames;
 * nothing is submitted or written to disk here. Callers should run farmJobProblem first, because
 * the builders put the partition, the time and the log folder into the text unquoted. Other paths
 * go through shellQuoted where a command uses them. checkScript embeds the result of
 * missingOnlyCommand, so a change to that command also changes what the check job prints.
 */
#include "tools/kempt/slurm_scripts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

namespace kempt::cli {

namespace {

// Empty text passes, so callers test for it first.
bool isWordOf(const std::string &text, const std::string &allowed)
{
    return std::all_of(text.begin(), text.end(), [&](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || allowed.find(c) != std::string::npos;
    });
}

bool hasControlByte(const std::string &text)
{
    // The cast matters where char is signed: bytes of UTF-8 names would be negative there and
    // count as control characters.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

/// One or more digits.
bool isNumber(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

/// Numbers joined by ':', at least `fewest` and at most `most` of them.
bool isColonNumbers(std::string_view text, int fewest, int most)
{
    int count = 0;
    for (;;) {
        const std::size_t colon = text.find(':');
        // An empty piece is not a number, so "1::2" and "5:" both fail. For "1:30:00" with a limit
        // of 3, count reaches 1, 2 and 3, and the last piece, having no colon after it, ends the
        // loop with success.
        if (!isNumber(text.substr(0, colon)) || ++count > most)
            return false;
        if (colon == std::string_view::npos)
            return count >= fewest;
        text.remove_prefix(colon + 1);
    }
}

/// The forms sbatch takes for --time: "minutes", "minutes:seconds", "hours:minutes:seconds",
/// "days-hours", "days-hours:minutes", "days-hours:minutes:seconds", or no limit.
bool isSlurmTime(std::string_view text)
{
    if (text == "UNLIMITED" || text == "INFINITE")
        return true;
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return isColonNumbers(text, 1, 3);
    // For "1-12" the part before the dash is 1 day and the rest is 12 hours. A second dash fails,
    // since it would land in a piece that must be all digits.
    return isNumber(text.substr(0, dash)) && isColonNumbers(text.substr(dash + 1), 1, 3);
}

std::string frameRangeText(FrameSpan frames)
{
    return std::to_string(frames.first) + "-" + std::to_string(frames.last);
}

/// The directives both scripts share.
std::string commonDirectives(const FarmJob &job)
{
    // An empty setting writes no directive at all, which leaves the choice to the cluster.
    std::string text;
    if (!job.partition.empty())
        text += "#SBATCH --partition=" + job.partition + "\n";
    if (!job.time.empty())
        text += "#SBATCH --time=" + job.time + "\n";
    return text;
}

} // namespace

std::string shellQuoted(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        // Bash has no escape inside single quotes, so the quote is closed, an escaped ' added and
        // the quote opened again: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::optional<std::string> farmJobProblem(const FarmJob &job)
{
    // The comma admits a list of partitions. Blanks and shell characters are refused, because the
    // name is written unquoted into directives and into the resubmit command.
    if (!job.partition.empty() && !isWordOf(job.partition, "_-.,"))
        return "--partition " + job.partition + " is not a partition name";
    if (!job.time.empty() && !isSlurmTime(job.time))
        return "--time " + job.time +
               " is not a Slurm time limit (minutes, M:S, H:M:S, D-H, D-H:M or D-H:M:S, as in "
               "30, 1:30:00 or 1-12)";
    // The scene path also appears in a comment line of the array script, where a line break would
    // end the comment and turn the rest into a command.
    for (const std::string *path : {&job.kempt, &job.scene, &job.pattern, &job.sheet})
        if (hasControlByte(*path))
            return "a path holds a line break or another control character: " + *path;
    if (hasControlByte(job.logFolder) ||
        std::any_of(job.logFolder.begin(), job.logFolder.end(), [](char c) {
            return c == ' ' || c == '%' || c == '\'' || c == '"' || c == '\\';
        }))
        // Slurm reads % in --output as a replacement symbol and a backslash as "replace
        // nothing", and neither can be escaped there.
        return "the log folder's path holds a blank, a quote, a backslash or %, which a job "
               "script's directives cannot carry: " +
               job.logFolder;
    return std::nullopt;
}

std::string renderArrayScript(const FarmJob &job)
{
    const bool someFrames = !job.taskRuns.empty();
    // A resubmission has one task per entry of taskRuns; otherwise there is one per shard. At
    // least one task is needed, as the array's last index is tasks - 1: 4 tasks give 0-3.
    const int tasks = someFrames ? int(job.taskRuns.size()) : job.shards;
    std::string text = "#!/bin/bash\n";
    if (someFrames)
        text += "# kempt: renders again the frames of " + frameRangeText(job.frames) + " of " +
                job.scene + " that were missing, in " + std::to_string(tasks) + " tasks.\n";
    else
        text += "# kempt: renders frames " + frameRangeText(job.frames) + " of " + job.scene +
                " in " + std::to_string(tasks) + " tasks, one contiguous share each.\n";
    text += "#SBATCH --job-name=kempt-render\n";
    text += "#SBATCH --array=0-" + std::to_string(tasks - 1) + "\n";
    text += "#SBATCH --ntasks=1\n";
    // Slurm replaces %A with the array's job ID and %a with the task index, so each task has its
    // own log.
    text += "#SBATCH --output=" + job.logFolder + "/render-%A_%a.log\n";
    if (job.cpusPerTask > 0)
        text += "#SBATCH --cpus-per-task=" + std::to_string(job.cpusPerTask) + "\n";
    text += commonDirectives(job);
    // Directives must all come before this line, because sbatch stops looking for them at the
    // first command.
    text += "set -euo pipefail\n";
    // Which host rendered which frames, for when one of them turns out wrong.
    text += "echo \"kempt: task $SLURM_ARRAY_TASK_ID on $(uname -n)\"\n";
    const std::string render = shellQuoted(job.kempt) + " render " + shellQuoted(job.scene);
    // As many render threads as the task was given CPUs on its node (one unless
    // --cpus-per-task), not one a core of the node: the node's other cores run other tasks.
    const std::string threads = " --threads \"${SLURM_CPUS_ON_NODE:-0}\"";
    if (!someFrames) {
        // With exec, kempt takes the place of bash and its exit status becomes the task's. Of 4
        // shards, the first task passes 0/4 and the last 3/4.
        text += "exec " + render + " --frames " + frameRangeText(job.frames) +
                " --shard \"$SLURM_ARRAY_TASK_ID/" + std::to_string(job.shards) + "\" -o " +
                shellQuoted(job.pattern) + threads + "\n";
        return text;
    }
    text += "case $SLURM_ARRAY_TASK_ID in\n";
    for (int i = 0; i < tasks; ++i) {
        std::string ranges;
        // The runs 3 to 5 and 9 to 9 become ranges=(3-5 9), a bash array with one element per
        // render call.
        for (const FrameSpan &run : job.taskRuns[std::size_t(i)])
            ranges += (ranges.empty() ? "" : " ") +
                      (run.first == run.last ? std::to_string(run.first) : frameRangeText(run));
        text += std::to_string(i) + ") ranges=(" + ranges + ") ;;\n";
    }
    text += "*) echo \"kempt: job array task $SLURM_ARRAY_TASK_ID has no frames\" >&2; exit 1 ;;\n";
    text += "esac\n";
    // Under set -e a failed render ends the task, leaving its later ranges unrendered for the
    // check job to find.
    text += "for range in \"${ranges[@]}\"; do\n";
    text += "  " + render + " --frames \"$range\" -o " + shellQuoted(job.pattern) + threads + "\n";
    text += "done\n";
    return text;
}

// Names the whole frame range and leaves out taskRuns, since which frames are missing is worked
// out when the command is run.
std::string missingOnlyCommand(const FarmJob &job)
{
    std::string text = shellQuoted(job.kempt) + " farm slurm " + shellQuoted(job.scene) +
                       " --frames " + frameRangeText(job.frames) + " --shards " +
                       std::to_string(job.shards) + " -o " + shellQuoted(job.pattern);
    // For /shared/shot/frame-%04d.png this is /shared/shot/contact-sheet.png. Only a different
    // sheet needs the option, so this path has to agree with the default of the farm command.
    const std::string defaultSheet =
        (std::filesystem::path(job.pattern).parent_path() / "contact-sheet.png").string();
    if (job.sheet != defaultSheet)
        text += " --sheet " + shellQuoted(job.sheet);
    if (!job.partition.empty())
        text += " --partition " + job.partition;
    if (!job.time.empty())
        text += " --time " + job.time;
    if (job.cpusPerTask > 0)
        text += " --cpus-per-task " + std::to_string(job.cpusPerTask);
    return text + " --missing-only";
}

std::string checkScript(const FarmJob &job)
{
    std::string text = "#!/bin/bash\n";
    text += "# kempt: runs when every render task has ended, failed or not; lists the frames\n"
            "# that are missing and the line that renders only those, or writes the contact\n"
            "# sheet when none is.\n";
    text += "#SBATCH --job-name=kempt-check\n";
    text += "#SBATCH --ntasks=1\n";
    text += "#SBATCH --output=" + job.logFolder + "/check-%j.log\n";
    text += commonDirectives(job);
    text += "set -euo pipefail\n";
    text += "echo \"kempt: checking frames " + frameRangeText(job.frames) + " on $(uname -n)\"\n";
    // As the condition of an if, a failing contact-sheet does not trip set -e, and the script goes
    // on to print the resubmit command.
    text += "if " + shellQuoted(job.kempt) + " contact-sheet " + shellQuoted(job.pattern) +
            " --frames " + frameRangeText(job.frames) + " --step " + std::to_string(job.frameStep) +
            " --every 4 -o " + shellQuoted(job.sheet) + "; then\n  exit 0\nfi\n";
    text += "echo 'kempt: to render only the missing frames again, run:' >&2\n";
    // The command already holds quoted paths and is quoted once more as a whole, so printf shows
    // it exactly as it should be typed.
    text += "printf '  %s\\n' " + shellQuoted(missingOnlyCommand(job)) + " >&2\n";
    // The check job itself ends as failed when the contact sheet could not be made.
    text += "exit 1\n";
    return text;
}

} // namespace kempt::cli
