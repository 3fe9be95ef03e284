#pragma once

#include "host/services.h"
#include "hostapp/loader/plugin_module.h"
#include "hostapp/services/file_requester.h"
#include "hostapp/services/global_registry.h"
#include "hostapp/services/message_log.h"

namespace kempt::host {

/// One run of the host: its plug-ins, its global look-up and the services every plug-in may
/// ask for ("Info Messages", "File Request", "Host Display Info"). The C entry points handed
/// to plug-ins carry no context, so the session installs itself as the current one while it
/// lives; sessions nest (a test may open one inside another) and restore the previous one.
/// Everything runs on one thread.
class HostSession {
public:
    /// The interface version the host passes to every activation.
    static constexpr int interfaceVersion = 3;

    HostSession();
    ~HostSession();
    HostSession(const HostSession &) = delete;
    HostSession &operator=(const HostSession &) = delete;

    /// \pre a session exists.
    static HostSession &current();
    static bool exists();

    GlobalRegistry &globals() { return globals_; }
    MessageLog &messages() { return messages_; }
    FileRequester &files() { return files_; }
    PluginSet &plugins() { return plugins_; }
    HostDisplayInfo &displayInfo() { return displayInfo_; }

    /// The global look-up as plug-ins receive it; routed to the current session.
    static HostGlobalFunc globalFunction();

    /// Activates a server of the loaded plug-ins with the session's look-up.
    /// Returns the activation's status, or -1 when no plug-in has that server.
    int activate(const std::string &className, const std::string &name, void *local);

private:
    void *resolvePluginGlobal(const std::string &name);

    PluginSet plugins_;
    GlobalRegistry globals_;
    MessageLog messages_;
    FileRequester files_;
    HostDisplayInfo displayInfo_{1600, 1200};
    HostSession *previous_ = nullptr;
};

} // namespace kempt::host
