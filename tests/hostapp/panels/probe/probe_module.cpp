// The probe's one export.
#include "host/module.h"
#include "tests/hostapp/panels/probe/panel_probe.h"

extern "C" {
__attribute__((visibility("default"))) extern const HostModuleDescriptor _mod_descrip;
const HostModuleDescriptor _mod_descrip = {HOST_MODULE_SYNC, HOST_SYSTEM_VERSION, HOST_MACHINE_TYPE,
                                           probeStartup,     probeShutdown,       probeServers};
}
