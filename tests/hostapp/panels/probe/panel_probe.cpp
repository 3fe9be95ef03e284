// The probe's server: a panel with one control of most kinds, whose callbacks report what
// they receive. Everything it sees goes out as one "Info Messages" line, so a test reads the
// order of events from the host's message log.
#include "tests/hostapp/panels/probe/panel_probe.h"

#include "host/layout.h"
#include "host/panels.h"
#include "host/services.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Runs one panel from creation to destruction and logs each step. activate fetches the host's
// message and panel tables, builds the controls, installs the callbacks and then blocks in open,
// while input arrives through those callbacks; afterwards it logs the final values and gives
// everything back. The callbacks share one global Probe, which must hold the tables before say or
// the set and get helpers run, and whose handles let onEvent tell the controls apart. The two
// OpenGL views also share display list 1, which drawView compiles and drawSecond only calls.
struct Probe {
    HostGlobalFunc global = nullptr;
    HostPanelServices *panels = nullptr;
    const HostMessageFuncs *messages = nullptr;
    HostPanelID panel = nullptr;
    HostControl *tabs = nullptr, *view = nullptr, *second = nullptr, *count = nullptr,
                *ratio = nullptr, *name = nullptr, *flag = nullptr, *mode = nullptr,
                *dynamic = nullptr, *locked = nullptr, *unlock = nullptr, *level = nullptr,
                *color = nullptr, *reopen = nullptr, *path = nullptr, *hide = nullptr,
                *hideExtra = nullptr, *vector = nullptr, *objects = nullptr, *nudge = nullptr,
                *info = nullptr, *surface = nullptr;
    int viewDraws = 0;
    int secondDraws = 0;
};

Probe probe; // the host calls from one thread

// The null pointer ends the list, since no count is passed along with it.
const char *modeItems[] = {"alpha", "beta", "gamma", nullptr};
const char *tabItems[] = {"main", "extra", nullptr};
const char *surfaceItems[] = {"Skin", "Scalp", nullptr};
// No null at the end: this list is read through probeItemCount and probeItemName, which supply the
// count and check the index.
const char *dynamicItems[] = {"one", "two", "three"};

// Needs probe.messages to be set. A line longer than 511 characters is cut, not overrun.
void say(const char *format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    probe.messages->info(line, nullptr);
}

int viewportWidth()
{
    // GL fills in x, y, width and height, so the width is element 2. The zeros are what gets
    // logged if the query writes nothing.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    return viewport[2];
}

void setInt(HostControl *control, int tag, int number)
{
    HostPanelValue value;
    value.type = HOST_VALUE_INT;
    value.v.intValue = number;
    probe.panels->controlSet(control, tag, &value);
}

int getInt(HostControl *control, int tag)
{
    HostPanelValue value;
    value.type = HOST_VALUE_INT;
    // An unlikely number, so that a read the host did not answer stands out in the log instead of
    // looking like a real 0.
    value.v.intValue = -12345;
    probe.panels->controlGet(control, tag, &value);
    return value.v.intValue;
}

double getFloat(HostControl *control)
{
    HostPanelValue value;
    value.type = HOST_VALUE_FLOAT;
    // As in getInt, this is the value that shows when nothing was read.
    value.v.floatValue = -1;
    probe.panels->controlGet(control, HOST_CONTROL_VALUE, &value);
    return value.v.floatValue;
}

void getText(HostControl *control, char *buffer, int length)
{
    HostPanelValue value;
    value.type = HOST_VALUE_TEXT;
    value.v.text.buffer = buffer;
    value.v.text.length = length;
    // Empties the text first, so a read that writes nothing gives an empty string and not leftover
    // bytes. The buffer must have room for at least one character.
    buffer[0] = '\0';
    probe.panels->controlGet(control, HOST_CONTROL_VALUE, &value);
}

void setText(HostControl *control, const char *text)
{
    HostPanelValue value;
    value.type = HOST_VALUE_TEXT;
    // The same member serves for reading and writing and so is not const; here the text is only
    // handed in.
    value.v.text.buffer = const_cast<char *>(text);
    // The length counts the terminator: "probe ready" has 11 characters and is sent with 12.
    value.v.text.length = int(std::strlen(text)) + 1;
    probe.panels->controlSet(control, HOST_CONTROL_VALUE, &value);
}

void setFunction(HostControl *control, int tag, HostPanelFunction function)
{
    HostPanelValue value;
    value.type = HOST_VALUE_FUNCTION;
    value.v.function = function;
    probe.panels->controlSet(control, tag, &value);
}

void setPointer(HostControl *control, int tag, void *pointer)
{
    HostPanelValue value;
    value.type = HOST_VALUE_POINTER;
    value.v.pointer = pointer;
    probe.panels->controlSet(control, tag, &value);
}

void setPanelFunction(HostPanelID panel, int tag, HostPanelFunction function)
{
    HostPanelValue value;
    value.type = HOST_VALUE_FUNCTION;
    value.v.function = function;
    probe.panels->set(panel, tag, &value);
}

void *getPointer(HostControl *control)
{
    HostPanelValue value;
    value.type = HOST_VALUE_POINTER;
    // Null also stands for an empty choice, so objectName shows an unanswered read as "(none)".
    value.v.pointer = nullptr;
    probe.panels->controlGet(control, HOST_CONTROL_VALUE, &value);
    return value.v.pointer;
}

const char *objectName(void *item)
{
    if (!item)
        return "(none)";
    // The item table is fetched at each call and not kept in Probe. Without it the line still
    // appears, with a placeholder as the name.
    auto *info = static_cast<const HostItemInfo *>(probe.global(HOST_ITEM_INFO_NAME, 0));
    return info ? info->name(static_cast<HostItemID>(item)) : "(no item info)";
}

void drawView(HostControl *, void *, int mode)
{
    // Setup is done on the first draw only, when the host has made the view's context current. The
    // clear colour, matrices and display list stay in that context for later draws.
    if (++probe.viewDraws == 1) {
        glClearColor(0, 0, 1, 1);
        // GL_COMPILE records the triangle without drawing it; glCallList below puts it on the
        // screen, on the first draw as well.
        glNewList(1, GL_COMPILE);
        glBegin(GL_TRIANGLES);
        glColor3f(1, 0, 0);
        glVertex2f(-0.8f, -0.8f);
        glVertex2f(0.8f, -0.8f);
        glVertex2f(0.0f, 0.8f);
        glEnd();
        glEndList();
        // The matrix calls come after glEndList, because inside the list they would be recorded
        // instead of taking effect now.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluOrtho2D(-1, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glCallList(1);
    // Waits until the drawing is complete before the draw is reported.
    glFinish();
    say("view draw %d mode %d list %d viewport %d", probe.viewDraws, mode, int(glIsList(1)),
        viewportWidth());
}

// Calls the list the main view compiled in its own context.
void drawSecond(HostControl *, void *, int)
{
    // The clear colour and projection belong to a context, so this view sets its own, even though
    // it borrows the list.
    if (++probe.secondDraws == 1) {
        glClearColor(0, 1, 0, 1);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluOrtho2D(-1, 1, -1, 1);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    // Calling a list that does not exist draws nothing. If the contexts did not share lists, only
    // the green background would appear and the log would say list 0.
    glCallList(1);
    glFinish();
    say("second draw %d list %d viewport %d", probe.secondDraws, int(glIsList(1)), viewportWidth());
}

void onButton(HostPanelID, void *, int qualifiers, int x, int y)
{
    // The viewport width shows which view's GL context is current while the host delivers the
    // event.
    say("button 0x%02x %d %d viewport %d", qualifiers, x, y, viewportWidth());
}

void onMove(HostPanelID, void *, int qualifiers, int x, int y)
{
    say("move 0x%02x %d %d", qualifiers, x, y);
}

void onKey(HostPanelID, void *, int code)
{
    say("key 0x%x", code);
}

void onPanelDraw(HostPanelID panel, void *, int)
{
    // A rule under the tab row, drawn after the controls.
    HostPanelValue width;
    width.type = HOST_VALUE_INT;
    // The width is read at each draw, so the rule keeps 5 pixels free at both ends: at a width of
    // 300 it runs from 5 to 295.
    probe.panels->get(panel, HOST_PANEL_WIDTH, &width);
    probe.panels->drawFuncs->drawLine(panel, HOST_COLOR_SHADOW, 5, 31, width.v.intValue - 5, 31);
}

void onClose(HostPanelID, void *)
{
    say("close");
}

void openColor()
{
    HostControlDesc desc{};
    HostPanelID panel = probe.panels->create(PROBE_COLOR_TITLE, probe.panels);
    // Added directly and not through add, so this control has no event callback and changing it
    // logs nothing by itself.
    HostControl *rgb = probe.panels->addControl(panel, HOST_CONTROL_RGB, &desc, "");
    HostPanelValue value;
    value.type = HOST_VALUE_INT3;
    value.v.int3[0] = 10;
    value.v.int3[1] = 20;
    value.v.int3[2] = 30;
    probe.panels->controlSet(rgb, HOST_CONTROL_VALUE, &value);
    // A second blocking panel, opened from inside an event of the main one; that event does not
    // return until this panel is finished.
    int result = probe.panels->open(panel, HOST_PANEL_BLOCKING);
    value.type = HOST_VALUE_INT3;
    // The colour has to be read before destroy below, which makes the control's handle stale.
    probe.panels->controlGet(rgb, HOST_CONTROL_VALUE, &value);
    say("color %d %d %d %d", result, value.v.int3[0], value.v.int3[1], value.v.int3[2]);
    probe.panels->destroy(panel);
}

// Closes the main panel, shows another, and opens the main panel again from inside its own
// event, as a panel that hands over to a sub-panel does.
void reopenMain()
{
    // The open call in activate is still waiting further up the stack, as this runs inside an
    // event it delivered.
    probe.panels->close(probe.panel);
    HostControlDesc desc{};
    HostPanelID side = probe.panels->create(PROBE_SIDE_TITLE, probe.panels);
    probe.panels->addControl(side, HOST_CONTROL_INFO, &desc, "side");
    int sideResult = probe.panels->open(side, HOST_PANEL_BLOCKING);
    probe.panels->destroy(side);
    // Opens the same panel with the same flags as activate, nested in the first call. The "reopen"
    // line is therefore logged before activate's "open" line.
    int mainResult =
        probe.panels->open(probe.panel, HOST_PANEL_BLOCKING | HOST_PANEL_CANCEL | HOST_PANEL_INPUT);
    say("reopen %d %d", sideResult, mainResult);
}

void onEvent(HostControl *control, void *data)
{
    // The name that add stored as the control's user data; it labels the log lines of controls
    // without a branch of their own.
    const char *name = static_cast<const char *>(data);
    char text[300];
    if (control == probe.tabs) {
        int tab = getInt(control, HOST_CONTROL_VALUE);
        say("event tabs %d", tab);
        // Shows hideExtra on tab 1 only. At x -800 it lies outside the panel, so it can be neither
        // seen nor clicked on the other tab.
        setInt(probe.hideExtra, HOST_CONTROL_X, tab == 1 ? 10 : -800);
        probe.panels->controlDraw(probe.hideExtra, tab == 1 ? HOST_DRAW_NORMAL : HOST_DRAW_ERASE);
        // Repaints the panel once the control has been moved and drawn or erased.
        probe.panels->draw(probe.panel, HOST_DRAW_REFRESH);
    } else if (control == probe.view) {
        say("event view mouse %d %d", getInt(control, HOST_CONTROL_MOUSE_X),
            getInt(control, HOST_CONTROL_MOUSE_Y));
    } else if (control == probe.count) {
        int count = getInt(control, HOST_CONTROL_VALUE);
        say("event count %d viewport %d", count, viewportWidth());
        // count runs from 1 to 50, so the doubled value is 2 to 100 and fits the range of level, 0
        // to 100.
        setInt(probe.level, HOST_CONTROL_VALUE, count * 2);
    } else if (control == probe.ratio) {
        say("event ratio %g", getFloat(control));
    } else if (control == probe.unlock) {
        int on = getInt(control, HOST_CONTROL_VALUE);
        say("event unlock %d", on);
        // Ghosting follows the tick box both ways: ticking it brings locked back, clearing it
        // ghosts the control again.
        probe.panels->controlDraw(probe.locked, on ? HOST_DRAW_NORMAL : HOST_DRAW_GHOST);
    } else if (control == probe.color) {
        say("event color");
        openColor();
    } else if (control == probe.reopen) {
        say("event reopen");
        reopenMain();
    } else if (control == probe.objects) {
        say("event objects %s", objectName(getPointer(control)));
    } else if (control == probe.vector) {
        HostPanelValue value;
        value.type = HOST_VALUE_FLOAT3;
        probe.panels->controlGet(control, HOST_CONTROL_VALUE, &value);
        say("event vector %g %g %g", value.v.float3[0], value.v.float3[1], value.v.float3[2]);
    } else if (control == probe.name || control == probe.path) {
        getText(control, text, sizeof text);
        say("event %s %s", name, text);
    } else {
        // Covers the controls whose value reads as an int, such as flag, mode, dynamic, level and
        // the two hide boxes.
        say("event %s %d", name, getInt(control, HOST_CONTROL_VALUE));
    }
}

HostControl *add(const char *kind, const HostControlDesc &desc, const char *label, const char *name)
{
    HostControl *control = probe.panels->addControl(probe.panel, kind, &desc, label);
    // The host may refuse a kind and return null; the callback and name are then skipped, and the
    // null handle is still returned to be stored.
    if (control) {
        setFunction(control, HOST_CONTROL_EVENT_FUNC, reinterpret_cast<HostPanelFunction>(onEvent));
        // Only the pointer is handed over, so name has to outlive the panel. The string literals
        // passed by buildPanel do.
        setPointer(control, HOST_CONTROL_USER_DATA, const_cast<char *>(name));
    }
    return control;
}

int probeItemCount(void *)
{
    // Must match the number of entries in dynamicItems and the bound in probeItemName.
    return 3;
}

const char *probeItemName(void *, int index)
{
    // An index outside 0 to 2 gives null instead of reading past the array.
    return index >= 0 && index < 3 ? dynamicItems[index] : nullptr;
}

void reportHot(const char *name, HostControl *control)
{
    say("%s hot %d %d %d %d", name, getInt(control, HOST_CONTROL_HOT_X),
        getInt(control, HOST_CONTROL_HOT_Y), getInt(control, HOST_CONTROL_HOT_WIDTH),
        getInt(control, HOST_CONTROL_HOT_HEIGHT));
}

// The order of the calls sets the layout, since a control goes below the one added before it. One
// descriptor is reused throughout and cleared wherever fields left from the previous control would
// be wrong for the next.
void buildPanel()
{
    HostControlDesc desc{};
    desc.u.choice.items = tabItems;
    probe.tabs = add(HOST_CONTROL_CHOICE, desc, nullptr, "tabs");
    desc = {};
    desc.u.area.width = 64;
    desc.u.area.height = 48;
    probe.view = add(HOST_CONTROL_OPENGL, desc, "", "view");
    desc = {};
    desc.u.area.width = 32;
    desc.u.area.height = 32;
    probe.second = add(HOST_CONTROL_OPENGL, desc, "second", "second");
    desc = {};
    desc.u.range.minimum = 1;
    desc.u.range.maximum = 50;
    desc.u.range.width = 6;
    probe.count = add(HOST_CONTROL_MINI_SLIDER, desc, "count", "count");
    desc = {};
    probe.ratio = add(HOST_CONTROL_FLOAT, desc, "ratio", "ratio");
    desc.u.text.width = 12;
    probe.name = add(HOST_CONTROL_EDIT, desc, "name", "name");
    desc = {};
    probe.flag = add(HOST_CONTROL_BOOL, desc, "flag", "flag");
    desc.u.popup.items = modeItems;
    probe.mode = add(HOST_CONTROL_POPUP, desc, "mode", "mode");
    desc = {};
    // This list comes from callbacks instead of an array, so items stays null from the reset
    // above.
    desc.u.popup.count = probeItemCount;
    desc.u.popup.name = probeItemName;
    probe.dynamic = add(HOST_CONTROL_POPDOWN, desc, "dynamic", "dynamic");
    desc = {};
    probe.locked = add(HOST_CONTROL_NUM, desc, "locked", "locked");
    probe.unlock = add(HOST_CONTROL_BOOL, desc, "unlock", "unlock");
    desc.u.range.minimum = 0;
    desc.u.range.maximum = 100;
    desc.u.range.width = 100;
    probe.level = add(HOST_CONTROL_SLIDER, desc, "level", "level");
    desc = {};
    probe.color = add(HOST_CONTROL_BUTTON, desc, "color", "color");
    probe.reopen = add(HOST_CONTROL_BUTTON, desc, "reopen", "reopen");
    desc.u.file.width = 170;
    probe.path = add(HOST_CONTROL_FILE_BUTTON, desc, "path", "path");
    desc = {};
    probe.hide = add(HOST_CONTROL_BOOL, desc, "hide", "hide");
    // Has the same label as the control before it on purpose; the log tells the two apart by name,
    // "hide" and "hideExtra".
    probe.hideExtra = add(HOST_CONTROL_BOOL, desc, "hide", "hideExtra");
    probe.vector = add(HOST_CONTROL_FVEC, desc, "vector", "vector");
    desc.u.list.itemType = HOST_LIST_OBJECTS;
    probe.objects = add(HOST_CONTROL_ITEM_LIST, desc, "objects", "objects");
    desc = {};
    probe.nudge = add(HOST_CONTROL_DRAG_BUTTON, desc, nullptr, "nudge");
    desc.u.text.width = 20;
    probe.info = add(HOST_CONTROL_INFO, desc, nullptr, "info");
    desc = {};
    desc.u.popup.items = surfaceItems;
    desc.u.popup.width = 120;
    probe.surface = add(HOST_CONTROL_POPUP, desc, "current surface", "surface");
}

int activate(int version, HostGlobalFunc global, void *, void *)
{
    // Checked first, so a refused version leaves the probe's state untouched and acquires nothing.
    if (version < 1)
        return HOST_BAD_VERSION;
    // Clears what an earlier activation left. With the draw counters back at 0, the views set up
    // their GL state and the list again in their new contexts.
    probe = Probe{};
    probe.global = global;
    probe.messages =
        static_cast<const HostMessageFuncs *>(global(HOST_MESSAGES_NAME, HOST_GLOBAL_TRANSIENT));
    // Acquired, so it has to be released: below if the panel cannot be created, otherwise at the
    // end.
    probe.panels =
        static_cast<HostPanelServices *>(global(HOST_PANEL_SERVICES_NAME, HOST_GLOBAL_ACQUIRE));
    if (!probe.messages || !probe.panels)
        return HOST_BAD_GLOBAL;
    probe.panels->globalFun = global;
    probe.panel = probe.panels->create(PROBE_PANEL_TITLE, probe.panels);
    if (!probe.panel) {
        global(HOST_PANEL_SERVICES_NAME, HOST_GLOBAL_RELEASE);
        return HOST_BAD_GLOBAL;
    }
    buildPanel();
    // Installed after buildPanel, because the handles do not exist before it.
    setFunction(probe.view, HOST_CONTROL_DRAW_FUNC, reinterpret_cast<HostPanelFunction>(drawView));
    setFunction(probe.second, HOST_CONTROL_DRAW_FUNC,
                reinterpret_cast<HostPanelFunction>(drawSecond));
    // Logged before the panel opens: a control has its position as soon as it is added.
    reportHot("view", probe.view);
    reportHot("second", probe.second);

    // Values the plug-in sets raise no events; the slider keeps them in range.
    setInt(probe.count, HOST_CONTROL_VALUE, 10);
    // 250 is above the maximum of 100, so the next line reports "level start 100".
    setInt(probe.level, HOST_CONTROL_VALUE, 250);
    say("level start %d", getInt(probe.level, HOST_CONTROL_VALUE));
    setText(probe.info, "probe ready");
    // The same off-panel position onEvent uses for any tab but 1, so the control starts out
    // hidden.
    setInt(probe.hideExtra, HOST_CONTROL_X, -800);
    probe.panels->controlDraw(probe.locked, HOST_DRAW_GHOST);

    HostPanelValue value;
    setPanelFunction(probe.panel, HOST_PANEL_MOUSE_BUTTON_FUNC,
                     reinterpret_cast<HostPanelFunction>(onButton));
    setPanelFunction(probe.panel, HOST_PANEL_MOUSE_MOVE_FUNC,
                     reinterpret_cast<HostPanelFunction>(onMove));
    setPanelFunction(probe.panel, HOST_PANEL_KEY_FUNC, reinterpret_cast<HostPanelFunction>(onKey));
    setPanelFunction(probe.panel, HOST_PANEL_DRAW_FUNC,
                     reinterpret_cast<HostPanelFunction>(onPanelDraw));
    setPanelFunction(probe.panel, HOST_PANEL_CLOSE_FUNC,
                     reinterpret_cast<HostPanelFunction>(onClose));
    value.type = HOST_VALUE_POINTER;
    value.v.pointer = probe.view;
    probe.panels->set(probe.panel, HOST_PANEL_MAIN_CONTROL, &value);
    // The callbacks ignore the data they are passed and use the global probe directly.
    value.v.pointer = &probe;
    probe.panels->set(probe.panel, HOST_PANEL_USER_DATA, &value);

    // Blocks until the panel is closed; events, draws and nested panels all happen inside this
    // call.
    int result =
        probe.panels->open(probe.panel, HOST_PANEL_BLOCKING | HOST_PANEL_CANCEL | HOST_PANEL_INPUT);
    say("open %d", result);

    char text[300];
    // The values are read after open has returned but before destroy, while the handles are still
    // valid. They are logged whatever the result was.
    say("final count %d", getInt(probe.count, HOST_CONTROL_VALUE));
    say("final ratio %g", getFloat(probe.ratio));
    getText(probe.name, text, sizeof text);
    say("final name %s", text);
    say("final flag %d", getInt(probe.flag, HOST_CONTROL_VALUE));
    say("final mode %d", getInt(probe.mode, HOST_CONTROL_VALUE));
    say("final dynamic %d", getInt(probe.dynamic, HOST_CONTROL_VALUE));
    say("final level %d", getInt(probe.level, HOST_CONTROL_VALUE));
    getText(probe.path, text, sizeof text);
    say("final path %s", text);
    say("final hide %d", getInt(probe.hide, HOST_CONTROL_VALUE));
    say("final hideExtra %d", getInt(probe.hideExtra, HOST_CONTROL_VALUE));
    say("final objects %s", objectName(getPointer(probe.objects)));
    say("final surface %d", getInt(probe.surface, HOST_CONTROL_VALUE));

    // The panel goes first, as destroy is called through the table that is released next.
    probe.panels->destroy(probe.panel);
    global(HOST_PANEL_SERVICES_NAME, HOST_GLOBAL_RELEASE);
    return HOST_DONE;
}

// Only its address is used, as a handle that is not null; the number itself is never read.
int moduleHandle;

} // namespace

extern "C" {

void *probeStartup(void)
{
    return &moduleHandle;
}

// Nothing to free: the handle is the address of a static variable.
void probeShutdown(void *) {}

// The record of null pointers ends the list. The extern declaration in the header gives the array
// external linkage, which a const object in C++ would not have by default.
const HostServerRecord probeServers[] = {
    {HOST_CLASS_MESH_DATA_EDIT, PROBE_SERVER_NAME, activate},
    {nullptr, nullptr, nullptr},
};

} // extern "C"
