#pragma once

#include "host/module.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kempt::host {

/// A plug-in file that could not be loaded, with a message naming the file and the reason.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ServerEntry {
    std::string className;
    std::string name;
    HostActivateFunc activate = nullptr;
};

/// One loaded plug-in file: opened with dlopen, its descriptor checked, its start-up run.
/// Destruction runs the shut-down function and closes the file.
class PluginModule {
public:
    /// \post the module's start-up has run and returned a handle.
    /// Throws LoadError for a file that cannot be opened, lacks `_mod_descrip`, or carries a
    /// wrong sync word, system version or machine type, or whose start-up fails.
    static std::unique_ptr<PluginModule> load(const std::string &path);

    ~PluginModule();
    PluginModule(const PluginModule &) = delete;
    PluginModule &operator=(const PluginModule &) = delete;

    const std::string &path() const { return path_; }
    const std::vector<ServerEntry> &servers() const { return servers_; }
    /// Null when the module has no server of that class and name.
    const ServerEntry *findServer(const std::string &className, const std::string &name) const;

private:
    PluginModule(std::string path, void *library, const HostModuleDescriptor *descriptor);

    std::string path_;
    void *library_ = nullptr;
    const HostModuleDescriptor *descriptor_ = nullptr;
    void *moduleHandle_ = nullptr;
    std::vector<ServerEntry> servers_;
};

/// The folder `plugins` beside the running executable (found through /proc/self/exe), where
/// the build puts the suite's `.p` files.
std::string pluginFolderBesideExecutable();

/// The plug-in files of one host run, in load order. Servers are found in that order.
class PluginSet {
public:
    /// Loads a file and keeps it; throws LoadError.
    PluginModule &load(const std::string &path);
    const std::vector<std::unique_ptr<PluginModule>> &modules() const { return modules_; }
    /// The first server of that class and name over all modules, or null.
    const ServerEntry *findServer(const std::string &className, const std::string &name) const;
    /// Activates the first server of that class and name; -1 when there is none.
    int activate(const std::string &className, const std::string &name, int version,
                 HostGlobalFunc global, void *local) const;
    /// Unloads in reverse load order.
    void clear();
    ~PluginSet() { clear(); }

private:
    std::vector<std::unique_ptr<PluginModule>> modules_;
};

} // namespace kempt::host
