#pragma once

#include "host/module.h"

#include <functional>
#include <map>
#include <string>

namespace kempt::host {

/// The global look-up of one host run: services the host serves itself by name, and names
/// answered by the `Global` servers of loaded plug-ins. Counts acquires and releases per name,
/// so that an unbalanced acquire can be seen.
class GlobalRegistry {
public:
    /// Answers a name the host does not serve itself; null when nobody serves it.
    using PluginResolver = std::function<void *(const std::string &name)>;

    void serve(const std::string &name, void *table);
    void withdraw(const std::string &name);
    void setPluginResolver(PluginResolver resolver) { resolver_ = std::move(resolver); }

    /// The service table of a name, or null. An acquire or release counts only when the name
    /// is served. A release of a name never acquired is counted too (it shows as negative).
    void *lookup(const char *name, int useMode);

    /// Acquires minus releases of a name.
    int holdCount(const std::string &name) const;
    /// Names whose acquires and releases differ.
    std::map<std::string, int> unbalanced() const;

private:
    std::map<std::string, void *> served_;
    std::map<std::string, int> holds_;
    PluginResolver resolver_;
};

} // namespace kempt::host
