#pragma once

#include "host/module.h"
#include "host/panels.h"
#include "hostapp/gl/osmesa_context.h"
#include "hostapp/panels/control.h"
#include "hostapp/panels/panel.h"
#include "hostapp/panels/panel_script.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kempt::host {

/// The host's headless panel services: the "LWPanelServices" table, the panels and controls
/// it hands out, and the panel script that answers them.
///
/// A plug-in's open runs the script's actions for that panel, then closes it (see
/// docs/panel-scripts.md). The service is used from the host's one thread; its table may be
/// served to any number of plug-ins.
///
/// \pre the service outlives every plug-in call into its table; panels still alive when it is
/// destroyed are destroyed with it.
/// Acts for the user on a panel once its script actions have run out (a window the user works
/// in), instead of closing it.
class PanelDriver {
public:
    virtual ~PanelDriver() = default;
    /// Runs while the panel is open; every user action goes through PanelService::perform or a
    /// MouseGesture. When it returns with the panel still open, the panel closes as a script's
    /// end closes it.
    virtual void drive(PanelService &service, Panel &panel) = 0;
};

class PanelService {
public:
    PanelService();
    ~PanelService();
    PanelService(const PanelService &) = delete;
    PanelService &operator=(const PanelService &) = delete;

    /// The table to serve under HOST_PANEL_SERVICES_NAME.
    HostPanelServices *table() { return &table_; }

    /// The host's own global look-up, for "File Request", "Host Display Info" and, while a
    /// plug-in has left the table's globalFun null, the item lists.
    void setHostLookup(HostGlobalFunc lookup) { hostLookup_ = lookup; }
    /// Where `file PATH` puts its answer for the next "File Request".
    void setFileAnswerQueue(std::function<void(const std::string &)> queue)
    {
        fileAnswers_ = std::move(queue);
    }

    /// The actions that answer the panels from now on. Clears an earlier failure; a script with
    /// a syntax error fails at once (scriptFailed()). Returns false, changing nothing, while a
    /// panel is open.
    bool setScript(PanelScript script);
    const PanelScript &script() const { return script_; }
    /// Whether a script action failed (or the script did not parse), and the message: where,
    /// the action as written, and what was wrong. After a failure every open panel closes with
    /// Cancel and later opens return Cancel at once.
    bool scriptFailed() const { return failed_; }
    const std::string &scriptError() const { return error_; }
    /// Call after the plug-in has returned: fails the script when actions never ran (no panel
    /// of that title opened, or the panel closed before them). Returns !scriptFailed().
    bool finishScript();

    /// Who answers a panel whose actions have run out; null (the default) closes it at once.
    /// Not taken while a script has failed.
    void setDriver(PanelDriver *driver) { driver_ = driver; }
    PanelDriver *driver() const { return driver_; }
    /// Carries out one action on an open panel exactly as a script line does, then copies the
    /// OpenGL pixels into the picture. Returns what was wrong (the script is not failed), or an
    /// empty text.
    std::string perform(Panel &panel, const ScriptAction &action);

    /// Problems noticed in plug-in calls (a destroyed panel used, a value of the wrong type),
    /// in order; the plug-in gets a harmless answer for each.
    const std::vector<std::string> &notes() const { return notes_; }
    /// Script actions that did not do quite what they said, in order, each as
    /// "WHERE: ACTION: what happened" (a slider value kept within the slider's range).
    const std::vector<std::string> &scriptNotices() const { return scriptNotices_; }
    /// Records a notice about the script action running now.
    void scriptNotice(const std::string &text);
    /// The script action running now (the innermost, while a nested panel's run), or null.
    const ScriptAction *runningAction() const { return runningAction_; }

    /// Live panels in creation order, and the first live one of a title.
    std::vector<Panel *> panels() const;
    Panel *findPanel(std::string_view title) const;

    /// Whether anyone can see the OpenGL views (the default). While no one can (a command-line
    /// run that saves no picture of them), OpenGL controls added get no OpenGL context and
    /// their draw callbacks do not run: a draw just marks the view stale, so a plug-in that
    /// draws only when asked does no OpenGL work at all. The first mouse or key event and the
    /// first picture of a panel or control make the views seen again: every OpenGL control
    /// then gets its context and the stale views are drawn, so the plug-in sees its views
    /// drawn before anything could depend on them. Set it before the first OpenGL control is
    /// added; controls added while the views are seen get their context at once.
    void setViewsUnseen(bool unseen) { viewsUnseen_ = unseen; }

    /// PNG of a whole panel as it looks now (with its OK/Cancel strip), or of one control (an
    /// OpenGL control's own buffer). Throws OutputError when the file cannot be written, or
    /// when an OpenGL view in the picture has no context (OSMesa could not make one).
    void savePanelImage(Panel &panel, const std::string &path);
    void saveControlImage(Control &control, const std::string &path);
    /// The files the two above wrote, in order, each once: for the run's account of its files.
    const std::vector<std::string> &imagesWritten() const { return imagesWritten_; }

    // The operations behind the C table, and the script's means of acting as the user.
    Panel *createPanel(const char *title, HostPanelServices *table);
    void destroyPanel(Panel &panel);
    Control *addControl(Panel &panel, const char *kind, const HostControlDesc *desc,
                        const char *label);
    int openPanel(Panel &panel, int flags);
    /// Closes an open panel with a result (non-zero OK); its close callback runs.
    void closePanel(Panel &panel, int result);
    void drawPanel(Panel &panel, int mode);
    void drawControl(Control &control, int mode);
    /// Repaints a control's own look after its value changed, without its draw callback.
    void repaintValue(Control &control);
    /// The user changed a control: it is drawn, then its event callback runs.
    void userChanged(Control &control);
    /// Runs a control's event callback (no-op without one).
    void runEvent(Control &control);
    /// Mouse and key events as the panel's callbacks receive them, panel coordinates.
    /// Nothing happens unless the panel was opened with HOST_PANEL_INPUT and has the callback.
    void mouseButton(Panel &panel, int qualifiers, int x, int y);
    void mouseMove(Panel &panel, int qualifiers, int x, int y);
    bool key(Panel &panel, int code);
    /// Copies the pixels of the panel's OpenGL controls into its picture.
    void refreshGlPixels(Panel &panel);
    /// Queues the answer of the next file request; false when no queue is set.
    bool queueFileAnswer(const std::string &path);
    /// Asks the host's "File Request"; false when it is cancelled or not served.
    bool requestFile(const std::string &title, std::string &path);

    /// Items of an LWListControl of that item type, in the scene's order, found through the
    /// panel's table's globalFun (or the host's look-up while it is null).
    std::vector<ControlItem> listItems(const Panel &panel, int itemType) const;
    HostDisplayMetrics displayMetrics() const;

    void note(std::string problem);
    /// Records a script failure (the first one counts).
    void fail(std::string message);

    /// The service whose table this is (null when none is alive); a null or unknown table
    /// gives the service created last.
    static PanelService *owning(const HostPanelServices *table);
    /// A handle's panel or control, null when it is not alive.
    static Panel *livePanel(HostPanelID handle);
    static Control *liveControl(HostControl *handle);
    static HostPanelID handleOf(Panel &panel) { return reinterpret_cast<HostPanelID>(&panel); }
    static HostControl *handleOf(Control &control)
    {
        return reinterpret_cast<HostControl *>(&control);
    }

private:
    void noteImageWritten(const std::string &path);
    void *hostService(const char *name) const;
    void *listService(const Panel &panel, const char *name) const;
    void assignScript(Panel &panel);
    void runScript(Panel &panel);
    const std::vector<ScriptAction> *actionsOf(int block) const;
    GlSurface *callbackSurface(Panel &panel, Control *control) const;
    // Gives an OpenGL control its buffer and context, once; false when OSMesa fails.
    bool giveSurface(Control &control);
    // Throws OutputError for `path` when an OpenGL control shown in the picture (`only`, or
    // any of the panel's) has no context, so its pixels would be missing.
    void requireViewPixels(const Panel &panel, const Control *only, const std::string &path) const;
    void paintControl(Control &control);
    void releaseDestroyed();
    // Someone is about to look at or point into the views: they are seen from now on.
    void viewsSeen();

    HostPanelServices table_{};
    HostDrawFuncs drawFuncs_{};
    HostGlobalFunc hostLookup_ = nullptr;
    PanelDriver *driver_ = nullptr;
    std::function<void(const std::string &)> fileAnswers_;

    PanelScript script_;
    bool mainTaken_ = false;
    std::vector<bool> blockTaken_;
    std::vector<size_t> progress_; // actions run, per block index as in ScriptCursor
    bool failed_ = false;
    std::string error_;
    std::vector<std::string> notes_;
    std::vector<std::string> scriptNotices_;
    std::vector<std::string> imagesWritten_;
    const ScriptAction *runningAction_ = nullptr;

    int openDepth_ = 0;
    bool viewsUnseen_ = false;
    // Declared before the panels: their OpenGL surfaces go first.
    std::unique_ptr<GlContextGroup> glGroup_;
    std::vector<std::unique_ptr<Panel>> panels_;
    std::vector<std::unique_ptr<Panel>> destroyed_;
};

} // namespace kempt::host
