// Whether windows can be opened, asked of Xlib before FLTK is used: FLTK ends the process when
// it cannot open its display.
#include "hostapp/panels/window_driver.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace kempt::host {

bool WindowDriver::displayAvailable(std::string &why)
{
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name) {
        why = "DISPLAY is not set";
        return false;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        why = std::string("the display \"") + name + "\" cannot be opened";
        return false;
    }
    XCloseDisplay(display);
    return true;
}

} // namespace kempt::host
