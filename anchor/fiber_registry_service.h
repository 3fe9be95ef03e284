#pragma once

#include "fiber/fiber_registry.h"

namespace kempt::anchor {

/// Activation of the Global server KEMPT_Server. local is the host's HostGlobalRequest: for
/// the name "KEMPT_Server" exactly, its data slot receives the RegistryServiceTable and the
/// result is 0; any other name (other letter case included) gets 3 and an untouched slot.
int activateRegistryServer(int version, HostGlobalFunc global, void *local, void *serverData);

/// The registry of the loaded module (null only outside start-up and shut-down).
FiberRegistry *getRegistry();

/// The anchor panel on an instance, as the DisplacementInterface activation with version 3,
/// the registry's global look-up and no server data. 2 when no handler activation has given
/// the registry a global look-up yet.
int editAnchor(AnchorInstance *instance);

} // namespace kempt::anchor
