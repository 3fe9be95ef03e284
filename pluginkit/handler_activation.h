// The activation of an instance handler (a displacement, a shader, a pixel filter): the checks
// it opens with, and its table filled as far as the host's interface version has slots.
#pragma once

#include "host/layout.h"
#include "host/module.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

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

/// Where the slots of `Table` that only hosts of interface version 2 and above have begin.
template <typename Table> constexpr std::size_t firstVersion2Slot()
{
    if constexpr (std::is_same_v<Table, HostShaderHandler>)
        return offsetof(Table, flags);
    else
        return offsetof(Table, describe);
}

/// Fills a handler table from a full set of callbacks, as far as the host's table goes: an
/// older host's table ends before the slots of later versions, which are not touched
/// (`describe`, and the shader's `flags`, from version 2 on; `useItems` and `changeId` from
/// version 3 on).
template <typename Table> void fillHandlerTable(Table &table, const Table &callbacks, int version)
{
    static_assert(std::is_trivially_copyable_v<Table>);
    const std::size_t end = version < 2   ? firstVersion2Slot<Table>()
                            : version < 3 ? offsetof(Table, useItems)
                                          : sizeof(Table);
    std::memcpy(&table, &callbacks, end);
}

/// The opening every handler activation shares: checkHandlerActivation, then HOST_BAD_GLOBAL
/// when `globalRequired` and there is no global look-up, then the table filled from
/// `callbacks`. HOST_DONE when the activation goes on.
template <typename Table>
int beginHandlerActivation(int version, const void *module, void *table, HostGlobalFunc global,
                           bool globalRequired, const Table &callbacks)
{
    if (const int status = checkHandlerActivation(version, module, table); status != HOST_DONE)
        return status;
    if (globalRequired && global == nullptr)
        return HOST_BAD_GLOBAL;
    fillHandlerTable(*static_cast<Table *>(table), callbacks, version);
    return HOST_DONE;
}

} // namespace kempt::pluginkit
