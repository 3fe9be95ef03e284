// kempt grow [MESH]: the Modeler tool "Plexa" on one mesh layer, its panel answered by a panel
// script, the layer (or only what the tool added) written to OUT.
#include "hostapp/loader/plugin_module.h"
#include "hostapp/mesh/mesh.h"
#include "hostapp/mesh/mesh_file.h"
#include "hostapp/mesh/sample_mesh.h"
#include "hostapp/mesh_edit/mesh_edit_session.h"
#include "hostapp/panels/panel_service.h"
#include "hostapp/services/host_session.h"
#include "tools/kempt/command_support.h"
#include "tools/kempt/commands.h"
#include "tools/kempt/window_option.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace kempt::cli {

namespace {

namespace fs = std::filesystem;

struct GrowOptions {
    std::string mesh;
    std::string out = "fibers.lwo";
    std::string surface;
    std::vector<std::string> sets;
    std::string script;
    std::string settings;
    std::string saveSettings;
    std::string preview;
    bool fibersOnly = false;
    bool cancel = false;
    WindowOptions window;
};

// A temporary name in the folder of `path`, for a file that is renamed into place once the
// run has succeeded.
std::string temporaryBeside(const std::string &path)
{
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    return (folder /
            ("." + target.filename().string() + ".kempt-" + std::to_string(getpid()) + ".tmp"))
        .string();
}

// Builds the script that answers the Modeler panel: choose the surface, load its settings
// file, tick it, the --set changes in order, the --script file, save the settings, the preview
// snapshot, then OK or Cancel. With `closing`, saving and the snapshot go there instead: a
// window runs them when the user presses OK.
bool buildScript(const GrowOptions &options, const std::string &previewTemp,
                 const std::string &settingsTemp, host::PanelScript &script,
                 host::PanelScript *closing = nullptr)
{
    host::PanelScript &last = closing ? *closing : script;
    std::string text;
    if (!options.surface.empty())
        text += "surface " + quotedWord(options.surface) + "\n";
    if (!options.settings.empty())
        text += "press \"load surface\" " + quotedWord(options.settings) + "\n";
    text += "set grow 1\n";
    const std::optional<std::string> sets = setActions(options.sets, "\"fiber qty=500\"");
    if (!sets)
        return false;
    text += *sets;
    script = host::PanelScript::parse(text, "options");
    if (!options.script.empty())
        script.append(host::PanelScript::fromFile(options.script));
    if (!settingsTemp.empty())
        last.append(host::PanelScript::parse(
            "press \"save surface\" " + quotedWord(settingsTemp) + "\n", "--save-settings"));
    if (!options.preview.empty())
        last.append(host::PanelScript::parse(
            "snapshot OpenGLControl#1 " + quotedWord(previewTemp) + "\n", "--preview"));
    script.setEnding(options.cancel ? host::PanelScript::Ending::Cancel
                                    : host::PanelScript::Ending::Ok);
    if (closing && closing->hasError())
        script.append(std::move(*closing));
    if (script.hasError()) {
        printError(script.error(), "See docs/panel-scripts.md for the actions a script may use.");
        return false;
    }
    return true;
}

// Watches the first panel the tool opens, the Modeler panel: how it was closed and the labels
// of its controls (to list them when a script names a label the panel lacks). The tool gets a
// copy of the service table whose open goes through here; everything else is the service's
// own. One run at a time.
class ModelerPanelWatch {
public:
    explicit ModelerPanelWatch(HostPanelServices &service) : service_(service), table_(service)
    {
        table_.open = &ModelerPanelWatch::open;
        current_ = this;
    }
    ~ModelerPanelWatch() { current_ = nullptr; }
    ModelerPanelWatch(const ModelerPanelWatch &) = delete;
    ModelerPanelWatch &operator=(const ModelerPanelWatch &) = delete;

    HostPanelServices *table() { return &table_; }
    bool opened() const { return opened_; }
    bool accepted() const { return accepted_; }
    const std::vector<std::string> &labels() const { return labels_; }

private:
    static int open(HostPanelID panel, int flags)
    {
        ModelerPanelWatch *watch = current_;
        if (!watch)
            return 0;
        const bool first = !watch->mainPanel_;
        if (first)
            watch->mainPanel_ = panel;
        const int result = watch->service_.open(panel, flags);
        if (first) {
            watch->opened_ = true;
            watch->accepted_ = result != 0;
            if (const host::Panel *live = host::PanelService::livePanel(panel))
                for (const auto &control : live->controls())
                    if (!control->trimmedLabel().empty())
                        watch->labels_.emplace_back(control->trimmedLabel());
        }
        return result;
    }

    static inline ModelerPanelWatch *current_ = nullptr;
    HostPanelServices &service_;
    HostPanelServices table_;
    HostPanelID mainPanel_ = nullptr;
    bool opened_ = false;
    bool accepted_ = false;
    std::vector<std::string> labels_;
};

std::string joined(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &word : words)
        text += (text.empty() ? "\"" : ", \"") + word + "\"";
    return text;
}

// A progress line on a terminal while the build pass scans the layer: the Modeler panel is
// closed then but not yet destroyed, and the mesh grows.
class BuildProgress {
public:
    BuildProgress(host::MeshEditSession &edit, host::PanelService &panels, size_t sourcePolygons)
        : edit_(edit), panels_(panels), sourcePolygons_(sourcePolygons)
    {
    }

    void update(size_t visited, size_t total)
    {
        if (!line_.onTerminal() || !buildRunning())
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!started_) {
            started_ = true;
            start_ = now;
        }
        if (now - start_ < std::chrono::milliseconds(500))
            return;
        if (visited < lastVisited_)
            ++pass_;
        lastVisited_ = visited;
        const size_t added = edit_.mesh().polygons.size() - sourcePolygons_;
        char text[160];
        std::snprintf(text, sizeof text,
                      "kempt: growing fibers, surface %d: %3zu%% of the polygons, %zu polygons "
                      "added",
                      pass_, total ? visited * 100 / total : 100, added);
        line_.show(text);
    }

    void clear() { line_.clear(); }

private:
    bool buildRunning() const
    {
        const std::vector<host::Panel *> live = panels_.panels();
        if (live.empty())
            return false;
        for (const host::Panel *panel : live)
            if (panel->isOpen)
                return false;
        return true;
    }

    host::MeshEditSession &edit_;
    host::PanelService &panels_;
    size_t sourcePolygons_;
    ProgressLine line_;
    bool started_ = false;
    int pass_ = 1;
    size_t lastVisited_ = 0;
    std::chrono::steady_clock::time_point start_;
};

// A file button takes a path of up to 255 characters.
constexpr size_t MAX_FILE_BUTTON_PATH = 255;

// The tool's "load surface" ignores a file it cannot use without a word, so the command checks
// the file first: it must exist, hold a whole 404-byte record and begin with "KEMPT 2".
bool checkSettingsFile(const std::string &path)
{
    constexpr size_t recordSize = 404;
    constexpr char magic[] = "KEMPT 2";
    const std::string advice = "Give a file saved with --save-settings or the tool's \"save "
                               "surface\" button.";
    if (path.size() > MAX_FILE_BUTTON_PATH) {
        printError("--settings " + path + ": the path is too long",
                   "The tool's file buttons take paths of up to 255 characters.");
        return false;
    }
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        printError("cannot read the settings file " + path, advice);
        return false;
    }
    char head[recordSize];
    const size_t read = std::fread(head, 1, recordSize, file);
    std::fclose(file);
    if (read < recordSize) {
        printError("the settings file " + path + " holds " + std::to_string(read) +
                       " bytes, not a whole record of " + std::to_string(recordSize),
                   advice);
        return false;
    }
    if (std::memcmp(head, magic, sizeof magic - 1) != 0) {
        printError("the settings file " + path + " does not begin with \"KEMPT 2\"", advice);
        return false;
    }
    return true;
}

bool renameInto(const std::string &temporary, const std::string &target)
{
    std::error_code error;
    fs::rename(temporary, target, error);
    if (!error)
        return true;
    printError("cannot write " + target + ": " + error.message(),
               "Check that the folder exists and can be written.");
    fs::remove(temporary, error);
    return false;
}

int runGrow(const GrowOptions &options)
{
    if (!checkWindowOptions(options.window, options.cancel))
        return exitUsage;
    if (!options.settings.empty() && !checkSettingsFile(options.settings))
        return exitFailure;
    try {
        host::writeFormatOf(options.out);
    } catch (const host::MeshError &e) {
        printError("cannot write " + options.out + ": " + e.problem(),
                   "Name the output .lwo or .obj.");
        return exitFailure;
    }

    host::Mesh mesh;
    std::string objectName = "sample";
    try {
        if (options.mesh.empty()) {
            mesh = host::sampleMesh();
        } else {
            mesh = host::readMesh(options.mesh);
            objectName = fs::path(options.mesh).filename().string();
        }
    } catch (const host::MeshError &e) {
        printError(e.what(), "Give an LWOB object (.lwo) or a Wavefront .obj file.");
        return exitFailure;
    }

    const std::string previewTemp =
        options.preview.empty() ? std::string() : temporaryBeside(options.preview);
    const std::string settingsTemp =
        options.saveSettings.empty() ? std::string() : temporaryBeside(options.saveSettings);
    if (settingsTemp.size() > MAX_FILE_BUTTON_PATH) {
        printError("--save-settings " + options.saveSettings + ": the path is too long",
                   "The tool's file buttons take paths of up to 255 characters, the temporary "
                   "name included; give a shorter one.");
        return exitUsage;
    }
    WindowRun windows(options.window, options.script,
                      "kempt grow --script FILE, with the same MESH and options");
    host::PanelScript script;
    host::PanelScript closing;
    if (!buildScript(options, previewTemp, settingsTemp, script,
                     windows.windowed() ? &closing : nullptr))
        return exitUsage;
    windows.setClosingActions(closing);

    host::HostSession session;
    session.messages().setEcho(true);
    const fs::path plugin = fs::path(host::pluginFolderBesideExecutable()) / "plexmod.p";
    try {
        session.plugins().load(plugin.string());
    } catch (const host::LoadError &e) {
        printError(e.what(), "kempt looks for plexmod.p in the plugins folder beside it.");
        return exitFailure;
    }

    host::MeshEditSession edit(mesh, objectName);
    host::MeshEditSession::serve(session.globals());
    host::PanelService panels;
    panels.setHostLookup(host::HostSession::globalFunction());
    panels.setFileAnswerQueue(
        [&session](const std::string &path) { session.files().queueAnswer(path); });
    ModelerPanelWatch watch(*panels.table());
    session.globals().serve(HOST_PANEL_SERVICES_NAME, watch.table());
    panels.setScript(std::move(script));
    windows.attach(session, panels);

    const size_t sourcePolygons = mesh.polygons.size();
    BuildProgress progress(edit, panels, sourcePolygons);
    // A layer has few polygons next to the fibers grown on each, so every few polygons count.
    edit.setScanProgress(
        [&progress, &windows](size_t visited, size_t total) {
            progress.update(visited, total);
            windows.progress(visited, total);
        },
        8);

    const int status =
        session.activate(HOST_CLASS_MESH_DATA_EDIT, "Plexa",
                         reinterpret_cast<void *>(host::MeshEditSession::beginFunction()));
    progress.clear();
    if (edit.editOpen())
        edit.finish(1);
    const bool scriptRan = panels.finishScript();
    if (!windows.finish())
        return exitFailure;

    auto dropTemporaries = [&previewTemp, &settingsTemp] {
        std::error_code error;
        if (!previewTemp.empty())
            fs::remove(previewTemp, error);
        if (!settingsTemp.empty())
            fs::remove(settingsTemp, error);
    };
    if (status < 0) {
        dropTemporaries();
        printError(plugin.string() + " has no MeshDataEdit server Plexa",
                   "Rebuild kempt so that its plugins folder holds the current plexmod.p.");
        return exitFailure;
    }
    if (status != HOST_DONE) {
        dropTemporaries();
        printError("the Modeler tool stopped with status " + std::to_string(status),
                   "Nothing was written; the messages above say why.");
        return exitFailure;
    }
    if (!scriptRan) {
        dropTemporaries();
        const std::string &problem = panels.scriptError();
        if (problem.find("no control labelled") != std::string::npos && !watch.labels().empty())
            printError(problem,
                       "Nothing was written. The labels are " + joined(watch.labels()) + ".");
        else
            printError(problem, "Nothing was written.");
        return exitFailure;
    }

    // The tool's "save surface" writes nothing, without a word, where it cannot write.
    std::error_code missing;
    if (!settingsTemp.empty() && !fs::exists(settingsTemp, missing)) {
        dropTemporaries();
        printError("cannot write the settings file " + options.saveSettings,
                   "Nothing was written; check that the folder exists and can be written.");
        return exitFailure;
    }

    // The mesh first: when it cannot be written, neither are the preview and the settings.
    if (!watch.accepted()) {
        std::fprintf(stderr, "kempt: the panel was cancelled; %s was not written\n",
                     options.out.c_str());
    } else {
        try {
            if (options.fibersOnly)
                host::writeMesh(host::meshOfAdditions(mesh, edit.lastAdditions()), options.out);
            else
                host::writeMesh(mesh, options.out);
        } catch (const host::MeshError &e) {
            dropTemporaries();
            printError(e.what(), "Nothing was written.");
            return exitFailure;
        }
        if (edit.lastAdditions().polygonCount == 0)
            std::fprintf(stderr, "kempt: no surface was grown (none had \"grow\" ticked)\n");
    }
    if (!settingsTemp.empty() && !renameInto(settingsTemp, options.saveSettings)) {
        dropTemporaries();
        return exitFailure;
    }
    if (!options.preview.empty() && !renameInto(previewTemp, options.preview))
        return exitFailure;
    return exitOk;
}

} // namespace

void addGrowCommand(CLI::App &app, CommandRun &run)
{
    auto options = std::make_shared<GrowOptions>();
    CLI::App *command = app.add_subcommand(
        "grow", "Grow fibers on a mesh with the Modeler tool, its panel answered by a script");
    command->add_option("MESH", options->mesh,
                        "the mesh: an LWOB object (.lwo) or Wavefront .obj; without it a "
                        "built-in sample head");
    command->add_option("-o,--output", options->out,
                        "where the layer goes, .lwo or .obj (default fibers.lwo)");
    command->add_option("--surface", options->surface,
                        "the surface to grow, chosen in \"current surface\" and ticked \"grow\" "
                        "(default: the first surface)");
    command
        ->add_option("--set", options->sets,
                     "LABEL=VALUE: set the control with that label on the current surface, "
                     "as a user would (repeatable, in order)")
        ->allow_extra_args(false);
    command->add_option("--script", options->script,
                        "a panel script with more actions (docs/panel-scripts.md)");
    command->add_option("--settings", options->settings,
                        "a surface settings file (404 bytes, \"KEMPT 2\") loaded into the "
                        "current surface with \"load surface\" before the --set changes");
    command->add_option("--save-settings", options->saveSettings,
                        "save the current surface's settings with \"save surface\" after the "
                        "last action");
    command->add_option("--preview", options->preview,
                        "save the main preview view as PNG after the last action");
    command->add_flag("--fibers-only", options->fibersOnly,
                      "write only the points and polygons the tool added");
    command->add_flag("--cancel", options->cancel,
                      "close the panel with Cancel: nothing is grown and OUT is not written");
    addWindowOptions(*command, options->window);
    command->callback([options, &run] { run = [options] { return runGrow(*options); }; });
}

} // namespace kempt::cli
