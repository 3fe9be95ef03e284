// Panels through "LWPanelServices" in C++: the values of one panel and its controls read and
// set in one call each, the panel centred on the screen, and a session that acquires the
// service, creates the panel and gives both back.
#pragma once

#include "host/module.h"
#include "host/panels.h"
#include "math/vec3.h"

namespace kempt::pluginkit {

/// One panel and the service that made it. Copying shares the panel; it owns nothing.
struct PanelAccess {
    HostPanelServices *services = nullptr;
    HostPanelID panel = nullptr;

    int getInt(HostControl *control, int tag = HOST_CONTROL_VALUE) const;
    void setInt(HostControl *control, int tag, int number) const;
    double getFloat(HostControl *control) const;
    void setFloat(HostControl *control, double number) const;
    Vec3 getVector(HostControl *control) const;
    void setVector(HostControl *control, const Vec3 &v) const;
    void *getPointer(HostControl *control, int tag = HOST_CONTROL_VALUE) const;
    void setPointer(HostControl *control, int tag, void *pointer) const;
    /// A callback of any of the panel's function types, under `tag`.
    template <typename Callback>
    void setFunction(HostControl *control, int tag, Callback callback) const
    {
        setFunctionValue(control, tag, reinterpret_cast<HostPanelFunction>(callback));
    }
    /// The control's user data and its event callback.
    void wireEvent(HostControl *control, void *userData, HostControlEventFunc event) const;
    /// The control's user data and its draw callback.
    void wireDraw(HostControl *control, void *userData, HostControlDrawFunc draw) const;

    int getPanelInt(int tag) const;
    void setPanelInt(int tag, int number) const;
    void setPanelPointer(int tag, void *pointer) const;
    template <typename Callback> void setPanelFunction(int tag, Callback callback) const
    {
        setPanelFunctionValue(tag, reinterpret_cast<HostPanelFunction>(callback));
    }

    /// Centres the panel on the screen the panel's display metrics report, else the one
    /// "Host Display Info" reports; leaves it where it is when neither is known.
    void centreOnScreen(HostGlobalFunc global) const;

private:
    void setFunctionValue(HostControl *control, int tag, HostPanelFunction function) const;
    void setPanelFunctionValue(int tag, HostPanelFunction function) const;
};

/// "LWPanelServices" acquired through a global look-up and one panel created with it; the
/// destructor destroys the panel and releases the service, in that order.
class PanelSession : public PanelAccess {
public:
    PanelSession() = default;
    ~PanelSession();
    PanelSession(const PanelSession &) = delete;
    PanelSession &operator=(const PanelSession &) = delete;

    /// Acquires the service, hands it `global` (before the panel is created, so that item and
    /// image list controls reach the scene's items) and creates the panel titled `title`.
    /// False without the service or the panel; `services` tells which is missing.
    /// \pre called once
    bool begin(HostGlobalFunc global, const char *title);

private:
    HostGlobalFunc global_ = nullptr;
};

} // namespace kempt::pluginkit
