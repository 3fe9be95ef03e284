/*
 * Resolves service names to table pointers and keeps a running hold count per name. Counts live
 * apart from the served tables, so withdrawing a name leaves its count in place.
 */
#include "hostapp/services/global_registry.h"

namespace kempt::host {

void GlobalRegistry::serve(const std::string &name, void *table)
{
    served_[name] = table;
}

void GlobalRegistry::withdraw(const std::string &name)
{
    served_.erase(name);
}

void *GlobalRegistry::lookup(const char *name, int useMode)
{
    if (!name)
        return nullptr;
    void *table = nullptr;
    // The host's own entry wins; the resolver is asked only when the name is not in served_.
    if (auto found = served_.find(name); found != served_.end()) {
        table = found->second;
    } else if (resolver_) {
        table = resolver_(name);
    }
    if (table) {
        if (useMode == HOST_GLOBAL_ACQUIRE)
            ++holds_[name];
        else if (useMode == HOST_GLOBAL_RELEASE)
            --holds_[name];
    }
    return table;
}

int GlobalRegistry::holdCount(const std::string &name) const
{
    auto found = holds_.find(name);
    return found == holds_.end() ? 0 : found->second;
}

std::map<std::string, int> GlobalRegistry::unbalanced() const
{
    std::map<std::string, int> result;
    // A name acquired and released equally often stays in holds_ with a count of 0, hence the
    // filter.
    for (const auto &[name, count] : holds_)
        if (count != 0)
            result[name] = count;
    return result;
}

} // namespace kempt::host
