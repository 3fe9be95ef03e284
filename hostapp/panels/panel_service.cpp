/*
 * Runs panels without a window: it paints them into pictures in memory, calls their callbacks and
 * carries out a script's actions on them. openPanel is the centre: it gives the panel its share of
 * the script, draws it and runs the actions until the panel closes, and a nested panel may open
 * and close meanwhile. How far each part of the script has got is kept in progress_, not in the
 * panel, so a panel opened again can go on. Contexts and drawing of OpenGL controls are put off
 * while viewsUnseen_ is set, until viewsSeen makes up for them.
 */
#include "hostapp/panels/panel_service.h"

#include "host/layout.h"
#include "host/services.h"
#include "hostapp/panels/bitmap_font.h"
#include "hostapp/panels/control_painter.h"
#include "hostapp/panels/panel_entry_points.h"
#include "hostapp/panels/script_runner.h"
#include "hostapp/services/output_file.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace kempt::host {

namespace {

// Handles of every live service, panel and control; a handle not found here is stale.
std::vector<PanelService *> &liveServices()
{
    // The newest service is last, which owning() uses for a table it does not know.
    static std::vector<PanelService *> services;
    return services;
}

// Panels and controls apart: a stale panel handle whose memory now holds a control must not
// pass for a panel.
std::set<const Panel *> &livePanels()
{
    static std::set<const Panel *> panels;
    return panels;
}

std::set<const Control *> &liveControls()
{
    static std::set<const Control *> controls;
    return controls;
}

// Caps notes_ and scriptNotices_ separately; further entries are dropped.
constexpr size_t MAX_NOTES = 1000;
// Ends the walk in listItems even when the host's next function never returns null.
constexpr int MAX_LIST_ITEMS = 100000;
constexpr HostDisplayInfo DEFAULT_DISPLAY{1600, 1200};

// Must run while the panel still owns its controls, because it walks them to find the addresses to
// remove.
void forgetHandles(Panel &panel)
{
    for (const auto &control : panel.controls())
        liveControls().erase(control.get());
    livePanels().erase(&panel);
}

} // namespace

// The table holds the address of drawFuncs_, and liveServices() that of the service, so a service
// has to stay at the address where it was built.
PanelService::PanelService()
{
    table_.version = HOST_PANEL_SERVICES_VERSION;
    fillPanelEntryPoints(table_, drawFuncs_);
    table_.drawFuncs = &drawFuncs_;
    liveServices().push_back(this);
}

// Clears isOpen directly instead of calling closePanel, so no close callback runs during
// destruction. Panels in destroyed_ gave up their handles in destroyPanel already.
PanelService::~PanelService()
{
    for (auto &panel : panels_) {
        panel->isOpen = false;
        forgetHandles(*panel);
    }
    auto &services = liveServices();
    services.erase(std::remove(services.begin(), services.end(), this), services.end());
}

// Finds the service by the table's address, not its contents. Any other table, such as a copy,
// goes to the newest live service; null comes back only when there is none.
PanelService *PanelService::owning(const HostPanelServices *table)
{
    auto &services = liveServices();
    for (PanelService *service : services)
        if (&service->table_ == table)
            return service;
    return services.empty() ? nullptr : services.back();
}

// The handle's address is only compared with the live ones, so a stale handle can be tested
// without touching the memory it points to. liveControl works the same way.
Panel *PanelService::livePanel(HostPanelID handle)
{
    auto *panel = reinterpret_cast<Panel *>(handle);
    return handle && livePanels().count(panel) ? panel : nullptr;
}

Control *PanelService::liveControl(HostControl *handle)
{
    auto *control = reinterpret_cast<Control *>(handle);
    return handle && liveControls().count(control) ? control : nullptr;
}

// Refused while a panel is open, because runScript and perform hold references into script_'s
// actions. A script with a parse error is taken over as already failed, and the next panel opened
// then closes with result 0 before an action runs.
bool PanelService::setScript(PanelScript script)
{
    if (openDepth_ > 0)
        return false;
    script_ = std::move(script);
    mainTaken_ = false;
    blockTaken_.assign(script_.blocks().size(), false);
    // Slot 0 counts the main actions done and slot i + 1 those of block i.
    progress_.assign(script_.blocks().size() + 1, 0);
    failed_ = script_.hasError();
    error_ = script_.error();
    // A block number kept from the old script would point into the new one.
    for (auto &panel : panels_)
        panel->script = {};
    return true;
}

// Block numbers are those of progress_: 0 is the main list and 3 is blocks()[2]. Any other number
// gives null, so a non-null result also means that progress_ has a slot for it.
const std::vector<ScriptAction> *PanelService::actionsOf(int block) const
{
    if (block == 0)
        return &script_.mainActions();
    if (block > 0 && size_t(block) <= script_.blocks().size())
        return &script_.blocks()[size_t(block - 1)].actions;
    return nullptr;
}

// Turns actions and blocks that have not had their turn into a failure, so a call before the last
// panel has closed would report actions still to come. Since fail() keeps the first message, the
// loop can go on after it, and main actions are reported ahead of blocks. A block without actions
// still fails when no panel took it.
bool PanelService::finishScript()
{
    if (failed_)
        return false;
    const std::vector<ScriptAction> &main = script_.mainActions();
    if (!main.empty() && !mainTaken_)
        fail(main.front().described() + ": never ran: no panel was opened");
    else if (progress_[0] < main.size())
        fail(main[progress_[0]].described() + ": never ran: its panel closed before it");
    for (size_t i = 0; i < script_.blocks().size(); ++i) {
        const PanelScript::Block &block = script_.blocks()[i];
        if (!blockTaken_[i])
            fail(block.where + ": panel \"" + block.title +
                 "\": no panel of that title was opened");
        else if (progress_[i + 1] < block.actions.size())
            fail(block.actions[progress_[i + 1]].described() +
                 ": never ran: its panel closed before it");
    }
    return !failed_;
}

// The text is dropped when no action is running, as there is then nothing to name it by.
void PanelService::scriptNotice(const std::string &text)
{
    if (runningAction_ && scriptNotices_.size() < MAX_NOTES)
        scriptNotices_.push_back(runningAction_->described() + ": " + text);
}

void PanelService::note(std::string problem)
{
    if (notes_.size() < MAX_NOTES)
        notes_.push_back(std::move(problem));
}

// The first failure wins; later ones, which may just follow from it, do not replace the message.
void PanelService::fail(std::string message)
{
    if (failed_)
        return;
    failed_ = true;
    error_ = std::move(message);
}

std::vector<Panel *> PanelService::panels() const
{
    std::vector<Panel *> all;
    for (const auto &panel : panels_)
        all.push_back(panel.get());
    return all;
}

// Compares titles exactly, blanks included, unlike assignScript; of several panels with one title
// the oldest is found.
Panel *PanelService::findPanel(std::string_view title) const
{
    for (const auto &panel : panels_)
        if (panel->title() == title)
            return panel.get();
    return nullptr;
}

Panel *PanelService::createPanel(const char *title, HostPanelServices *table)
{
    // Each panel has its own allocation, so the reference stays good when panels_ grows or moves
    // its entries.
    panels_.push_back(std::make_unique<Panel>(*this, title ? title : "", table ? table : &table_));
    Panel &panel = *panels_.back();
    livePanels().insert(&panel);
    return &panel;
}

// Takes the panel out of use at once, though its memory may live on. Actions left in its share
// fail the script. Clearing isOpen ends runScript's loop when a callback destroys the panel it
// runs in; the close callback is not called. With no panel open the memory is freed before this
// returns, so the caller must not use the reference afterwards.
void PanelService::destroyPanel(Panel &panel)
{
    if (panel.destroyed)
        return;
    int block = panel.script.block;
    const std::vector<ScriptAction> *actions = actionsOf(block);
    if (actions && progress_[size_t(block)] < actions->size()) {
        const ScriptAction &left = (*actions)[progress_[size_t(block)]];
        fail(left.described() + ": never ran: its panel closed before it");
    }
    panel.isOpen = false;
    panel.destroyed = true;
    forgetHandles(panel);
    auto found = std::find_if(panels_.begin(), panels_.end(),
                              [&](const auto &owned) { return owned.get() == &panel; });
    if (found != panels_.end()) {
        // Kept until no open runs, as open panels' frames may still be on the stack.
        destroyed_.push_back(std::move(*found));
        panels_.erase(found);
    }
    if (openDepth_ == 0)
        releaseDestroyed();
}

void PanelService::releaseDestroyed()
{
    destroyed_.clear();
}

// Unknown kinds and list types are turned down with a note before the panel changes. A null desc
// stands for a zeroed one.
Control *PanelService::addControl(Panel &panel, const char *kind, const HostControlDesc *desc,
                                  const char *label)
{
    std::optional<ControlKind> known = controlKindNamed(kind ? kind : "");
    if (!known) {
        note(std::string("addControl: unknown control kind \"") + (kind ? kind : "(null)") + "\"");
        return nullptr;
    }
    HostControlDesc descriptor{};
    if (desc)
        descriptor = *desc;
    if (*known == ControlKind::ItemList && descriptor.u.list.itemType != HOST_LIST_OBJECTS &&
        descriptor.u.list.itemType != HOST_LIST_IMAGES) {
        note("addControl: LWListControl of unknown item type " +
             std::to_string(descriptor.u.list.itemType));
        return nullptr;
    }
    // The control goes into the panel first, as giveSurface needs it for the size. If no surface
    // can be made it is removed again; its handle is not yet in liveControls() at that point, so
    // none is left behind.
    Control &control = panel.addControl(*known, label ? label : "", descriptor);
    // While no one can see the views, an OpenGL control gets its context when they are seen.
    if (*known == ControlKind::OpenGL && !viewsUnseen_ && !giveSurface(control)) {
        note("addControl: no OpenGL context for an OpenGLControl");
        panel.removeLastControl();
        return nullptr;
    }
    liveControls().insert(&control);
    // A control added to an open panel is drawn at once, without waiting for the next drawPanel.
    if (panel.isOpen)
        drawControl(control, HOST_DRAW_NORMAL);
    return &control;
}

// May be called again for a control that has its surface already. The surfaces come from one
// group, made when the first is needed.
bool PanelService::giveSurface(Control &control)
{
    if (control.surface)
        return true;
    if (!glGroup_)
        glGroup_ = std::make_unique<GlContextGroup>();
    control.surface = glGroup_->createSurface(control.hotRect().width, control.hotRect().height);
    return control.surface != nullptr;
}

// Chooses the panel's actions in this order: what is left of its earlier share, the main actions
// if it is the outermost panel and they are not yet taken, then the first untaken block with its
// title. Two blocks of one title thus serve two openings in turn.
void PanelService::assignScript(Panel &panel)
{
    const std::vector<ScriptAction> *current = actionsOf(panel.script.block);
    if (current && progress_[size_t(panel.script.block)] < current->size())
        return; // opened again with actions left: go on with them
    panel.script = {};
    // openPanel has counted this panel already, so 1 means that no other is open.
    bool outermost = openDepth_ == 1;
    if (outermost && !mainTaken_ && !script_.mainActions().empty()) {
        mainTaken_ = true;
        panel.script.block = 0;
        return;
    }
    std::string_view title = trimBlanks(panel.title());
    for (size_t i = 0; i < script_.blocks().size(); ++i)
        if (!blockTaken_[i] && trimBlanks(script_.blocks()[i].title) == title) {
            blockTaken_[i] = true;
            panel.script.block = int(i + 1);
            return;
        }
    // This condition holds only when the main list is empty; the panel is then given that empty
    // list.
    if (outermost && !mainTaken_) {
        mainTaken_ = true;
        panel.script.block = 0;
    }
}

int PanelService::openPanel(Panel &panel, int flags)
{
    if (panel.isOpen) {
        note("open: panel \"" + panel.title() + "\" is open already");
        return 0;
    }
    panel.isOpen = true;
    panel.flags = flags;
    panel.result = 0;
    // Counted before assignScript, which tells the outermost panel by it, and before callbacks
    // run, so that a panel destroyed meanwhile is kept until the outermost open ends.
    ++openDepth_;
    assignScript(panel);
    drawPanel(panel, HOST_DRAW_NORMAL);
    runScript(panel);
    --openDepth_;
    // Read before releaseDestroyed, which frees the panel if a callback destroyed it.
    int result = panel.result;
    if (openDepth_ == 0)
        releaseDestroyed();
    return result;
}

void PanelService::runScript(Panel &panel)
{
    int ending = script_.ending() == PanelScript::Ending::Ok ? 1 : 0;
    // The state is looked up afresh on each turn, because an action can close this panel, or a
    // nested panel can fail; failed_ then closes this one with 0 as well.
    while (panel.isOpen) {
        if (failed_) {
            closePanel(panel, 0);
            return;
        }
        int block = panel.script.block;
        const std::vector<ScriptAction> *actions = actionsOf(block);
        if (!actions || progress_[size_t(block)] >= actions->size()) {
            // With the actions used up, a driver may work the panel before it closes; closePanel
            // does nothing if the panel is closed by then.
            if (driver_)
                driver_->drive(*this, panel);
            closePanel(panel, failed_ ? 0 : ending);
            return;
        }
        // Counted as done before it runs: when the last action destroys its own panel,
        // destroyPanel finds nothing left over and reports no failure.
        const ScriptAction &action = (*actions)[progress_[size_t(block)]++];
        std::string problem = perform(panel, action);
        if (!problem.empty()) {
            fail(action.described() + ": " + problem);
            closePanel(panel, 0);
            return;
        }
    }
}

std::string PanelService::perform(Panel &panel, const ScriptAction &action)
{
    if (!panel.isOpen)
        return "the panel is closed";
    // A nested panel's actions run inside this one's; the outer action is running again when
    // they end.
    const ScriptAction *outer = runningAction_;
    runningAction_ = &action;
    std::string problem = runScriptAction(*this, panel, action);
    runningAction_ = outer;
    // Callbacks may have drawn into the surfaces outside drawControl, so the panel's picture is
    // brought up to date after the action.
    if (panel.isOpen)
        refreshGlPixels(panel);
    return problem;
}

void PanelService::closePanel(Panel &panel, int result)
{
    if (!panel.isOpen)
        return;
    // Cleared before the callback, so that a close asked for inside it returns at once instead of
    // calling it again.
    panel.isOpen = false;
    panel.result = result;
    if (panel.closeFunc) {
        GlCurrentScope scope(callbackSurface(panel, nullptr));
        panel.closeFunc(handleOf(panel), panel.userData);
    }
}

// An OpenGL control's callbacks get its own surface, which may be null; other controls and the
// panel's callbacks get that of callbackGlControl(), if there is one.
GlSurface *PanelService::callbackSurface(Panel &panel, Control *control) const
{
    if (control && control->kind() == ControlKind::OpenGL)
        return control->surface.get();
    Control *gl = panel.callbackGlControl();
    return gl ? gl->surface.get() : nullptr;
}

// The drawing flag stops a callback that asks for a redraw of its panel from starting another one
// inside. HOST_DRAW_ERASE leaves just the background and the button bar.
void PanelService::drawPanel(Panel &panel, int mode)
{
    if (!panel.isOpen || panel.drawing)
        return;
    int width = panel.width();
    int height = panel.height() + Panel::BUTTON_BAR_HEIGHT;
    if (panel.image.width() != width || panel.image.height() != height)
        panel.image.resize(width, height, palette::BACKGROUND);
    else
        panel.image.fill(palette::BACKGROUND);
    panel.drawing = true;
    if (mode != HOST_DRAW_ERASE) {
        // By index: a callback may add controls.
        for (size_t i = 0; i < panel.controls().size() && panel.isOpen; ++i)
            drawControl(*panel.controls()[i], HOST_DRAW_REFRESH);
        if (panel.drawFunc && panel.isOpen) {
            GlCurrentScope scope(callbackSurface(panel, nullptr));
            panel.drawFunc(handleOf(panel), panel.userData, mode);
        }
    }
    panel.drawing = false;
    // Painted last, so that the bar lies over whatever was drawn in its place.
    paintButtonBar(panel.image, panel);
}

void PanelService::paintControl(Control &control)
{
    Panel &panel = control.panel();
    if (!panel.isOpen)
        return;
    paintControlLook(panel.image, control);
}

// Erasing marks the control and returns early; ghost and normal set the ghosted flag, while a
// refresh leaves it as it stands. The flag is recorded for a closed panel too, and drawPanel's
// refresh shows it when the panel opens.
void PanelService::drawControl(Control &control, int mode)
{
    Panel &panel = control.panel();
    if (mode == HOST_DRAW_ERASE) {
        control.erased = true;
        if (panel.isOpen) {
            Rect all = control.rect();
            panel.image.fillRect(all.x, all.y, all.width, all.height, palette::BACKGROUND);
        }
        return;
    }
    if (mode == HOST_DRAW_GHOST)
        control.ghosted = true;
    else if (mode == HOST_DRAW_NORMAL)
        control.ghosted = false;
    control.erased = false;
    if (!panel.isOpen)
        return;
    paintControl(control);
    if (control.kind() == ControlKind::OpenGL && control.drawFunc) {
        // While the views are unseen the callback is skipped, and the stale mark tells viewsSeen
        // to draw this control later.
        if (viewsUnseen_) {
            control.viewStale = true;
            return;
        }
        control.viewDrawn = true;
        control.viewStale = false;
    }
    // A callback that redraws its own control gets the look painted again but is not called a
    // second time inside itself.
    if (control.drawFunc && !control.drawing) {
        control.drawing = true;
        {
            GlCurrentScope scope(callbackSurface(panel, &control));
            // A refresh tells the callback how the control stands: ghosted or normal.
            int callbackMode = mode == HOST_DRAW_REFRESH
                                   ? (control.ghosted ? HOST_DRAW_GHOST : HOST_DRAW_NORMAL)
                                   : mode;
            control.drawFunc(handleOf(control), control.userData, callbackMode);
        }
        control.drawing = false;
    }
    // isOpen is asked again because the callback may have closed the panel. The pixels are copied
    // after the callback and cover the look painted earlier in hotRect().
    if (control.kind() == ControlKind::OpenGL && control.surface && panel.isOpen) {
        control.surface->finish();
        Rect hot = control.hotRect();
        panel.image.blitRgbaBottomUp(control.surface->pixels().data(), control.surface->width(),
                                     control.surface->height(), hot.x, hot.y);
    }
}

// Mouse, key and image methods call this before their work; once the views count as seen it
// returns at once.
void PanelService::viewsSeen()
{
    if (!viewsUnseen_)
        return;
    // Cleared first, or drawControl below would mark the views stale again instead of drawing
    // them.
    viewsUnseen_ = false;
    // Every OpenGL control gets its context first, so that the lists a view's first draw
    // compiles are there for the views drawn after it.
    for (const auto &panel : panels_)
        for (const auto &control : panel->controls())
            if (control->kind() == ControlKind::OpenGL && !giveSurface(*control))
                note("no OpenGL context for an OpenGLControl of panel \"" + panel->title() + "\"");
    for (const auto &panel : panels_)
        for (size_t i = 0; i < panel->controls().size(); ++i) {
            Control &control = *panel->controls()[i];
            if (control.viewStale && !control.erased)
                drawControl(control, HOST_DRAW_REFRESH);
        }
}

// Paints the look without running the draw callback; an erased control stays hidden.
void PanelService::repaintValue(Control &control)
{
    Panel &panel = control.panel();
    ControlKind kind = control.kind();
    if (!panel.isOpen || control.erased || kind == ControlKind::OpenGL ||
        kind == ControlKind::Area || kind == ControlKind::Canvas)
        return;
    paintControl(control);
}

// Redraws first, so that the event callback finds the control already drawn in its new state.
void PanelService::userChanged(Control &control)
{
    drawControl(control, HOST_DRAW_REFRESH);
    runEvent(control);
}

void PanelService::runEvent(Control &control)
{
    if (!control.eventFunc)
        return;
    GlCurrentScope scope(callbackSurface(control.panel(), &control));
    control.eventFunc(handleOf(control), control.userData);
}

void PanelService::mouseButton(Panel &panel, int qualifiers, int x, int y)
{
    viewsSeen();
    // Stored before the input test, so position and qualifiers are current even for a panel
    // without mouse input; mouseMove does the same.
    panel.mouseX = x;
    panel.mouseY = y;
    panel.qualifiers = qualifiers;
    if (!(panel.flags & HOST_PANEL_INPUT) || !panel.mouseButtonFunc)
        return;
    GlCurrentScope scope(callbackSurface(panel, nullptr));
    panel.mouseButtonFunc(handleOf(panel), panel.userData, qualifiers, x, y);
}

void PanelService::mouseMove(Panel &panel, int qualifiers, int x, int y)
{
    viewsSeen();
    panel.mouseX = x;
    panel.mouseY = y;
    panel.qualifiers = qualifiers;
    if (!(panel.flags & HOST_PANEL_INPUT) || !panel.mouseMoveFunc)
        return;
    GlCurrentScope scope(callbackSurface(panel, nullptr));
    panel.mouseMoveFunc(handleOf(panel), panel.userData, qualifiers, x, y);
}

// True means that the key callback was run, not that it made use of the key.
bool PanelService::key(Panel &panel, int code)
{
    viewsSeen();
    if (!(panel.flags & HOST_PANEL_INPUT) || !panel.keyFunc)
        return false;
    GlCurrentScope scope(callbackSurface(panel, nullptr));
    panel.keyFunc(handleOf(panel), panel.userData, code);
    return true;
}

// Controls that are erased or that the panel does not show are left out, or their pixels would
// cover what is painted in that place.
void PanelService::refreshGlPixels(Panel &panel)
{
    for (const auto &control : panel.controls()) {
        if (control->kind() != ControlKind::OpenGL || !control->surface || control->erased ||
            !panel.shows(*control))
            continue;
        control->surface->finish();
        Rect hot = control->hotRect();
        panel.image.blitRgbaBottomUp(control->surface->pixels().data(), control->surface->width(),
                                     control->surface->height(), hot.x, hot.y);
    }
}

// Runs before a picture is written, so that a missing context becomes an error rather than a
// picture without its view. With only set, that control counts even when it is erased or not
// shown.
void PanelService::requireViewPixels(const Panel &panel, const Control *only,
                                     const std::string &path) const
{
    for (const auto &control : panel.controls()) {
        const bool pictured =
            only ? control.get() == only : !control->erased && panel.shows(*control);
        if (pictured && control->kind() == ControlKind::OpenGL && !control->surface)
            throw OutputError(path, "no OpenGL context could be made for the panel's OpenGL "
                                    "view (is libOSMesa installed?)");
    }
}

void PanelService::savePanelImage(Panel &panel, const std::string &path)
{
    // Has to come before requireViewPixels, because surfaces put off so far are made here.
    viewsSeen();
    requireViewPixels(panel, nullptr, path);
    if (panel.isOpen)
        refreshGlPixels(panel);
    panel.image.writePng(path);
    noteImageWritten(path);
}

void PanelService::noteImageWritten(const std::string &path)
{
    // A path is listed once even if its file is written again.
    if (std::find(imagesWritten_.begin(), imagesWritten_.end(), path) == imagesWritten_.end())
        imagesWritten_.push_back(path);
}

// An OpenGL control is written straight from its surface at the surface's size, so it need not be
// shown or its panel open. Other controls are cut from the panel's picture, with whatever was last
// painted in their rectangle.
void PanelService::saveControlImage(Control &control, const std::string &path)
{
    viewsSeen();
    requireViewPixels(control.panel(), &control, path);
    if (control.kind() == ControlKind::OpenGL && control.surface) {
        GlSurface &surface = *control.surface;
        surface.finish();
        PanelImage picture(surface.width(), surface.height(), {});
        picture.blitRgbaBottomUp(surface.pixels().data(), surface.width(), surface.height(), 0, 0);
        picture.writePng(path);
        noteImageWritten(path);
        return;
    }
    Panel &panel = control.panel();
    if (panel.isOpen)
        refreshGlPixels(panel);
    Rect all = control.rect();
    panel.image.crop(all.x, all.y, all.width, all.height).writePng(path);
    noteImageWritten(path);
}

bool PanelService::queueFileAnswer(const std::string &path)
{
    if (!fileAnswers_)
        return false;
    fileAnswers_(path);
    return true;
}

// Splits path into what the host's file request starts with: "/tmp/a.txt" gives the folder "/tmp"
// and the name "a.txt", while "a.txt" alone gives an empty folder. path is changed only when the
// request succeeds.
bool PanelService::requestFile(const std::string &title, std::string &path)
{
    auto request = reinterpret_cast<HostFileRequestFunc>(hostService(HOST_FILE_REQUEST_NAME));
    if (!request)
        return false;
    char name[HOST_PATH_SIZE] = {}, folder[HOST_PATH_SIZE] = {}, full[HOST_PATH_SIZE] = {};
    size_t slash = path.rfind('/');
    std::string initialName = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string initialFolder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    // The buffers start zeroed and the last byte is never written here, so a text that is too long
    // is cut but still terminated.
    std::strncpy(name, initialName.c_str(), sizeof name - 1);
    std::strncpy(folder, initialFolder.c_str(), sizeof folder - 1);
    if (!request(title.c_str(), name, folder, full, HOST_PATH_SIZE))
        return false;
    full[sizeof full - 1] = '\0';
    path = full;
    return true;
}

void *PanelService::hostService(const char *name) const
{
    if (hostLookup_)
        return hostLookup_(name, HOST_GLOBAL_TRANSIENT);
    return table_.globalFun ? table_.globalFun(name, HOST_GLOBAL_TRANSIENT) : nullptr;
}

// Asks the panel's own table first and falls back on hostLookup_; hostService prefers hostLookup_
// instead.
void *PanelService::listService(const Panel &panel, const char *name) const
{
    HostGlobalFunc lookup =
        panel.table() && panel.table()->globalFun ? panel.table()->globalFun : hostLookup_;
    return lookup ? lookup(name, HOST_GLOBAL_TRANSIENT) : nullptr;
}

// Gives an empty list when the service or one of its functions is missing, or when the type is
// unknown. A null name becomes an empty one; the entry stays, as it carries the item.
std::vector<ControlItem> PanelService::listItems(const Panel &panel, int itemType) const
{
    std::vector<ControlItem> items;
    if (itemType == HOST_LIST_OBJECTS) {
        auto *info = static_cast<const HostItemInfo *>(listService(panel, HOST_ITEM_INFO_NAME));
        if (!info || !info->first || !info->next || !info->name)
            return items;
        for (HostItemID item = info->first(HOST_ITEM_OBJECT, nullptr);
             item && int(items.size()) < MAX_LIST_ITEMS; item = info->next(item)) {
            const char *name = info->name(item);
            items.push_back({name ? name : "", item});
        }
    } else if (itemType == HOST_LIST_IMAGES) {
        auto *list = static_cast<const HostImageList *>(listService(panel, HOST_IMAGE_LIST_NAME));
        if (!list || !list->first || !list->next || !list->name)
            return items;
        for (HostImageID image = list->first(); image && int(items.size()) < MAX_LIST_ITEMS;
             image = list->next(image)) {
            const char *name = list->name(image);
            items.push_back({name ? name : "", image});
        }
    }
    return items;
}

// Without a display service the size is 1600 by 1200. The line height is the built-in font's in
// either case, as the pictures are drawn with it.
HostDisplayMetrics PanelService::displayMetrics() const
{
    HostDisplayInfo display = DEFAULT_DISPLAY;
    if (auto *info = static_cast<const HostDisplayInfo *>(hostService(HOST_DISPLAY_INFO_NAME)))
        display = *info;
    return {display.width, display.height, bitmapFont::LINE_HEIGHT};
}

} // namespace kempt::host
