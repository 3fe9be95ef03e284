// The shaders and pixel filters of a render: the servers activated once each, the instances
// created and loaded from the scene, and the calls a render makes to all of them in their fixed
// order (init, newTime, cleanup, destroy). Failures of init and newTime are shown as host
// messages and that instance sits out the render or the frame.
#pragma once

#include "host/layout.h"
#include "hostapp/render/renderer.h"
#include "hostapp/scene/scene_services.h"
#include "hostapp/services/host_session.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kempt::host::render {

struct ShaderInstance {
    std::size_t entry;  // index into scene.surfaces
    std::size_t object; // index into scene.objects
    std::uint32_t surface;
    const HostShaderHandler *handler;
    HostInstance instance;
    bool active = true; // init succeeded
    bool frameActive = true; // newTime succeeded for this pass
};

struct FilterInstance {
    std::size_t entry;
    const HostPixelFilterHandler *handler;
    HostInstance instance;
    bool needsDepth = false;
    bool active = true;
    bool frameActive = true;
};

/// "FILE:LINE" of a scene entry, or the file alone for line 0.
inline std::string where(const Scene &scene, int line)
{
    return scene.fileName + (line > 0 ? ":" + std::to_string(line) : std::string());
}

/// Activates each named server once, keeping the tables where instances can point at them.
template <typename Table> class ServerTables {
public:
    explicit ServerTables(const char *serverClass) : class_(serverClass) {}

    const Table &activate(HostSession &session, const std::string &server,
                          const std::string &place, const std::string &kind)
    {
        for (const auto &done : tables_)
            if (done->first == server)
                return done->second;
        auto entry = std::make_unique<std::pair<std::string, Table>>(server, Table{});
        const int status = session.activate(class_, server, &entry->second);
        if (status == -1)
            throw RenderError(place + ": no loaded plug-in has the " + kind + " " + server +
                              " (" + class_ + ")");
        if (status != HOST_DONE)
            throw RenderError(place + ": the " + kind + " " + server +
                              " refused its activation (status " + std::to_string(status) + ")");
        if (!entry->second.create || !entry->second.evaluate)
            throw RenderError(place + ": the " + kind + " " + server +
                              " left its create or evaluate callback empty");
        tables_.push_back(std::move(entry));
        return tables_.back()->second;
    }

private:
    const char *class_;
    std::vector<std::unique_ptr<std::pair<std::string, Table>>> tables_;
};

/// The shaders and filters of a render: created and loaded at construction (throwing
/// RenderError, with every instance made so far destroyed), destroyed in creation order at the
/// end, after the per-render cleanup when init ran.
class PluginStages {
public:
    PluginStages(SceneServices &services, HostSession &session);
    ~PluginStages();
    PluginStages(const PluginStages &) = delete;
    PluginStages &operator=(const PluginStages &) = delete;

    void initAll();
    void shadersNewTime(int frame, double time);
    void filtersNewTime(int frame, double time);

    bool initialised() const { return initialised_; }
    std::vector<ShaderInstance> &shaders() { return shaders_; }
    const std::vector<ShaderInstance> &shaders() const { return shaders_; }
    std::vector<FilterInstance> &filters() { return filters_; }

private:
    void show(const std::string &line1, const char *line2);
    std::string shaderName(const ShaderInstance &s) const;
    std::string filterName(const FilterInstance &f) const;
    void cleanupAll();
    void destroyAll();

    SceneServices &services_;
    HostSession &session_;
    ServerTables<HostPixelFilterHandler> filterTables_{HOST_CLASS_PIXEL_FILTER_HANDLER};
    ServerTables<HostShaderHandler> shaderTables_{HOST_CLASS_SHADER_HANDLER};
    std::vector<FilterInstance> filters_;
    std::vector<ShaderInstance> shaders_;
    bool initialised_ = false;
};

} // namespace kempt::host::render
