/*
 * Runs the compositor's settings panel over the registry's anchor instances, with a preview when a
 * pre-filter is present. An activation borrows the host services, builds the controls, blocks
 * while the panel is open, and then puts the context's earlier service tables back. One
 * `CompositorPanel` on the stack is the user data of the callbacks, which move values between the
 * controls and the current instance. Refresh restarts the preview from the stored plate and
 * rasterizes the clones into it. The texture panel replaces the main panel while open and writes
 * its values back when it closes.
 */
#include "comptress/compositor_panel.h"

#include "comptress/compositor_module.h"
#include "comptress/fiber_rasterizer.h"
#include "comptress/fiber_texture.h"
#include "host/panels.h"
#include "pluginkit/host_entry.h"
#include "pluginkit/messages.h"
#include "pluginkit/panel_access.h"
#include "pluginkit/services.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace kempt::comptress {

namespace {

constexpr const char *PANEL_TITLE = "Vcomp  (kempt virtual fiber compositor)";
// Both modes block, and the code after an `open` call relies on that: it reads the controls back
// and destroys panels once the user has closed them.
constexpr int OPEN_MAIN = HOST_PANEL_BLOCKING | HOST_PANEL_INPUT;
constexpr int OPEN_SUB = HOST_PANEL_BLOCKING;
constexpr int JITTER_SLIDER_WIDTH = 256;

constexpr const char *PANEL_FAILED = "The compositor's panel stopped on an internal error";
constexpr const char *CHANGE_FAILED = "The compositor could not finish that change";

// The position in this list is the value stored as `mappingType`, and the position in the next one
// is `mappingAxis`, so reordering the entries changes what existing records mean. The closing null
// ends the list for the host.
const char *const TEXTURE_TYPES[] = {"Planar", "Cylindrical", "Spherical", nullptr};
const char *const TEXTURE_AXES[] = {" X ", " Y ", " Z ", nullptr};

const char *const ABOUT_LINES[] = {
    "kempt Vcomp",
    "virtual fiber compositor for Layout",
    "version 0.1",
    "",
    "draws thin cloned fibers around every real one",
    "and merges them into the rendered frame",
    "",
    "written by the kempt developers",
    "questions and reports: the kempt issue tracker",
};
constexpr int ABOUT_LINE_COUNT = sizeof ABOUT_LINES / sizeof ABOUT_LINES[0];

// State of one panel session. Its address is handed to the controls, the panel and the module's
// progress callback, so it must stay in place until the panel is destroyed. `module` has to be set
// before anything is wired, because the callback guards read the message service through it.
struct CompositorPanel : pluginkit::PanelSession {
    CompositorModule *module = nullptr;
    HostGlobalFunc global = nullptr;
    FiberRegistry *registry = nullptr;
    // Non-null while the main panel runs: `runInterface` checks that the registry has a first
    // instance, and `objectChosen` replaces this only with another non-null one. The handlers
    // dereference it unchecked.
    AnchorInstance *currentInstance = nullptr;
    // Owns the text that `nameList` points into, so it must not change once that list is built.
    std::vector<std::string> names;
    std::vector<const char *> nameList; // the popup's items, null-terminated
    // Decided once, before the controls are made. When false, `preview`, `refresh` and `progress`
    // stay null and are not wired.
    bool withPreview = false;

    HostControl *preview = nullptr;
    HostControl *refresh = nullptr;
    HostControl *progress = nullptr;
    HostControl *quantity = nullptr;
    HostControl *width = nullptr;
    HostControl *radius = nullptr;
    HostControl *jitter = nullptr;
    HostControl *textureMapping = nullptr;
    HostControl *objects = nullptr;
    HostControl *on = nullptr;
    HostControl *editAnchor = nullptr;
    HostControl *about = nullptr;

    // The texture panel while it is open.
    HostPanelID texturePanel = nullptr;
    HostControl *textureImage = nullptr;
    HostControl *textureType = nullptr;
    HostControl *textureAxis = nullptr;
    HostControl *automaticSizing = nullptr;
    HostControl *textureSize = nullptr;
    HostControl *textureCenter = nullptr;
    HostControl *removeTexture = nullptr;
};

// The pointer must have been passed as a `CompositorPanel *`: the cast back from void makes no
// adjustment for a pointer to the base session.
CompositorPanel &panelOf(void *userData)
{
    return *static_cast<CompositorPanel *>(userData);
}

// The callbacks the host makes into the panels, each through the one guard: a failure shows
// CHANGE_FAILED once and never reaches the host.
template <void (*handler)(HostControl *, void *)>
void guardedEvent(HostControl *control, void *userData) noexcept
{
    // The handler is a template argument, so each instantiation is a plain function the host can
    // call, with the user data left free for the panel. As the wrapper is noexcept, an exception
    // that got past the guard would end the process.
    pluginkit::guardEntry(panelOf(userData).module->context.messages, CHANGE_FAILED,
                          [&] { handler(control, userData); });
}

template <void (*handler)(HostControl *, void *, int)>
void guardedDraw(HostControl *control, void *userData, int drawMode) noexcept
{
    pluginkit::guardEntry(panelOf(userData).module->context.messages, CHANGE_FAILED,
                          [&] { handler(control, userData, drawMode); });
}

template <void (*handler)(HostPanelID, void *, int)>
void guardedPanelDraw(HostPanelID panel, void *userData, int drawMode) noexcept
{
    pluginkit::guardEntry(panelOf(userData).module->context.messages, CHANGE_FAILED,
                          [&] { handler(panel, userData, drawMode); });
}

void reportError(const CompositorPanel &ui, const char *line1, const char *line2)
{
    // The overload declared here hides the module's one from ordinary lookup; the call still finds
    // it through the namespace of its `CompositorContext` argument.
    reportError(ui.module->context, line1, line2);
}

// Places `control` at the right end of `before`, on its row.
void placeAfter(const CompositorPanel &ui, HostControl *control, HostControl *before)
{
    // The position is computed from what the host reports for `before`, so `before` must already
    // be in its final place. With `before` at x 10 and 120 wide, `control` goes to x 130.
    ui.setInt(control, HOST_CONTROL_X,
              ui.getInt(before, HOST_CONTROL_X) + ui.getInt(before, HOST_CONTROL_WIDTH));
    ui.setInt(control, HOST_CONTROL_Y, ui.getInt(before, HOST_CONTROL_Y));
}

void fillControls(const CompositorPanel &ui, const AnchorInstance &instance)
{
    ui.setInt(ui.quantity, HOST_CONTROL_VALUE, instance.vQty);
    ui.setFloat(ui.width, instance.vWidth);
    ui.setFloat(ui.radius, instance.vRadius);
    ui.setInt(ui.jitter, HOST_CONTROL_VALUE, instance.valueJitter);
    ui.setInt(ui.on, HOST_CONTROL_VALUE, instance.compositorOn);
    // Shows whether a texture record exists. `storeControls` has no counterpart for it, because
    // attaching and removing the record is what changes this state.
    ui.setInt(ui.textureMapping, HOST_CONTROL_VALUE, instance.compositorTexture != nullptr);
}

void storeControls(const CompositorPanel &ui, AnchorInstance &instance)
{
    instance.vQty = ui.getInt(ui.quantity, HOST_CONTROL_VALUE);
    // The notice is composed before the value is overwritten, so it names the number that was
    // entered. The control is corrected along with the instance; otherwise the next store would
    // read the excessive number again and repeat the notice.
    if (instance.vQty > MAX_VQTY) {
        // Kept within what a frame can draw, and shown so.
        const std::string notice = "\"cloned fiber qty\" " + std::to_string(instance.vQty) +
                                   " is more than the " + std::to_string(MAX_VQTY) +
                                   " clones a segment may have; set to " + std::to_string(MAX_VQTY);
        instance.vQty = MAX_VQTY;
        ui.setInt(ui.quantity, HOST_CONTROL_VALUE, MAX_VQTY);
        pluginkit::showInfo(ui.module->context.messages, notice.c_str());
    }
    instance.vWidth = ui.getFloat(ui.width);
    instance.vRadius = ui.getFloat(ui.radius);
    instance.valueJitter = ui.getInt(ui.jitter, HOST_CONTROL_VALUE);
    instance.compositorOn = ui.getInt(ui.on, HOST_CONTROL_VALUE);
}

void copyPlateIntoPreview(CompositorModule &module)
{
    if (module.preview == nullptr)
        return;
    // The plate and preview arrays have the same types and PREVIEW_PIXELS elements, so the plate's
    // sizes fit both: 67500 bytes for each colour. Depth is restored together with the colours so
    // that the two describe the same picture again.
    std::memcpy(module.preview->red, module.plate.red, sizeof module.plate.red);
    std::memcpy(module.preview->green, module.plate.green, sizeof module.plate.green);
    std::memcpy(module.preview->blue, module.plate.blue, sizeof module.plate.blue);
    std::memcpy(module.preview->depth, module.plate.depth, sizeof module.plate.depth);
}

// --- main panel handlers -----------------------------------------------------------------------

void objectChosen(HostControl *control, void *userData)
{
    CompositorPanel &ui = panelOf(userData);
    // The controls still show the old instance here, so its values have to be stored before
    // `currentInstance` moves; afterwards they would be written into the newly chosen one.
    storeControls(ui, *ui.currentInstance);
    const int index = ui.getInt(control, HOST_CONTROL_VALUE);
    AnchorInstance *instance = ui.registry->first;
    // The popup lists the instances in registry order, so its index is the number of links to
    // follow: index 2 ends at the third instance. If the list ends sooner, the current instance is
    // kept.
    for (int i = 0; i < index && instance != nullptr; ++i)
        instance = instance->next;
    if (instance != nullptr)
        ui.currentInstance = instance;
    fillControls(ui, *ui.currentInstance);
}

void settingsChanged(HostControl *, void *userData)
{
    CompositorPanel &ui = panelOf(userData);
    // Wired only when there is a preview, so that a refresh sees the latest values in the
    // instance. Without a preview the values are stored when another object is chosen or the panel
    // closes.
    storeControls(ui, *ui.currentInstance);
}

void editAnchorPressed(HostControl *, void *userData)
{
    CompositorPanel &ui = panelOf(userData);
    const auto *server =
        pluginkit::lookUp<RegistryServiceTable>(ui.global, FIBER_REGISTRY_SERVICE_NAME);
    if (server != nullptr && server->editAnchor != nullptr)
        server->editAnchor(ui.currentInstance);
}

void refreshPressed(HostControl *, void *userData)
{
    CompositorPanel &ui = panelOf(userData);
    CompositorModule &module = *ui.module;
    // Null when the buffers could not be allocated; the button is there all the same.
    if (module.preview == nullptr)
        return;
    // Copying the plate first removes the clones drawn by an earlier refresh, which would
    // otherwise remain under the new ones.
    copyPlateIntoPreview(module);
    CompositorContext &context = module.context;
    // Counted again at each press, because the on switches may have changed since the last one.
    // Passing true counts the instances whose `compositorOn` is exactly 1.
    if (!allocateSortEntries(context, countSortCapacity(context.registry, true)))
        reportError(ui, "Failed to allocate sorting memory", nullptr);
    rasterizeFibers(module, context.time, 1);
    ui.services->controlDraw(ui.preview, HOST_DRAW_REFRESH);
}

void drawPreview(HostControl *control, void *userData, int)
{
    CompositorPanel &ui = panelOf(userData);
    const PreviewBuffers *preview = ui.module->preview;
    const HostDrawFuncs *draw = ui.services->drawFuncs;
    if (preview == nullptr || draw == nullptr || draw->drawRGBPixel == nullptr)
        return;
    // The control reports where its drawable area lies in the panel, and the pixels are offset by
    // that.
    const int left = ui.getInt(control, HOST_CONTROL_HOT_X);
    const int top = ui.getInt(control, HOST_CONTROL_HOT_Y);
    for (int y = 0; y < PREVIEW_HEIGHT; ++y)
        for (int x = 0; x < PREVIEW_WIDTH; ++x) {
            // Row by row from the top, as the buffers are laid out: x 10 on row 2 is element 2 *
            // 300 + 10 = 610.
            const int i = y * PREVIEW_WIDTH + x;
            draw->drawRGBPixel(ui.panel, preview->red[i], preview->green[i], preview->blue[i],
                               left + x, top + y);
        }
}

void drawProgress(HostControl *control, void *userData, int)
{
    CompositorPanel &ui = panelOf(userData);
    const HostDrawFuncs *draw = ui.services->drawFuncs;
    if (draw == nullptr || draw->drawBox == nullptr)
        return;
    const int left = ui.getInt(control, HOST_CONTROL_HOT_X);
    const int top = ui.getInt(control, HOST_CONTROL_HOT_Y);
    const int width = ui.getInt(control, HOST_CONTROL_HOT_WIDTH);
    const int height = ui.getInt(control, HOST_CONTROL_HOT_HEIGHT);
    const double progress = ui.module->previewProgress;
    // The bar's length is the clamped fraction of the area, cut to whole pixels: 0.25 of 220 gives
    // 55, and values above 1 fill it. Zero or less paints the whole area in the background colour,
    // which clears a previous bar.
    if (progress > 0.0)
        draw->drawBox(ui.panel, HOST_COLOR_SHADOW, left, top,
                      static_cast<int>(std::min(progress, 1.0) * width), height);
    else
        draw->drawBox(ui.panel, HOST_COLOR_BACKGROUND, left, top, width, height);
}

// Reached through `module.progressChanged`, with the panel as its data. It asks the host to redraw
// the control, and `drawProgress` then reads `previewProgress` itself.
void progressChanged(void *data)
{
    CompositorPanel &ui = panelOf(data);
    if (ui.progress != nullptr)
        ui.services->controlDraw(ui.progress, HOST_DRAW_REFRESH);
}

void panelDrawn(HostPanelID, void *userData, int)
{
    CompositorPanel &ui = panelOf(userData);
    // Brings the button back in line with the current instance at each panel draw, since the
    // texture may have been attached or removed in the meantime.
    ui.setInt(ui.textureMapping, HOST_CONTROL_VALUE,
              ui.currentInstance->compositorTexture != nullptr);
}

void drawAboutText(HostControl *control, void *userData, int)
{
    const CompositorPanel &ui = panelOf(userData);
    const HostDrawFuncs *draw = ui.services->drawFuncs;
    if (draw == nullptr || draw->drawText == nullptr)
        return;
    // The text belongs in the "About" panel, which is not stored in the session; `ui.panel` is the
    // main one. The control therefore supplies the panel to draw into.
    const auto panel = static_cast<HostPanelID>(ui.getPointer(control, HOST_CONTROL_PANEL));
    const int left = ui.getInt(control, HOST_CONTROL_HOT_X);
    const int top = ui.getInt(control, HOST_CONTROL_HOT_Y);
    const int lineHeight = draw->textHeight != nullptr ? draw->textHeight(panel, "A") : 11;
    for (int i = 0; i < ABOUT_LINE_COUNT; ++i)
        draw->drawText(panel, ABOUT_LINES[i], HOST_COLOR_TEXT, left + 8, top + 2 + i * lineHeight);
}

void aboutPressed(HostControl *, void *userData)
{
    CompositorPanel &ui = panelOf(userData);
    HostPanelServices &services = *ui.services;
    HostPanelID panel = services.create("About", &services);
    if (panel == nullptr)
        return;
    // The same measurement and fallback as in `drawAboutText`, so that the area fits the text.
    // With the fallback of 11, nine lines need 9 * 11 + 4 = 103 pixels: two above the text and two
    // below.
    const int lineHeight =
        services.drawFuncs != nullptr && services.drawFuncs->textHeight != nullptr
            ? services.drawFuncs->textHeight(panel, "A")
            : 11;
    HostControlDesc desc{};
    desc.u.area.width = 300;
    desc.u.area.height = (ABOUT_LINE_COUNT)*lineHeight + 4;
    if (HostControl *area = services.addControl(panel, HOST_CONTROL_AREA, &desc, nullptr))
        ui.wireDraw(area, &ui, guardedDraw<drawAboutText>);
    services.open(panel, OPEN_SUB);
    // The panel is created and destroyed within this call, which the blocking `open` makes
    // possible.
    services.destroy(panel);
}

// --- texture panel -------------------------------------------------------------------------------

void showTextureBox(const CompositorPanel &ui, const CompositorTexture &texture)
{
    ui.setVector(ui.textureSize, texture.size);
    ui.setVector(ui.textureCenter, texture.centre);
}

void automaticSizingPressed(HostControl *, void *userData)
{
    CompositorPanel &ui = panelOf(userData);
    CompositorTexture *texture = textureOf(*ui.currentInstance);
    if (texture == nullptr)
        return;
    // Writes the record directly. The controls must then be updated too, because
    // `textureMappingPressed` copies them back into the record when the panel closes and would
    // undo the new box.
    automaticSizing(*ui.currentInstance, *texture);
    showTextureBox(ui, *texture);
    ui.services->controlDraw(ui.textureSize, HOST_DRAW_REFRESH);
    ui.services->controlDraw(ui.textureCenter, HOST_DRAW_REFRESH);
}

void removeTexturePressed(HostControl *, void *userData)
{
    CompositorPanel &ui = panelOf(userData);
    // The record goes first and the panel is closed after it. When `open` returns in
    // `textureMappingPressed`, the missing record tells it that there is nothing to write back.
    removeTexture(*ui.currentInstance);
    if (ui.texturePanel != nullptr)
        ui.services->close(ui.texturePanel);
}

bool addTextureControls(CompositorPanel &ui, const CompositorTexture &texture)
{
    HostPanelServices &services = *ui.services;
    HostPanelID panel = ui.texturePanel;
    HostControlDesc desc{};
    desc.u.list.itemType = HOST_LIST_IMAGES;
    ui.textureImage = services.addControl(panel, HOST_CONTROL_ITEM_LIST, &desc, "texture image");
    // Reset between controls so that the settings of one do not carry over into the description of
    // the next.
    desc = HostControlDesc{};
    desc.u.choice.items = const_cast<const char **>(TEXTURE_TYPES);
    ui.textureType = services.addControl(panel, HOST_CONTROL_CHOICE, &desc, "texture type");
    desc = HostControlDesc{};
    desc.u.choice.items = const_cast<const char **>(TEXTURE_AXES);
    ui.textureAxis = services.addControl(panel, HOST_CONTROL_CHOICE, &desc, "texture axis");
    ui.automaticSizing =
        services.addControl(panel, HOST_CONTROL_BUTTON, nullptr, "automatic sizing");
    ui.textureSize = services.addControl(panel, HOST_CONTROL_FVEC, nullptr, "texture size");
    ui.textureCenter = services.addControl(panel, HOST_CONTROL_FVEC, nullptr, "texture center");
    ui.removeTexture = services.addControl(panel, HOST_CONTROL_BUTTON, nullptr, "remove texture");
    // On failure the controls already made are left to the caller, which destroys the whole panel.
    // Nothing has been read from or wired to them by then.
    if (!ui.textureImage || !ui.textureType || !ui.textureAxis || !ui.automaticSizing ||
        !ui.textureSize || !ui.textureCenter || !ui.removeTexture)
        return false;
    ui.setPointer(ui.textureImage, HOST_CONTROL_VALUE, texture.image);
    ui.setInt(ui.textureType, HOST_CONTROL_VALUE, texture.mappingType);
    ui.setInt(ui.textureAxis, HOST_CONTROL_VALUE, texture.mappingAxis);
    showTextureBox(ui, texture);
    ui.wireEvent(ui.removeTexture, &ui, guardedEvent<removeTexturePressed>);
    ui.wireEvent(ui.automaticSizing, &ui, guardedEvent<automaticSizingPressed>);
    return true;
}

void textureMappingPressed(HostControl *, void *userData)
{
    CompositorPanel &ui = panelOf(userData);
    HostPanelServices &services = *ui.services;
    AnchorInstance &instance = *ui.currentInstance;
    HostPanelID panel = services.create("Texture panel", &services);
    // Pressing the button is what attaches a record to an instance that has none; an existing
    // record is edited as it stands.
    CompositorTexture *texture = ensureTexture(instance);
    if (texture == nullptr)
        reportError(ui, "unable to allocate texture structure", nullptr);
    if (panel == nullptr || texture == nullptr) {
        // Either half may have failed, so a panel that was created is destroyed here, and the
        // button is set to what the instance really holds.
        if (panel != nullptr)
            services.destroy(panel);
        ui.setInt(ui.textureMapping, HOST_CONTROL_VALUE, instance.compositorTexture != nullptr);
        return;
    }
    ui.texturePanel = panel;
    if (addTextureControls(ui, *texture)) {
        // The main panel is closed while the texture panel is open and reopened below. That second
        // `open` blocks inside this handler, so the lines after it run once the user has left the
        // reopened main panel.
        services.close(ui.panel);
        services.open(panel, OPEN_SUB);
        // Looked up again because "remove texture" may have released the record while the panel
        // was open; `texture` must not be used past this point. The values are read before the
        // panel and its controls are destroyed.
        if (CompositorTexture *kept = textureOf(instance)) {
            kept->mappingAxis = ui.getInt(ui.textureAxis, HOST_CONTROL_VALUE);
            kept->mappingType = ui.getInt(ui.textureType, HOST_CONTROL_VALUE);
            kept->image = static_cast<HostImageID>(ui.getPointer(ui.textureImage));
            kept->size = ui.getVector(ui.textureSize);
            kept->centre = ui.getVector(ui.textureCenter);
        }
        services.destroy(panel);
        ui.texturePanel = nullptr;
        services.open(ui.panel, OPEN_MAIN);
    } else {
        services.destroy(panel);
        ui.texturePanel = nullptr;
    }
    ui.setInt(ui.textureMapping, HOST_CONTROL_VALUE, instance.compositorTexture != nullptr);
}

// --- building the main panel ---------------------------------------------------------------------

HostControl *addButton(CompositorPanel &ui, const char *label)
{
    return ui.services->addControl(ui.panel, HOST_CONTROL_BUTTON, nullptr, label);
}

bool addMainControls(CompositorPanel &ui)
{
    HostPanelServices &services = *ui.services;
    HostControlDesc desc{};
    if (ui.withPreview) {
        desc.u.area.width = PREVIEW_WIDTH;
        desc.u.area.height = PREVIEW_HEIGHT;
        ui.preview = services.addControl(ui.panel, HOST_CONTROL_AREA, &desc, nullptr);
        ui.refresh = addButton(ui, "refresh");
        if (!ui.preview || !ui.refresh)
            return false;
        const int buttonWidth = ui.getInt(ui.refresh, HOST_CONTROL_WIDTH);
        desc = HostControlDesc{};
        // The progress bar takes what the refresh button leaves of the preview's width: a button
        // of 80 gives 220. The lower bound keeps the width positive should the button be as wide
        // as the preview.
        desc.u.area.width = std::max(1, PREVIEW_WIDTH - buttonWidth);
        desc.u.area.height = ui.getInt(ui.refresh, HOST_CONTROL_HEIGHT);
        ui.progress = services.addControl(ui.panel, HOST_CONTROL_AREA, &desc, nullptr);
        if (!ui.progress)
            return false;
        placeAfter(ui, ui.progress, ui.refresh);
    }
    ui.quantity = services.addControl(ui.panel, HOST_CONTROL_NUM, nullptr, "cloned fiber qty");
    ui.width = services.addControl(ui.panel, HOST_CONTROL_FLOAT, nullptr, "fiber width mm");
    if (!ui.quantity || !ui.width)
        return false;
    placeAfter(ui, ui.width, ui.quantity);
    ui.radius = services.addControl(ui.panel, HOST_CONTROL_FLOAT, nullptr, "cluster radius mm");
    desc = HostControlDesc{};
    desc.u.range.minimum = 0;
    desc.u.range.maximum = 100;
    desc.u.range.width = JITTER_SLIDER_WIDTH;
    ui.jitter = services.addControl(ui.panel, HOST_CONTROL_MINI_SLIDER, &desc, "value jitter");
    if (!ui.radius || !ui.jitter)
        return false;
    placeAfter(ui, ui.jitter, ui.radius);
    ui.textureMapping =
        services.addControl(ui.panel, HOST_CONTROL_BOOL_BUTTON, nullptr, "texture mapping");
    desc = HostControlDesc{};
    // Points into the session's own list, which must therefore be complete before the controls are
    // built; `runMainPanel` calls `buildNameList` first.
    desc.u.popup.items = ui.nameList.data();
    ui.objects = services.addControl(ui.panel, HOST_CONTROL_POPUP, &desc, nullptr);
    ui.on = services.addControl(ui.panel, HOST_CONTROL_BOOL, nullptr, "on");
    if (!ui.textureMapping || !ui.objects || !ui.on)
        return false;
    placeAfter(ui, ui.objects, ui.textureMapping);
    placeAfter(ui, ui.on, ui.objects);
    ui.editAnchor = addButton(ui, "edit current anchor instance");
    ui.about = addButton(ui, "about");
    if (!ui.editAnchor || !ui.about)
        return false;
    placeAfter(ui, ui.about, ui.editAnchor);
    return true;
}

void wireMainPanel(CompositorPanel &ui)
{
    ui.wireEvent(ui.objects, &ui, guardedEvent<objectChosen>);
    ui.wireEvent(ui.editAnchor, &ui, guardedEvent<editAnchorPressed>);
    ui.wireEvent(ui.textureMapping, &ui, guardedEvent<textureMappingPressed>);
    ui.wireEvent(ui.about, &ui, guardedEvent<aboutPressed>);
    if (ui.withPreview) {
        ui.wireEvent(ui.refresh, &ui, guardedEvent<refreshPressed>);
        for (HostControl *control : {ui.quantity, ui.radius, ui.jitter, ui.on, ui.width})
            ui.wireEvent(control, &ui, guardedEvent<settingsChanged>);
        ui.wireDraw(ui.preview, &ui, guardedDraw<drawPreview>);
        ui.wireDraw(ui.progress, &ui, guardedDraw<drawProgress>);
    }
    // The panel's width follows its controls until it is read: "about" ends at its right edge
    // (inside the margin the controls keep from it).
    const int panelWidth = ui.getPanelInt(HOST_PANEL_WIDTH);
    // Moves "about" from its place beside the edit button to the right edge: in a panel 400 wide,
    // a button of 60 goes to x 330 and leaves 10 free.
    ui.setInt(ui.about, HOST_CONTROL_X, panelWidth - 10 - ui.getInt(ui.about, HOST_CONTROL_WIDTH));
    // The edit button stands in the last row, so the panel ends one button height below it: y 400
    // and height 20 give 440.
    ui.setPanelInt(HOST_PANEL_HEIGHT, ui.getInt(ui.editAnchor, HOST_CONTROL_Y) +
                                          2 * ui.getInt(ui.editAnchor, HOST_CONTROL_HEIGHT));
    ui.setPanelPointer(HOST_PANEL_USER_DATA, &ui);
    ui.setPanelFunction(HOST_PANEL_DRAW_FUNC, guardedPanelDraw<panelDrawn>);
}

void buildNameList(CompositorPanel &ui, const HostItemInfo *itemInfo)
{
    for (const AnchorInstance *instance = ui.registry->first; instance != nullptr;
         instance = instance->next) {
        const char *name = itemInfo != nullptr ? itemInfo->name(instance->object) : nullptr;
        ui.names.emplace_back(name != nullptr ? name : "");
    }
    // A second pass, because `names` may move its strings while it grows, and pointers taken in
    // the first loop could then dangle.
    for (const std::string &name : ui.names)
        ui.nameList.push_back(name.c_str());
    ui.nameList.push_back(nullptr);
}

// Runs the main panel once the registry and the panel exist.
void runMainPanel(CompositorPanel &ui)
{
    CompositorModule &module = *ui.module;
    buildNameList(ui, module.context.itemInfo);
    ui.currentInstance = ui.registry->first;
    ui.withPreview = preFilterPresent(module);
    if (!addMainControls(ui))
        return;
    fillControls(ui, *ui.currentInstance);
    wireMainPanel(ui);
    if (ui.withPreview) {
        // The preview exists while the panel is open. If the allocation fails the pointer is null,
        // which copying, drawing and refreshing each check for, so the panel still opens.
        delete module.preview;
        module.preview = new (std::nothrow) PreviewBuffers;
        copyPlateIntoPreview(module);
        module.progressChanged = progressChanged;
        module.progressData = &ui;
    }
    // "refresh" sizes the entries for the preview pass.
    releaseSortEntries(module.context);

    ui.services->open(ui.panel, OPEN_MAIN);

    // The callback and its data are cleared along with the buffers, because `progressData` points
    // at a session that ends soon after this.
    delete module.preview;
    module.preview = nullptr;
    module.progressChanged = nullptr;
    module.progressData = nullptr;
    releaseSortEntries(module.context);
    // Stores the last edits, which is essential without a preview, where changes are not stored as
    // they happen. The controls can still be read because the panel is destroyed later, with the
    // session.
    storeControls(ui, *ui.currentInstance);
}

int runInterface(CompositorModule &module, HostGlobalFunc global)
{
    CompositorContext &context = module.context;
    // A render may have its own tables in the context. They are saved here and put back at the
    // end, and the local `held` keeps the panel's acquisitions apart from `module.acquired`.
    const ServiceTables before = serviceSlots(context);
    bool held[SERVICE_COUNT] = {};
    acquireServices(context, global, held);
    if (context.registry == nullptr)
        reportError(context, "Failed to find KEMPT_Server", "Insure Anchor.p is loaded");

    int status = HOST_DONE;
    {
        // The inner block ends the session's life before the services are released below.
        CompositorPanel ui;
        ui.module = &module;
        ui.global = global;
        if (!ui.begin(global, PANEL_TITLE)) {
            reportError(context, "failed to get the panel service.", "Please install LWPanels.p");
        } else {
            ui.registry = lookUpRegistry(global);
            if (ui.registry == nullptr) {
                reportError(context, "Cannot access KEMPT_Server!", nullptr);
                status = HOST_BAD_GLOBAL;
            } else if (ui.registry->first != nullptr) {
                // An empty registry opens no panel and still counts as done. The lambda returns
                // true even when the controls could not be built, so false here stands for an
                // exception, in which case the clean-up at the end of `runMainPanel` may have been
                // skipped.
                if (!pluginkit::guardEntry(context.messages, PANEL_FAILED, false, [&] {
                        runMainPanel(ui);
                        return true;
                    })) {
                    // What the panel set up for its preview is taken back.
                    delete module.preview;
                    module.preview = nullptr;
                    module.progressChanged = nullptr;
                    module.progressData = nullptr;
                }
            }
        }
    } // the panel is destroyed and the panel services released before the others
    releaseServices(global, held);
    // Comes after the release, so the context is not left with tables that this call has already
    // given back.
    serviceSlots(context) = before;
    return status;
}

} // namespace

int activateCompositorInterface(int, HostGlobalFunc global, void *, void *)
{
    CompositorModule *module = compositorModule();
    if (module == nullptr)
        return HOST_BAD_LOCAL;
    if (global == nullptr)
        return HOST_BAD_GLOBAL;
    // Fills in the host's function only where no handler activation has set one, because
    // `stopCompositorModule` needs it to find the registry and detach textures.
    if (module->context.global == nullptr)
        module->context.global = global;
    return runInterface(*module, global);
}

} // namespace kempt::comptress
