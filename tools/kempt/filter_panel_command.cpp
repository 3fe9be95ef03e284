/*
 * Opens the panel of one of a scene's pixel filters, drives it with a script or a window, and
 * writes the changed settings back to the scene file. runFilterPanel checks the request, builds
 * the script, loads the plug-ins and creates the scene's filter instances; the panel then works on
 * one of those instances. A preview needs a rendered frame first and goes to a temporary file. The
 * scene is saved only after the panel and its script have succeeded, and the preview gets its
 * final name after that. Failures before the save leave the scene file as it was.
 */
#include "tools/kempt/filter_panel_command.h"

#include "host/layout.h"
#include "hostapp/panels/panel_script.h"
#include "hostapp/panels/panel_service.h"
#include "hostapp/panels/serve_panels.h"
#include "hostapp/render/renderer.h"
#include "hostapp/scene/displacement_pass.h"
#include "hostapp/scene/scene_file.h"
#include "hostapp/scene/scene_services.h"
#include "hostapp/scene/state_io.h"
#include "hostapp/services/host_session.h"
#include "hostapp/services/temporary_files.h"
#include "tools/kempt/command_support.h"
#include "tools/kempt/commands.h"
#include "tools/kempt/control_listing.h"
#include "tools/kempt/window_option.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include <unistd.h>

namespace kempt::cli {

namespace {

namespace fs = std::filesystem;

/// The filters of the scene, created and loaded in order; destroyed in creation order.
class LoadedFilters {
public:
    explicit LoadedFilters(host::HostSession &session) : session_(session) {}
    // Instances whose load failed are in the list too, so they are released as well. A table may
    // lack `destroy`, in which case there is nothing to call.
    ~LoadedFilters()
    {
        for (Entry &entry : entries_)
            if (entry.instance != nullptr && entry.table->destroy != nullptr)
                entry.table->destroy(entry.instance);
    }
    // A copy would destroy the same instances a second time, and its entries would point into the
    // other object's tables.
    LoadedFilters(const LoadedFilters &) = delete;
    LoadedFilters &operator=(const LoadedFilters &) = delete;

    /// Empty, or what went wrong with which filter.
    std::string load(const host::Scene &scene)
    {
        // Each filter adds at most one table, so with this room the vector does not move while
        // entries hold pointers into it. The reservation covers one call of load; a second call on
        // the same object could move the tables.
        tables_.reserve(scene.filters.size());
        for (std::size_t i = 0; i < scene.filters.size(); ++i) {
            const host::PluginLines &filter = scene.filters[i];
            // Two filters with the same server share one activation and one table but get an
            // instance each.
            const HostPixelFilterHandler *table = activated(filter.server);
            if (table == nullptr) {
                const int status = activate(filter.server);
                if (status < 0)
                    return "filter " + filter.server + ": no loaded plug-in has it (" +
                           HOST_CLASS_PIXEL_FILTER_HANDLER + ")";
                if (status != HOST_DONE)
                    return "filter " + filter.server + ": its activation stopped with status " +
                           std::to_string(status);
                // activate removes its table again on failure, so after HOST_DONE the last element
                // is the one just filled.
                table = &tables_.back().second;
            }
            HostError error = nullptr;
            // A plug-in without `create` ends up with a null instance and takes the same error
            // path as one whose `create` failed. The text in `error` is used when there is one.
            HostInstance instance =
                table->create != nullptr ? table->create(&error, nullptr) : nullptr;
            if (instance == nullptr)
                return "filter " + filter.server + ": " +
                       (error != nullptr ? error : "it created no instance");
            // Recorded before the load, so that the destructor also releases an instance whose
            // load fails. The index i ties the entry to its place in scene.filters, which save
            // uses later.
            entries_.push_back({i, table, instance});
            host::StateReader reader(filter.lines);
            if (table->load != nullptr)
                if (HostError loadError = table->load(instance, reader.state()))
                    return "filter " + filter.server + ": " + loadError;
        }
        return "";
    }

    /// Every filter's lines into the scene. Empty, or what went wrong.
    std::string save(host::Scene &scene) const
    {
        // Writes by the index taken at load, so scene.filters must not be reordered or shortened
        // in between. An error at a later filter leaves the earlier ones already changed in
        // memory; the caller then skips writing the file.
        for (const Entry &entry : entries_) {
            host::StateWriter writer(HOST_IO_TEXT);
            if (entry.table->save != nullptr)
                if (HostError error = entry.table->save(entry.instance, writer.state()))
                    return "filter " + scene.filters[entry.filter].server +
                           " could not save its lines: " + error;
            // Separate from the plug-in's own error: a save can report success although the writer
            // could not keep the lines.
            if (writer.failed())
                return "filter " + scene.filters[entry.filter].server +
                       ": its lines could not be kept (out of memory)";
            scene.filters[entry.filter].lines = writer.lines();
        }
        return "";
    }

    // If several filters share the server, the first in the scene's order is returned. Null means
    // that the scene runs no such filter.
    HostInstance instanceOf(const std::string &server) const
    {
        for (const Entry &entry : entries_)
            if (entry.server(tables_) == server)
                return entry.instance;
        return nullptr;
    }

private:
    using Activated = std::pair<std::string, HostPixelFilterHandler>;
    // `table` doubles as the link to the server's name: server() looks for the activation whose
    // table has this very address. That is why the tables must stay in place.
    struct Entry {
        std::size_t filter;
        const HostPixelFilterHandler *table;
        HostInstance instance;
        const std::string &server(const std::vector<Activated> &tables) const
        {
            for (const Activated &activated : tables)
                if (&activated.second == table)
                    return activated.first;
            // The function returns a reference, so the empty answer has to outlive the call.
            static const std::string none;
            return none;
        }
    };

    const HostPixelFilterHandler *activated(const std::string &server) const
    {
        for (const Activated &activated : tables_)
            if (activated.first == server)
                return &activated.second;
        return nullptr;
    }

    int activate(const std::string &server)
    {
        // The table goes into the vector first, so the plug-in fills it where it will stay. On
        // failure it is taken out again, or activated() would later offer an empty table for this
        // server.
        tables_.push_back({server, HostPixelFilterHandler{}});
        const int status =
            session_.activate(HOST_CLASS_PIXEL_FILTER_HANDLER, server, &tables_.back().second);
        if (status != HOST_DONE)
            tables_.pop_back();
        return status;
    }

    host::HostSession &session_;
    std::vector<Activated> tables_; // reserved up front: entries point into it
    std::vector<Entry> entries_;
};

// The temporary file shares the target's folder, so the final rename stays on one file system and
// replaces the target in one step. For out/p.png and process 4242 the name is
// out/.p.png.kempt-4242.tmp; the process number keeps two runs at once apart.
std::string temporaryBeside(const std::string &path)
{
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    return (folder /
            ("." + target.filename().string() + ".kempt-" + std::to_string(::getpid()) + ".tmp"))
        .string();
}

/// The panel's script: the object chosen in its popup (the panel's only one), the user's
/// actions, and with a preview "refresh" and the snapshot, after the user's last action.
std::optional<host::PanelScript> filterScript(const FilterPanelRequest &request,
                                              host::PanelScript actions,
                                              const std::string &previewTemp, WindowRun *windows)
{
    // The object must be chosen before the user's actions, which are meant for it. With no object
    // named, the text is empty and the panel keeps its own choice.
    std::string head;
    if (!request.object.empty())
        head = "set PopupControl#1 " + quotedWord(request.object) + "\n";
    host::PanelScript script = host::PanelScript::parse(head, "--object");
    script.append(std::move(actions));
    if (!previewTemp.empty()) {
        host::PanelScript closing = host::PanelScript::parse(
            "press refresh\nsnapshot AreaControl#1 " + quotedWord(previewTemp) + "\n", "--preview");
        // In a window the user may go on working after the script, so the refresh and the snapshot
        // are handed over as closing actions. Without one they simply follow the last scripted
        // action.
        if (windows != nullptr && windows->windowed())
            windows->setClosingActions(closing);
        else
            script.append(std::move(closing));
    }
    // Tested once, after the pieces have been joined, and before any plug-in is loaded.
    if (script.hasError()) {
        printError(script.error(), "See docs/panel-scripts.md.");
        return std::nullopt;
    }
    return script;
}

bool hasFilter(const host::Scene &scene, const std::string &server)
{
    for (const host::PluginLines &filter : scene.filters)
        if (filter.server == server)
            return true;
    return false;
}

} // namespace

bool opensFilterPanel(const host::Scene &scene, const std::string &server)
{
    return hasFilter(scene, server);
}

// `scene` may be changed in memory even when this returns an error; the file is the part that is
// protected. `windows` may be null, and then the script alone drives the panel.
int runFilterPanel(host::Scene &scene, const FilterPanelRequest &request, host::PanelScript actions,
                   WindowRun *windows)
{
    const std::string &sceneFile = request.sceneFile;
    if (!request.object.empty()) {
        const host::SceneObject *object = host::findObject(scene, request.object);
        if (object == nullptr) {
            reportNoSuchObject(scene, sceneFile, request.object);
            return EXIT_ERROR;
        }
    }
    // The preview depends on a companion filter named after the server: for ZANTO_Vcomp the scene
    // must also run ZANTO_Vcomp_pre. This is checked early, before the cost of loading and
    // rendering.
    if (!request.preview.empty() && !hasFilter(scene, request.server + "_pre")) {
        printError(sceneFile + " runs no " + request.server +
                       "_pre filter, so the panel shows "
                       "no preview",
                   "Add a [[filters]] entry with server = \"" + request.server + "_pre\" before " +
                       request.server + ".");
        return EXIT_ERROR;
    }
    const std::string previewTemp =
        request.preview.empty() ? std::string() : temporaryBeside(request.preview);
    std::optional<host::PanelScript> script =
        filterScript(request, std::move(actions), previewTemp, windows);
    if (!script)
        return EXIT_USAGE;
    // Named for removal on an interrupt while it may exist; renamed or removed below.
    host::TemporaryFile previewGuard(previewTemp);

    // Declared before the services, panels, pass and filters that use it, so it is destroyed after
    // them. The filters' destroy calls thus still run within a live session.
    host::HostSession session;
    session.messages().setEcho(true);
    if (!loadScenePluginsReporting(session, scene))
        return EXIT_ERROR;
    host::SceneServices services(scene, session);
    host::PanelService panels;
    host::servePanels(session, panels);
    panels.setScript(std::move(*script));
    // Attached before the interface is activated below, since that call is what opens the panel.
    if (windows != nullptr)
        windows->attach(session, panels);
    attachControlLister(panels);

    // Called on the ways out once the preview may have been written. Errors are ignored because
    // the file need not exist yet, and without a preview there is no path to remove.
    auto dropPreview = [&previewTemp] {
        std::error_code ignored;
        if (!previewTemp.empty())
            fs::remove(previewTemp, ignored);
    };
    // A pointer, so that construction can happen inside the try block while the pass lives on
    // until its states are saved.
    std::unique_ptr<host::DisplacementPass> pass;
    try {
        pass = std::make_unique<host::DisplacementPass>(services, session);
    } catch (const host::SceneError &e) {
        printError(e.what(), "The scene was not changed.");
        return EXIT_ERROR;
    }
    LoadedFilters filters(session);
    if (const std::string problem = filters.load(scene); !problem.empty()) {
        printError(sceneFile + ": " + problem, "The scene was not changed.");
        return EXIT_ERROR;
    }
    if (!imagesReadReporting(services, sceneFile))
        return EXIT_ERROR;
    // The scene as shown at its first frame, as the render before the panel left it.
    host::runFrames(*pass, scene.framesPerSecond, scene.firstFrame, scene.firstFrame, 1,
                    [](int, int, double) { return true; });

    if (!previewTemp.empty()) {
        // The preview re-composites the last rendered frame: render the first one, as a user
        // does before looking at it. The panel's instances exist from before the render, as in
        // a host whose scene stays loaded: the shader hands the look of each fiber object to
        // the first instance of that object, theirs, and the compositor keeps the plate.
        try {
            host::render::RenderOptions options;
            // Only the first frame is rendered, and the callback drops the image: what counts is
            // the state the render leaves in the filters.
            options.frames = {scene.firstFrame};
            host::render::renderFrames(scene, session, options,
                                       [](const host::render::FrameImage &) { return true; });
        } catch (const std::exception &e) {
            printError(std::string("cannot render the frame for the preview: ") + e.what(),
                       "The scene was not changed.");
            dropPreview();
            return EXIT_ERROR;
        }
    }
    // The panel is given the instance created from the scene's lines, so its changes land where
    // filters.save reads them. The status is kept and judged later, after the script and the
    // window have finished.
    const int status = session.activate(HOST_CLASS_PIXEL_FILTER_INTERFACE, request.server,
                                        filters.instanceOf(request.server));
    if (listingControls()) {
        dropPreview();
        // Listed, or said why not; nothing is saved.
        return interfaceRanReporting(request.server, HOST_CLASS_PIXEL_FILTER_INTERFACE, status,
                                     panels)
                   ? EXIT_OK
                   : EXIT_ERROR;
    }
    // The result is only stored here. If the interface itself failed, that is the cause to report,
    // so its check comes first and the script's error after it.
    const bool scriptRan = panels.finishScript();
    if (windows != nullptr && !windows->finish()) {
        dropPreview();
        return EXIT_ERROR;
    }
    if (!interfaceRanReporting(request.server, HOST_CLASS_PIXEL_FILTER_INTERFACE, status, panels)) {
        dropPreview();
        return EXIT_ERROR;
    }
    if (!scriptRan) {
        // The script holds the temporary name, which the user did not type, so the message shows
        // the requested preview name in its place.
        printError(previewTemp.empty()
                       ? panels.scriptError()
                       : replacedAll(panels.scriptError(), previewTemp, request.preview),
                   "The scene was not changed.");
        dropPreview();
        return EXIT_ERROR;
    }
    try {
        // The pass and the filters both put their state into the scene before it is written, so
        // the file gets one consistent set. A filter's problem is thrown as SceneError to share
        // the handler below.
        pass->saveStates();
        if (const std::string problem = filters.save(scene); !problem.empty())
            throw host::SceneError(sceneFile + ": " + problem);
        host::saveScene(scene, sceneFile);
    } catch (const host::SceneError &e) {
        printError(e.what(), "The scene file was left as it was.");
        dropPreview();
        return EXIT_ERROR;
    }
    if (!previewTemp.empty()) {
        std::error_code error;
        // Comes after the save, so a new preview does not appear beside a scene that was left
        // unchanged. If the rename fails, the scene file already holds the new settings, and the
        // message says so.
        fs::rename(previewTemp, request.preview, error);
        if (error) {
            printError("cannot write " + request.preview + ": " + error.message(),
                       "The scene was saved; check that the folder exists and can be written.");
            dropPreview();
            return EXIT_ERROR;
        }
    }
    // The temporary strings behind the c_str() calls live until the end of this statement, so they
    // are valid for the whole print. Names pass through printableText before they reach the
    // terminal.
    std::fprintf(stderr, "kempt: wrote %s (the %s lines)%s%s\n",
                 host::printableText(sceneFile).c_str(), request.server.c_str(),
                 request.preview.empty()
                     ? ""
                     : (", " + host::printableText(request.preview) + " (the preview)").c_str(),
                 host::printableText(snapshotsWritten(panels, {previewTemp}) +
                                     (windows ? windows->recordWritten() : std::string()))
                     .c_str());
    return EXIT_OK;
}

} // namespace kempt::cli
