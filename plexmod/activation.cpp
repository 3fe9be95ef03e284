#include "plexmod/activation.h"

#include <memory>
#include <new>

#include "host/mesh_edit.h"
#include "host/panels.h"
#include "host/services.h"
#include "plexmod/core/fiber_growth.h"
#include "plexmod/core/layer_polygons.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/counters.h"
#include "plexmod/panel/modeler_panel.h"
#include "plexmod/panel/modeler_state.h"
#include "plexmod/panel/panel_handlers.h"
#include "plexmod/preview/preview_views.h"
#include "plexmod/util/messages.h"
#include "plexmod/util/product.h"
#include "pluginkit/host_entry.h"

namespace kempt::plexmod {

namespace {

// Open flags of the Modeler panel: blocking, with OK and Cancel, taking mouse and keys.
constexpr int MODELER_PANEL_FLAGS = HOST_PANEL_BLOCKING | HOST_PANEL_CANCEL | HOST_PANEL_INPUT;

// The code the mesh edit ends with after a build that was refused or stopped.
constexpr int BUILD_FAILED = 1;

template <typename T> T *lookup(HostGlobalFunc global, const char *name)
{
    return static_cast<T *>(global(name, HOST_GLOBAL_TRANSIENT));
}

// Owns the open mesh edit and the panel of a run: on every exit it destroys the panel, frees
// the self-collision tree, the polygons' weight tables and the surface records, and ends the
// edit with `endCode`.
class RunScope {
public:
    explicit RunScope(ModelerState &state) : state_(state) {}
    ~RunScope()
    {
        releaseSelfCollision(state_);
        state_.previewSetUp = false;
        state_.previewInitialised = false;
        state_.gravityView.initialised = false;
        state_.directionView.initialised = false;
        if (state_.panel) {
            deletePreviewLists(state_);
            state_.panelServices->destroy(state_.panel);
            state_.panel = nullptr;
        }
        if (state_.meshEdit) {
            releaseLayerData(state_);
            releaseSurfaceList(state_);
            state_.meshEdit->done(state_.meshEdit->state, endCode, 0);
            state_.meshEdit = nullptr;
        } else {
            releaseSurfaceList(state_);
        }
    }
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

    int endCode = 0;

private:
    ModelerState &state_;
};

// Grows every surface with "grow" on into the layer, after checking that all of them together
// fit the growth limits. Returns 0, or the code to end the edit with when the build was refused
// or a surface could not grow to the end (the messages said why): the host then puts the mesh
// back as it was, so no half-grown layer passes for the result.
int buildPass(ModelerState &state)
{
    GrowthEstimate total;
    for (const SurfaceSettings *record = state.surfaceList; record; record = record->next) {
        const GrowthEstimate estimate = estimateGrowth(*record);
        total.points += estimate.points;
        total.polygons += estimate.polygons;
    }
    if (!checkGrowthLimits(state, total, "The build"))
        return BUILD_FAILED;
    GrowthPass pass(state);
    for (SurfaceSettings *record = state.surfaceList; record; record = record->next)
        if (record->grow && growSurface(pass, *record) != 0)
            return BUILD_FAILED;
    return 0;
}

int runModeler(ModelerState &state, int version, HostGlobalFunc global, void *local)
{
    state.global = global;
    state.messages = lookup<HostMessageFuncs>(global, HOST_MESSAGES_NAME);
    state.stateQuery = lookup<HostStateQueryFuncs>(global, HOST_STATE_QUERY_NAME);
    state.fileRequest = reinterpret_cast<HostFileRequestFunc>(
        global(HOST_FILE_REQUEST_NAME, HOST_GLOBAL_TRANSIENT));
    state.surfaceFuncs = lookup<HostSurfaceListFuncs>(global, HOST_SURFACE_LIST_NAME);
    lookUpGrowthLimits(state);
    if (!state.surfaceFuncs)
        return HOST_BAD_GLOBAL;
    if (version < 1)
        return HOST_BAD_VERSION;
    initPreviewState(state);
    if (!state.messages || !state.stateQuery)
        return HOST_BAD_GLOBAL;

    state.polygonTotal = 0;
    state.totalArea = 0.0;
    resetLayerExtremes(state);
    state.surfaceCount = 0;
    // The small views recompile their floor at every draw; with a context current already,
    // it is there from the start.
    if (glContextCurrent())
        compileGrid(4, 1.0, SMALL_GRID_LIST);
    clearCounters(state);
    if (!local)
        return HOST_BAD_LOCAL;

    RunScope scope(state);
    const auto begin = reinterpret_cast<HostMeshEditBegin>(local);
    state.meshEdit = begin(0, POLYGON_USER_DATA_BYTES, HOST_SELECT_ALL);
    if (!state.meshEdit)
        return HOST_DONE;
    if (const int scanError = measureLayer(state)) {
        scope.endCode = scanError;
        return HOST_DONE;
    }

    state.panelServices = lookup<HostPanelServices>(global, HOST_PANEL_SERVICES_NAME);
    if (!state.panelServices) {
        showError(state.messages, "Unable to activate global LWPanelServices",
                  "     please add plugin lwpanels.p");
        scope.endCode = HOST_BAD_GLOBAL;
        return HOST_BAD_GLOBAL;
    }
    state.panelServices->globalFun = global;
    switch (buildModelerPanel(state)) {
    case PanelBuild::Built:
        break;
    case PanelBuild::NoPanel:
        showError(state.messages, "LW panel problem...", "Unable to create panel");
        scope.endCode = HOST_BAD_GLOBAL;
        return HOST_BAD_GLOBAL;
    case PanelBuild::NoMainView:
        showError(state.messages, "Can't add ogl Control", CONTACT_LINE);
        scope.endCode = HOST_BAD_GLOBAL;
        return HOST_BAD_GLOBAL;
    }
    clearCounters(state);
    installHandlers(state);
    // The surfaces are there before the panel opens, whether or not its views are ever drawn.
    setUpPreview(state);
    state.currentSurface = state.surfaceList;
    if (state.panelServices->open(state.panel, MODELER_PANEL_FLAGS))
        scope.endCode = buildPass(state);
    return HOST_DONE;
}

} // namespace

int activatePlexa(int version, HostGlobalFunc global, void *local, void *) noexcept
{
    if (!global)
        return HOST_BAD_GLOBAL;
    std::unique_ptr<ModelerState> state(new (std::nothrow) ModelerState{});
    if (!state)
        return HOST_BAD_LOCAL;
    // Everything the run holds is released on the way out of runModeler, also after a failure.
    return pluginkit::guardEntry(state->messages, RUN_FAILED, int(HOST_BAD_LOCAL),
                                 [&] { return runModeler(*state, version, global, local); });
}

} // namespace kempt::plexmod
