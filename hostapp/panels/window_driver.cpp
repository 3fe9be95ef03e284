/*
 * Runs panels in FLTK windows through a nested event loop. drive opens a window, takes queued
 * events one at a time and hands them to it, and act turns a script line into a PanelService call
 * and records it if it succeeded. An action may itself open a panel, so drive and act can be
 * entered again before the outer call returns; windows_, fileAnswers_ and the working_ count
 * therefore behave as stacks. The file request callback reaches the same state through a
 * file-level pointer to the driver.
 */
#include "hostapp/panels/window_driver.h"

#include "host/services.h"
#include "hostapp/panels/panel.h"
#include "hostapp/panels/panel_window.h"
#include "hostapp/panels/script_recorder.h"
#include "hostapp/services/host_session.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/fl_ask.H>
// Xlib, which FLTK brings in, defines these as macros; the controls have kinds of these names.
#undef Bool
#undef None

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kempt::host {

namespace {

using Clock = std::chrono::steady_clock;

// requestFile is handed out as a plain function and gets no driver argument, so it finds the
// driver here. The driver constructed last wins.
WindowDriver *currentDriver = nullptr;

} // namespace

WindowDriver::WindowDriver(ScriptRecorder *recorder) : recorder_(recorder)
{
    currentDriver = this;
}

WindowDriver::~WindowDriver()
{
    // A later driver may have taken the pointer over; only the one it still names may clear it.
    // After that requestFile answers 0.
    if (currentDriver == this)
        currentDriver = nullptr;
}

void WindowDriver::serveFileRequest(HostSession &session)
{
    // Kept as a bare pointer and used on later requests, so the session must still exist whenever
    // a request arrives.
    session_ = &session;
    session.globals().serve(HOST_FILE_REQUEST_NAME, reinterpret_cast<void *>(&requestFile));
}

int WindowDriver::requestFile(const char *title, char *fileName, char *path, char *fullName,
                              int bufferLength)
{
    WindowDriver *driver = currentDriver;
    if (!driver || !driver->session_)
        return 0;
    FileRequester &files = driver->session_->files();
    // The chooser opens only when no answer is queued and act has a user action running, which is
    // when fileAnswers_ has an entry. The chosen path is queued and not returned directly, so the
    // request below handles it like a scripted answer. After a cancelled chooser nothing is queued
    // or recorded.
    if (files.pendingAnswers() == 0 && !driver->fileAnswers_.empty()) {
        std::string initial;
        if (path && *path)
            initial = std::string(path) + "/";
        if (fileName)
            initial += fileName;
        const char *chosen = fl_file_chooser(title ? title : "File", "*", initial.c_str(), 0);
        if (chosen) {
            files.queueAnswer(chosen);
            driver->fileAnswers_.back().push_back(chosen);
        }
    }
    return files.request(title, fileName, path, fullName, bufferLength);
}

void WindowDriver::beginWork()
{
    // Only the outermost call starts the clock; work begun inside other work keeps the first start
    // time.
    if (working_++ == 0) {
        workStart_ = Clock::now();
        lastPump_ = workStart_;
    }
}

void WindowDriver::endWork()
{
    if (--working_ > 0)
        return;
    for (PanelWindow *window : windows_) {
        window->view().setProgress(-1);
        window->view().redraw();
    }
}

void WindowDriver::progress(std::size_t done, std::size_t total)
{
    if (working_ == 0 || windows_.empty())
        return;
    Clock::time_point now = Clock::now();
    // Nothing is drawn in the first 250 ms, then at most once every 40 ms. With calls at 100, 260,
    // 280 and 310 ms, those at 260 and 310 draw. This spares quick actions a flashing bar and
    // keeps frequent reports cheap.
    if (now - workStart_ < std::chrono::milliseconds(250) ||
        now - lastPump_ < std::chrono::milliseconds(40))
        return;
    lastPump_ = now;
    PanelWindow &window = *windows_.back();
    window.view().setProgress(total ? double(done) / double(total) : 0.0);
    window.view().redraw();
    // Draws and takes events into the queues; nothing is carried out until the call returns.
    Fl::check();
}

void WindowDriver::recordLine(Panel &panel, const std::string &line)
{
    if (recorder_)
        recorder_->record(panel, line);
}

void WindowDriver::reportRefused(const std::string &line, const std::string &problem)
{
    fl_beep();
    std::fprintf(stderr, "kempt: %s: %s\n", line.c_str(), problem.c_str());
}

bool WindowDriver::act(PanelWindow &window, const std::string &line)
{
    Panel &panel = window.panel();
    PanelService &service = window.service();
    PanelScript parsed = PanelScript::parse(line, "window");
    // One event must give exactly one action; an empty line or one that parses to several is
    // refused before the panel is touched.
    if (parsed.hasError() || parsed.mainActions().size() != 1) {
        reportRefused(line, parsed.hasError() ? parsed.error() : "not one action");
        return false;
    }
    const ScriptAction &action = parsed.mainActions().front();

    // True once per driver, for the first OK on a panel whose script block is 0. Later OKs, and
    // those on panels of other blocks, are performed and recorded like any other action.
    bool closingMain =
        action.verb == ScriptAction::Verb::Ok && panel.script.block == 0 && !closingTaken_;
    if (closingMain) {
        // The command's own last actions, then OK; unrecorded, as the command adds them again.
        closingTaken_ = true;
        beginWork();
        for (const ScriptAction &last : closing_) {
            std::string problem = service.perform(panel, last);
            if (!problem.empty()) {
                service.fail(last.described() + ": " + problem);
                service.closePanel(panel, 0);
                endWork();
                return false;
            }
        }
        endWork();
        service.perform(panel, action);
        recordLine(panel, "# the panel closed with OK");
        return true;
    }

    beginWork();
    // Each running action gets its own list, so files chosen in a nested panel's action are not
    // recorded with the outer one.
    fileAnswers_.emplace_back();
    Clock::time_point started = Clock::now();
    std::string problem = service.perform(panel, action);
    if (std::getenv("KEMPT_WINDOW_TIMING"))
        std::fprintf(stderr, "kempt: %s: %.3f s\n", line.c_str(),
                     std::chrono::duration<double>(Clock::now() - started).count());
    std::vector<std::string> files = std::move(fileAnswers_.back());
    fileAnswers_.pop_back();
    endWork();
    if (!problem.empty()) {
        reportRefused(line, problem);
        return false;
    }
    // Recorded only after success, files first, because a replayed `file` line must queue its
    // answer before the action asks for it. A refused action leaves neither in the recording.
    for (const std::string &file : files)
        recordLine(panel, "file " + scriptWord(file));
    recordLine(panel, line);
    return true;
}

void WindowDriver::refreshWindows()
{
    for (PanelWindow *window : windows_)
        if (window->panel().isOpen)
            window->refresh();
}

void WindowDriver::drive(PanelService &service, Panel &panel)
{
    if (service.scriptFailed() || !panel.isOpen)
        return;
    service.refreshGlPixels(panel);
    auto window = std::make_unique<PanelWindow>(*this, service, panel);
    if (!windows_.empty()) {
        // Over the middle of the window that opened it, which waits meanwhile.
        const PanelWindow &parent = *windows_.back();
        // A parent at x 100, 600 wide, puts a 400 wide window at 100 + 200 / 2 = 200. The max
        // keeps a window larger than its parent from starting at a negative position.
        window->position(std::max(parent.x() + (parent.w() - window->w()) / 2, 0),
                         std::max(parent.y() + (parent.h() - window->h()) / 2, 0));
        window->set_modal();
    }
    windows_.push_back(window.get());
    if (recorder_)
        recorder_->opened(panel);
    window->show();
    window->view().take_focus();
    // The wait ends after 0.25 s even without events, so a panel closed or a script failed by
    // other means is noticed. Events are carried out here, outside FLTK's handlers, and the open
    // windows are refreshed after each one.
    while (panel.isOpen && !service.scriptFailed()) {
        if (!window->hasEvents()) {
            Fl::wait(0.25);
            continue;
        }
        window->processOne();
        refreshWindows();
        Fl::flush();
    }
    if (recorder_)
        recorder_->closed(panel);
    // Removed from the list before it is destroyed, so refreshWindows and progress cannot reach a
    // dead window. The remaining windows are then redrawn, as the nested panel may have changed
    // what they show.
    windows_.pop_back();
    window->hide();
    window.reset();
    refreshWindows();
    Fl::flush();
}

} // namespace kempt::host
