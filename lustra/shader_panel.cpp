/*
 * Shows one instance's settings in a blocking panel and stores them back when it closes.
 * activateShaderInterface starts the panel session, addControls builds the controls and fills them
 * from the instance, and readBack copies their values into it. If the session or a control fails,
 * readBack is not reached and the instance keeps its settings.
 */
#include "lustra/shader_panel.h"

#include "host/panels.h"
#include "lustra/lustra_module.h"
#include "pluginkit/panel_access.h"

namespace kempt::lustra {

namespace {

constexpr const char *PANEL_TITLE = "Lustra  (kempt fiber shader)";
constexpr int RANDOMIZE_SLIDER_WIDTH = 100;
constexpr int RANDOMIZE_MAXIMUM = 100;

// In the order of the lighting models: the popup's index is lightingModel.
const char *const LIGHTING_MODEL_ITEMS[] = {" light hair ", " dark hair ", nullptr};

struct ShaderPanel : pluginkit::PanelSession {
    HostControl *lightingModel = nullptr;
    HostControl *useAmbient = nullptr;
    HostControl *colorRandomize = nullptr;
    HostControl *fiberMapping = nullptr;
};

bool addControls(ShaderPanel &ui, const ShaderInstance &instance)
{
    HostPanelServices &services = *ui.services;
    HostControlDesc desc{};
    desc.u.popup.items = const_cast<const char **>(LIGHTING_MODEL_ITEMS);
    ui.lightingModel = services.addControl(ui.panel, HOST_CONTROL_POPUP, &desc, "lighting model ");

    // Cleared before each further control, so that no setting of the previous one, such as the
    // popup's item list, carries over.
    desc = HostControlDesc{};
    ui.useAmbient = services.addControl(ui.panel, HOST_CONTROL_BOOL, &desc, " use ambient light");

    desc = HostControlDesc{};
    desc.u.range.minimum = 0;
    desc.u.range.maximum = RANDOMIZE_MAXIMUM;
    desc.u.range.width = RANDOMIZE_SLIDER_WIDTH;
    ui.colorRandomize =
        services.addControl(ui.panel, HOST_CONTROL_MINI_SLIDER, &desc, "Color randomize");

    desc = HostControlDesc{};
    desc.u.list.itemType = HOST_LIST_IMAGES;
    ui.fiberMapping = services.addControl(ui.panel, HOST_CONTROL_ITEM_LIST, &desc, "Fiber mapping");

    // Checked before any value is set, since the calls below use all four controls.
    if (!ui.lightingModel || !ui.useAmbient || !ui.colorRandomize || !ui.fiberMapping)
        return false;

    // A model other than the two (damaged data) shows as the first item.
    const int model = instance.lightingModel == DARK_HAIR ? DARK_HAIR : LIGHT_HAIR;
    // A damaged model such as 5 is set as 0 here, so readBack stores 0 unless the user picks the
    // other item.
    ui.setInt(ui.lightingModel, HOST_CONTROL_VALUE, model);
    ui.setInt(ui.useAmbient, HOST_CONTROL_VALUE, instance.useAmbient != 0 ? 1 : 0);
    ui.setInt(ui.colorRandomize, HOST_CONTROL_VALUE, instance.colorRandomize);
    ui.setPointer(ui.fiberMapping, HOST_CONTROL_VALUE, instance.mapImage);
    return true;
}

void readBack(const ShaderPanel &ui, ShaderInstance &instance)
{
    instance.lightingModel = ui.getInt(ui.lightingModel);
    instance.useAmbient = ui.getInt(ui.useAmbient);
    instance.colorRandomize = ui.getInt(ui.colorRandomize);
    // Only the image changes here; mapWidth and mapHeight follow at the next per-render
    // initialisation.
    instance.mapImage = static_cast<HostImageID>(ui.getPointer(ui.fiberMapping));
}

} // namespace

int activateShaderInterface(int, HostGlobalFunc global, void *local, void *)
{
    auto *instance = static_cast<ShaderInstance *>(local);
    if (instance == nullptr || global == nullptr)
        return HOST_DONE;

    ShaderPanel ui;
    if (!ui.begin(global, PANEL_TITLE))
        return HOST_DONE;
    if (addControls(ui, *instance)) {
        ui.centreOnScreen(global);
        // The panel has to block: the values are read back right after this call, so the user must
        // be finished when it returns.
        ui.services->open(ui.panel, HOST_PANEL_BLOCKING | HOST_PANEL_CANCEL);
        readBack(ui, *instance);
    }
    return HOST_DONE;
}

} // namespace kempt::lustra
