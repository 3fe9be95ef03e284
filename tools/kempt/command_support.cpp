/*
 * Shared helpers, many of which print a problem on standard error and return whether the command
 * may go on. Some turn --set options into panel script lines, others check input and output paths.
 * ScriptedRunLog takes over the session's file requester and message functions for a scripted run:
 * it hands out queued answers and notes the script action in which each request and message came,
 * and reportProblems afterwards joins the two into errors. Its callbacks are static and find the
 * log through current_.
 */
#include "tools/kempt/command_support.h"

#include "hostapp/loader/plugin_module.h"
#include "hostapp/scene/scene_file.h"
#include "hostapp/scene/scene_plugins.h"
#include "hostapp/services/nearest_name.h"
#include "tools/kempt/commands.h"

#include "hostapp/panels/panel_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kempt::cli {

// Judges a finished run: a negative status means that no loaded plug-in had the interface, one
// other than HOST_DONE that it stopped. The script's notices are printed only on success.
bool interfaceRanReporting(const std::string &server, const char *className, int status,
                           const host::PanelService &panels)
{
    if (status < 0) {
        printError("no loaded plug-in has the interface " + server + " (" + className + ")",
                   "The scene was not changed.");
        return false;
    }
    if (status != HOST_DONE) {
        printError("the interface " + server + " stopped with status " + std::to_string(status),
                   "The scene was not changed; the messages above say why.");
        return false;
    }
    for (const std::string &notice : panels.scriptNotices())
        std::fprintf(stderr, "kempt: notice: %s\n", host::printableText(notice).c_str());
    return true;
}

// Keeps a word whole in a script line: quotes and backslashes inside it get a backslash in front,
// so a"b becomes "a\"b".
std::string quotedWord(const std::string &word)
{
    std::string text = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + "\"";
}

// Splits at the first equals sign, so a value may be empty or hold further ones: `fiber qty=500`
// gives the line `set "fiber qty" "500"`, and `a=b=c` sets a to b=c. An empty label is refused.
// The first bad entry is reported and nothing is returned.
std::optional<std::string> setActions(const std::vector<std::string> &sets,
                                      const std::string &example)
{
    std::string text;
    for (const std::string &set : sets) {
        const std::size_t equals = set.find('=');
        if (equals == std::string::npos || equals == 0) {
            printError("--set " + quotedWord(set) + " is not LABEL=VALUE",
                       "Write the control's label, an equals sign and the value, as in --set " +
                           example +
                           ", all in quotes when the label has spaces (--set "
                           "\"fiber qty=500\").");
            return std::nullopt;
        }
        text += "set " + quotedWord(set.substr(0, equals)) + " " +
                quotedWord(set.substr(equals + 1)) + "\n";
    }
    return text;
}

// Tells of --set values that the script sets again later. Labels are compared without the blanks
// around them, and the first match is enough, so each --set gets at most one notice.
void noticeSetsTheScriptRepeats(const std::vector<std::string> &sets,
                                const host::PanelScript &script)
{
    auto bare = [](const std::string &name) {
        const std::size_t first = name.find_first_not_of(" \t");
        const std::size_t last = name.find_last_not_of(" \t");
        return first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    };
    for (const std::string &set : sets) {
        const std::string label = bare(set.substr(0, set.find('=')));
        for (const host::ScriptAction &action : script.mainActions())
            if (action.verb == host::ScriptAction::Verb::Set && !action.arguments.empty() &&
                bare(action.arguments.front().text) == label) {
                std::fprintf(stderr,
                             "kempt: notice: %s is set again by %s: the --set changes run "
                             "before the script, so on the same surface the script's value "
                             "holds\n",
                             host::printableText(optionAsTyped("--set", set)).c_str(),
                             host::printableText(action.where + " (" + action.text + ")").c_str());
                break;
            }
    }
}

// `--set Size=5` stays bare, while a value that is empty or holds a blank or a shell character is
// quoted, as in `--set "fiber qty=500"`.
std::string optionAsTyped(const std::string &option, const std::string &value)
{
    const bool plain =
        !value.empty() && value.find_first_of(" \t\"'\\$`*?;&|<>()#~") == std::string::npos;
    return option + " " + (plain ? value : quotedWord(value));
}

// Each --set is parsed by itself, together with its own text as typed. A bad entry stops the loop
// with the earlier ones already appended, so on false the script is only partly extended.
bool appendSetOptions(host::PanelScript &script, const std::vector<std::string> &sets,
                      const std::string &example)
{
    for (const std::string &set : sets) {
        const std::optional<std::string> action = setActions({set}, example);
        if (!action)
            return false;
        script.append(host::PanelScript::parseOption(*action, optionAsTyped("--set", set)));
    }
    return true;
}

// Makes the tail of a sentence: `, and the snapshots a.png, b.png`, or nothing when there are
// none. Paths in `own` are left out by exact string match, so both lists must spell a path alike.
std::string snapshotsWritten(const host::PanelService &panels, const std::vector<std::string> &own)
{
    std::vector<std::string> files;
    for (const std::string &path : panels.imagesWritten())
        if (std::find(own.begin(), own.end(), path) == own.end())
            files.push_back(path);
    if (files.empty())
        return {};
    std::string text = files.size() == 1 ? ", and the snapshot " : ", and the snapshots ";
    for (std::size_t i = 0; i < files.size(); ++i)
        text += (i ? ", " : "") + files[i];
    return text;
}

void reportNoSuchObject(const host::Scene &scene, const std::string &sceneFile,
                        const std::string &name)
{
    std::vector<std::string> names;
    std::string list;
    for (const host::SceneObject &object : scene.objects) {
        names.push_back(object.name);
        list += (list.empty() ? "" : ", ") + object.name;
    }
    const std::string hint = host::didYouMean(name, names);
    printError(sceneFile + " has no object named '" + name + "'" +
                   (hint.empty() ? "" : "; " + hint),
               list.empty() ? "The scene has no objects."
                            : "Give --object the name of one of its objects: " + list + ".");
}

std::string sceneReadAdvice(const std::string &path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return "Check the path: there is no file " + path + ".";
    return "See docs/scene-files.md for the scene file's keys.";
}

bool loadScenePluginsReporting(host::HostSession &session, const host::Scene &scene)
{
    try {
        host::loadScenePlugins(session, scene, host::pluginFolderBesideExecutable());
        return true;
    } catch (const host::LoadError &e) {
        printError(e.what(), "The scene's plugins key names the plug-in files (.p) to load.");
    } catch (const host::SceneError &e) {
        printError(e.what(), "Name the plug-in files in the scene's plugins key, or keep the "
                             "build's plugins/ folder beside the kempt binary.");
    }
    return false;
}

// Has to pass before the scene is saved. Only the first problem is named, however many there are.
bool imagesReadReporting(const host::SceneServices &services, const std::string &sceneFile)
{
    const std::vector<std::string> &problems = services.imageProblems();
    if (problems.empty())
        return true;
    printError(sceneFile + ": cannot read the image " + problems.front(),
               "The scene was not changed: saved now, it would no longer name the image. Put "
               "the image back, or change its name in the scene file.");
    return false;
}

// When standard error goes to a file or pipe, show() does nothing, so no escape codes land there.
ProgressLine::ProgressLine() : terminal_(isatty(STDERR_FILENO) != 0) {}

void ProgressLine::show(const std::string &text)
{
    if (!terminal_)
        return;
    // Returns to the line start and erases to its end, so a shorter text leaves no tail of a
    // longer one.
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
    shown_ = true;
}

// Leaves the last text on the screen and moves below it, where clear() wipes it. Both do nothing
// when no text is showing.
void ProgressLine::keep()
{
    if (shown_)
        std::fputs("\n", stderr);
    shown_ = false;
}

void ProgressLine::clear()
{
    if (shown_)
        std::fputs("\r\033[K", stderr);
    shown_ = false;
}

} // namespace kempt::cli

namespace kempt::cli {

std::string inputFileProblem(const std::string &path)
{
    // Opening tests the read permission too, which a stat alone would not, and O_NONBLOCK keeps a
    // pipe with no writer from holding the open up. An empty result means a regular file that
    // opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    struct stat info {};
    const int status = fstat(fd, &info);
    ::close(fd);
    if (status != 0)
        return std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "is a directory";
    if (!S_ISREG(info.st_mode))
        return "is not a regular file (a pipe, socket or device)";
    return {};
}

// Finds out before the work whether a file could be written at `path`, and creates nothing. The
// tests go from the name to what stands there, then the extension and the folder; the first that
// fails is reported. With no `extensions` the ending is not looked at.
bool checkOutputPath(const std::string &option, const std::string &path,
                     const std::vector<std::string> &extensions)
{
    namespace fs = std::filesystem;
    const std::string shown = option + " " + path;
    if (path.empty()) {
        printError(option + " names no file", "Give a file name.");
        return false;
    }
    std::error_code error;
    // For a path with nothing at it yet, the error_code form gives a status that is neither a
    // directory nor existing, and the checks go on.
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status) || path.back() == '/') {
        printError(shown + (fs::is_directory(status) ? " is a directory" : " names a folder"),
                   "Name a file in it, as " + (fs::path(path) / "NAME").string() + ".");
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        printError(shown + " is not a regular file (a pipe, socket or device)",
                   "Name a file to write; kempt replaces it only once it is complete.");
        return false;
    }
    if (!extensions.empty()) {
        // Lowercased, so FRAME.OBJ passes for .obj; the allowed ones have to be given in lower
        // case with their dot.
        std::string extension = fs::path(path).extension().string();
        for (char &c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        bool known = false;
        std::string list;
        for (const std::string &allowed : extensions) {
            known = known || extension == allowed;
            list += (list.empty() ? "" : " or ") + allowed;
        }
        if (!known) {
            printError(shown + ": kempt writes " + list + " files here",
                       "Name the file with the extension " + list + ".");
            return false;
        }
    }
    const fs::path folder =
        fs::path(path).has_parent_path() ? fs::path(path).parent_path() : fs::path(".");
    if (!fs::is_directory(folder, error)) {
        printError("cannot write " + path + ": the folder " + folder.string() + " does not exist",
                   "Create the folder first, or name a file in an existing one.");
        return false;
    }
    // Asks about the folder, where a new file has to be created; the permissions of a file already
    // there are not looked at.
    if (::access(folder.c_str(), W_OK) != 0) {
        printError("cannot write " + path + ": the folder " + folder.string() +
                       " cannot be written (" + std::strerror(errno) + ")",
                   "Name a file in a folder you may write to.");
        return false;
    }
    return true;
}

std::string replacedAll(std::string text, const std::string &from, const std::string &to)
{
    // An empty `from` is found at every position, so the loop below would not end.
    if (from.empty())
        return text;
    // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
    // again: a to aa turns aba into aabaa.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The functions served here are plain pointers that carry no object, so current_ tells them which
// log is live; a second log would take over from the first. The session and the panels are held by
// reference and must outlive it.
ScriptedRunLog::ScriptedRunLog(host::HostSession &session, host::PanelService &panels)
    : session_(session), panels_(panels)
{
    current_ = this;
    // Each answer is stored with the action that queued it, so a refused path can be traced to its
    // script line.
    panels.setFileAnswerQueue([this](const std::string &path) {
        const host::ScriptAction *action = panels_.runningAction();
        answers_.push_back({path, action ? action->described() : std::string()});
    });
    session.globals().serve(HOST_FILE_REQUEST_NAME, reinterpret_cast<void *>(&request));
    session.globals().serve(HOST_MESSAGES_NAME, &messageFuncs_);
}

ScriptedRunLog::~ScriptedRunLog()
{
    // A call that comes after this finds no log: a request returns 0 and a message is dropped.
    current_ = nullptr;
}

// The session's own requester's rules: the next queued answer, refused rather than cut when it
// does not fit the buffer, cancelled when none is queued.
int ScriptedRunLog::request(const char *title, char *fileName, char *path, char *fullName,
                            int bufferLength)
{
    ScriptedRunLog *log = current_;
    if (!log)
        return 0;
    Request record;
    record.title = title ? title : "";
    record.bufferLength = bufferLength;
    record.action = log->panels_.runningAction();
    int answered = 0;
    // Without room for a full name the answer stays queued for a later request.
    if (!log->answers_.empty() && fullName && bufferLength > 0) {
        const Answer answer = log->answers_.front();
        log->answers_.pop_front();
        record.answer = answer.path;
        record.queuedBy = answer.queuedBy;
        // A requester holding this one answer fills the buffers. A zero result is recorded as a
        // refusal, which reportProblems words as a path too long for the buffer.
        host::FileRequester single;
        single.queueAnswer(answer.path);
        answered = single.request(title, fileName, path, fullName, bufferLength);
        record.refused = answered == 0;
    }
    log->requests_.push_back(record);
    return answered;
}

void ScriptedRunLog::show(bool error, const char *line1, const char *line2)
{
    ScriptedRunLog *log = current_;
    if (!log)
        return;
    log->session_.messages().add(
        error ? host::MessageLog::Kind::Error : host::MessageLog::Kind::Info, line1, line2);
    // Only the error flag and the running action are kept; reportProblems matches that action with
    // those of the requests.
    log->shown_.push_back({error, log->panels_.runningAction()});
}

namespace {

// A path as a message shows it: printable, and its middle left out when it is long.
std::string shownPath(const std::string &path)
{
    if (path.size() <= 80)
        return path;
    // A path of 100 characters becomes its first 40, three dots and its last 30.
    return path.substr(0, 40) + "..." + path.substr(path.size() - 30);
}

} // namespace

// Goes through the record after the run, refused answers first and then messages, and returns
// false when it reported anything. An information message outside an answered request's action is
// let pass.
bool ScriptedRunLog::reportProblems(const std::string &tool) const
{
    bool clean = true;
    for (const Request &request : requests_)
        if (request.refused) {
            // A buffer of 256 takes 255 characters, as one place is for the terminating zero.
            printError((request.queuedBy.empty() ? "" : shownPath(request.queuedBy) + ": ") +
                           "the path (" + std::to_string(request.answer.size()) +
                           " characters) is longer than the " +
                           std::to_string(request.bufferLength - 1) + " that " + tool +
                           "'s file requester \"" + request.title + "\" takes",
                       "Nothing was written. Give a shorter path, or run kempt from a folder "
                       "nearer the file.");
            clean = false;
        }
    // A message that came in the action whose requester was answered concerns that file; one
    // line for each such file, one for the errors of none.
    std::vector<const Request *> reported;
    bool unattributed = false;
    for (const Shown &message : shown_) {
        const Request *concerned = nullptr;
        // There is no break, so with several answered requests in one action the message is tied
        // to the last of them. Actions are compared by address, not by their text.
        for (const Request &request : requests_)
            if (message.action && request.action == message.action && !request.answer.empty() &&
                !request.refused)
                concerned = &request;
        if (!concerned) {
            unattributed = unattributed || message.error;
            continue;
        }
        if (std::find(reported.begin(), reported.end(), concerned) != reported.end())
            continue;
        // An information message is enough to fail the run here, not only an error, because it
        // came in an action with an answered request.
        reported.push_back(concerned);
        // Looks at the file afresh for a reason, such as that it does not exist; when it opens as
        // a regular file, the message gives none.
        const std::string why = inputFileProblem(concerned->answer);
        printError(
            tool + " showed the message above while it read " + shownPath(concerned->answer) +
                (why.empty() ? "" : " (" + why + ")") + ", the answer to its file requester \"" +
                concerned->title + "\"" +
                (concerned->queuedBy.empty() ? "" : " (" + shownPath(concerned->queuedBy) + ")"),
            "Nothing was written. Check that the file exists and is what the requester "
            "asks for.");
        clean = false;
    }
    if (unattributed) {
        printError(tool + " showed the error above",
                   "Nothing was written: in a scripted run an error from the tool is a failure, "
                   "as no one is there to answer it.");
        clean = false;
    }
    return clean;
}

} // namespace kempt::cli
