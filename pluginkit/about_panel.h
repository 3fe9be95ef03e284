// The About panels of the plug-ins: a few lines of text in a panel of their own.
#pragma once

#include "host/panels.h"

namespace kempt::pluginkit {

/// Opens a blocking panel titled `title` that shows `lines` as information lines, `width`
/// characters wide, and destroys it once the user closes it. Nothing without the panel.
void openTextPanel(HostPanelServices &services, const char *title, const char *const *lines,
                   int lineCount, int width);

} // namespace kempt::pluginkit
