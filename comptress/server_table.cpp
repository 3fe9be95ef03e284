#include "comptress/server_table.h"

namespace kempt::comptress {

namespace {

// Not served yet: every activation reports an unsupported version.
int activateUnsupported(int, HostGlobalFunc, void *, void *)
{
    return HOST_BAD_VERSION;
}

const HostServerRecord serverTable[] = {
    {HOST_CLASS_PIXEL_FILTER_HANDLER, "ZANTO_Vcomp_pre", activateUnsupported},
    {HOST_CLASS_PIXEL_FILTER_HANDLER, "ZANTO_Vcomp", activateUnsupported},
    {HOST_CLASS_PIXEL_FILTER_INTERFACE, "ZANTO_Vcomp", activateUnsupported},
    {nullptr, nullptr, nullptr},
};

} // namespace

const HostServerRecord *servers()
{
    return serverTable;
}

} // namespace kempt::comptress
