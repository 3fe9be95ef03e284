/*
 * Lists the three server classes the module offers the host and adapts each activation to the
 * function behind it. The wrappers pass their arguments and result through unchanged; being
 * noexcept, they end in std::terminate rather than let an exception unwind into the host.
 */
#include "anchor/server_table.h"

#include "anchor/anchor_panel.h"
#include "anchor/displacement_handler.h"
#include "anchor/fiber_registry_service.h"

namespace kempt::anchor {

namespace {

int activateHandler(int version, HostGlobalFunc global, void *local, void *serverData) noexcept
{
    return activateDisplacementHandler(version, global, local, serverData);
}

int activateInterface(int version, HostGlobalFunc global, void *local, void *serverData) noexcept
{
    return activateAnchorInterface(version, global, local, serverData);
}

int activateGlobal(int version, HostGlobalFunc global, void *local, void *serverData) noexcept
{
    return activateRegistryServer(version, global, local, serverData);
}

// Two records share the name ZANTO_Anchor and differ only in their class.
const HostServerRecord serverTable[] = {
    {HOST_CLASS_DISPLACEMENT_HANDLER, "ZANTO_Anchor", activateHandler},
    {HOST_CLASS_DISPLACEMENT_INTERFACE, "ZANTO_Anchor", activateInterface},
    {HOST_CLASS_GLOBAL, "KEMPT_Server", activateGlobal},
    {nullptr, nullptr, nullptr},
};

} // namespace

const HostServerRecord *servers()
{
    return serverTable;
}

} // namespace kempt::anchor
