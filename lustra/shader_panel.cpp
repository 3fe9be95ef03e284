/*
 * Runs the blocking dialog that edits one ShaderInstance in place. The activation acquires the
 * panel services, creates the panel, fills its controls from the instance, centres it, opens it
 * and then copies the control values back. A ShaderPanel on the stack carries the service and
 * control pointers between these steps. The panel is destroyed before the services are released.
 */
#include "lustra/shader_panel.h"

#include "host/panels.h"
#include "host/services.h"
#include "lustra/lustra_module.h"

namespace kempt::lustra {

namespace {

constexpr const char *PANEL_TITLE = "Lustra  (kempt fiber shader)";
constexpr int RANDOMIZE_SLIDER_WIDTH = 100;
constexpr int RANDOMIZE_MAXIMUM = 100;

// In the order of the lighting models: the popup's index is lightingModel.
const char *const LIGHTING_MODEL_ITEMS[] = {" light hair ", " dark hair ", nullptr};

// Host pointers for one run of the panel. There is no destructor, so the activation has to destroy
// the panel and release the services itself.
struct ShaderPanel {
    HostPanelServices *services = nullptr;
    HostPanelID panel = nullptr;
    HostControl *lightingModel = nullptr;
    HostControl *useAmbient = nullptr;
    HostControl *colorRandomize = nullptr;
    HostControl *fiberMapping = nullptr;
};

HostPanelValue intValue(int number)
{
    HostPanelValue value{};
    value.type = HOST_VALUE_INT;
    value.v.intValue = number;
    return value;
}

// The value goes in typed as an integer and preset to 0, so the result is 0 if the host writes
// nothing.
int getInt(const ShaderPanel &ui, HostControl *control)
{
    HostPanelValue value = intValue(0);
    ui.services->controlGet(control, HOST_CONTROL_VALUE, &value);
    return value.v.intValue;
}

void setInt(const ShaderPanel &ui, HostControl *control, int number)
{
    const HostPanelValue value = intValue(number);
    ui.services->controlSet(control, HOST_CONTROL_VALUE, &value);
}

// Loads the values only once all four controls exist. On false the caller skips both opening and
// reading back, which keeps the instance as it was.
bool addControls(ShaderPanel &ui, const ShaderInstance &instance)
{
    HostPanelServices &services = *ui.services;
    HostControlDesc desc{};
    desc.u.popup.items = const_cast<const char **>(LIGHTING_MODEL_ITEMS);
    ui.lightingModel = services.addControl(ui.panel, HOST_CONTROL_POPUP, &desc, "lighting model ");

    // Cleared so that the popup's items do not carry over into this control's description.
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

    if (!ui.lightingModel || !ui.useAmbient || !ui.colorRandomize || !ui.fiberMapping)
        return false;

    // A model other than the two (damaged data) shows as the first item.
    const int model = instance.lightingModel == DARK_HAIR ? DARK_HAIR : LIGHT_HAIR;
    setInt(ui, ui.lightingModel, model);
    setInt(ui, ui.useAmbient, instance.useAmbient != 0 ? 1 : 0);
    setInt(ui, ui.colorRandomize, instance.colorRandomize);
    HostPanelValue value{};
    value.type = HOST_VALUE_POINTER;
    value.v.pointer = instance.mapImage;
    services.controlSet(ui.fiberMapping, HOST_CONTROL_VALUE, &value);
    return true;
}

int getPanelInt(const ShaderPanel &ui, int tag)
{
    HostPanelValue value = intValue(0);
    ui.services->get(ui.panel, tag, &value);
    return value.v.intValue;
}

void setPanelInt(const ShaderPanel &ui, int tag, int number)
{
    const HostPanelValue value = intValue(number);
    ui.services->set(ui.panel, tag, &value);
}

// Prefers the display metrics of the panel's draw functions and falls back to the host's display
// info. When neither gives a positive size, the position is not set.
void centrePanel(const ShaderPanel &ui, HostGlobalFunc global)
{
    int screenWidth = 0;
    int screenHeight = 0;
    const HostDrawFuncs *draw = ui.services->drawFuncs;
    if (draw != nullptr && draw->displayMetrics != nullptr) {
        HostDisplayMetrics metrics{};
        draw->displayMetrics(ui.panel, &metrics);
        screenWidth = metrics.width;
        screenHeight = metrics.height;
    } else if (const auto *display = static_cast<const HostDisplayInfo *>(
                   global(HOST_DISPLAY_INFO_NAME, HOST_GLOBAL_TRANSIENT))) {
        screenWidth = display->width;
        screenHeight = display->height;
    }
    if (screenWidth > 0 && screenHeight > 0) {
        // Half of the leftover space goes on each side: a panel 400 wide on a screen of 1280 gets
        // x = 440.
        setPanelInt(ui, HOST_PANEL_X, (screenWidth - getPanelInt(ui, HOST_PANEL_WIDTH)) / 2);
        setPanelInt(ui, HOST_PANEL_Y, (screenHeight - getPanelInt(ui, HOST_PANEL_HEIGHT)) / 2);
    }
}

// Must run before the panel is destroyed, since it queries the panel's controls. The pointer value
// starts zeroed, so mapImage becomes null if the host writes nothing.
void readBack(const ShaderPanel &ui, ShaderInstance &instance)
{
    instance.lightingModel = getInt(ui, ui.lightingModel);
    instance.useAmbient = getInt(ui, ui.useAmbient);
    instance.colorRandomize = getInt(ui, ui.colorRandomize);
    HostPanelValue value{};
    value.type = HOST_VALUE_POINTER;
    ui.services->controlGet(ui.fiberMapping, HOST_CONTROL_VALUE, &value);
    instance.mapImage = static_cast<HostImageID>(value.v.pointer);
}

} // namespace

int activateShaderInterface(int, HostGlobalFunc global, void *local, void *)
{
    auto *instance = static_cast<ShaderInstance *>(local);
    if (instance == nullptr || global == nullptr)
        return HOST_DONE;

    ShaderPanel ui;
    ui.services =
        static_cast<HostPanelServices *>(global(HOST_PANEL_SERVICES_NAME, HOST_GLOBAL_ACQUIRE));
    if (ui.services == nullptr)
        return HOST_DONE;
    // Set before create, so that the image list control reaches the scene's images.
    ui.services->globalFun = global;
    ui.panel = ui.services->create(PANEL_TITLE, ui.services);
    if (ui.panel == nullptr) {
        // The acquire succeeded, so this early exit has to balance it with a release.
        global(HOST_PANEL_SERVICES_NAME, HOST_GLOBAL_RELEASE);
        return HOST_DONE;
    }
    if (addControls(ui, *instance)) {
        centrePanel(ui, global);
        // The blocking flag matters: readBack must not run until the user has finished with the
        // controls.
        ui.services->open(ui.panel, HOST_PANEL_BLOCKING | HOST_PANEL_CANCEL);
        readBack(ui, *instance);
    }
    // destroy is called through the services, so it comes before their release. This path also
    // covers a panel whose controls could not all be added.
    ui.services->destroy(ui.panel);
    global(HOST_PANEL_SERVICES_NAME, HOST_GLOBAL_RELEASE);
    return HOST_DONE;
}

} // namespace kempt::lustra
