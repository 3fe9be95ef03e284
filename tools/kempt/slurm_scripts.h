// The job scripts of `kempt farm slurm`: a job array that renders one share of the frames per
// task, and a check job that runs after it, lists the frames that are missing and tiles the
// contact sheet.
#pragma once

#include "tools/kempt/frame_shards.h"

#include <optional>
#include <string>
#include <vector>

namespace kempt::cli {

/// What the two scripts run. Paths are absolute, so that a node finds them whatever folder the
/// job starts in; they must lie on a file system every node sees.
struct FarmJob {
    std::string kempt; // the kempt binary (its plugins/ folder beside it)
    std::string scene;
    FrameSpan frames;
    int shards = 1;
    std::string pattern;   // output frames, as in /shared/shot/frame-%04d.png
    std::string sheet;     // the contact sheet the check job writes
    std::string logFolder; // the tasks' standard output and error
    std::string partition; // empty: the cluster's default
    std::string time;      // per task; empty: the partition's default
    int frameStep = 1;     // the scene's: the tasks render every frameStep-th frame of `frames`
    // The frames of each task when only some of `frames` are rendered (those a failed run left
    // missing), as runs; empty: task I renders share I/`shards` of `frames`.
    std::vector<std::vector<FrameSpan>> taskRuns;
    int cpusPerTask = 0; // CPUs each render task asks for; 0: the cluster's default (one)
};

/// `text` in single quotes for bash, with each ' written as '\''.
std::string shellQuoted(const std::string &text);

/// Why a job cannot be written as scripts (a partition or time that is not one word of the
/// characters Slurm accepts, a path with a line break or a blank where a directive holds it),
/// or nothing.
std::optional<std::string> farmJobProblem(const FarmJob &job);

std::string renderArrayScript(const FarmJob &job);

/// The check job's script: the contact sheet of every frame of the job, or, when some are
/// missing, the `kempt farm slurm ... --missing-only` line that renders only those again.
std::string checkScript(const FarmJob &job);

/// The command that submits the job again for only the frames missing on disk then, quoted
/// for the shell, as the check job prints it.
std::string missingOnlyCommand(const FarmJob &job);

} // namespace kempt::cli
