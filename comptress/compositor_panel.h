// The compositor's panels: the settings of one fiber object at a time (chosen from a popup of
// the objects that carry the anchor), the texture panel, the About panel and, while a
// pre-filter exists, a 300 x 225 preview of the last frame re-composited by "refresh".
#pragma once

#include "host/module.h"

namespace kempt::comptress {

/// The PixelFilterInterface activation of ZANTO_Vcomp. Returns 0, or 2 when the registry is not
/// available.
int activateCompositorInterface(int version, HostGlobalFunc global, void *local, void *serverData);

} // namespace kempt::comptress
