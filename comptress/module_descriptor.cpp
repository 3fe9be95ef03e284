// The one exported symbol of comptress.p.
#include "comptress/compositor_module.h"
#include "comptress/server_table.h"

namespace {

// The module handle is the module itself; it holds the compositor context from load to unload.
void *startup() noexcept
{
    return kempt::comptress::startCompositorModule();
}

void shutdown(void *) noexcept
{
    kempt::comptress::stopCompositorModule();
}

} // namespace

HOST_MODULE_DESCRIPTOR(startup, shutdown, kempt::comptress::servers())
