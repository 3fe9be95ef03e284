/*
 * Forms the C boundary between a plug-in and the panel service. A call turns its handle into a
 * live panel or control, then passes the work to the owning service, to the object itself or to
 * the panel's picture. Bodies that reach those objects run inside guarded, which turns an
 * exception into a note and a fallback result. Properties travel as a tag plus a typed
 * HostPanelValue, read and written through the small conversion helpers. The last function puts
 * the entry points into the tables that the plug-in calls through.
 */
#include "hostapp/panels/panel_entry_points.h"

#include "hostapp/panels/bitmap_font.h"
#include "hostapp/panels/control_painter.h"
#include "hostapp/panels/panel_service.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace kempt::host {

namespace {

// Runs an entry point's body; an exception becomes a note and the fallback result, so that
// none reaches the plug-in.
template <class Body, class Result> Result guarded(const char *entry, Result fallback, Body &&body)
{
    // The fallback is returned only after a throw; otherwise the body's own result passes through.
    // Result is deduced from the fallback argument, so callers must give that argument the exact
    // type they want back.
    try {
        return body();
    } catch (const std::exception &error) {
        // Without a service to take the note, the failure goes unrecorded and the caller still
        // gets the fallback.
        if (PanelService *service = PanelService::owning(nullptr))
            service->note(std::string(entry) + ": " + error.what());
    } catch (...) {
        if (PanelService *service = PanelService::owning(nullptr))
            service->note(std::string(entry) + ": unexpected failure");
    }
    return fallback;
}

template <class Body> void guardedVoid(const char *entry, Body &&body)
{
    // The dummy 0 exists because guarded needs a fallback value to pass and deduce from, which
    // void cannot provide.
    guarded(entry, 0, [&] {
        body();
        return 0;
    });
}

Panel *panelOf(HostPanelID handle, const char *entry)
{
    // A handle that is not alive has no panel to ask for its service, so the note goes to whatever
    // service owning(nullptr) finds. Callers must test the result for null; the note has been
    // written by then and they need not add one.
    Panel *panel = PanelService::livePanel(handle);
    if (!panel)
        if (PanelService *service = PanelService::owning(nullptr))
            service->note(std::string(entry) + ": not a live panel");
    return panel;
}

Control *controlOf(HostControl *handle, const char *entry)
{
    // The same contract as panelOf: null means not alive and already noted.
    Control *control = PanelService::liveControl(handle);
    if (!control)
        if (PanelService *service = PanelService::owning(nullptr))
            service->note(std::string(entry) + ": not a live control");
    return control;
}

HostPanelFunction functionOf(const HostPanelValue *value)
{
    // A value of another type counts as a null function, so storing the result clears a callback
    // instead of keeping a pointer read from the wrong member.
    return value->type == HOST_VALUE_FUNCTION ? value->v.function : nullptr;
}

void *pointerOf(const HostPanelValue *value)
{
    // Any other type gives null here too, which the setters store as if the plug-in had passed a
    // null pointer.
    return value->type == HOST_VALUE_POINTER ? value->v.pointer : nullptr;
}

bool intOf(const HostPanelValue *value, int &out)
{
    // For a type that is not a number, out stays as it was and the result is false. A float is
    // first limited to a range that fits an int, then cut towards zero: 2.9 gives 2, -2.9 gives -2
    // and 5e12 gives 1000000000.
    if (value->type == HOST_VALUE_INT)
        out = value->v.intValue;
    else if (value->type == HOST_VALUE_FLOAT)
        // std::clamp lets a NaN through, and converting it is undefined: it counts as 0.
        out = std::isnan(value->v.floatValue) ? 0 : int(std::clamp(value->v.floatValue, -1e9, 1e9));
    else
        return false;
    return true;
}

void giveInt(HostPanelValue *value, int number)
{
    // The type is written together with the member, so whatever type the caller left in the value
    // does not matter.
    value->type = HOST_VALUE_INT;
    value->v.intValue = number;
}

void givePointer(HostPanelValue *value, void *pointer)
{
    value->type = HOST_VALUE_POINTER;
    value->v.pointer = pointer;
}

void giveFunction(HostPanelValue *value, HostPanelFunction function)
{
    value->type = HOST_VALUE_FUNCTION;
    value->v.function = function;
}

HostPanelID create(const char *title, HostPanelServices *services)
{
    // The null is spelled as a HostPanelID so that guarded returns that type. The same null tells
    // the plug-in that no service was found, that the service made no panel or that something
    // threw.
    return guarded("create", HostPanelID(nullptr), [&] {
        PanelService *service = PanelService::owning(services);
        Panel *panel = service ? service->createPanel(title, services) : nullptr;
        return panel ? PanelService::handleOf(*panel) : HostPanelID(nullptr);
    });
}

void destroy(HostPanelID handle)
{
    guardedVoid("destroy", [&] {
        // The panel is not touched again after this call, since the service may have ended its
        // life.
        if (Panel *panel = panelOf(handle, "destroy"))
            panel->service().destroyPanel(*panel);
    });
}

int open(HostPanelID handle, int flags)
{
    return guarded("open", 0, [&] {
        Panel *panel = panelOf(handle, "open");
        // A handle that is not alive gives 0, the same answer as an exception.
        return panel ? panel->service().openPanel(*panel, flags) : 0;
    });
}

void close(HostPanelID handle)
{
    guardedVoid("close", [&] {
        if (Panel *panel = panelOf(handle, "close"))
            panel->service().closePanel(*panel, 0);
    });
}

void draw(HostPanelID handle, int mode)
{
    guardedVoid("draw", [&] {
        if (Panel *panel = panelOf(handle, "draw"))
            panel->service().drawPanel(*panel, mode);
    });
}

void get(HostPanelID handle, int tag, HostPanelValue *value)
{
    guardedVoid("get", [&] {
        Panel *panel = panelOf(handle, "get");
        // The handle is looked up before the value is tested, so a dead handle is noted even when
        // the value pointer is null; a null value alone is ignored silently.
        if (!panel || !value)
            return;
        // The give helpers return void, so "return giveInt(...)" both writes the answer and leaves
        // the lambda, and no case needs a break.
        switch (tag) {
        case HOST_PANEL_X:
            return giveInt(value, panel->x);
        case HOST_PANEL_Y:
            return giveInt(value, panel->y);
        case HOST_PANEL_WIDTH:
            // Reading the width pins it, so a layout built on the answer stays valid. If the
            // controls need 250 now, the answer is 250 and remains so when a later control reaches
            // 400. The freeze must come before the read, and it leaves the height free.
            panel->freezeWidth();
            return giveInt(value, panel->width());
        case HOST_PANEL_HEIGHT:
            panel->freezeHeight();
            return giveInt(value, panel->height());
        case HOST_PANEL_MOUSE_X:
            return giveInt(value, panel->mouseX);
        case HOST_PANEL_MOUSE_Y:
            return giveInt(value, panel->mouseY);
        case HOST_PANEL_QUALIFIERS:
            return giveInt(value, panel->qualifiers);
        case HOST_PANEL_CLOSE_FUNC:
            // Callbacks leave as the general HostPanelFunction type. The receiver must cast one
            // back to its real type before calling it, as set does in the other direction.
            return giveFunction(value, reinterpret_cast<HostPanelFunction>(panel->closeFunc));
        case HOST_PANEL_DRAW_FUNC:
            return giveFunction(value, reinterpret_cast<HostPanelFunction>(panel->drawFunc));
        case HOST_PANEL_MOUSE_BUTTON_FUNC:
            return giveFunction(value, reinterpret_cast<HostPanelFunction>(panel->mouseButtonFunc));
        case HOST_PANEL_MOUSE_MOVE_FUNC:
            return giveFunction(value, reinterpret_cast<HostPanelFunction>(panel->mouseMoveFunc));
        case HOST_PANEL_KEY_FUNC:
            return giveFunction(value, reinterpret_cast<HostPanelFunction>(panel->keyFunc));
        case HOST_PANEL_USER_DATA:
            return givePointer(value, panel->userData);
        case HOST_PANEL_TITLE:
            // Here the type is input as well: the plug-in must hand in a text value with its own
            // buffer, whose length counts the terminator. With length 5 the title "Filters" is cut
            // to "Filt" and the zero goes to index 4; length 1 yields just the terminator.
            if (value->type == HOST_VALUE_TEXT && value->v.text.buffer &&
                value->v.text.length > 0) {
                size_t count = std::min(panel->title().size(), size_t(value->v.text.length - 1));
                panel->title().copy(value->v.text.buffer, count);
                value->v.text.buffer[count] = '\0';
            } else {
                // With no usable buffer, the type tells the plug-in that nothing was written.
                value->type = HOST_VALUE_NONE;
            }
            return;
        case HOST_PANEL_MAIN_CONTROL:
            // A panel without a main control answers with a null pointer, not with
            // HOST_VALUE_NONE.
            return givePointer(
                value, panel->mainControl ? PanelService::handleOf(*panel->mainControl) : nullptr);
        default:
            panel->service().note("get: unknown panel tag " + std::to_string(tag));
            // Resetting the type keeps the plug-in from taking the old content of its value for an
            // answer.
            value->type = HOST_VALUE_NONE;
        }
    });
}

void set(HostPanelID handle, int tag, const HostPanelValue *value)
{
    guardedVoid("set", [&] {
        Panel *panel = panelOf(handle, "set");
        if (!panel || !value)
            return;
        int number = 0;
        // The conversion is tried for every tag, but a failure is reported only by the tags that
        // call needNumber. Function and pointer values therefore pass without a note.
        bool isNumber = intOf(value, number);
        auto needNumber = [&] {
            if (!isNumber)
                panel->service().note("set: panel tag " + std::to_string(tag) +
                                      " takes an integer");
            return isNumber;
        };
        switch (tag) {
        case HOST_PANEL_X:
            if (needNumber())
                panel->x = number;
            return;
        case HOST_PANEL_Y:
            if (needNumber())
                panel->y = number;
            return;
        case HOST_PANEL_WIDTH:
            // The setter clamps to 1 through 8192, so 0 becomes a width of 1 and does not bring
            // back automatic sizing.
            if (needNumber())
                panel->setWidth(number);
            return;
        case HOST_PANEL_HEIGHT:
            if (needNumber())
                panel->setHeight(number);
            return;
        case HOST_PANEL_CLOSE_FUNC:
            // Passing a value that is not a function removes the callback; this holds for the five
            // callback tags here.
            panel->closeFunc = reinterpret_cast<HostPanelCloseFunc>(functionOf(value));
            return;
        case HOST_PANEL_DRAW_FUNC:
            panel->drawFunc = reinterpret_cast<HostPanelDrawFunc>(functionOf(value));
            return;
        case HOST_PANEL_MOUSE_BUTTON_FUNC:
            panel->mouseButtonFunc = reinterpret_cast<HostPanelMouseFunc>(functionOf(value));
            return;
        case HOST_PANEL_MOUSE_MOVE_FUNC:
            panel->mouseMoveFunc = reinterpret_cast<HostPanelMouseFunc>(functionOf(value));
            return;
        case HOST_PANEL_KEY_FUNC:
            panel->keyFunc = reinterpret_cast<HostPanelKeyFunc>(functionOf(value));
            return;
        case HOST_PANEL_USER_DATA:
            panel->userData = pointerOf(value);
            return;
        case HOST_PANEL_MAIN_CONTROL: {
            // The pointer is checked against the live controls before anything is read through it,
            // because the ownership test below calls a method on the control.
            Control *control =
                PanelService::liveControl(static_cast<HostControl *>(pointerOf(value)));
            // A null pointer is allowed and clears the main control. A non-null one must be alive
            // and belong to this very panel; if not, the previous main control stays.
            if (pointerOf(value) && (!control || &control->panel() != panel))
                panel->service().note("set: the main control is not a control of this panel");
            else
                panel->mainControl = control;
            return;
        }
        default:
            // This also catches tags that get can answer but that are read-only, such as the
            // title, the mouse position and the qualifiers.
            panel->service().note("set: panel tag " + std::to_string(tag) + " cannot be set");
        }
    });
}

HostControl *addControl(HostPanelID handle, const char *kind, const HostControlDesc *desc,
                        const char *label)
{
    // The lambda states its return type because it returns both a bare nullptr and a HostControl
    // pointer, from which the compiler could not deduce one type.
    return guarded("addControl", static_cast<HostControl *>(nullptr), [&]() -> HostControl * {
        Panel *panel = panelOf(handle, "addControl");
        if (!panel)
            return nullptr;
        Control *control = panel->service().addControl(*panel, kind, desc, label);
        // A null from the service is passed on, so the plug-in must check the handle before using
        // it.
        return control ? PanelService::handleOf(*control) : nullptr;
    });
}

void controlDraw(HostControl *handle, int mode)
{
    guardedVoid("controlDraw", [&] {
        // A control entry point reaches the service through the control's panel, so the plug-in
        // need not pass the panel handle.
        if (Control *control = controlOf(handle, "controlDraw"))
            control->panel().service().drawControl(*control, mode);
    });
}

void controlGet(HostControl *handle, int tag, HostPanelValue *value)
{
    guardedVoid("controlGet", [&] {
        Control *control = controlOf(handle, "controlGet");
        if (!control || !value)
            return;
        // Fetched once for the four hot area tags, which therefore describe the same rectangle.
        Rect hot = control->hotRect();
        switch (tag) {
        case HOST_CONTROL_X:
            return giveInt(value, control->x());
        case HOST_CONTROL_Y:
            return giveInt(value, control->y());
        case HOST_CONTROL_WIDTH:
            return giveInt(value, control->width());
        case HOST_CONTROL_HEIGHT:
            return giveInt(value, control->height());
        case HOST_CONTROL_VALUE:
            // The control fills in the value itself, type included where it sets one, so no give
            // helper is used.
            return control->getForPlugin(*value);
        case HOST_CONTROL_HOT_X:
            return giveInt(value, hot.x);
        case HOST_CONTROL_HOT_Y:
            return giveInt(value, hot.y);
        case HOST_CONTROL_HOT_WIDTH:
            return giveInt(value, hot.width);
        case HOST_CONTROL_HOT_HEIGHT:
            return giveInt(value, hot.height);
        case HOST_CONTROL_LABEL_WIDTH:
            return giveInt(value, control->labelWidth());
        case HOST_CONTROL_MOUSE_X:
            return giveInt(value, control->mouseX);
        case HOST_CONTROL_MOUSE_Y:
            return giveInt(value, control->mouseY);
        case HOST_CONTROL_DRAW_FUNC:
            return giveFunction(value, reinterpret_cast<HostPanelFunction>(control->drawFunc));
        case HOST_CONTROL_EVENT_FUNC:
            return giveFunction(value, reinterpret_cast<HostPanelFunction>(control->eventFunc));
        case HOST_CONTROL_PANEL:
            // The panel goes out as a handle, the form that the panel entry points look up again.
            return givePointer(value, PanelService::handleOf(control->panel()));
        case HOST_CONTROL_USER_DATA:
            return givePointer(value, control->userData);
        default:
            control->panel().service().note("controlGet: unknown control tag " +
                                            std::to_string(tag));
            value->type = HOST_VALUE_NONE;
        }
    });
}

void controlSet(HostControl *handle, int tag, const HostPanelValue *value)
{
    guardedVoid("controlSet", [&] {
        Control *control = controlOf(handle, "controlSet");
        if (!control || !value)
            return;
        PanelService &service = control->panel().service();
        int number = 0;
        bool isNumber = intOf(value, number);
        auto needNumber = [&] {
            if (!isNumber)
                service.note("controlSet: control tag " + std::to_string(tag) +
                             " takes an integer");
            return isNumber;
        };
        switch (tag) {
        case HOST_CONTROL_X:
            // moveTo takes both coordinates, so the other one is handed back unchanged. A negative
            // number hides the control from Panel::shows and so from the computed panel size.
            if (needNumber())
                control->moveTo(number, control->y());
            return;
        case HOST_CONTROL_Y:
            if (needNumber())
                control->moveTo(control->x(), number);
            return;
        case HOST_CONTROL_WIDTH:
        case HOST_CONTROL_HEIGHT:
            if (!needNumber())
                return;
            // Width and height share one case because both must be followed by the surface update
            // below.
            if (tag == HOST_CONTROL_WIDTH)
                control->setWidth(number);
            else
                control->setHeight(number);
            // The drawing surface has to match the hot area. The rectangle is read again here,
            // after the setter, so that it reflects the new size; a control without a surface
            // skips this.
            if (control->surface)
                control->surface->resize(control->hotRect().width, control->hotRect().height);
            return;
        case HOST_CONTROL_VALUE:
            // The control decides whether the value fits its kind. Only an accepted value leads to
            // a repaint; a refused one leaves a note naming the value type and the control kind.
            if (!control->setFromPlugin(*value))
                service.note("controlSet: a value of type " + std::to_string(value->type) +
                             " does not fit a " + controlKindName(control->kind()));
            else
                service.repaintValue(*control);
            return;
        case HOST_CONTROL_DRAW_FUNC:
            control->drawFunc = reinterpret_cast<HostControlDrawFunc>(functionOf(value));
            return;
        case HOST_CONTROL_EVENT_FUNC:
            control->eventFunc = reinterpret_cast<HostControlEventFunc>(functionOf(value));
            return;
        case HOST_CONTROL_USER_DATA:
            control->userData = pointerOf(value);
            return;
        default:
            // Derived or host-owned properties end here too: the hot area, the label width, the
            // mouse position and the owning panel can be read but not set.
            service.note("controlSet: control tag " + std::to_string(tag) + " cannot be set");
        }
    });
}

// Drawing functions: they draw into the panel's picture whether or not it is open.

PanelImage *imageOf(HostPanelID handle, const char *entry)
{
    // The pointer leads into the panel object, so it must be used within the same call and not
    // stored.
    Panel *panel = panelOf(handle, entry);
    return panel ? &panel->image : nullptr;
}

std::uint8_t byteOf(int component)
{
    // Out-of-range components saturate: 300 becomes 255 and -5 becomes 0, where a plain cast would
    // wrap them to 44 and 251.
    return std::uint8_t(std::clamp(component, 0, 255));
}

void clear(HostPanelID handle)
{
    guardedVoid("clear", [&] {
        // A dead handle has already been noted by imageOf, so here and in the functions below the
        // null test merely skips the drawing.
        if (PanelImage *image = imageOf(handle, "clear"))
            image->fill(palette::BACKGROUND);
    });
}

void drawPixel(HostPanelID handle, int colorNumber, int x, int y)
{
    guardedVoid("drawPixel", [&] {
        // Coordinates outside the picture need no check here, because setPixel drops them.
        if (PanelImage *image = imageOf(handle, "drawPixel"))
            image->setPixel(x, y, panelColor(colorNumber));
    });
}

void drawRGBPixel(HostPanelID handle, int r, int g, int b, int x, int y)
{
    guardedVoid("drawRGBPixel", [&] {
        if (PanelImage *image = imageOf(handle, "drawRGBPixel"))
            image->setPixel(x, y, {byteOf(r), byteOf(g), byteOf(b)});
    });
}

void drawLine(HostPanelID handle, int colorNumber, int x1, int y1, int x2, int y2)
{
    guardedVoid("drawLine", [&] {
        if (PanelImage *image = imageOf(handle, "drawLine"))
            image->line(x1, y1, x2, y2, panelColor(colorNumber));
    });
}

void drawBox(HostPanelID handle, int colorNumber, int x, int y, int w, int h)
{
    guardedVoid("drawBox", [&] {
        // A zero or negative width or height draws nothing, since the loops in fillRect then have
        // no pixel to visit.
        if (PanelImage *image = imageOf(handle, "drawBox"))
            image->fillRect(x, y, w, h, panelColor(colorNumber));
    });
}

void drawRGBBox(HostPanelID handle, int r, int g, int b, int x, int y, int w, int h)
{
    guardedVoid("drawRGBBox", [&] {
        if (PanelImage *image = imageOf(handle, "drawRGBBox"))
            image->fillRect(x, y, w, h, {byteOf(r), byteOf(g), byteOf(b)});
    });
}

void drawBorder(HostPanelID handle, int indent, int x, int y, int w, int h)
{
    guardedVoid("drawBorder", [&] {
        // Any nonzero indent gives the sunken look, in which bevel puts the shadow at the top left
        // and the highlight at the bottom right.
        if (PanelImage *image = imageOf(handle, "drawBorder"))
            image->bevel(x, y, w, h, indent != 0, palette::HIGHLIGHT, palette::SHADOW);
    });
}

void drawText(HostPanelID handle, const char *text, int colorNumber, int x, int y)
{
    guardedVoid("drawText", [&] {
        // The handle is looked up before the text is tested, so a dead handle is noted even with
        // null text.
        if (PanelImage *image = imageOf(handle, "drawText"); image && text)
            image->text(x, y, text, panelColor(colorNumber));
    });
}

int textWidth(HostPanelID, const char *text)
{
    // The font is the same for every panel, so the handle is ignored and even a dead one gets an
    // answer.
    return text ? bitmapFont::textWidth(text) : 0;
}

int textHeight(HostPanelID, const char *)
{
    // One line's height whatever the text holds, null included.
    return bitmapFont::LINE_HEIGHT;
}

void displayMetrics(HostPanelID handle, HostDisplayMetrics *metrics)
{
    guardedVoid("displayMetrics", [&] {
        if (!metrics)
            return;
        // livePanel is called directly instead of panelOf: a handle that is not alive is
        // acceptable here and leaves no note. The metrics then come from the service that
        // owning(nullptr) finds, and the fixed values serve only when there is none.
        Panel *panel = PanelService::livePanel(handle);
        PanelService *service = panel ? &panel->service() : PanelService::owning(nullptr);
        *metrics = service ? service->displayMetrics()
                           : HostDisplayMetrics{1600, 1200, bitmapFont::LINE_HEIGHT};
    });
}

} // namespace

void fillPanelEntryPoints(HostPanelServices &table, HostDrawFuncs &drawFuncs)
{
    // Just the members named here are written, so other fields keep what the caller put there.
    table.create = create;
    table.destroy = destroy;
    table.open = open;
    table.close = close;
    table.draw = draw;
    table.get = get;
    table.set = set;
    table.addControl = addControl;
    table.controlDraw = controlDraw;
    table.controlGet = controlGet;
    table.controlSet = controlSet;
    // The two structures are filled separately; nothing here links the drawing functions to the
    // service table.
    drawFuncs.clear = clear;
    drawFuncs.drawPixel = drawPixel;
    drawFuncs.drawRGBPixel = drawRGBPixel;
    drawFuncs.drawLine = drawLine;
    drawFuncs.drawBox = drawBox;
    drawFuncs.drawRGBBox = drawRGBBox;
    drawFuncs.drawBorder = drawBorder;
    drawFuncs.drawText = drawText;
    drawFuncs.textWidth = textWidth;
    drawFuncs.textHeight = textHeight;
    drawFuncs.displayMetrics = displayMetrics;
}

} // namespace kempt::host
