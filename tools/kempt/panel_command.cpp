// kempt panel SERVER SCENE: a Layout plug-in's interface opened on an object's displacement
// instance, its panel answered by a panel script, the instance's lines saved into the scene.
#include "hostapp/loader/plugin_module.h"
#include "hostapp/panels/panel_script.h"
#include "hostapp/panels/panel_service.h"
#include "hostapp/panels/serve_panels.h"
#include "hostapp/scene/displacement_pass.h"
#include "hostapp/scene/scene_file.h"
#include "hostapp/scene/scene_plugins.h"
#include "hostapp/scene/scene_services.h"
#include "hostapp/services/host_session.h"
#include "hostapp/services/nearest_name.h"
#include "tools/kempt/command_support.h"
#include "tools/kempt/commands.h"
#include "tools/kempt/control_listing.h"
#include "tools/kempt/filter_panel_command.h"
#include "tools/kempt/shader_panel_command.h"
#include "tools/kempt/window_option.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kempt::cli {

namespace {

// One parsed command line, bound to the options in addPanelCommand and read by runPanel and its
// helpers. An empty object, surface, script or preview means that the option was not given, and
// the code below tests it that way.
struct PanelOptions {
    std::string server;
    std::string scene;
    std::string object;
    std::string surface;
    std::vector<std::string> sets;
    std::string script;
    WindowOptions window;
    std::string preview;
    bool listControls = false;
};

/// `set LABEL VALUE` for every --set, then the --script file's actions; the panel then closes
/// with OK (or, with --window, stays open for the user). Empty with a message, and the exit
/// status in `status`, for a bad --set (bad usage) or a script file that cannot be used (a
/// failure).
std::optional<host::PanelScript> buildScript(const std::vector<std::string> &sets,
                                             const std::string &scriptPath, int &status)
{
    // Set before the first check so that both kinds of bad --set leave a usage status behind; only
    // the script file's failure changes it. After success it still holds EXIT_USAGE, so a caller
    // may read it only when the result is empty.
    status = EXIT_USAGE;
    host::PanelScript script;
    if (!appendSetOptions(script, sets, "damping=30"))
        return std::nullopt;
    if (script.hasError()) {
        printError(script.error(), "See docs/panel-scripts.md.");
        return std::nullopt;
    }
    if (!scriptPath.empty()) {
        host::PanelScript fromFile = host::PanelScript::fromFile(scriptPath);
        if (fromFile.hasError()) {
            status = EXIT_ERROR;
            printError(fromFile.error(), "The scene was not changed. See docs/panel-scripts.md.");
            return std::nullopt;
        }
        // Has to come before the append, which moves from fromFile and leaves nothing dependable
        // to compare the --set changes with.
        noticeSetsTheScriptRepeats(sets, fromFile);
        script.append(std::move(fromFile));
    }
    return script;
}

/// Prints that `server` is attached nowhere in the scene, told by the kind of interface the
/// scene's plug-ins have under that name, and what to do.
void reportNotAttached(const host::Scene &scene, const std::string &sceneFile,
                       const std::string &server)
{
    const std::string problem = "no object of " + sceneFile + " carries " + server;
    auto report = [&](const std::string &what, const std::string &advice) {
        printError(what, advice);
    };
    // Declared outside the try block, and filled with copies of the names, because the session
    // that supplies them ends with that block. It stays empty when loading throws, which picks the
    // other advice at the end.
    std::vector<std::string> interfaces;
    try {
        host::HostSession session;
        host::loadScenePlugins(session, scene, host::pluginFolderBesideExecutable());
        // The kinds are tried in a fixed order, shader, filter, displacement, and the first match
        // decides the advice. The spelling hint further down is kept for names found under none of
        // the three.
        if (session.plugins().findServer(HOST_CLASS_SHADER_INTERFACE, server))
            return report(sceneFile + " attaches the shader " + server + " to no surface",
                          "Open its panel on a surface with --object NAME --surface SURFACE, "
                          "which attaches it (docs/shader.md).");
        if (session.plugins().findServer(HOST_CLASS_PIXEL_FILTER_INTERFACE, server))
            return report(sceneFile + " runs no " + server + " filter",
                          "Add a [[filters]] entry with server = \"" + server +
                              "\" to the scene first (docs/scene-files.md).");
        if (session.plugins().findServer(HOST_CLASS_DISPLACEMENT_INTERFACE, server))
            return report(problem, "Give the object an [objects.displacement] table with "
                                   "server = \"" +
                                       server +
                                       "\" in the scene first (docs/scene-files.md); the "
                                       "panel fills in its lines.");
        // The class name must end in "Interface" and be longer than that word's nine letters. The
        // length is tested first because size() - 9 would wrap round for a shorter name; a
        // ten-letter class name is compared from position 1.
        for (const auto &module : session.plugins().modules())
            for (const host::ServerEntry &entry : module->servers())
                if (entry.className.size() > 9 &&
                    entry.className.compare(entry.className.size() - 9, 9, "Interface") == 0)
                    interfaces.push_back(entry.name);
    } catch (const std::exception &) {
        // The plug-ins are loaded again, and their failure reported, when the panel opens.
    }
    std::string list;
    for (const std::string &name : interfaces)
        list += (list.empty() ? "" : ", ") + name;
    const std::string hint = host::didYouMean(server, interfaces);
    // An empty list means that loading failed or that no interface was found, so the advice turns
    // to the plugins key instead of listing nothing.
    report("no loaded plug-in has an interface named " + server + (hint.empty() ? "" : "; " + hint),
           list.empty() ? "The scene's plugins key names the plug-in files to load."
                        : "Their interfaces are " + list + ".");
}

/// The object whose displacement is `server`: the one named, or the only one there is.
/// Returns its index, or -1 after printing why there is none.
long pickObject(const host::Scene &scene, const PanelOptions &options)
{
    // Matches are collected instead of stopping at the first, so that a second carrier is noticed
    // and the message can name them to choose from.
    std::vector<std::size_t> carriers;
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const host::SceneObject &object = scene.objects[i];
        if (!options.object.empty() && object.name != options.object)
            continue;
        if (object.displacement && object.displacement->server == options.server)
            carriers.push_back(i);
        else if (!options.object.empty()) {
            printError("object '" + object.name + "' of " + options.scene + " does not carry " +
                           options.server,
                       object.displacement
                           ? "Its displacement is " + object.displacement->server + "."
                           : "It has no displacement: give it an [objects.displacement] table "
                             "with server = \"" +
                                 options.server +
                                 "\" in the scene (docs/scene-files.md); the panel fills in "
                                 "its lines.");
            return -1;
        }
    }
    // A named object with another displacement, or with none, has already returned from the loop,
    // so no carrier here means that no object has the name.
    if (!options.object.empty() && carriers.empty()) {
        reportNoSuchObject(scene, options.scene, options.object);
        return -1;
    }
    if (carriers.empty()) {
        reportNotAttached(scene, options.scene, options.server);
        return -1;
    }
    if (carriers.size() != 1) {
        std::string names;
        for (std::size_t i : carriers)
            names += (names.empty() ? "" : ", ") + scene.objects[i].name;
        printError(std::to_string(carriers.size()) + " objects of " + options.scene + " carry " +
                       options.server,
                   "Choose one with --object NAME: " + names + ".");
        return -1;
    }
    return static_cast<long>(carriers.front());
}

// Works from checks to lasting effects: options, panel script, scene and meshes, then the kind of
// panel. Filter and shader panels are handed on whole; a displacement panel is run here. On that
// path the scene file is written near the end, once the window, the interface, the script and the
// messages have passed their checks, so an earlier return leaves it as it was.
int runPanel(const PanelOptions &options)
{
    namespace fs = std::filesystem;
    if (!checkWindowOptions(options.window, false))
        return EXIT_USAGE;
    // The recording is written once the panel closes, after the scene and the preview: under
    // the name of either it would replace what was just saved.
    for (const auto &[option, path] :
         {std::pair{"SCENE", &options.scene}, std::pair{"--preview", &options.preview}}) {
        std::error_code error;
        // Both paths are made absolute and normalised, so scene.toml and ./scene.toml count as one
        // file. An option left empty has no file to clash with and skips the comparison.
        if (!options.window.record.empty() && !path->empty() &&
            fs::weakly_canonical(fs::absolute(*path), error) ==
                fs::weakly_canonical(fs::absolute(options.window.record), error)) {
            printError(std::string(option) + " and --record name the same file, " +
                           options.window.record,
                       "Give the recording a file of its own.");
            return EXIT_USAGE;
        }
    }
    int scriptStatus = EXIT_USAGE;
    std::optional<host::PanelScript> script =
        buildScript(options.sets, options.script, scriptStatus);
    // The real script is built first even for a listing, so a bad --set or script file still ends
    // the command; only a usable script is replaced by the empty one.
    if (script && options.listControls) {
        // The controls as the panel opens: no action runs, and nothing is saved.
        script = host::PanelScript();
        script->setEnding(host::PanelScript::Ending::Cancel);
        // Asked for before the choice between filter, shader and displacement panels, so the
        // request stands whichever of them opens next.
        listControlsOfNextPanel();
    }
    if (!script)
        return scriptStatus;
    // Built before the session and the panel service, and so destroyed after them, as locals go in
    // reverse order. The filter and shader runs borrow it through a pointer, so it has to live
    // until they return.
    WindowRun windows(options.window, options.script,
                      "kempt panel SERVER SCENE --script FILE, with the same options");

    host::Scene scene;
    try {
        scene = host::readSceneFile(options.scene);
    } catch (const host::SceneError &e) {
        printError(e.what(), sceneReadAdvice(options.scene));
        return EXIT_ERROR;
    }
    try {
        host::loadSceneMeshes(scene);
    } catch (const host::SceneError &e) {
        printError(e.what(), "Object files are found relative to the scene file's folder.");
        return EXIT_ERROR;
    }
    // Naming a surface rules out a filter, so the question is skipped then. The script is moved
    // into whichever run takes over, which is why these branches return at once.
    if (options.surface.empty() && opensFilterPanel(scene, options.server))
        return runFilterPanel(scene,
                              {options.server, options.scene, options.object, options.preview},
                              std::move(*script), &windows);
    // A filter panel has already returned, so a preview asked for here belongs to another kind of
    // panel, or to a command that also names a surface.
    if (!options.preview.empty()) {
        printError("--preview shows the preview of a pixel filter's panel",
                   "Name a filter the scene runs, such as ZANTO_Vcomp.");
        return EXIT_USAGE;
    }
    if (opensShaderPanel(scene, options.server, options.surface))
        return runShaderPanel(scene,
                              {options.server, options.scene, options.object, options.surface},
                              std::move(*script), &windows);
    const long objectIndex = pickObject(scene, options);
    if (objectIndex < 0)
        return EXIT_ERROR;

    host::HostSession session;
    session.messages().setEcho(true);
    if (!loadScenePluginsReporting(session, scene))
        return EXIT_ERROR;
    host::SceneServices services(scene, session);
    host::PanelService panels;
    host::servePanels(session, panels);
    ScriptedRunLog runLog(session, panels);
    // The script and the listeners have to be in place before activate, because the panel opens
    // and is answered during that call.
    panels.setScript(std::move(*script));
    windows.attach(session, panels);
    attachControlLister(panels);

    std::unique_ptr<host::DisplacementPass> pass;
    try {
        pass = std::make_unique<host::DisplacementPass>(services, session);
    } catch (const host::SceneError &e) {
        printError(e.what(), "The scene was not changed.");
        return EXIT_ERROR;
    }
    // The scene is shown at frame 0 before the user opens a panel, as after loading a scene:
    // handlers resolve what their lines name (anchor's gravity object is saved by name and
    // found again on its first update), so the panel starts from, and saving keeps, the
    // resolved state.
    pass->run(0, host::frameStartTime(0, scene.framesPerSecond));
    const std::size_t index = static_cast<std::size_t>(objectIndex);
    // In a normal run the status is kept, not tested at once, because the script and the window
    // still have to be finished whether or not the interface ran; interfaceRanReporting judges it
    // afterwards.
    const int status =
        session.activate(HOST_CLASS_DISPLACEMENT_INTERFACE, options.server, pass->instance(index));
    if (options.listControls) // listed, or said why not; nothing is saved
        return interfaceRanReporting(options.server, HOST_CLASS_DISPLACEMENT_INTERFACE, status,
                                     panels)
                   ? EXIT_OK
                   : EXIT_ERROR;
    // The result is only held here. A failed window run or interface is reported first, so the
    // script is blamed only when the panel itself ran.
    const bool scriptRan = panels.finishScript();
    if (!windows.finish())
        return EXIT_ERROR;
    if (!interfaceRanReporting(options.server, HOST_CLASS_DISPLACEMENT_INTERFACE, status, panels)) {
        return EXIT_ERROR;
    }
    const std::string tool = "the " + options.server + " panel";
    if (!scriptRan) {
        // The result of reportProblems does not matter here, since the command fails either way;
        // the call is made for the plug-in's messages, which come ahead of the script's error.
        if (!windows.windowed())
            runLog.reportProblems(tool);
        printError(panels.scriptError(), "The scene was not changed.");
        return EXIT_ERROR;
    }
    // A person at a window reads the plug-in's messages; a script has no one to.
    if (!windows.windowed() && !runLog.reportProblems(tool)) {
        printError("the scene was not changed", "");
        return EXIT_ERROR;
    }
    try {
        // saveStates first puts the instances' lines into the scene, then saveScene writes that
        // scene; the other way round, the file would hold the lines from before the panel.
        pass->saveStates();
        host::saveScene(scene, options.scene);
    } catch (const host::SceneError &e) {
        printError(e.what(), "The scene file was left as it was.");
        return EXIT_ERROR;
    }
    // Goes to stderr, which leaves stdout to the handler's description below. The strings from
    // printableText are temporaries that live until the call ends, so their c_str pointers stay
    // valid for it.
    std::fprintf(
        stderr, "kempt: wrote %s (the %s lines of \"%s\")%s\n",
        host::printableText(options.scene).c_str(), options.server.c_str(),
        host::printableText(scene.objects[index].name).c_str(),
        host::printableText(snapshotsWritten(panels, {}) + windows.recordWritten()).c_str());
    const HostDisplacementHandler *handler = pass->handler(index);
    // The handler may be missing, may have no describe, and describe may return null; in these
    // cases the line is left out and the command still succeeds.
    if (handler && handler->describe)
        if (const char *description = handler->describe(pass->instance(index)))
            std::printf("%s: %s\n", scene.objects[index].name.c_str(), description);
    return EXIT_OK;
}

} // namespace

void addPanelCommand(CLI::App &app, CommandRun &run)
{
    // Shared, because CLI11 writes into these fields while parsing, after this function has
    // returned. The callback holds one reference and the stored run another, so the fields last
    // until the run is done.
    auto options = std::make_shared<PanelOptions>();
    CLI::App *command = app.add_subcommand(
        "panel", "Open a Layout plug-in's interface on an object (or a surface) of a scene, "
                 "answer its panel and save the scene");
    command
        ->add_option("SERVER", options->server,
                     "the interface server, named as the object's displacement "
                     "(ZANTO_Anchor), the surface's shader (ZANTO_Lustra) or a filter of the "
                     "scene (ZANTO_Vcomp)")
        ->required();
    command->add_option("SCENE", options->scene, "the scene file, saved in place")->required();
    command->add_option("--object", options->object,
                        "the object whose instance to edit (default: the only object that "
                        "carries SERVER); for a filter's panel, the object its popup chooses");
    command->add_option("--surface", options->surface,
                        "the surface whose shader to edit (SERVER is then a shader, such as "
                        "ZANTO_Lustra; default: the only surface that uses SERVER)");
    command->add_option("--preview", options->preview,
                        "for a pixel filter's panel (ZANTO_Vcomp): render the first frame, "
                        "press \"refresh\" after the --set actions and save the preview area "
                        "as PNG");
    command->add_option(
        "--set", options->sets,
        "set the control with that label as a user would "
        "(repeatable, in order; --list-controls lists the labels); the panel then closes "
        "with OK");
    command->add_flag("--list-controls", options->listControls,
                      "list the panel's controls (tab, name for --set, kind, range, value) and "
                      "save nothing");
    command->add_option("--script", options->script,
                        "a panel script with more actions, after the --set changes "
                        "(docs/panel-scripts.md)");
    addWindowOptions(*command, options->window);
    // Parsing does not open the panel: the callback only stores the work in run, for the caller to
    // start. run is captured by reference and so must outlive the parsing.
    command->callback([options, &run] { run = [options] { return runPanel(*options); }; });
}

} // namespace kempt::cli
