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

HOST_MODULE_DESCRIPTOR(startup, shutdown, kempt::anchor::servers())
