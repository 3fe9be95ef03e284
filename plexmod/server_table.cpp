#include "plexmod/server_table.h"

namespace kempt::plexmod {

namespace {

int activatePlexa(int, HostGlobalFunc, void *, void *)
{
    return HOST_BAD_VERSION;
}

const HostServerRecord serverTable[] = {
    {HOST_CLASS_MESH_DATA_EDIT, "Plexa", activatePlexa},
    {nullptr, nullptr, nullptr},
};

} // namespace

const HostServerRecord *servers()
{
    return serverTable;
}

} // namespace kempt::plexmod
