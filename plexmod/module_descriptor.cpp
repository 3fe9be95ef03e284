// The one exported symbol of plexmod.p. plexmod keeps no module state: each activation of the
// tool owns everything it uses.
#include "plexmod/server_table.h"

namespace {

int moduleHandle;

void *startup()
{
    return &moduleHandle;
}

void shutdown(void *) {}

} // namespace

HOST_MODULE_DESCRIPTOR(startup, shutdown, kempt::plexmod::servers())
