// kempt grow [MESH]: the Modeler tool "Plexa" on one mesh layer, its panel answered by a panel
// script, the layer (or only what the tool added) written to OUT.
#include "hostapp/loader/plugin_module.h"
#include "hostapp/mesh/mesh.h"
#include "hostapp/mesh/mesh_file.h"
#include "hostapp/mesh/sample_mesh.h"
#include "hostapp/mesh_edit/mesh_edit_session.h"
#include "hostapp/panels/panel_service.h"
#include "hostapp/services/host_session.h"
#include "hostapp/services/temporary_files.h"
#include "tools/kempt/command_support.h"
#include "tools/kempt/commands.h"
#include "tools/kempt/control_listing.h"
#include "tools/kempt/window_option.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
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
    bool listControls = false;
    long long growthLimit = 0;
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

// Watches the first panel the tool opens, the Modeler panel: how it was closed and what its
// total counter promised. When it closes with OK, the layer's storage is reserved for what the
// counter promised, before the tool's build pass adds it point by point. The tool gets a copy
// of the service table whose open goes through here; everything else is the service's own.
// One run at a time.
class ModelerPanelWatch {
public:
    ModelerPanelWatch(HostPanelServices &service, host::MeshEditSession &edit)
        : service_(service), table_(service), edit_(edit)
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
    /// The polygons the panel's total counter ("%dpnts, %dpols tot") promised when it closed:
    /// what the surfaces ticked "grow" were to get; -1 when no such counter was found.
    long long estimatedPolygons() const { return estimatedPolygons_; }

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
                for (const auto &control : live->controls()) {
                    long long points = 0, polygons = 0;
                    char tail[8] = "";
                    if (control->kind() == host::ControlKind::Info &&
                        std::sscanf(control->displayText().c_str(), "%lldpnts, %lldpols %7s",
                                    &points, &polygons, tail) == 3 &&
                        std::string(tail) == "tot") {
                        watch->estimatedPoints_ = points;
                        watch->estimatedPolygons_ = polygons;
                    }
                }
            if (watch->accepted_)
                watch->reserveEstimate();
        }
        return result;
    }

    // The counter's figures are the fibers asked for times a fiber's points and polygons; the
    // growth makes at most that many. A 64th more is reserved, and the polygons' point lists
    // for four points each; what a build leaves unfilled is address space only. A reservation
    // that cannot be had is left to the storage's ordinary growth.
    void reserveEstimate()
    {
        constexpr long long MOST = 1LL << 32;
        if (estimatedPoints_ <= 0 || estimatedPolygons_ <= 0 || estimatedPoints_ > MOST ||
            estimatedPolygons_ > MOST)
            return;
        const auto points = static_cast<std::size_t>(estimatedPoints_ + estimatedPoints_ / 64);
        const auto polygons =
            static_cast<std::size_t>(estimatedPolygons_ + estimatedPolygons_ / 64);
        try {
            edit_.reserveAdditions(points, polygons, 4 * polygons);
        } catch (const std::exception &) {
        }
    }

    static inline ModelerPanelWatch *current_ = nullptr;
    HostPanelServices &service_;
    HostPanelServices table_;
    host::MeshEditSession &edit_;
    HostPanelID mainPanel_ = nullptr;
    bool opened_ = false;
    bool accepted_ = false;
    long long estimatedPoints_ = -1;
    long long estimatedPolygons_ = -1;
};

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
// the file first: it must be a regular file holding a whole 404-byte record that begins with
// "KEMPT 2".
bool checkSettingsFile(const std::string &path)
{
    constexpr size_t RECORD_SIZE = 404;
    constexpr char MAGIC[] = "KEMPT 2";
    const std::string advice = "Give a file saved with --save-settings or the tool's \"save "
                               "surface\" button.";
    if (path.size() > MAX_FILE_BUTTON_PATH) {
        printError("--settings " + path + ": the path is too long",
                   "The tool's file buttons take paths of up to 255 characters.");
        return false;
    }
    if (const std::string problem = inputFileProblem(path); !problem.empty()) {
        printError("cannot read the settings file " + path + ": " + problem, advice);
        return false;
    }
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        printError("cannot read the settings file " + path + ": " + std::strerror(errno), advice);
        return false;
    }
    char head[RECORD_SIZE];
    const size_t read = std::fread(head, 1, RECORD_SIZE, file);
    std::fclose(file);
    if (read < RECORD_SIZE) {
        printError("the settings file " + path + " holds " + std::to_string(read) +
                       " bytes, not a whole record of " + std::to_string(RECORD_SIZE),
                   advice);
        return false;
    }
    if (std::memcmp(head, MAGIC, sizeof MAGIC - 1) != 0) {
        printError("the settings file " + path + " does not begin with \"KEMPT 2\"", advice);
        return false;
    }
    return true;
}

// The script that answers the Modeler panel. Its actions made of options name the option as
// typed; the temporary names the command gives the tool stand for the user's names in messages.
struct GrowScript {
    host::PanelScript script;
    std::vector<std::pair<std::string, std::string>> renames; // temporary path, the user's path

    // A message of the panel service, told in the user's words.
    std::string told(std::string message) const
    {
        for (const auto &[temporary, path] : renames)
            message = replacedAll(message, temporary, path);
        return message;
    }
};

// Builds the script: choose the surface, load its settings file, tick it, the --set changes in
// order, the --script file, save the settings, the preview snapshot, then OK or Cancel. With
// `closing`, saving and the snapshot go there instead: a window runs them when the user presses
// OK. Returns the exit status when it cannot be built (after saying why), 0 otherwise.
int buildScript(const GrowOptions &options, const std::string &previewTemp,
                const std::string &settingsTemp, GrowScript &built,
                host::PanelScript *closing = nullptr)
{
    host::PanelScript &script = built.script;
    if (!options.surface.empty())
        script.append(host::PanelScript::parseOption("surface " + quotedWord(options.surface),
                                                     optionAsTyped("--surface", options.surface)));
    if (!options.settings.empty())
        script.append(
            host::PanelScript::parseOption("press \"load surface\" " + quotedWord(options.settings),
                                           optionAsTyped("--settings", options.settings)));
    script.append(
        host::PanelScript::parseOption("set grow 1", "ticking \"grow\" on the current surface"));
    if (!appendSetOptions(script, options.sets, "\"fiber qty=500\""))
        return EXIT_USAGE;
    if (script.hasError()) {
        printError(script.error(), "See docs/panel-scripts.md.");
        return EXIT_USAGE;
    }
    if (!options.script.empty()) {
        host::PanelScript fromFile = host::PanelScript::fromFile(options.script);
        if (fromFile.hasError()) {
            printError(fromFile.error(), "Nothing was written. See docs/panel-scripts.md for the "
                                         "actions a script may use.");
            return EXIT_ERROR;
        }
        noticeSetsTheScriptRepeats(options.sets, fromFile);
        script.append(std::move(fromFile));
    }
    host::PanelScript &last = closing ? *closing : script;
    if (!settingsTemp.empty()) {
        last.append(
            host::PanelScript::parseOption("press \"save surface\" " + quotedWord(settingsTemp),
                                           optionAsTyped("--save-settings", options.saveSettings)));
        built.renames.emplace_back(settingsTemp, options.saveSettings);
    }
    if (!previewTemp.empty()) {
        last.append(
            host::PanelScript::parseOption("snapshot OpenGLControl#1 " + quotedWord(previewTemp),
                                           optionAsTyped("--preview", options.preview)));
        built.renames.emplace_back(previewTemp, options.preview);
    }
    script.setEnding(options.cancel ? host::PanelScript::Ending::Cancel
                                    : host::PanelScript::Ending::Ok);
    if (closing && closing->hasError())
        script.append(std::move(*closing));
    if (script.hasError()) {
        printError(built.told(script.error()), "See docs/panel-scripts.md.");
        return EXIT_USAGE;
    }
    return 0;
}

// Prints which snapshot of the script names the mesh read or one of the command's outputs,
// which the run would write over it (or it over them), and returns false; true when none does.
bool snapshotsApartReporting(const GrowOptions &options, const host::PanelScript &script)
{
    const std::pair<const char *, const std::string *> files[] = {
        {"MESH", &options.mesh},
        {"-o", &options.out},
        {"--preview", &options.preview},
        {"--save-settings", &options.saveSettings},
        {"--record", &options.window.record}};
    auto sameFile = [](const std::string &a, const std::string &b) {
        std::error_code error;
        return fs::weakly_canonical(fs::absolute(a), error) ==
               fs::weakly_canonical(fs::absolute(b), error);
    };
    auto apart = [&](const std::vector<host::ScriptAction> &actions) {
        for (const host::ScriptAction &action : actions) {
            if (action.verb != host::ScriptAction::Verb::Snapshot || action.arguments.size() < 2 ||
                action.arguments[1].text.empty())
                continue;
            for (const auto &[option, path] : files)
                if (!path->empty() && sameFile(action.arguments[1].text, *path)) {
                    printError(action.described() + ": the snapshot and " + option +
                                   " name the same file, " + *path,
                               "Give each output a file of its own.");
                    return false;
                }
        }
        return true;
    };
    if (!apart(script.mainActions()))
        return false;
    for (const host::PanelScript::Block &block : script.blocks())
        if (!apart(block.actions))
            return false;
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

// The fibers among added polygons: a fiber's polygons follow each other and each shares a point
// with the one before it (fiber/fiber_layout.h); the next fiber's first shares none.
size_t fibersAdded(const host::Mesh &mesh, const host::MeshAdditions &added)
{
    size_t fibers = 0;
    const host::MeshPolygon *previous = nullptr;
    for (size_t p = added.firstPolygon; p < added.firstPolygon + added.polygonCount; ++p) {
        const host::MeshPolygon &polygon = mesh.polygons[p];
        bool shares = false;
        for (uint32_t i = 0; previous && !shares && i < polygon.pointCount; ++i)
            for (uint32_t j = 0; !shares && j < previous->pointCount; ++j)
                shares = mesh.polygonPoints[polygon.firstPoint + i] ==
                         mesh.polygonPoints[previous->firstPoint + j];
        fibers += !shares;
        previous = &polygon;
    }
    return fibers;
}

// Whether the last --set of "grow" unticks it: a run that asks for the mesh alone.
bool asksForNoGrowth(const std::vector<std::string> &sets)
{
    bool none = false;
    for (const std::string &set : sets) {
        const size_t equals = set.find('=');
        if (equals == std::string::npos || set.substr(0, equals) != "grow")
            continue;
        std::string value = set.substr(equals + 1);
        for (char &c : value)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        none = value == "0" || value == "off" || value == "false" || value == "no";
    }
    return none;
}

std::string counted(size_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

int runGrow(const GrowOptions &options)
{
    if (!checkWindowOptions(options.window, options.cancel))
        return EXIT_USAGE;
    // Every output is checked before any work, so that a run fails before it writes anything.
    if (!checkOutputPath("-o", options.out))
        return EXIT_ERROR;
    try {
        host::writeFormatOf(options.out);
    } catch (const host::MeshError &e) {
        printError("cannot write " + options.out + ": " + e.problem(),
                   "Name the output .lwo or .obj.");
        return EXIT_ERROR;
    }
    if (!options.preview.empty() && !checkOutputPath("--preview", options.preview, {".png"}))
        return EXIT_ERROR;
    if (!options.saveSettings.empty() && !checkOutputPath("--save-settings", options.saveSettings))
        return EXIT_ERROR;
    {
        // The mesh read may be written back in place by -o, never replaced by another output.
        const std::pair<const char *, const std::string *> outputs[] = {
            {"MESH", &options.mesh},
            {"-o", &options.out},
            {"--preview", &options.preview},
            {"--save-settings", &options.saveSettings},
            {"--record", &options.window.record}};
        for (size_t i = 0; i < std::size(outputs); ++i)
            for (size_t j = i + 1; j < std::size(outputs); ++j) {
                if (i == 0 && j == 1)
                    continue;
                std::error_code error;
                // Made absolute first: a relative name of nothing that exists yet stays
                // relative in weakly_canonical.
                if (!outputs[i].second->empty() && !outputs[j].second->empty() &&
                    fs::weakly_canonical(fs::absolute(*outputs[i].second), error) ==
                        fs::weakly_canonical(fs::absolute(*outputs[j].second), error)) {
                    printError(std::string(outputs[i].first) + " and " + outputs[j].first +
                                   " name the same file, " + *outputs[j].second,
                               "Give each output a file of its own.");
                    return EXIT_USAGE;
                }
            }
    }
    if (!options.settings.empty() && !checkSettingsFile(options.settings))
        return EXIT_ERROR;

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
        std::error_code missing;
        const bool exists = fs::exists(options.mesh, missing);
        // A label with spaces left unquoted (--set fiber qty=5) leaves its end as the mesh.
        printError(e.what(),
                   exists ? "Give an LWOB object (.lwo) or a Wavefront .obj file."
                   : options.mesh.find('=') != std::string::npos
                       ? "Quote a --set whose label has spaces, as in --set \"fiber qty=500\": "
                         "unquoted, the shell splits it and " +
                             options.mesh + " is taken for the mesh."
                       : "Check the path: there is no file " + options.mesh + ".");
        return EXIT_ERROR;
    }

    const std::string previewTemp =
        options.preview.empty() ? std::string() : temporaryBeside(options.preview);
    const std::string settingsTemp =
        options.saveSettings.empty() ? std::string() : temporaryBeside(options.saveSettings);
    if (settingsTemp.size() > MAX_FILE_BUTTON_PATH) {
        printError("--save-settings " + options.saveSettings + ": the path is too long",
                   "The tool's file buttons take paths of up to 255 characters, the temporary "
                   "name included; give a shorter one.");
        return EXIT_USAGE;
    }
    WindowRun windows(options.window, options.script,
                      "kempt grow --script FILE, with the same MESH and options");
    GrowScript built;
    host::PanelScript closing;
    if (const int status = buildScript(options, previewTemp, settingsTemp, built,
                                       windows.windowed() ? &closing : nullptr))
        return status;
    windows.setClosingActions(closing);
    if (!snapshotsApartReporting(options, built.script))
        return EXIT_USAGE;
    if (options.listControls) {
        // The controls as the panel opens: no action runs, and nothing is written.
        built.script = host::PanelScript();
        built.script.setEnding(host::PanelScript::Ending::Cancel);
        listControlsOfNextPanel();
    }
    // Named for removal on an interrupt while they may exist; renamed or removed below.
    host::TemporaryFile previewGuard(previewTemp), settingsGuard(settingsTemp);

    // Without a window no one sees the panel: its views are drawn when a picture of them is
    // saved or the script points into them, not for every change of a setting, and OpenGL (with
    // the LLVM it brings) is loaded only for a run that does one of those, before the tool,
    // whose GL calls bind to it then.
    if ((windows.windowed() || built.script.looksAtViews()) && !host::loadOpenGl()) {
        printError("cannot load OpenGL (libOSMesa.so.8), which the panel's views need for "
                   "--window, --preview and a script's snapshot, click, drag or key",
                   "Install Mesa's off-screen OpenGL (Debian: libosmesa6).");
        return EXIT_ERROR;
    }

    host::HostSession session;
    session.messages().setEcho(true);
    const fs::path plugin = fs::path(host::pluginFolderBesideExecutable()) / "plexmod.p";
    try {
        session.plugins().load(plugin.string());
    } catch (const host::LoadError &e) {
        printError(e.what(),
                   "kempt looks for plexmod.p in the folder plugins/ beside the kempt binary (the "
                   "build's build/plugins/); copy that folder along with a kempt moved elsewhere.");
        return EXIT_ERROR;
    }

    host::MeshEditSession edit(mesh, objectName);
    host::MeshEditSession::serve(session.globals());
    // --growth-limit: the most points and polygons the tool's growth may add (its own limit
    // otherwise).
    HostGrowthLimits limits{options.growthLimit, options.growthLimit};
    if (options.growthLimit > 0)
        session.globals().serve(HOST_GROWTH_LIMITS_NAME, &limits);
    host::PanelService panels;
    panels.setHostLookup(host::HostSession::globalFunction());
    ScriptedRunLog runLog(session, panels);
    ModelerPanelWatch watch(*panels.table(), edit);
    session.globals().serve(HOST_PANEL_SERVICES_NAME, watch.table());
    panels.setScript(std::move(built.script));
    windows.attach(session, panels);
    attachControlLister(panels);
    panels.setViewsUnseen(!windows.windowed());

    const size_t sourcePolygons = mesh.polygons.size();
    const size_t sourcePoints = mesh.points.size();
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

    auto dropTemporaries = [&previewTemp, &settingsTemp] {
        std::error_code error;
        if (!previewTemp.empty())
            fs::remove(previewTemp, error);
        if (!settingsTemp.empty())
            fs::remove(settingsTemp, error);
    };
    if (!windows.finish()) {
        dropTemporaries();
        return EXIT_ERROR;
    }
    if (options.listControls) {
        dropTemporaries();
        return status == HOST_DONE ? EXIT_OK : EXIT_ERROR;
    }
    for (const std::string &notice : panels.scriptNotices())
        std::fprintf(stderr, "kempt: notice: %s\n",
                     host::printableText(built.told(notice)).c_str());
    if (status < 0) {
        dropTemporaries();
        printError(plugin.string() + " has no MeshDataEdit server Plexa",
                   "Rebuild kempt so that its plugins folder holds the current plexmod.p.");
        return EXIT_ERROR;
    }
    if (!scriptRan) {
        dropTemporaries();
        if (!windows.windowed())
            runLog.reportProblems("the Modeler tool");
        printError(built.told(panels.scriptError()), "Nothing was written.");
        return EXIT_ERROR;
    }
    // A person at a window reads the tool's messages; a script has no one to.
    if (!windows.windowed() && !runLog.reportProblems("the Modeler tool")) {
        dropTemporaries();
        return EXIT_ERROR;
    }
    if (status != HOST_DONE) {
        dropTemporaries();
        printError("the Modeler tool stopped with status " + std::to_string(status),
                   "Nothing was written; the messages above say why.");
        return EXIT_ERROR;
    }

    // The tool's "save surface" writes nothing, without a word, where it cannot write.
    std::error_code missing;
    if (!settingsTemp.empty() && !fs::exists(settingsTemp, missing)) {
        dropTemporaries();
        printError("cannot write the settings file " + options.saveSettings,
                   "Nothing was written; check that the folder exists and can be written.");
        return EXIT_ERROR;
    }
    if (!previewTemp.empty() && !fs::exists(previewTemp, missing)) {
        dropTemporaries();
        printError("cannot write the preview " + options.preview, "Nothing was written.");
        return EXIT_ERROR;
    }

    const host::MeshAdditions &added = edit.lastAdditions();
    std::string summary;
    if (!watch.accepted()) {
        std::fprintf(stderr, "kempt: the panel was cancelled; %s was not written\n",
                     options.out.c_str());
    } else {
        if (added.polygonCount == 0 && watch.estimatedPolygons() > 0) {
            dropTemporaries();
            printError("no fibers were grown: the surfaces ticked \"grow\" were to get " +
                           counted(size_t(watch.estimatedPolygons()), "polygon", "polygons") +
                           ", but none of their polygons could carry a fiber",
                       "Nothing was written. A fiber grows on a polygon of three or more points "
                       "with an area and finite coordinates.");
            return EXIT_ERROR;
        }
        // The mesh first: it is the output most likely to fail (a format's limits, a full
        // disk), and when it cannot be written, neither are the preview and the settings.
        try {
            if (options.fibersOnly)
                host::writeMesh(host::meshOfAdditions(mesh, added), options.out);
            else
                host::writeMesh(mesh, options.out);
        } catch (const host::MeshError &e) {
            dropTemporaries();
            printError(e.what(), "Nothing was written.");
            return EXIT_ERROR;
        } catch (const std::bad_alloc &) {
            dropTemporaries();
            printError("ran out of memory while writing " + options.out,
                       "Nothing was written. Grow fewer fibers, segments or sides.");
            return EXIT_ERROR;
        }
        const size_t fibers = fibersAdded(mesh, added);
        const bool meshAlone = added.polygonCount == 0 && asksForNoGrowth(options.sets);
        if (added.polygonCount == 0 && !meshAlone)
            std::fprintf(stderr, "kempt: notice: no surface had \"grow\" ticked, so no fibers "
                                 "were grown\n");
        // An OBJ file takes its material library along.
        std::string written = options.out;
        if (host::writeFormatOf(options.out) == host::MeshFormat::Obj) {
            const std::string library = fs::path(options.out).replace_extension(".mtl").string();
            if (fs::exists(library, missing))
                written += " and " + library;
        }
        if (meshAlone)
            summary = written + " (the mesh alone: " + counted(sourcePoints, "point", "points") +
                      " and " + counted(sourcePolygons, "polygon", "polygons") + ")";
        else
            summary = written + " (" + counted(fibers, "fiber", "fibers") + ": " +
                      counted(added.pointCount, "point", "points") + " and " +
                      counted(added.polygonCount, "polygon", "polygons") +
                      (options.fibersOnly
                           ? std::string()
                           : " added to the mesh's " + counted(sourcePoints, "point", "points") +
                                 " and " + counted(sourcePolygons, "polygon", "polygons")) +
                      ")";
    }
    if (!settingsTemp.empty()) {
        if (!renameInto(settingsTemp, options.saveSettings)) {
            dropTemporaries();
            return EXIT_ERROR;
        }
        summary += (summary.empty() ? "" : ", ") + options.saveSettings;
    }
    if (!options.preview.empty()) {
        if (!renameInto(previewTemp, options.preview))
            return EXIT_ERROR;
        summary += (summary.empty() ? "" : ", ") + options.preview + " (the preview)";
    }
    // Pictures the script's own snapshot lines saved are files of the run too.
    std::string snapshots = snapshotsWritten(panels, {previewTemp}) + windows.recordWritten();
    if (summary.empty() && !snapshots.empty())
        snapshots = snapshots.substr(std::string(", and ").size());
    summary += snapshots;
    if (!summary.empty())
        std::fprintf(stderr, "kempt: wrote %s\n", host::printableText(summary).c_str());
    return EXIT_OK;
}

} // namespace

void addGrowCommand(CLI::App &app, CommandRun &run)
{
    auto options = std::make_shared<GrowOptions>();
    CLI::App *command = app.add_subcommand(
        "grow", "Grow fibers on a mesh with the Modeler tool, its panel answered by a script");
    command
        ->add_option("MESH", options->mesh,
                     "the mesh: an LWOB object (.lwo) or Wavefront .obj; without it the "
                     "built-in sample, a head-sized sphere with \"Scalp\" over its upper half")
        ->type_name("");
    command
        ->add_option("-o,--output", options->out,
                     "where the layer goes, .lwo or .obj (default fibers.lwo)")
        ->type_name("OUT");
    command
        ->add_option("--surface", options->surface,
                     "the surface to grow, chosen in \"current surface\" and ticked \"grow\" "
                     "(default: the first surface; names are case-sensitive)")
        ->type_name("NAME");
    command
        ->add_option("--set", options->sets,
                     "set the control with that label on the current surface, as a user would "
                     "(repeatable, in order; --list-controls lists the labels)")
        ->allow_extra_args(false)
        ->type_name("LABEL=VALUE");
    command
        ->add_option("--script", options->script,
                     "a panel script with more actions, after the --set changes "
                     "(docs/panel-scripts.md)")
        ->type_name("FILE");
    command
        ->add_option("--settings", options->settings,
                     "a surface settings file (.kset) loaded into the current surface with "
                     "\"load surface\" before the --set changes")
        ->type_name("FILE");
    command
        ->add_option("--save-settings", options->saveSettings,
                     "save the current surface's settings with \"save surface\" after the "
                     "last action (docs/settings-file.md)")
        ->type_name("FILE");
    command
        ->add_option("--preview", options->preview,
                     "save the main preview view as PNG after the last action")
        ->type_name("PNG");
    command
        ->add_option("--growth-limit", options->growthLimit,
                     "the most points, and the most polygons, one growth may add (the tool's "
                     "own limit is 10,000,000 each); a larger build is refused before it starts")
        ->check(CLI::Validator(
            [](const std::string &value) {
                long long number = 0;
                std::size_t used = 0;
                try {
                    number = std::stoll(value, &used);
                } catch (const std::exception &) {
                    used = 0;
                }
                return used == value.size() && number >= 1
                           ? std::string()
                           : value + " is not a count: give a whole number of 1 or more";
            },
            ""))
        ->type_name("N");
    command->add_flag("--list-controls", options->listControls,
                      "list the Modeler panel's controls (tab, name for --set, kind, range, the "
                      "first surface's value) and write nothing");
    command->add_flag("--fibers-only", options->fibersOnly,
                      "write only the points and polygons the tool added");
    command->add_flag("--cancel", options->cancel,
                      "close the panel with Cancel: nothing is grown and OUT is not written");
    addWindowOptions(*command, options->window);
    command->footer(
        "Line fibers (\"fiber sides\" 1, the default) are written as two-point polygons, and as "
        "lines in OBJ: Blender imports them as loose edges, which it does not render, and "
        "OpenSceneGraph drops them. For files meant for such tools, --set \"fiber sides=3\" or "
        "more (docs/file-formats.md).");
    command->callback([options, &run] { run = [options] { return runGrow(*options); }; });
}

} // namespace kempt::cli
