#include "anchor/server_table.h"

namespace kempt::anchor {

namespace {

// Not served yet: every activation reports an unsupported version.
int activateUnsupported(int, HostGlobalFunc, void *, void *)
{
    return HOST_BAD_VERSION;
}

const HostServerRecord serverTable[] = {
    {HOST_CLASS_DISPLACEMENT_HANDLER, "ZANTO_Anchor", activateUnsupported},
    {HOST_CLASS_DISPLACEMENT_INTERFACE, "ZANTO_Anchor", activateUnsupported},
    {HOST_CLASS_GLOBAL, "KEMPT_Server", activateUnsupported},
    {nullptr, nullptr, nullptr},
};

} // namespace

const HostServerRecord *servers()
{
    return serverTable;
}

} // namespace kempt::anchor
