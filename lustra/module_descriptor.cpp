// The one exported symbol of lustra.p.
#include "lustra/lustra_module.h"
#include "lustra/server_table.h"

namespace {

// The module handle is the module itself; it holds the shader state from load to unload.
void *startup() noexcept
{
    return kempt::lustra::startLustraModule();
}

void shutdown(void *) noexcept
{
    kempt::lustra::stopLustraModule();
}

} // namespace

HOST_MODULE_DESCRIPTOR(startup, shutdown, kempt::lustra::servers())
