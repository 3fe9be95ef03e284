/*
 * Builds the server table whose activation functions pass the host's arguments on unchanged and
 * return the resulting status.
 */
#include "comptress/server_table.h"

#include "comptress/compositor_panel.h"
#include "comptress/pixel_filters.h"

namespace kempt::comptress {

namespace {

// An exception escaping the forwarded call ends in std::terminate instead of unwinding into the
// host.
int activatePre(int version, HostGlobalFunc global, void *local, void *serverData) noexcept
{
    return activatePreFilter(version, global, local, serverData);
}

int activateFilter(int version, HostGlobalFunc global, void *local, void *serverData) noexcept
{
    return activateCompositorFilter(version, global, local, serverData);
}

int activateInterface(int version, HostGlobalFunc global, void *local, void *serverData) noexcept
{
    return activateCompositorInterface(version, global, local, serverData);
}

// Filter and interface share the name ZANTO_Vcomp and differ by class; the null record stays last
// because no count is returned.
const HostServerRecord serverTable[] = {
    {HOST_CLASS_PIXEL_FILTER_HANDLER, "ZANTO_Vcomp_pre", activatePre},
    {HOST_CLASS_PIXEL_FILTER_HANDLER, "ZANTO_Vcomp", activateFilter},
    {HOST_CLASS_PIXEL_FILTER_INTERFACE, "ZANTO_Vcomp", activateInterface},
    {nullptr, nullptr, nullptr},
};

} // namespace

const HostServerRecord *servers()
{
    return serverTable;
}

} // namespace kempt::comptress
