// Host services through the global look-up: one table by name, or several that a plug-in
// cannot work without, looked up in order.
#pragma once

#include "host/module.h"

namespace kempt::pluginkit {

/// The service `name` as a transient look-up gives it; null when the host does not serve it.
template <typename Table> const Table *lookUp(HostGlobalFunc global, const char *name)
{
    return static_cast<const Table *>(global(name, HOST_GLOBAL_TRANSIENT));
}

/// A service a plug-in needs and the slot it is kept in.
template <typename Table> struct RequiredService {
    const Table *&slot;
    const char *name;
};

template <typename Table> RequiredService<Table> required(const Table *&slot, const char *name)
{
    return {slot, name};
}

/// Looks the services up in the order given, each into its slot, and stops at the first one
/// the host does not serve: false then, and the slots after it are left as they were.
template <typename... Tables>
bool lookUpRequired(HostGlobalFunc global, RequiredService<Tables>... services)
{
    return (((services.slot = lookUp<Tables>(global, services.name)) != nullptr) && ...);
}

} // namespace kempt::pluginkit
