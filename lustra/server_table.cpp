#include "lustra/server_table.h"

namespace kempt::lustra {

namespace {

// Not served yet: every activation reports an unsupported version.
int activateUnsupported(int, HostGlobalFunc, void *, void *)
{
    return HOST_BAD_VERSION;
}

const HostServerRecord serverTable[] = {
    {HOST_CLASS_SHADER_HANDLER, "ZANTO_Lustra", activateUnsupported},
    {HOST_CLASS_SHADER_INTERFACE, "ZANTO_Lustra", activateUnsupported},
    {nullptr, nullptr, nullptr},
};

} // namespace

const HostServerRecord *servers()
{
    return serverTable;
}

} // namespace kempt::lustra
