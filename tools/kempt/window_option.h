#pragma once

#include "hostapp/panels/panel_script.h"
#include "hostapp/panels/panel_service.h"
#include "hostapp/panels/script_recorder.h"
#include "hostapp/panels/window_driver.h"
#include "hostapp/services/host_session.h"

#include <CLI/CLI.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace kempt::cli {

/// --window and --record FILE, shared by the commands that open panels.
struct WindowOptions {
    bool window = false;
    std::string record;
};

void addWindowOptions(CLI::App &command, WindowOptions &options);

/// Checks the options together; prints what is wrong and returns false (a usage error).
bool checkWindowOptions(const WindowOptions &options, bool cancel);

/// The windowed side of one run: the window driver when --window is given and a display
/// answers (otherwise a note says why and the run stays headless, exactly as without
/// --window), and the recorder for --record.
class WindowRun {
public:
    /// scriptPath: the --script file the run starts from (empty for none), kept at the head of
    /// the record; command: how the record is replayed, for its first line.
    WindowRun(const WindowOptions &options, const std::string &scriptPath,
              const std::string &command);

    bool windowed() const { return driver_ != nullptr; }
    /// Hands the panels whose actions run out to the windows, and "File Request" to them.
    void attach(host::HostSession &session, host::PanelService &panels);
    /// What the command does after the user's last action; run when the user presses OK.
    void setClosingActions(const host::PanelScript &closing);
    /// Long plug-in work in progress (a mesh scan); keeps the windows drawn.
    void progress(std::size_t done, std::size_t total);
    /// Writes the record when --record was given; false after printing why.
    bool finish();
    /// ", and the recording FILE" once finish() wrote it, for the run's line of what it wrote.
    std::string recordWritten() const
    {
        return recorded_ ? ", and the recording " + options_.record : std::string();
    }

private:
    WindowOptions options_;
    std::unique_ptr<host::ScriptRecorder> recorder_;
    std::unique_ptr<host::WindowDriver> driver_;
    bool recorded_ = false;
};

} // namespace kempt::cli
