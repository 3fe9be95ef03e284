// The About panel of the Modeler tool: product name, version and how to get in touch.
#pragma once

#include "host/panels.h"

namespace kempt::plexmod {

/// The About panel's lines, in the order they are shown, ended by a null.
const char *const *aboutLines();

/// Shows the About panel until the user closes it.
void showAboutPanel(HostPanelServices &panels);

} // namespace kempt::plexmod
