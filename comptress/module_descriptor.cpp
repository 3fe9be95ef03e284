// The one exported symbol of comptress.p.
#include "comptress/server_table.h"

namespace {

int moduleHandle;

void *startup()
{
    return &moduleHandle;
}

void shutdown(void *) {}

} // namespace

extern "C" {

__attribute__((visibility("default"))) HostModuleDescriptor _mod_descrip = {
    HOST_MODULE_SYNC, HOST_SYSTEM_VERSION, HOST_MACHINE_TYPE, startup, shutdown,
    kempt::comptress::servers(),
};

} // extern "C"
