// The activation of an instance handler (a displacement, a shader, a pixel filter): the checks
// it opens with, and the slots of its table that only later interface versions have.
#pragma once

#include "host/layout.h"
#include "host/module.h"

namespace kempt::pluginkit {

/// The message of a handler that needs interface version 2.
inline constexpr const char *NEEDS_NEWER_HOST = "You need at least v5.0 LW";

/// HOST_BAD_VERSION before interface version 1, HOST_BAD_LOCAL without the plug-in's module or
/// the table to fill, else HOST_DONE.
inline int checkHandlerActivation(int version, const void *module, const void *table)
{
    if (version < 1)
        return HOST_BAD_VERSION;
    if (module == nullptr || table == nullptr)
        return HOST_BAD_LOCAL;
    return HOST_DONE;
}

/// Sets `describe` from version 2 on, `useItems` and `changeId` from version 3 on. An older
/// host's table ends before the slots of later versions: they are not touched.
template <typename Table>
void setLaterSlots(Table &table, int version, HostDescribeFunc describe, HostUseItemsFunc useItems,
                   HostChangeIdFunc changeId)
{
    if (version >= 2)
        table.describe = describe;
    if (version >= 3) {
        table.useItems = useItems;
        table.changeId = changeId;
    }
}

} // namespace kempt::pluginkit
