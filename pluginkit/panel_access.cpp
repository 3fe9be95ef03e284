/*
 * Moves plain C++ values in and out of the host's typed HostPanelValue records, and builds the
 * panel's placement and a session's lifetime on that. Each accessor fills a zeroed record, marks
 * its type and hands it to the service: controlGet and controlSet for a control, get and set for
 * the panel itself. They use services without testing it, so in a session begin must have returned
 * true first. The destructor later undoes whatever part of begin succeeded.
 */
#include "pluginkit/panel_access.h"

#include "host/services.h"

namespace kempt::pluginkit {

namespace {

HostPanelValue intValue(int number)
{
    HostPanelValue value{};
    value.type = HOST_VALUE_INT;
    value.v.intValue = number;
    return value;
}

HostPanelValue pointerValue(void *pointer)
{
    HostPanelValue value{};
    value.type = HOST_VALUE_POINTER;
    value.v.pointer = pointer;
    return value;
}

HostPanelValue functionValue(HostPanelFunction function)
{
    HostPanelValue value{};
    value.type = HOST_VALUE_FUNCTION;
    value.v.function = function;
    return value;
}

} // namespace

int PanelAccess::getInt(HostControl *control, int tag) const
{
    // The record carries its type and a zero before the call, so a get that writes nothing reads
    // as 0.
    HostPanelValue value = intValue(0);
    services->controlGet(control, tag, &value);
    return value.v.intValue;
}

void PanelAccess::setInt(HostControl *control, int tag, int number) const
{
    const HostPanelValue value = intValue(number);
    services->controlSet(control, tag, &value);
}

double PanelAccess::getFloat(HostControl *control) const
{
    HostPanelValue value{};
    value.type = HOST_VALUE_FLOAT;
    services->controlGet(control, HOST_CONTROL_VALUE, &value);
    return value.v.floatValue;
}

void PanelAccess::setFloat(HostControl *control, double number) const
{
    HostPanelValue value{};
    value.type = HOST_VALUE_FLOAT;
    value.v.floatValue = number;
    services->controlSet(control, HOST_CONTROL_VALUE, &value);
}

Vec3 PanelAccess::getVector(HostControl *control) const
{
    HostPanelValue value{};
    value.type = HOST_VALUE_FLOAT3;
    services->controlGet(control, HOST_CONTROL_VALUE, &value);
    return {value.v.float3[0], value.v.float3[1], value.v.float3[2]};
}

void PanelAccess::setVector(HostControl *control, const Vec3 &v) const
{
    HostPanelValue value{};
    value.type = HOST_VALUE_FLOAT3;
    value.v.float3[0] = v.x;
    value.v.float3[1] = v.y;
    value.v.float3[2] = v.z;
    services->controlSet(control, HOST_CONTROL_VALUE, &value);
}

void *PanelAccess::getPointer(HostControl *control, int tag) const
{
    HostPanelValue value = pointerValue(nullptr);
    services->controlGet(control, tag, &value);
    return value.v.pointer;
}

void PanelAccess::setPointer(HostControl *control, int tag, void *pointer) const
{
    const HostPanelValue value = pointerValue(pointer);
    services->controlSet(control, tag, &value);
}

// The callback arrives already cast to the one generic function type, so the tag is what tells the
// host which signature it really has.
void PanelAccess::setFunctionValue(HostControl *control, int tag, HostPanelFunction function) const
{
    const HostPanelValue value = functionValue(function);
    services->controlSet(control, tag, &value);
}

void PanelAccess::wireEvent(HostControl *control, void *userData, HostControlEventFunc event) const
{
    // User data goes in before the callback, so the callback is never installed without it.
    // wireDraw writes the same tag, so a control wired for both events and drawing must be given
    // the same pointer twice.
    setPointer(control, HOST_CONTROL_USER_DATA, userData);
    setFunction(control, HOST_CONTROL_EVENT_FUNC, event);
}

void PanelAccess::wireDraw(HostControl *control, void *userData, HostControlDrawFunc draw) const
{
    setPointer(control, HOST_CONTROL_USER_DATA, userData);
    setFunction(control, HOST_CONTROL_DRAW_FUNC, draw);
}

int PanelAccess::getPanelInt(int tag) const
{
    HostPanelValue value = intValue(0);
    services->get(panel, tag, &value);
    return value.v.intValue;
}

void PanelAccess::setPanelInt(int tag, int number) const
{
    const HostPanelValue value = intValue(number);
    services->set(panel, tag, &value);
}

void PanelAccess::setPanelPointer(int tag, void *pointer) const
{
    const HostPanelValue value = pointerValue(pointer);
    services->set(panel, tag, &value);
}

void PanelAccess::setPanelFunctionValue(int tag, HostPanelFunction function) const
{
    const HostPanelValue value = functionValue(function);
    services->set(panel, tag, &value);
}

void PanelAccess::centreOnScreen(HostGlobalFunc global) const
{
    int screenWidth = 0;
    int screenHeight = 0;
    const HostDrawFuncs *draw = services->drawFuncs;
    // The panel's own metrics win whenever the function exists, even if they report zero; the
    // global look-up is tried only without it.
    if (draw != nullptr && draw->displayMetrics != nullptr) {
        HostDisplayMetrics metrics{};
        draw->displayMetrics(panel, &metrics);
        screenWidth = metrics.width;
        screenHeight = metrics.height;
    } else if (const auto *display = static_cast<const HostDisplayInfo *>(
                   global(HOST_DISPLAY_INFO_NAME, HOST_GLOBAL_TRANSIENT))) {
        screenWidth = display->width;
        screenHeight = display->height;
    }
    // A size of zero means unknown, and the panel stays put. Otherwise half the spare room goes on
    // each side: a 400 wide panel on a 1280 wide screen gets x = (1280 - 400) / 2 = 440, and a
    // panel larger than the screen gets a negative position.
    if (screenWidth > 0 && screenHeight > 0) {
        setPanelInt(HOST_PANEL_X, (screenWidth - getPanelInt(HOST_PANEL_WIDTH)) / 2);
        setPanelInt(HOST_PANEL_Y, (screenHeight - getPanelInt(HOST_PANEL_HEIGHT)) / 2);
    }
}

PanelSession::~PanelSession()
{
    // The panel goes first because destroying it needs the service. Both tests matter after a
    // partial begin: without a panel the service is still released, and without a service global_,
    // which may be null, is not called.
    if (panel != nullptr)
        services->destroy(panel);
    if (services != nullptr)
        global_(HOST_PANEL_SERVICES_NAME, HOST_GLOBAL_RELEASE);
}

bool PanelSession::begin(HostGlobalFunc global, const char *title)
{
    // Kept before anything can fail, since the destructor releases the service through it. A
    // second begin would overwrite the panel and the service, leaving the first panel undestroyed
    // and one acquire without its release.
    global_ = global;
    services =
        static_cast<HostPanelServices *>(global(HOST_PANEL_SERVICES_NAME, HOST_GLOBAL_ACQUIRE));
    if (services == nullptr)
        return false;
    services->globalFun = global;
    panel = services->create(title, services);
    return panel != nullptr;
}

} // namespace kempt::pluginkit
