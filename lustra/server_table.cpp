/*
 * Lists the two servers the host finds in lustra.p and forwards each activation to the handler or
 * interface code.
 */
#include "lustra/server_table.h"

#include "lustra/shader_handler.h"
#include "lustra/shader_panel.h"

namespace kempt::lustra {

namespace {

int activateHandler(int version, HostGlobalFunc global, void *local, void *serverData) noexcept
{
    return activateShaderHandler(version, global, local, serverData);
}

int activateInterface(int version, HostGlobalFunc global, void *local, void *serverData) noexcept
{
    return activateShaderInterface(version, global, local, serverData);
}

// Handler and interface share one name and differ by class. New records must come before the null
// one, which ends the table.
const HostServerRecord serverTable[] = {
    {HOST_CLASS_SHADER_HANDLER, "ZANTO_Lustra", activateHandler},
    {HOST_CLASS_SHADER_INTERFACE, "ZANTO_Lustra", activateInterface},
    {nullptr, nullptr, nullptr},
};

} // namespace

const HostServerRecord *servers()
{
    return serverTable;
}

} // namespace kempt::lustra
