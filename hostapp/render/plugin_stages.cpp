/*
 * Holds the instances of the scene's pixel filters and surface shaders and takes them through
 * their life: create and load in the constructor, init in initAll, newTime for each frame, then
 * cleanup and destroy. Errors during construction throw RenderError. Later ones go to the
 * session's message log and switch the instance off, through active for the whole render or
 * frameActive for one frame. initAll has to come before the newTime methods, because they start
 * from the active flags it settles.
 */
#include "hostapp/render/plugin_stages.h"

#include "hostapp/scene/state_io.h"

#include <optional>

namespace kempt::host::render {

PluginStages::PluginStages(SceneServices &services, HostSession &session)
    : services_(services), session_(session)
{
    Scene &scene = services.scene();
    try {
        for (std::size_t i = 0; i < scene.filters.size(); ++i) {
            const PluginLines &entry = scene.filters[i];
            const std::string place = where(scene, entry.line) + ": filter " + entry.server;
            // The address of this handler is stored with the instance, so the table entry must
            // stay in place for as long as the instance lives.
            const HostPixelFilterHandler &handler =
                filterTables_.activate(session, entry.server, place, "pixel filter");
            HostError error = nullptr;
            HostInstance instance = handler.create(&error, nullptr);
            if (!instance || error)
                throw RenderError(place + " could not create its instance" +
                                  (error ? std::string(": ") + error : std::string()));
            // Stored before load is tried: if loading throws, destroyAll finds the instance in the
            // list and destroys it.
            filters_.push_back({i, &handler, instance});
            StateReader reader(entry.lines);
            if (handler.load)
                if (HostError loadError = handler.load(instance, reader.state()))
                    throw RenderError(place + " could not load its saved lines: " + loadError);
            // Asked after load, so that the answer can depend on the settings just read.
            if (handler.flags)
                filters_.back().needsDepth =
                    (handler.flags(instance) & HOST_FILTER_NEEDS_DEPTH) != 0;
        }
        for (std::size_t i = 0; i < scene.surfaces.size(); ++i) {
            const SceneSurface &entry = scene.surfaces[i];
            const std::string place = where(scene, entry.line) + ": surface " + entry.name;
            for (std::size_t o = 0; o < scene.objects.size(); ++o) {
                const SceneObject &object = scene.objects[o];
                // An entry without an object name applies to all objects. Each match gets an
                // instance of its own: if three of five objects have the surface, the entry makes
                // three.
                if (!entry.object.empty() && entry.object != object.name)
                    continue;
                const std::optional<std::uint32_t> surface =
                    findSurface(object.mesh, entry.name);
                if (!surface)
                    continue;
                // Activated only once a match is found, so an entry whose surface is on no object
                // does not bring up its shader.
                const HostShaderHandler &handler =
                    shaderTables_.activate(session, entry.shader, place, "shader");
                HostError error = nullptr;
                HostInstance instance = handler.create(&error, services.objectId(o));
                if (!instance || error)
                    throw RenderError(place + ": " + entry.shader +
                                      " could not create its instance" +
                                      (error ? std::string(": ") + error : std::string()));
                // Listed before load for the same reason as the filters: the catch block can only
                // destroy what is in the lists.
                shaders_.push_back({i, o, *surface, &handler, instance});
                // A new reader per instance lets each one load the data block from its beginning.
                StateReader reader(entry.data);
                if (handler.load)
                    if (HostError loadError = handler.load(instance, reader.state()))
                        throw RenderError(place + ": " + entry.shader +
                                          " could not load its data block: " + loadError);
            }
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the instances
        // made so far have to be destroyed here.
        destroyAll();
        throw;
    }
}

PluginStages::~PluginStages()
{
    // Cleanup belongs to a started render, so it is skipped when initAll was never called. It has
    // to precede destroyAll, which empties the lists.
    if (initialised_)
        cleanupAll();
    destroyAll();
}

void PluginStages::initAll()
{
    // Set before the first init call, so the destructor runs the cleanups even if an exception
    // cuts this method short.
    initialised_ = true;
    for (ShaderInstance &s : shaders_)
        if (s.handler->init)
            if (HostError error = s.handler->init(s.instance)) {
                show(shaderName(s) + " could not start the render: " + error,
                     "Its surface is shaded by the host alone.");
                // Nothing later turns active on again, so this shader stays off in all frames.
                s.active = false;
            }
    for (FilterInstance &f : filters_)
        if (f.handler->init)
            if (HostError error = f.handler->init(f.instance)) {
                show(filterName(f) + " could not start the render: " + error,
                     "The frames are written without its work.");
                f.active = false;
            }
}

void PluginStages::shadersNewTime(int frame, double time)
{
    for (ShaderInstance &s : shaders_) {
        // Starts afresh from active in each frame: a shader that fails in frame 3 is tried again
        // in frame 4, while one whose init failed stays off.
        s.frameActive = s.active;
        if (s.active && s.handler->newTime)
            if (HostError error = s.handler->newTime(s.instance, frame, time)) {
                show(shaderName(s) + ", frame " + std::to_string(frame) + ": " + error,
                     "Its surface is shaded by the host alone in this frame.");
                s.frameActive = false;
            }
    }
}

void PluginStages::filtersNewTime(int frame, double time)
{
    for (FilterInstance &f : filters_) {
        // Same rule as for the shaders. The two passes are separate methods, so a caller can start
        // the filters' frame later than the shaders'.
        f.frameActive = f.active;
        if (f.active && f.handler->newTime)
            if (HostError error = f.handler->newTime(f.instance, frame, time)) {
                show(filterName(f) + ", frame " + std::to_string(frame) + ": " + error,
                     "The frame is written without its work.");
                f.frameActive = false;
            }
    }
}

void PluginStages::show(const std::string &line1, const char *line2)
{
    session_.messages().add(MessageLog::Kind::Error, line1.c_str(), line2);
}

std::string PluginStages::shaderName(const ShaderInstance &s) const
{
    // entry and object are indices into the scene's lists, so those lists must not be reordered or
    // shortened while instances exist.
    const Scene &scene = services_.scene();
    return scene.surfaces[s.entry].shader + " on surface " + scene.surfaces[s.entry].name +
           " of object '" + scene.objects[s.object].name + "'";
}

std::string PluginStages::filterName(const FilterInstance &f) const
{
    return "the filter " + services_.scene().filters[f.entry].server;
}

void PluginStages::cleanupAll()
{
    // Reaches inactive instances too, including those whose init reported an error, so a handler's
    // cleanup must cope with a start that failed.
    for (ShaderInstance &s : shaders_)
        if (s.handler->cleanup)
            s.handler->cleanup(s.instance);
    for (FilterInstance &f : filters_)
        if (f.handler->cleanup)
            f.handler->cleanup(f.instance);
    // Keeps the destructor from cleaning up a second time.
    initialised_ = false;
}

void PluginStages::destroyAll()
{
    for (FilterInstance &f : filters_)
        if (f.handler->destroy)
            f.handler->destroy(f.instance);
    for (ShaderInstance &s : shaders_)
        if (s.handler->destroy)
            s.handler->destroy(s.instance);
    // With the lists empty, another call finds nothing, so no instance is destroyed twice.
    filters_.clear();
    shaders_.clear();
}

} // namespace kempt::host::render
