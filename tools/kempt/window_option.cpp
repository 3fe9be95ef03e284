// --window and --record: panels in real windows for the user, and what the user did written as
// a panel script.
#include "tools/kempt/window_option.h"

#include "tools/kempt/commands.h"

#include <cstdio>

namespace kempt::cli {

// The parser writes straight into options, which must therefore outlive the parsing.
void addWindowOptions(CLI::App &command, WindowOptions &options)
{
    command.add_flag("--window", options.window,
                     "open the panels in windows for the mouse and keys once the script's "
                     "actions have run (needs a display; without one the run stays headless)");
    command
        .add_option("--record", options.record,
                    "with --window: write the run's script and every action made in the "
                    "windows to FILE as a panel script that replays it headless")
        ->type_name("FILE");
}

bool checkWindowOptions(const WindowOptions &options, bool cancel)
{
    // Testing both combinations before the run starts means nothing has been rendered or recorded
    // when one is refused.
    if (!options.record.empty() && !options.window) {
        printError("--record writes what is done in the windows and needs --window",
                   "Add --window, or leave --record out.");
        return false;
    }
    if (cancel && options.window) {
        printError("--cancel closes the panel before anyone can use its window",
                   "Leave --cancel out; the window's Cancel button closes it with Cancel.");
        return false;
    }
    return true;
}

WindowRun::WindowRun(const WindowOptions &options, const std::string &scriptPath,
                     const std::string &command)
    : options_(options)
{
    // Depends on --record alone, so a recorder exists even when no display is found and the run
    // stays headless.
    if (!options.record.empty()) {
        recorder_ = std::make_unique<host::ScriptRecorder>();
        recorder_->setHeader("recorded by kempt in a window; replay it with: " + command);
        if (!scriptPath.empty())
            recorder_->setStart(host::PanelScript::fromFile(scriptPath));
    }
    if (!options.window)
        return;
    std::string why;
    if (!host::WindowDriver::displayAvailable(why)) {
        std::fprintf(stderr, "kempt: --window: %s; the panels run headless\n", why.c_str());
        // Leaves driver_ null, which turns attach, setClosingActions and progress into no-ops; the
        // missing display is a notice, not an error.
        return;
    }
    // The driver gets a plain pointer, null without --record, while this object keeps ownership of
    // the recorder.
    driver_ = std::make_unique<host::WindowDriver>(recorder_.get());
}

void WindowRun::attach(host::HostSession &session, host::PanelService &panels)
{
    if (!driver_)
        return;
    // Without this call the panels have no window driver and are answered by their script only.
    panels.setDriver(driver_.get());
    driver_->serveFileRequest(session);
}

void WindowRun::setClosingActions(const host::PanelScript &closing)
{
    if (driver_)
        driver_->setClosingActions(closing.mainActions());
}

void WindowRun::progress(std::size_t done, std::size_t total)
{
    if (driver_)
        driver_->progress(done, total);
}

bool WindowRun::finish()
{
    // Tests the recorder and not the driver, so a headless run with --record still writes its
    // file. Without --record there is nothing to write and the run counts as successful.
    if (!recorder_)
        return true;
    std::string problem;
    if (!recorder_->writeFile(options_.record, problem)) {
        printError(problem, "Check that the folder exists and can be written.");
        return false;
    }
    // Set only after the file was written, so a failed write is not remembered as a recording.
    recorded_ = true;
    const std::size_t size = recorder_->text().size();
    // Only a warning, because the file is complete on disk; the limit applies when it is read back
    // as a script.
    if (size > host::MAX_SCRIPT_BYTES)
        std::fprintf(stderr,
                     "kempt: warning: %s holds %zu bytes, more than the %zu a panel script may "
                     "hold; split it before replaying it with --script\n",
                     options_.record.c_str(), size, host::MAX_SCRIPT_BYTES);
    return true;
}

} // namespace kempt::cli
