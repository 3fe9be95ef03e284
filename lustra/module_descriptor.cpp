// The one exported symbol of lustra.p.
#include "lustra/server_table.h"

namespace {

int moduleHandle;

void *startup()
{
    return &moduleHandle;
}

void shutdown(void *) {}

} // namespace

HOST_MODULE_DESCRIPTOR(startup, shutdown, kempt::lustra::servers())
