#include "hostapp/loader/plugin_module.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kempt::host {

namespace {

std::string hex(unsigned long value)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

// The server table ends at the first null class; a table without an end within this many
// entries is taken as damaged rather than read on without bound.
constexpr int maxServers = 256;

// The symbol's size from the dynamic symbol table, so that a file exporting some other object
// under that name is not read past its end.
bool symbolHoldsDescriptor(const void *symbol)
{
    Dl_info info;
    ElfW(Sym) *entry = nullptr;
    if (!dladdr1(symbol, &info, reinterpret_cast<void **>(&entry), RTLD_DL_SYMENT) || !entry)
        return true; // no size known: trust the name
    // A size of 0 means the symbol table records none, so it is accepted like an unknown one.
    return entry->st_size == 0 || entry->st_size >= sizeof(HostModuleDescriptor);
}

} // namespace

std::unique_ptr<PluginModule> PluginModule::load(const std::string &path)
{
    // dlopen would wait for ever on a FIFO and read a device without end: only a regular file
    // is opened. A name that is not there is said so here, where dlopen's words would read as
    // though the file were there but wrong.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        throw LoadError(path + (errno == ENOENT ? std::string(": no such file")
                                                : ": cannot be read (" +
                                                      std::string(std::strerror(errno)) + ")"));
    if (!S_ISREG(info.st_mode))
        throw LoadError(path + ": not a plug-in file (" +
                        (S_ISDIR(info.st_mode) ? "a directory"
                                               : "not a regular file: a pipe, socket or device") +
                        ")");
    // A name without a slash is a file of the current folder, never one that dlopen would look
    // for along the library search path.
    const std::string opened = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_LOCAL keeps each plug-in's symbols to itself; plug-ins meet only through the host.
    void *library = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *reason = dlerror();
        throw LoadError(path + ": not a plug-in file (" + (reason ? reason : "cannot be opened") +
                        ")");
    }
    auto *descriptor = static_cast<const HostModuleDescriptor *>(dlsym(library, "_mod_descrip"));
    auto fail = [&](const std::string &message) -> std::unique_ptr<PluginModule> {
        dlclose(library);
        throw LoadError(path + ": " + message);
    };
    if (!descriptor)
        return fail("not a plug-in file (no _mod_descrip symbol)");
    if (!symbolHoldsDescriptor(descriptor))
        return fail("not a plug-in file (_mod_descrip is too small to be a module descriptor)");
    if (descriptor->sync != HOST_MODULE_SYNC)
        return fail("wrong sync word " + hex(descriptor->sync) + " (expected " +
                    hex(HOST_MODULE_SYNC) + ")");
    if (descriptor->sysVersion != HOST_SYSTEM_VERSION)
        return fail("system version " + std::to_string(descriptor->sysVersion) +
                    " is not supported (expected " + std::to_string(HOST_SYSTEM_VERSION) + ")");
    if (descriptor->machine != HOST_MACHINE_TYPE)
        return fail("machine type " + hex(descriptor->machine) + " is not supported (expected " +
                    hex(HOST_MACHINE_TYPE) + ")");
    if (!descriptor->servers)
        return fail("the descriptor has no server table");

    std::unique_ptr<PluginModule> module(new PluginModule(path, library, descriptor));
    for (int i = 0;; ++i) {
        if (i == maxServers)
            throw LoadError(path + ": the server table has no end");
        const HostServerRecord &record = descriptor->servers[i];
        if (!record.className)
            break;
        if (!record.name || !record.activate)
            throw LoadError(path + ": server " + std::to_string(i + 1) + " (" + record.className +
                            ") has no name or activation function");
        module->servers_.push_back({record.className, record.name, record.activate});
    }
    if (descriptor->startup) {
        module->moduleHandle_ = descriptor->startup();
        if (!module->moduleHandle_)
            throw LoadError(path + ": the plug-in's start-up failed");
    }
    return module;
}

PluginModule::PluginModule(std::string path, void *library, const HostModuleDescriptor *descriptor)
    : path_(std::move(path)), library_(library), descriptor_(descriptor)
{
}

// Shutdown runs before dlclose because its code lies in the library. The activation functions of
// the module's servers must not be called after this.
PluginModule::~PluginModule()
{
    if (moduleHandle_ && descriptor_->shutdown)
        descriptor_->shutdown(moduleHandle_);
    dlclose(library_);
}

// The result points into servers_, so it is valid only while the module lives.
const ServerEntry *PluginModule::findServer(const std::string &className,
                                            const std::string &name) const
{
    for (const ServerEntry &server : servers_)
        if (server.className == className && server.name == name)
            return &server;
    return nullptr;
}

// Resolves the running program's own path through Linux's /proc, so /opt/app/bin/host gives
// /opt/app/bin/plugins. If the link cannot be read, the result is relative to the working
// directory.
std::string pluginFolderBesideExecutable()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "plugins";
    return (self.parent_path() / "plugins").string();
}

// When loading throws, nothing has been added and the set is as before.
PluginModule &PluginSet::load(const std::string &path)
{
    modules_.push_back(PluginModule::load(path));
    return *modules_.back();
}

// When two modules serve the same class and name, the one loaded first wins.
const ServerEntry *PluginSet::findServer(const std::string &className,
                                         const std::string &name) const
{
    for (const auto &module : modules_)
        if (const ServerEntry *server = module->findServer(className, name))
            return server;
    return nullptr;
}

int PluginSet::activate(const std::string &className, const std::string &name, int version,
                        HostGlobalFunc global, void *local) const
{
    // The -1 for an unknown server lies outside the HostStatus codes, which run from 0 to 3.
    const ServerEntry *server = findServer(className, name);
    if (!server)
        return -1;
    return server->activate(version, global, local, nullptr);
}

void PluginSet::clear()
{
    // Pops from the back so that the last module loaded is shut down first; the vector's own clear
    // promises no such order.
    while (!modules_.empty())
        modules_.pop_back();
}

} // namespace kempt::host
