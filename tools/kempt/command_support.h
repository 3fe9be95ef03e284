#pragma once

#include "hostapp/panels/panel_script.h"
#include "hostapp/scene/scene.h"
#include "hostapp/scene/scene_services.h"
#include "hostapp/services/host_session.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kempt::host {
class PanelService;
}

namespace kempt::cli {

/// After a Layout interface (`className` `server`) ran its panel with `status`: says why it
/// failed (no loaded plug-in has it, or the status it stopped with) and returns false, or prints
/// the panel script's notices and returns true. On false the scene must not be saved.
bool interfaceRanReporting(const std::string &server, const char *className, int status,
                           const host::PanelService &panels);

/// A word of a panel script line, in double quotes with \ and " escaped.
std::string quotedWord(const std::string &word);

/// The panel script lines `set LABEL VALUE` of the --set LABEL=VALUE options, in order. After
/// printing what is wrong with an option that has no label or no equals sign, nothing;
/// `example` shows a well-formed one.
std::optional<std::string> setActions(const std::vector<std::string> &sets,
                                      const std::string &example);

/// The --set LABEL=VALUE options as script actions that messages name as typed
/// (`--set "fiber qty=500": ...`), appended to `script` in order. False after printing what is
/// wrong with one that has no label or no equals sign; `example` shows a well-formed one.
bool appendSetOptions(host::PanelScript &script, const std::vector<std::string> &sets,
                      const std::string &example);

/// Notices for the controls a script file sets again after a --set set them: the --set changes
/// run before the script, so the script's value is the one that holds (on the same surface).
void noticeSetsTheScriptRepeats(const std::vector<std::string> &sets,
                                const host::PanelScript &script);

/// An option and its value as the user typed it at a shell: `--set "fiber qty=500"`.
std::string optionAsTyped(const std::string &option, const std::string &value);

/// ", and the snapshot a.png" (", and the snapshots a.png, b.png") for the pictures a panel
/// script saved, but for `own` (the command's own outputs, told apart); empty when none.
std::string snapshotsWritten(const host::PanelService &panels, const std::vector<std::string> &own);

/// Prints that `sceneFile` has no object `name`, with the one meant when a name is near and the
/// scene's objects.
void reportNoSuchObject(const host::Scene &scene, const std::string &sceneFile,
                        const std::string &name);

/// The advice for a scene file that cannot be read: the path, when there is no such file; the
/// page of the scene file's keys, when its text is at fault.
std::string sceneReadAdvice(const std::string &path);

/// Loads the plug-in files of a scene (those it names, or those beside kempt) into the session.
/// Prints why and returns false when one cannot be loaded.
bool loadScenePluginsReporting(host::HostSession &session, const host::Scene &scene);

/// Whether every image the plug-ins asked for while loading their saved state could be read.
/// A panel command stops when one could not: saved now, the plug-in's state would no longer
/// name the image, and the scene would lose it. Prints why and returns false.
bool imagesReadReporting(const host::SceneServices &services, const std::string &sceneFile);

/// One line of progress on standard error, rewritten in place; shown only while standard error
/// is a terminal, and cleared when the work ends.
class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    bool onTerminal() const { return terminal_; }
    void show(const std::string &text);
    void clear();
    /// Ends the work: the last line shown stays on the terminal, and what follows goes below.
    void keep();

private:
    bool terminal_;
    bool shown_ = false;
};

} // namespace kempt::cli

namespace kempt::host {
class PanelService;
}

namespace kempt::cli {

/// Why `path` cannot be read as an input file (it does not exist, is a directory, a FIFO or a
/// device), or empty when it is a regular file. Never blocks on a FIFO.
std::string inputFileProblem(const std::string &path);

/// Checks that `path` can be written as the output of `option` (as "-o" or "--preview"): it
/// is not a directory, not an existing file other than a regular one, its folder exists and can
/// be written, and it ends in one of `extensions` when any are given (".png"). Prints why and
/// returns false otherwise.
bool checkOutputPath(const std::string &option, const std::string &path,
                     const std::vector<std::string> &extensions = {});

/// `text` with every `from` replaced by `to`.
std::string replacedAll(std::string text, const std::string &from, const std::string &to);

/// The file requests of a scripted run and the messages the tool showed, for what a person at
/// the panel would have seen: it serves "File Request" with the script's `file` answers, as the
/// session does, and "Info Messages" into the session's log, and remembers the script action
/// each request and each message came in. One at a time.
class ScriptedRunLog {
public:
    ScriptedRunLog(host::HostSession &session, host::PanelService &panels);
    ~ScriptedRunLog();
    ScriptedRunLog(const ScriptedRunLog &) = delete;
    ScriptedRunLog &operator=(const ScriptedRunLog &) = delete;

    /// Prints, after the tool's own messages, what makes a scripted run fail: an answer longer
    /// than the requester takes (it is refused unread), an error message, or any message that
    /// came in the action whose requester was answered (the tool refusing the file it was
    /// given), with that file. Other information (a value the tool kept within its range) is
    /// a notice only. Returns true when there was nothing. `tool` names the plug-in ("the
    /// Modeler tool").
    bool reportProblems(const std::string &tool) const;

private:
    struct Request {
        std::string title;
        std::string answer;   // empty when nothing was queued
        std::string queuedBy; // the script line that queued the answer
        bool refused = false; // the answer did not fit the requester's buffer
        int bufferLength = 0;
        const host::ScriptAction *action = nullptr; // the action it came in
    };
    struct Answer {
        std::string path;
        std::string queuedBy;
    };
    struct Shown {
        bool error = false;
        const host::ScriptAction *action = nullptr;
    };
    static int request(const char *title, char *fileName, char *path, char *fullName,
                       int bufferLength);
    static void show(bool error, const char *line1, const char *line2);
    static void showInfo(const char *line1, const char *line2) { show(false, line1, line2); }
    static void showError(const char *line1, const char *line2) { show(true, line1, line2); }

    static inline ScriptedRunLog *current_ = nullptr;
    static inline HostMessageFuncs messageFuncs_ = {showInfo, showError};
    host::HostSession &session_;
    host::PanelService &panels_;
    std::deque<Answer> answers_;
    std::vector<Request> requests_;
    std::vector<Shown> shown_;
};

} // namespace kempt::cli
