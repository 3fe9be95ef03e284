/*
 * Hands the host a constant table that ties a server class and name to its activation function.
 */
#include "plexmod/server_table.h"

#include "plexmod/activation.h"

namespace kempt::plexmod {

namespace {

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
