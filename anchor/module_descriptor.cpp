// The one exported symbol of anchor.p.
#include "anchor/anchor_module.h"
#include "anchor/server_table.h"

namespace {

// The module handle is the module itself; it holds the registry from load to unload.
void *startup() noexcept
{
    return kempt::anchor::startAnchorModule();
}

void shutdown(void *) noexcept
{
    kempt::anchor::stopAnchorModule();
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) HostModuleDescriptor _mod_descrip = {
    HOST_MODULE_SYNC, HOST_SYSTEM_VERSION,      HOST_MACHINE_TYPE, startup,
    shutdown,         kempt::anchor::servers(),
};

} // extern "C"
