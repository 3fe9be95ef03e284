// Running another program (sbatch, or kempt itself for the demo's steps) without a shell in
// between, so that no argument is ever read as shell syntax.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kempt::cli {

struct ChildResult {
    int status = -1;    // exit status; -1 when it ended by a signal; 127 when it could not start
    std::string output; // its standard output, when collected
};

struct ChildOptions {
    std::string folder;         // working folder; empty: ours
    bool collectOutput = false; // else standard output passes through to ours
};

/// Runs `arguments[0]` (found on PATH when it has no slash) with the rest as its arguments and
/// waits for it. Standard error always passes through. Nothing when no process could be made.
std::optional<ChildResult> runChild(const std::vector<std::string> &arguments,
                                    const ChildOptions &options = {});

/// The absolute path of the running kempt binary.
std::string kemptExecutable();

} // namespace kempt::cli
