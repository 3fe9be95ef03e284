#include "plexmod/activation.h"

#include <GL/gl.h>

#include <memory>
#include <new>

#include "host/mesh_edit.h"
#include "host/panels.h"
#include "host/services.h"
#include "plexmod/core/fiber_growth.h"
#include "plexmod/util/product.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/clip_flows.h"
#include "plexmod/panel/counters.h"
#include "plexmod/panel/modeler_panel.h"
#include "plexmod/panel/modeler_state.h"
#include "plexmod/panel/panel_handlers.h"
#include "plexmod/preview/preview_views.h"

namespace kempt::plexmod {

namespace {

// Open flags of the Modeler panel: blocking, with OK and Cancel, taking mouse and keys.
constexpr int MODELER_PANEL_FLAGS = HOST_PANEL_BLOCKING | HOST_PANEL_CANCEL | HOST_PANEL_INPUT;

template <typename T> T *lookup(HostGlobalFunc global, const char *name)
{
    return static_cast<T *>(global(name, HOST_GLOBAL_TRANSIENT));
}

void showError(const ModelerState &state, const char *line1, const char *line2)
{
    if (state.messages && state.messages->error)
        state.messages->error(line1, line2);
}

// Deletes the display lists of the run while a context is current, so that a later run never
// calls a list left from this one.
void deletePreviewLists(const ModelerState &state)
{
    if (!glContextCurrent())
        return;
    glDeleteLists(MAIN_GRID_LIST, 2);
    for (const SurfaceSettings *record = state.surfaceList; record; record = record->next) {
        for (int list : record->previewList)
            glDeleteLists(list, 1);
        glDeleteLists(record->clipOutlineList, 1);
    }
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
        state_.previewInitialised = 0;
        state_.gravityView.initialised = 0;
        state_.directionView.initialised = 0;
        state_.previewMode = 1;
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

void buildPass(ModelerState &state)
{
    state.previewMode = 0;
    for (SurfaceSettings *record = state.surfaceList; record; record = record->next)
        if (record->grow)
            growSurface(state, *record); // a failing surface is left as far as it got
}

int runModeler(ModelerState &state, int version, HostGlobalFunc global, void *local)
{
    state.global = global;
    state.messages = lookup<HostMessageFuncs>(global, HOST_MESSAGES_NAME);
    state.stateQuery = lookup<HostStateQueryFuncs>(global, HOST_STATE_QUERY_NAME);
    state.fileRequest = reinterpret_cast<HostFileRequestFunc>(
        global(HOST_FILE_REQUEST_NAME, HOST_GLOBAL_TRANSIENT));
    state.surfaceFuncs = lookup<HostSurfaceListFuncs>(global, HOST_SURFACE_LIST_NAME);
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
        showError(state, "Unable to activate global LWPanelServices",
                  "     please add plugin lwpanels.p");
        scope.endCode = HOST_BAD_GLOBAL;
        return HOST_BAD_GLOBAL;
    }
    state.panelServices->globalFun = global;
    switch (buildModelerPanel(state)) {
    case PanelBuild::Built:
        break;
    case PanelBuild::NoPanel:
        showError(state, "LW panel problem...", "Unable to create panel");
        scope.endCode = HOST_BAD_GLOBAL;
        return HOST_BAD_GLOBAL;
    case PanelBuild::NoMainView:
        showError(state, "Can't add ogl Control", CONTACT_LINE);
        scope.endCode = HOST_BAD_GLOBAL;
        return HOST_BAD_GLOBAL;
    }
    clearCounters(state);
    installHandlers(state);
    state.currentSurface = state.surfaceList;
    state.previewMode = 1;
    if (state.panelServices->open(state.panel, MODELER_PANEL_FLAGS))
        buildPass(state);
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
    try {
        return runModeler(*state, version, global, local);
    } catch (...) {
        // Everything the run holds was released on the way out of runModeler.
        showError(*state, "The fiber modeler stopped on an internal error",
                  "There may not be enough memory");
        return HOST_BAD_LOCAL;
    }
}

} // namespace kempt::plexmod
