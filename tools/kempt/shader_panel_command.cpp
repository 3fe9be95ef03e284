/*
 * Opens a shader's interface on one surface entry of a scene and stores the result in that entry.
 * pickSurface finds the entry or appends one in memory, LoadedShader builds an instance from its
 * data block, and runShaderPanel runs the interface on that same instance before saving its state.
 * The scene object may change early, but the scene file is written only in the last step, after
 * every check has passed. Listing the controls ends the run before anything is saved.
 */
#include "tools/kempt/shader_panel_command.h"

#include "host/layout.h"
#include "hostapp/panels/panel_script.h"
#include "hostapp/panels/panel_service.h"
#include "hostapp/panels/serve_panels.h"
#include "hostapp/scene/scene_file.h"
#include "hostapp/scene/scene_services.h"
#include "hostapp/scene/state_io.h"
#include "hostapp/services/host_session.h"
#include "tools/kempt/command_support.h"
#include "tools/kempt/commands.h"
#include "tools/kempt/control_listing.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace kempt::cli {

namespace {

// An entry for surface "lid" on object "box" gives "box/lid"; an entry without an object gives
// just "lid".
std::string surfaceTitle(const host::SceneSurface &surface)
{
    return surface.object.empty() ? surface.name : surface.object + "/" + surface.name;
}

std::string surfaceList(const host::Mesh &mesh)
{
    std::string names;
    for (const host::MeshSurface &surface : mesh.surfaces)
        names += (names.empty() ? "" : ", ") + surface.name;
    return names.empty() ? "none" : names;
}

/// The index of the [[surfaces]] entry to edit, appending one that attaches the shader where
/// --object and --surface name a surface without an entry. Empty after printing why not.
std::optional<std::size_t> pickSurface(host::Scene &scene, const ShaderPanelRequest &request)
{
    const std::string &sceneFile = request.sceneFile;
    // Checking the object first lets the code further down dereference findObject's result without
    // testing it again.
    if (!request.object.empty() && !host::findObject(scene, request.object)) {
        reportNoSuchObject(scene, sceneFile, request.object);
        return std::nullopt;
    }
    std::vector<std::size_t> exact;  // entries of the object named
    std::vector<std::size_t> shared; // entries for the surface on every object
    for (std::size_t i = 0; i < scene.surfaces.size(); ++i) {
        const host::SceneSurface &surface = scene.surfaces[i];
        // With a surface name given, the entry's shader is not compared here, so that an entry
        // using another shader is still found and reported below instead of looking absent.
        if (!request.surface.empty() && surface.name != request.surface)
            continue;
        if (request.surface.empty() && surface.shader != request.server)
            continue;
        // An entry without an object applies to every object, so it stays a candidate whichever
        // object was named.
        if (!request.object.empty() && !surface.object.empty() && surface.object != request.object)
            continue;
        (surface.object.empty() ? shared : exact).push_back(i);
    }
    // Entries tied to an object win over shared ones. With --object box --surface lid and the
    // entries "box/lid" and "lid", exact holds one index and shared holds one, and the choice is
    // "box/lid" without any ambiguity.
    const std::vector<std::size_t> &found = exact.empty() ? shared : exact;
    if (found.size() == 1) {
        const host::SceneSurface &surface = scene.surfaces[found.front()];
        // Only reachable when a surface was named, because without a name the loop has already
        // dropped entries of other shaders.
        if (surface.shader != request.server) {
            printError("surface " + surfaceTitle(surface) + " of " + sceneFile +
                           " uses the shader " + surface.shader + ", not " + request.server,
                       "kempt panel opens the interface of the surface's own shader.");
            return std::nullopt;
        }
        return found.front();
    }
    if (found.size() > 1) {
        std::string titles;
        for (std::size_t i : found)
            titles += (titles.empty() ? "" : ", ") + surfaceTitle(scene.surfaces[i]);
        printError(std::to_string(found.size()) + " surfaces of " + sceneFile + " use " +
                       request.server,
                   "Choose one with --surface NAME (and --object NAME): " + titles + ".");
        return std::nullopt;
    }
    // A new entry needs both names. With only one of them there is nothing definite to attach the
    // shader to.
    if (request.object.empty() || request.surface.empty()) {
        printError("no surface of " + sceneFile + " uses " + request.server +
                       (request.surface.empty() ? "" : " under the name " + request.surface),
                   "Name the object and its surface with --object NAME --surface NAME to attach "
                   "the shader.");
        return std::nullopt;
    }
    const host::SceneObject &object = *host::findObject(scene, request.object);
    if (!host::findSurface(object.mesh, request.surface)) {
        printError("object '" + request.object + "' has no surface named '" + request.surface + "'",
                   "Its surfaces: " + surfaceList(object.mesh) + ".");
        return std::nullopt;
    }
    host::SceneSurface attached;
    attached.object = request.object;
    attached.name = request.surface;
    attached.shader = request.server;
    // Appended to the scene in memory only; the file keeps its old entries unless the run gets as
    // far as saving. The caller receives an index, which stays valid if the vector moves its
    // elements.
    scene.surfaces.push_back(attached);
    return scene.surfaces.size() - 1;
}

/// A shader instance created and loaded from a surface's block, destroyed with this object.
class LoadedShader {
public:
    // Keeps a reference, not a copy, so the handler must outlive this object. runShaderPanel
    // declares the handler first, and it is therefore destroyed last.
    explicit LoadedShader(const HostShaderHandler &handler) : handler_(handler) {}
    ~LoadedShader()
    {
        // Also covers an instance that was created but whose create or load then reported an
        // error.
        if (instance_ && handler_.destroy)
            handler_.destroy(instance_);
    }
    // A copy would hold the same instance and destroy it a second time.
    LoadedShader(const LoadedShader &) = delete;
    LoadedShader &operator=(const LoadedShader &) = delete;

    /// Empty on success, else what went wrong.
    std::string create(const std::vector<std::uint8_t> &block)
    {
        HostError error = nullptr;
        // A handler without a create function yields a null instance, which the next test reports
        // as a failure. An error text counts as failure even when an instance came back.
        instance_ = handler_.create ? handler_.create(&error, nullptr) : nullptr;
        if (!instance_ || error)
            return std::string("it could not create its instance") +
                   (error ? std::string(": ") + error : std::string());
        host::StateReader reader(block);
        // Loading is optional: a handler without a load function keeps the instance as create made
        // it.
        if (handler_.load)
            if (HostError loadError = handler_.load(instance_, reader.state()))
                return std::string("it could not load the surface's data block: ") + loadError;
        return {};
    }
    HostInstance instance() const { return instance_; }

private:
    const HostShaderHandler &handler_;
    HostInstance instance_ = nullptr;
};

} // namespace

bool opensShaderPanel(const host::Scene &scene, const std::string &server,
                      const std::string &surface)
{
    // A named surface decides at once, even if the scene has no such surface; pickSurface reports
    // that later.
    if (!surface.empty())
        return true;
    // Displacements are looked at before surfaces, so a server used as both does not open as a
    // surface shader unless a surface is named.
    for (const host::SceneObject &object : scene.objects)
        if (object.displacement && object.displacement->server == server)
            return false;
    for (const host::SceneSurface &attached : scene.surfaces)
        if (attached.shader == server)
            return true;
    return false;
}

int runShaderPanel(host::Scene &scene, const ShaderPanelRequest &request, host::PanelScript script,
                   WindowRun *windows)
{
    const std::optional<std::size_t> picked = pickSurface(scene, request);
    if (!picked)
        return EXIT_ERROR;
    const std::size_t index = *picked;
    const std::string title = surfaceTitle(scene.surfaces[index]);

    // Declared before the shader instance, so the session is still there when the instance is
    // destroyed on any return path.
    host::HostSession session;
    session.messages().setEcho(true);
    if (!loadScenePluginsReporting(session, scene))
        return EXIT_ERROR;
    host::SceneServices services(scene, session);
    host::PanelService panels;
    host::servePanels(session, panels);
    panels.setScript(std::move(script));
    if (windows)
        windows->attach(session, panels);
    attachControlLister(panels);

    // Zeroed first, so that functions the plug-in does not supply stay null and the tests before
    // each optional call work.
    HostShaderHandler handler{};
    const int activation = session.activate(HOST_CLASS_SHADER_HANDLER, request.server, &handler);
    // A negative result is reported as a missing shader; other results than HOST_DONE mean it was
    // found but stopped.
    if (activation < 0) {
        printError("no loaded plug-in has the shader " + request.server + " (" +
                       HOST_CLASS_SHADER_HANDLER + ")",
                   "The scene was not changed.");
        return EXIT_ERROR;
    }
    if (activation != HOST_DONE) {
        printError("the shader " + request.server + " stopped with status " +
                       std::to_string(activation),
                   "The scene was not changed; the messages above say why.");
        return EXIT_ERROR;
    }
    LoadedShader shader(handler);
    if (const std::string problem = shader.create(scene.surfaces[index].data); !problem.empty()) {
        printError("surface " + title + ": " + request.server + ": " + problem,
                   "The scene was not changed.");
        return EXIT_ERROR;
    }
    if (!imagesReadReporting(services, request.sceneFile))
        return EXIT_ERROR;

    // The interface gets the live instance, so its edits are made in place and the save below
    // picks them up.
    const int status =
        session.activate(HOST_CLASS_SHADER_INTERFACE, request.server, shader.instance());
    if (listingControls()) // listed, or said why not; nothing is saved
        return interfaceRanReporting(request.server, HOST_CLASS_SHADER_INTERFACE, status, panels)
                   ? EXIT_OK
                   : EXIT_ERROR;
    // The script's outcome is held back until the recording has been written and the interface's
    // own status checked, so an interface failure is reported ahead of a script failure.
    const bool scriptRan = panels.finishScript();
    // Comes before the status checks so that what was done in the windows is recorded even when
    // the interface failed.
    if (windows && !windows->finish())
        return EXIT_ERROR;
    if (!interfaceRanReporting(request.server, HOST_CLASS_SHADER_INTERFACE, status, panels)) {
        return EXIT_ERROR;
    }
    if (!scriptRan) {
        printError(panels.scriptError(), "The scene was not changed.");
        return EXIT_ERROR;
    }

    host::StateWriter writer(HOST_IO_BINARY);
    if (handler.save) {
        if (HostError error = handler.save(shader.instance(), writer.state())) {
            printError("surface " + title + ": " + request.server +
                           " could not save its data block: " + error,
                       "The scene was not changed.");
            return EXIT_ERROR;
        }
    }
    // Checked separately because a save function can return no error although the writer ran out
    // of memory.
    if (writer.failed()) {
        printError("surface " + title + ": the data block could not be kept (out of memory)",
                   "The scene was not changed.");
        return EXIT_ERROR;
    }
    // The old block is replaced only once the new one is complete.
    scene.surfaces[index].data = writer.bytes();
    try {
        host::saveScene(scene, request.sceneFile);
    } catch (const host::SceneError &e) {
        printError(e.what(), "The scene file was left as it was.");
        return EXIT_ERROR;
    }
    // The description goes to standard output and the note about the written file to standard
    // error, so a caller can capture the description alone.
    if (handler.describe)
        if (const char *description = handler.describe(shader.instance()))
            std::printf("%s: %s\n", title.c_str(), description);
    std::fprintf(stderr, "kempt: wrote %s (the %s data block of surface %s)%s\n",
                 host::printableText(request.sceneFile).c_str(), request.server.c_str(),
                 host::printableText(title).c_str(),
                 host::printableText(snapshotsWritten(panels, {}) +
                                     (windows ? windows->recordWritten() : std::string()))
                     .c_str());
    return EXIT_OK;
}

} // namespace kempt::cli
