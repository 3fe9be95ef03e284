#pragma once

#include "hostapp/panels/panel_script.h"
#include "hostapp/panels/panel_service.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kempt::host {

class HostSession;
class ScriptRecorder;

/// Panels in real windows: each panel whose script actions have run out opens as a window that
/// shows the panel's picture (the one the headless service draws, OpenGL controls included) and
/// turns every mouse and key event into the action a script line would give (docs/
/// panel-scripts.md, "Panels in windows"), carried out through PanelService::perform or a
/// MouseGesture. The panel closes when the user presses OK or Cancel or closes the window.
///
/// Nested panels open as modal windows over the one that opened them. Moves of a drag that
/// arrive while the plug-in is still drawing are merged into one, so a slow redraw never falls
/// behind the mouse; long plug-in work that reports progress() keeps the window drawn with a
/// progress bar while input waits.
class WindowDriver : public PanelDriver {
public:
    /// Whether windows can be opened here: DISPLAY is set and the display answers. When not,
    /// `why` says what is missing.
    static bool displayAvailable(std::string &why);

    /// recorder, when given, receives every action the user made.
    explicit WindowDriver(ScriptRecorder *recorder = nullptr);
    ~WindowDriver() override;
    WindowDriver(const WindowDriver &) = delete;
    WindowDriver &operator=(const WindowDriver &) = delete;

    /// Actions carried out, unrecorded, on the first main panel when the user presses OK
    /// there, before it closes (what a command does after the user's last action: save files,
    /// snapshots). A failing one fails the script and closes the panel with Cancel.
    void setClosingActions(std::vector<ScriptAction> actions) { closing_ = std::move(actions); }

    /// Serves "File Request" in the session: answers queued by `file` come first; else, while
    /// the user's action runs, a file chooser asks, and its answer is recorded as `file PATH`
    /// before that action. Requests from script actions stay as headless (cancelled when nothing
    /// is queued), so a script means the same in a window.
    void serveFileRequest(HostSession &session);

    /// Long work in a plug-in call reports here (mesh scans): after a moment the window shows a
    /// progress bar and keeps being drawn; input waits until the call returns.
    void progress(std::size_t done, std::size_t total);

    void drive(PanelService &service, Panel &panel) override;

    class PanelWindow; // one open panel window

private:
    friend class PanelWindow;
    static int requestFile(const char *title, char *fileName, char *path, char *fullName,
                           int bufferLength);

    /// Carries out one script line for the user on the panel and records it; false (with a
    /// beep and a message on standard error) when the action was refused.
    bool act(PanelWindow &window, const std::string &line);
    void beginWork();
    void endWork();
    void recordLine(Panel &panel, const std::string &line);
    void refreshWindows();
    void reportRefused(const std::string &line, const std::string &problem);

    ScriptRecorder *recorder_;
    std::vector<ScriptAction> closing_;
    bool closingTaken_ = false;
    std::vector<PanelWindow *> windows_; // open windows, innermost last
    // File answers chosen during the user's actions in progress, innermost last.
    std::vector<std::vector<std::string>> fileAnswers_;
    HostSession *session_ = nullptr;

    int working_ = 0;
    std::chrono::steady_clock::time_point workStart_;
    std::chrono::steady_clock::time_point lastPump_;
};

} // namespace kempt::host
