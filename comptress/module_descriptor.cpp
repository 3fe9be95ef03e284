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

HOST_MODULE_DESCRIPTOR(startup, shutdown, kempt::comptress::servers())
