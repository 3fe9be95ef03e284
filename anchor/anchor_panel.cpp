/*
 * Runs the modal settings panel of one instance: it acquires the host's panel services, fills
 * controls from the instance, aligns and places them, blocks while the panel is open, then reads
 * the values back. One AnchorPanel record carries the handles through these steps and reaches the
 * control callbacks as user data, so it must outlive the open panel. If the services, the panel or
 * a control cannot be had, an error is reported and the instance keeps its values.
 */
#include "anchor/anchor_panel.h"

#include "anchor/about_panel.h"
#include "anchor/anchor_module.h"
#include "host/panels.h"

#include <algorithm>

namespace kempt::anchor {

namespace {

constexpr const char *PANEL_TITLE = "Anchor  (kempt fiber dynamics)";
constexpr const char *NO_PANELS_MESSAGE = "Please install lwpanel.p plugin.";
constexpr int SLIDER_WIDTH = 200;
constexpr int PERCENT = 100;

// In the order of the coordinate types: the popup's index is coordType.
const char *const COORD_TYPE_ITEMS[] = {"spherical", "cartestion", "dynamic", "none", nullptr};

// Handles for one activation, kept on the stack of activateAnchorInterface. The callbacks hold its
// address from addControls on, so it must not be moved or copied elsewhere while the panel exists.
struct AnchorPanel {
    HostPanelServices *services = nullptr;
    HostPanelID panel = nullptr;
    HostControl *segmentDensity = nullptr;
    HostControl *damping = nullptr;
    HostControl *restoringForce = nullptr;
    HostControl *gravityObject = nullptr;
    HostControl *coordinateType = nullptr;
    HostControl *about = nullptr;
};

HostPanelValue intValue(int number)
{
    HostPanelValue value{};
    value.type = HOST_VALUE_INT;
    value.v.intValue = number;
    return value;
}

int getInt(const AnchorPanel &ui, HostControl *control, int tag)
{
    // The zero start value is also the answer if the host writes nothing.
    HostPanelValue value = intValue(0);
    ui.services->controlGet(control, tag, &value);
    return value.v.intValue;
}

void setInt(const AnchorPanel &ui, HostControl *control, int tag, int number)
{
    const HostPanelValue value = intValue(number);
    ui.services->controlSet(control, tag, &value);
}

// A fraction as the percent a slider shows, truncated. The product is nudged by far less than
// one percent first, so that a fraction such as 0.57 (57.0 less a rounding residue) shows as
// 57 and is stored back unchanged.
int truncatedPercent(double fraction)
{
    const double percent = fraction * PERCENT + 1e-9;
    // The negated comparison also catches NaN, which must not reach the int conversion.
    if (!(percent > 0.0))
        return 0;
    // Capping before the cast keeps a huge fraction from overflowing int; 1.7 shows as 100.
    return percent >= PERCENT ? PERCENT : static_cast<int>(percent);
}

// Ghosting changes only how these controls are drawn. Their values are still stored by readBack,
// whatever the coordinate type.
void drawDynamicsControls(const AnchorPanel &ui, bool dynamic)
{
    const int mode = dynamic ? HOST_DRAW_NORMAL : HOST_DRAW_GHOST;
    for (HostControl *control :
         {ui.damping, ui.restoringForce, ui.segmentDensity, ui.gravityObject})
        ui.services->controlDraw(control, mode);
}

void coordinateTypeChanged(HostControl *control, void *userData)
{
    const auto &ui = *static_cast<const AnchorPanel *>(userData);
    // The choice is read from the popup because the instance's coordType does not change until
    // readBack.
    drawDynamicsControls(ui, getInt(ui, control, HOST_CONTROL_VALUE) == ANCHOR_COORD_DYNAMIC);
}

void aboutPressed(HostControl *, void *userData)
{
    // The services acquired for the anchor panel are passed on, so the About panel needs no
    // acquire or release of its own.
    openAboutPanel(*static_cast<const AnchorPanel *>(userData)->services);
}

bool addControls(AnchorPanel &ui, const AnchorInstance &instance)
{
    HostPanelServices &services = *ui.services;
    HostControlDesc desc{};
    ui.segmentDensity = services.addControl(ui.panel, HOST_CONTROL_FLOAT, &desc, "segment density");

    // The descriptor is reset before each different kind of control so that settings of the
    // previous kind do not carry over.
    desc = HostControlDesc{};
    desc.u.range.minimum = 0;
    desc.u.range.maximum = PERCENT;
    desc.u.range.width = SLIDER_WIDTH;
    ui.damping = services.addControl(ui.panel, HOST_CONTROL_SLIDER, &desc, "damping");
    ui.restoringForce =
        services.addControl(ui.panel, HOST_CONTROL_SLIDER, &desc, "restoring force");

    desc = HostControlDesc{};
    desc.u.list.itemType = HOST_LIST_OBJECTS;
    ui.gravityObject =
        services.addControl(ui.panel, HOST_CONTROL_ITEM_LIST, &desc, "gravity object");

    desc = HostControlDesc{};
    // The item list ends with a null entry. The cast is needed because the descriptor's field is
    // not const.
    desc.u.popup.items = const_cast<const char **>(COORD_TYPE_ITEMS);
    ui.coordinateType = services.addControl(ui.panel, HOST_CONTROL_POPUP, &desc, "coordinate type");

    desc = HostControlDesc{};
    ui.about = services.addControl(ui.panel, HOST_CONTROL_BUTTON, &desc, "about");

    // The handles are checked together before any value is set, so nothing below uses a null
    // control. On failure the caller reports the error and destroys the panel.
    if (!ui.segmentDensity || !ui.damping || !ui.restoringForce || !ui.gravityObject ||
        !ui.coordinateType || !ui.about)
        return false;

    HostPanelValue value{};
    value.type = HOST_VALUE_FLOAT;
    value.v.floatValue = instance.segmentDensity;
    services.controlSet(ui.segmentDensity, HOST_CONTROL_VALUE, &value);
    setInt(ui, ui.damping, HOST_CONTROL_VALUE, truncatedPercent(instance.damping));
    setInt(ui, ui.restoringForce, HOST_CONTROL_VALUE, truncatedPercent(instance.restoringForce));
    value = HostPanelValue{};
    value.type = HOST_VALUE_POINTER;
    value.v.pointer = instance.gravityObject;
    services.controlSet(ui.gravityObject, HOST_CONTROL_VALUE, &value);
    setInt(ui, ui.coordinateType, HOST_CONTROL_VALUE, instance.coordType);

    // The user data is set before the event functions, so neither callback can be installed
    // without the record it dereferences.
    value = HostPanelValue{};
    value.type = HOST_VALUE_POINTER;
    value.v.pointer = &ui;
    for (HostControl *control : {ui.coordinateType, ui.about})
        services.controlSet(control, HOST_CONTROL_USER_DATA, &value);
    value = HostPanelValue{};
    value.type = HOST_VALUE_FUNCTION;
    // The cast stops the compiler from checking the signature, so both callbacks must keep the
    // parameters that the host passes.
    value.v.function = reinterpret_cast<HostPanelFunction>(coordinateTypeChanged);
    services.controlSet(ui.coordinateType, HOST_CONTROL_EVENT_FUNC, &value);
    value.v.function = reinterpret_cast<HostPanelFunction>(aboutPressed);
    services.controlSet(ui.about, HOST_CONTROL_EVENT_FUNC, &value);
    return true;
}

// The labels end at one column; "about" sits at the right end of the sliders, on the row of
// "coordinate type".
void layOut(const AnchorPanel &ui)
{
    int labelColumn = 0;
    for (HostControl *control :
         {ui.segmentDensity, ui.damping, ui.restoringForce, ui.gravityObject, ui.coordinateType})
        labelColumn = std::max(labelColumn, getInt(ui, control, HOST_CONTROL_LABEL_WIDTH));
    for (HostControl *control :
         {ui.about, ui.damping, ui.restoringForce, ui.gravityObject, ui.coordinateType}) {
        // With a widest label of 90, a control whose label is 60 wide moves right by 30.
        const int shift = labelColumn - getInt(ui, control, HOST_CONTROL_LABEL_WIDTH);
        setInt(ui, control, HOST_CONTROL_X, getInt(ui, control, HOST_CONTROL_X) + shift);
    }
    // This has to follow the shifts above, as it uses the slider's final position: x 40, width 300
    // and a button 80 wide put the button at 260.
    const int aboutX = getInt(ui, ui.damping, HOST_CONTROL_X) +
                       getInt(ui, ui.damping, HOST_CONTROL_WIDTH) -
                       getInt(ui, ui.about, HOST_CONTROL_WIDTH);
    setInt(ui, ui.about, HOST_CONTROL_X, aboutX);
    setInt(ui, ui.about, HOST_CONTROL_Y, getInt(ui, ui.coordinateType, HOST_CONTROL_Y));
}

int getPanelInt(const AnchorPanel &ui, int tag)
{
    HostPanelValue value = intValue(0);
    ui.services->get(ui.panel, tag, &value);
    return value.v.intValue;
}

void setPanelInt(const AnchorPanel &ui, int tag, int number)
{
    const HostPanelValue value = intValue(number);
    ui.services->set(ui.panel, tag, &value);
}

// Centred on the screen, then as tall as the controls down to "about" need.
void placePanel(const AnchorPanel &ui, HostGlobalFunc global)
{
    // Zero stands for an unknown screen size. The panel then stays where the host put it, but its
    // height is still set below.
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
        // A panel 400 wide on a screen 1920 wide gets x = 760.
        setPanelInt(ui, HOST_PANEL_X, (screenWidth - getPanelInt(ui, HOST_PANEL_WIDTH)) / 2);
        setPanelInt(ui, HOST_PANEL_Y, (screenHeight - getPanelInt(ui, HOST_PANEL_HEIGHT)) / 2);
    }
    // Twice the button's height leaves one button height free below it: y 150 and height 20 give
    // 190.
    setPanelInt(ui, HOST_PANEL_HEIGHT,
                getInt(ui, ui.about, HOST_CONTROL_Y) +
                    2 * getInt(ui, ui.about, HOST_CONTROL_HEIGHT));
}

void readBack(const AnchorPanel &ui, AnchorInstance &instance)
{
    HostPanelServices &services = *ui.services;
    // Reverses truncatedPercent, so 57 is stored as 0.57. Only whole percents survive the panel:
    // 0.575 is shown as 57 and also comes back as 0.57.
    instance.damping = getInt(ui, ui.damping, HOST_CONTROL_VALUE) * 0.01;
    instance.restoringForce = getInt(ui, ui.restoringForce, HOST_CONTROL_VALUE) * 0.01;
    HostPanelValue value{};
    value.type = HOST_VALUE_FLOAT;
    services.controlGet(ui.segmentDensity, HOST_CONTROL_VALUE, &value);
    instance.segmentDensity = value.v.floatValue;
    value = HostPanelValue{};
    value.type = HOST_VALUE_POINTER;
    services.controlGet(ui.gravityObject, HOST_CONTROL_VALUE, &value);
    instance.gravityObject = static_cast<HostItemID>(value.v.pointer);
    instance.coordType = getInt(ui, ui.coordinateType, HOST_CONTROL_VALUE);
}

void reportMissingPanels(const FiberRegistry *registry, HostGlobalFunc global)
{
    // The registry's message table is preferred, and the host is asked only without one, so the
    // error can also be shown when no module is loaded.
    const HostMessageFuncs *messages = registry != nullptr ? registry->messages : nullptr;
    if (messages == nullptr)
        messages = static_cast<const HostMessageFuncs *>(
            global(HOST_MESSAGES_NAME, HOST_GLOBAL_TRANSIENT));
    if (messages != nullptr && messages->error != nullptr)
        messages->error(NO_PANELS_MESSAGE, nullptr);
}

} // namespace

int activateAnchorInterface(int, HostGlobalFunc global, void *local, void *)
{
    auto *instance = static_cast<AnchorInstance *>(local);
    // This test comes first, so a missing instance is reported as such even when the look-up
    // function is missing too.
    if (instance == nullptr)
        return HOST_BAD_LOCAL;
    if (global == nullptr)
        return HOST_DONE;
    AnchorModule *module = anchorModule();
    // The panel also works without a module: a null registry only skips the item table update and
    // sends error messages through the host's look-up.
    FiberRegistry *registry = module != nullptr ? &module->registry : nullptr;

    AnchorPanel ui;
    ui.services =
        static_cast<HostPanelServices *>(global(HOST_PANEL_SERVICES_NAME, HOST_GLOBAL_ACQUIRE));
    if (ui.services == nullptr) {
        reportMissingPanels(registry, global);
        return HOST_DONE;
    }
    ui.services->globalFun = global;
    ui.panel = ui.services->create(PANEL_TITLE, ui.services);
    if (ui.panel == nullptr) {
        reportMissingPanels(registry, global);
        // From here on, each exit must give back the services acquired above.
        global(HOST_PANEL_SERVICES_NAME, HOST_GLOBAL_RELEASE);
        return HOST_DONE;
    }
    if (registry != nullptr)
        registry->itemInfo =
            static_cast<const HostItemInfo *>(global(HOST_ITEM_INFO_NAME, HOST_GLOBAL_TRANSIENT));

    if (addControls(ui, *instance)) {
        // Controls are taken to start in the normal drawing state, so only the ghosted state has
        // to be set.
        if (instance->coordType != ANCHOR_COORD_DYNAMIC)
            drawDynamicsControls(ui, false);
        layOut(ui);
        placePanel(ui, global);
        ui.services->open(ui.panel, HOST_PANEL_BLOCKING | HOST_PANEL_CANCEL);
        // The blocking open has returned by now, but the controls still exist; reading must come
        // before the panel is destroyed.
        readBack(ui, *instance);
    } else {
        reportMissingPanels(registry, global);
    }

    // The panel is destroyed through the services, so they are released last.
    ui.services->destroy(ui.panel);
    global(HOST_PANEL_SERVICES_NAME, HOST_GLOBAL_RELEASE);
    return HOST_DONE;
}

} // namespace kempt::anchor
