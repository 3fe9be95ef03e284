#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace kempt::cli {

/// Exit codes of kempt.
enum ExitCode { EXIT_OK = 0, EXIT_ERROR = 1, EXIT_USAGE = 2 };

/// A subcommand registers its options on the app and leaves the work to run in `run`, which
/// the main function calls after parsing.
using CommandRun = std::function<int()>;

void addServersCommand(CLI::App &app, CommandRun &run);
void addGrowCommand(CLI::App &app, CommandRun &run);
void addAnimateCommand(CLI::App &app, CommandRun &run);
void addPanelCommand(CLI::App &app, CommandRun &run);
void addContactSheetCommand(CLI::App &app, CommandRun &run);
void addFarmCommand(CLI::App &app, CommandRun &run);
void addGifCommand(CLI::App &app, CommandRun &run);
void addDemoCommand(CLI::App &app, CommandRun &run);
void addRenderCommand(CLI::App &app, CommandRun &run);

/// Prints a failure the way every command does: the problem, then the advice on its own line.
void printError(const std::string &problem, const std::string &advice = "");

} // namespace kempt::cli
