/*
 * Runs the panel as one blocking call: build the controls from the instance, arrange them, open,
 * and store the controls' values back once the panel closes. The panel record lives on the stack
 * of that call, and the callbacks reach it through their user data, so its address must hold until
 * the panel has closed. A missing panel service or control ends the run with a message and leaves
 * the instance's settings as they were.
 */
#include "anchor/anchor_panel.h"

#include "anchor/anchor_module.h"
#include "host/panels.h"
#include "pluginkit/about_panel.h"
#include "pluginkit/messages.h"
#include "pluginkit/panel_access.h"
#include "pluginkit/services.h"

#include <algorithm>

namespace kempt::anchor {

namespace {

constexpr const char *PANEL_TITLE = "Anchor  (kempt fiber dynamics)";
constexpr const char *NO_PANELS_MESSAGE = "Please install lwpanel.p plugin.";
constexpr int SLIDER_WIDTH = 200;
constexpr int PERCENT = 100;

// In the order of the coordinate types: the popup's index is coordType.
const char *const COORD_TYPE_ITEMS[] = {"spherical", "cartestion", "dynamic", "none", nullptr};

const char *const ABOUT_LINES[] = {
    "kempt Anchor",
    "fiber dynamics and fiber registry for Layout",
    "version 0.1",
    "written by the kempt developers",
    "questions and reports: the kempt issue tracker",
};
constexpr int ABOUT_LINE_COUNT = sizeof ABOUT_LINES / sizeof ABOUT_LINES[0];
constexpr int ABOUT_WIDTH = 48;

// The control handles stay null until addControls has run; the code after it relies on all six
// being set.
struct AnchorPanel : pluginkit::PanelSession {
    HostControl *segmentDensity = nullptr;
    HostControl *damping = nullptr;
    HostControl *restoringForce = nullptr;
    HostControl *gravityObject = nullptr;
    HostControl *coordinateType = nullptr;
    HostControl *about = nullptr;
};

// A fraction as the percent a slider shows, truncated. The product is nudged by far less than
// one percent first, so that a fraction such as 0.57 (57.0 less a rounding residue) shows as
// 57 and is stored back unchanged.
int truncatedPercent(double fraction)
{
    const double percent = fraction * PERCENT + 1e-9;
    // Written as a negation so that NaN also gives 0 and does not reach the integer cast, which is
    // undefined for it.
    if (!(percent > 0.0))
        return 0;
    // Whole percents are all the slider holds: 0.256 shows as 25, and readBack then stores 0.25.
    return percent >= PERCENT ? PERCENT : static_cast<int>(percent);
}

// Ghosting changes only how these four are drawn; readBack takes their values in every coordinate
// type.
void drawDynamicsControls(const AnchorPanel &ui, bool dynamic)
{
    const int mode = dynamic ? HOST_DRAW_NORMAL : HOST_DRAW_GHOST;
    for (HostControl *control :
         {ui.damping, ui.restoringForce, ui.segmentDensity, ui.gravityObject})
        ui.services->controlDraw(control, mode);
}

void coordinateTypeChanged(HostControl *control, void *userData)
{
    // The pointer is the panel record that addControls gave to wireEvent.
    const auto &ui = *static_cast<const AnchorPanel *>(userData);
    drawDynamicsControls(ui, ui.getInt(control) == ANCHOR_COORD_DYNAMIC);
}

void aboutPressed(HostControl *, void *userData)
{
    pluginkit::openTextPanel(*static_cast<const AnchorPanel *>(userData)->services, "About Anchor",
                             ABOUT_LINES, ABOUT_LINE_COUNT, ABOUT_WIDTH);
}

bool addControls(AnchorPanel &ui, const AnchorInstance &instance)
{
    HostPanelServices &services = *ui.services;
    HostControlDesc desc{};
    ui.segmentDensity = services.addControl(ui.panel, HOST_CONTROL_FLOAT, &desc, "segment density");

    // Cleared before each new kind of control, so that no setting of the previous kind carries
    // over; the two sliders share one range and width.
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
    // The cast only fits the type of the host's field; the list ends at its null entry.
    desc.u.popup.items = const_cast<const char **>(COORD_TYPE_ITEMS);
    ui.coordinateType = services.addControl(ui.panel, HOST_CONTROL_POPUP, &desc, "coordinate type");

    desc = HostControlDesc{};
    ui.about = services.addControl(ui.panel, HOST_CONTROL_BUTTON, &desc, "about");

    // Tested before any value is set or event wired, so a partly built panel is never filled; the
    // caller reports the failure.
    if (!ui.segmentDensity || !ui.damping || !ui.restoringForce || !ui.gravityObject ||
        !ui.coordinateType || !ui.about)
        return false;

    ui.setFloat(ui.segmentDensity, instance.segmentDensity);
    ui.setInt(ui.damping, HOST_CONTROL_VALUE, truncatedPercent(instance.damping));
    ui.setInt(ui.restoringForce, HOST_CONTROL_VALUE, truncatedPercent(instance.restoringForce));
    ui.setPointer(ui.gravityObject, HOST_CONTROL_VALUE, instance.gravityObject);
    ui.setInt(ui.coordinateType, HOST_CONTROL_VALUE, instance.coordType);
    ui.wireEvent(ui.coordinateType, &ui, coordinateTypeChanged);
    ui.wireEvent(ui.about, &ui, aboutPressed);
    return true;
}

// The labels end at one column; "about" sits at the right end of the sliders, on the row of
// "coordinate type".
void layOut(const AnchorPanel &ui)
{
    int labelColumn = 0;
    // The widest label has to be known before any control moves. If it is 100 wide, a control with
    // a label of 60 shifts right by 40, and the one with the widest label stays.
    for (HostControl *control :
         {ui.segmentDensity, ui.damping, ui.restoringForce, ui.gravityObject, ui.coordinateType})
        labelColumn = std::max(labelColumn, ui.getInt(control, HOST_CONTROL_LABEL_WIDTH));
    for (HostControl *control :
         {ui.about, ui.damping, ui.restoringForce, ui.gravityObject, ui.coordinateType}) {
        const int shift = labelColumn - ui.getInt(control, HOST_CONTROL_LABEL_WIDTH);
        ui.setInt(control, HOST_CONTROL_X, ui.getInt(control, HOST_CONTROL_X) + shift);
    }
    // Reads the slider's position after the shift above, so this has to follow the loop. With the
    // slider at 40 and 300 wide, an "about" 60 wide goes to 40 + 300 - 60 = 280.
    const int aboutX = ui.getInt(ui.damping, HOST_CONTROL_X) +
                       ui.getInt(ui.damping, HOST_CONTROL_WIDTH) -
                       ui.getInt(ui.about, HOST_CONTROL_WIDTH);
    ui.setInt(ui.about, HOST_CONTROL_X, aboutX);
    ui.setInt(ui.about, HOST_CONTROL_Y, ui.getInt(ui.coordinateType, HOST_CONTROL_Y));
}

// Centred on the screen, then as tall as the controls down to "about" need.
void placePanel(const AnchorPanel &ui, HostGlobalFunc global)
{
    ui.centreOnScreen(global);
    // Depends on layOut having put "about" on its final row: at y 120 and height 20 the panel is
    // 160 high, which leaves one button height below the row.
    ui.setPanelInt(HOST_PANEL_HEIGHT, ui.getInt(ui.about, HOST_CONTROL_Y) +
                                          2 * ui.getInt(ui.about, HOST_CONTROL_HEIGHT));
}

void readBack(const AnchorPanel &ui, AnchorInstance &instance)
{
    // Undoes the scaling of truncatedPercent: 57 becomes 0.57.
    instance.damping = ui.getInt(ui.damping) * 0.01;
    instance.restoringForce = ui.getInt(ui.restoringForce) * 0.01;
    instance.segmentDensity = ui.getFloat(ui.segmentDensity);
    instance.gravityObject = static_cast<HostItemID>(ui.getPointer(ui.gravityObject));
    instance.coordType = ui.getInt(ui.coordinateType);
}

void reportMissingPanels(const FiberRegistry *registry, HostGlobalFunc global)
{
    // The message table kept by the handler's activation is preferred; without it, the host is
    // asked through this call's `global`.
    if (registry != nullptr && registry->messages != nullptr)
        pluginkit::showError(registry->messages, NO_PANELS_MESSAGE);
    else
        pluginkit::showErrorThrough(global, NO_PANELS_MESSAGE);
}

} // namespace

int activateAnchorInterface(int, HostGlobalFunc global, void *local, void *)
{
    auto *instance = static_cast<AnchorInstance *>(local);
    if (instance == nullptr)
        return HOST_BAD_LOCAL;
    if (global == nullptr)
        return HOST_DONE;
    AnchorModule *module = anchorModule();
    FiberRegistry *registry = module != nullptr ? &module->registry : nullptr;

    AnchorPanel ui;
    if (!ui.begin(global, PANEL_TITLE)) {
        reportMissingPanels(registry, global);
        return HOST_DONE;
    }
    // Looked up from this call's `global` because registry.global is set by the displacement
    // handler's activation, and refreshItemInfo would keep the old table without it.
    if (registry != nullptr)
        registry->itemInfo = pluginkit::lookUp<HostItemInfo>(global, HOST_ITEM_INFO_NAME);

    if (addControls(ui, *instance)) {
        // The popup's callback answers changes only, so the state at opening is drawn here.
        if (instance->coordType != ANCHOR_COORD_DYNAMIC)
            drawDynamicsControls(ui, false);
        layOut(ui);
        placePanel(ui, global);
        // Blocks until the panel closes, so the values read next are the final ones.
        ui.services->open(ui.panel, HOST_PANEL_BLOCKING | HOST_PANEL_CANCEL);
        readBack(ui, *instance);
    } else {
        reportMissingPanels(registry, global);
    }
    return HOST_DONE;
}

} // namespace kempt::anchor
