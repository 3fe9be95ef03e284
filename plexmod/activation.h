// The activation of the Modeler server "Plexa": one whole run of the tool.
#pragma once

#include "host/module.h"

namespace kempt::plexmod {

/// Looks up the host services, begins the mesh edit and measures the layer's polygons, builds
/// and opens the Modeler panel, and on OK grows every surface with "grow" on into the layer,
/// in list order. `local` is the host's HostMeshEditBegin.
/// Returns HOST_DONE (also after Cancel and when the mesh edit does not begin),
/// HOST_BAD_VERSION for a version below 1, HOST_BAD_GLOBAL when a required service or the
/// panel is missing, HOST_BAD_LOCAL when `local` is null or the run fails on an internal
/// error. Everything the run allocated is released before it returns; no exception leaves it.
int activatePlexa(int version, HostGlobalFunc global, void *local, void *serverData) noexcept;

} // namespace kempt::plexmod
