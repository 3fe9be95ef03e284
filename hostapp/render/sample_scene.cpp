/*
 * Builds a ready-to-render scene in memory: the default scene with its own camera, two lights, and
 * a head mesh with a hair mesh parented to it. The hair is grown first, by activating a plug-in in
 * a short-lived host session with a generated panel script in place of a user. What comes back is
 * an ordinary mesh, so neither that session nor its panel service outlives the growing step. Fiber
 * surfaces that carry no saved data then get a small hand-built surface block.
 */
#include "hostapp/render/sample_scene.h"

#include "host/module.h"
#include "hostapp/mesh/big_endian.h"
#include "hostapp/mesh/lwob.h"
#include "hostapp/mesh/sample_mesh.h"
#include "hostapp/mesh_edit/mesh_edit_session.h"
#include "hostapp/panels/panel_script.h"
#include "hostapp/panels/panel_service.h"
#include "hostapp/render/renderer.h"
#include "hostapp/services/host_session.h"

#include <filesystem>

namespace kempt::host::render {

namespace {

// %g keeps up to six significant digits and drops trailing zeros, so 0.055 is written as "0.055"
// where std::to_string would give "0.055000".
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

/// The fibers the Modeler tool grows on the sample's scalp, as a mesh of their own.
Mesh growHair(const Mesh &head, const std::string &pluginFolder, const SampleHair &hair)
{
    // The tool edits this copy, so the caller's head mesh stays without fibers.
    Mesh layer = head;
    HostSession session;
    const std::string plugin = (std::filesystem::path(pluginFolder) / "plexmod.p").string();
    try {
        session.plugins().load(plugin);
    } catch (const LoadError &e) {
        throw RenderError(std::string("cannot grow the sample's hair: ") + e.what());
    }
    MeshEditSession edit(layer, "sample");
    // Mesh editing and panels must both be served before activate, since the tool runs inside that
    // call.
    MeshEditSession::serve(session.globals());
    PanelService panels;
    panels.setHostLookup(HostSession::globalFunction());
    session.globals().serve(HOST_PANEL_SERVICES_NAME, panels.table());
    // Order matters: a tab line comes before the settings that belong to that tab. With the
    // default hair the quantity line reads: set "fiber qty" 6000.
    const std::string script = "surface Scalp\n"
                               "set grow 1\n"
                               "set \"fiber qty\" " + std::to_string(hair.fiberQuantity) + "\n"
                               "set \"segment qty\" " + std::to_string(hair.segments) + "\n"
                               "set \"fiber length\" " + number(hair.length) + "\n"
                               "tab gravity\n"
                               "set \"strength %\" " + std::to_string(hair.gravity) + "\n"
                               "tab tools1\n"
                               "set \"curl %\" " + std::to_string(hair.curl) + "\n";
    PanelScript actions = PanelScript::parse(script, "the sample scene");
    actions.setEnding(PanelScript::Ending::Ok);
    panels.setScript(std::move(actions));
    const int status =
        session.activate(HOST_CLASS_MESH_DATA_EDIT, "Plexa",
                         reinterpret_cast<void *>(MeshEditSession::beginFunction()));
    // The tool may return with its edit still open; it is closed here, before lastAdditions is
    // read.
    if (edit.editOpen())
        edit.finish(1);
    // Fetched before the checks because it also picks the message: a script error is reported in
    // preference to the tool's status.
    const bool scriptRan = panels.finishScript();
    if (status != HOST_DONE || !scriptRan || edit.lastAdditions().polygonCount == 0)
        throw RenderError("cannot grow the sample's hair: " +
                          (scriptRan ? std::string("the Modeler tool stopped with status ") +
                                           std::to_string(status)
                                     : panels.scriptError()));
    // The layer still holds the head's own geometry, so only the additions are returned; otherwise
    // the head would be in the scene twice.
    return meshOfAdditions(layer, edit.lastAdditions());
}

/// Brown hair with a soft highlight.
std::vector<std::uint8_t> hairSurface()
{
    std::vector<std::uint8_t> block;
    const std::uint8_t colour[4] = {0x5c, 0x3a, 0x24, 0};
    appendSurfSubchunk(block, "COLR", colour);
    // Appends one two-byte value. DIFF and SPEC count in 256ths (220 is about 0.86, 40 about
    // 0.16), while GLOS is a plain number.
    auto level = [&](std::string_view tag, std::uint16_t value) {
        std::vector<std::uint8_t> data;
        putU2(data, value);
        appendSurfSubchunk(block, tag, data);
    };
    level("DIFF", 220);
    level("SPEC", 40);
    level("GLOS", 24);
    return block;
}

} // namespace

Scene sampleRenderScene(const std::string &pluginFolder, const SampleHair &hair)
{
    Scene scene = defaultScene();
    scene.name = "sample head";
    scene.firstFrame = 0;
    scene.lastFrame = 0;
    scene.antialias = 2;
    scene.background = {0.16, 0.17, 0.2};
    scene.ambientIntensity = 0.15;

    scene.camera.motion.position.value = {0.45, 0.08, -0.78};
    scene.camera.motion.rotation.value = {-0.52, 0.07, 0.0};

    SceneLight key;
    key.name = "Key";
    key.type = LightType::Distant;
    key.motion.rotation.value = {-0.5, 0.35, 0.0};
    key.color.value = {1.0, 0.96, 0.9};
    key.intensity.value = 1.25;
    scene.lights.push_back(key);

    SceneLight fill;
    fill.name = "Fill";
    fill.type = LightType::Point;
    fill.motion.position.value = {-0.5, 0.0, -0.4};
    fill.color.value = {0.75, 0.85, 1.0};
    fill.intensity.value = 0.5;
    fill.shadows = false;
    scene.lights.push_back(fill);

    SceneObject head;
    head.name = "head";
    head.mesh = sampleMesh();
    SceneObject fibers;
    fibers.name = "hair";
    // The parent is given by name, so this must match head.name.
    fibers.parent = "head";
    // Reads head.mesh, so it has to run before head is moved into the scene.
    fibers.mesh = growHair(head.mesh, pluginFolder, hair);
    for (MeshSurface &surface : fibers.mesh.surfaces)
        if (surface.data.empty())
            surface.data = hairSurface();
    scene.objects.push_back(std::move(head));
    scene.objects.push_back(std::move(fibers));
    return scene;
}

} // namespace kempt::host::render
