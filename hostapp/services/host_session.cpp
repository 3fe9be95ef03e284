/*
 * Connects context-free C entry points to the session that is current. The free functions here
 * reach it through one file-level pointer, which the constructor sets and the destructor restores,
 * so nested sessions must end in reverse order of their creation. Look-ups go to the session's
 * registry, which falls back on the Global servers of loaded plug-ins through resolvePluginGlobal.
 */
#include "hostapp/services/host_session.h"

#include <cstdio>
#include <cstdlib>

namespace kempt::host {

namespace {

HostSession *currentSession = nullptr;

// Without a session the look-up yields null, just as for an unknown name.
void *globalLookup(const char *name, int useMode)
{
    return currentSession ? currentSession->globals().lookup(name, useMode) : nullptr;
}

void showInfo(const char *line1, const char *line2)
{
    if (currentSession)
        currentSession->messages().add(MessageLog::Kind::Info, line1, line2);
}

void showError(const char *line1, const char *line2)
{
    if (currentSession)
        currentSession->messages().add(MessageLog::Kind::Error, line1, line2);
}

int requestFile(const char *title, char *fileName, char *path, char *fullName, int bufferLength)
{
    return currentSession
               ? currentSession->files().request(title, fileName, path, fullName, bufferLength)
               : 0;
}

// One table serves every session, since its functions find the current session at call time.
HostMessageFuncs messageFuncs = {showInfo, showError};

} // namespace

// previous_ must take the old pointer before the body replaces it; for an outermost session it is
// null.
HostSession::HostSession() : previous_(currentSession)
{
    currentSession = this;
    globals_.serve(HOST_MESSAGES_NAME, &messageFuncs);
    // A function pointer travels as void* here, so the receiver has to cast it back to the
    // signature of requestFile before calling.
    globals_.serve(HOST_FILE_REQUEST_NAME, reinterpret_cast<void *>(&requestFile));
    globals_.serve(HOST_DISPLAY_INFO_NAME, &displayInfo_);
    globals_.setPluginResolver(
        [this](const std::string &name) { return resolvePluginGlobal(name); });
}

HostSession::~HostSession()
{
    // Plug-ins are shut down while the session is still current, so their shut-down may use it.
    plugins_.clear();
    currentSession = previous_;
}

HostSession &HostSession::current()
{
    if (!currentSession) {
        std::fputs("internal error: no host session\n", stderr);
        std::abort();
    }
    return *currentSession;
}

bool HostSession::exists()
{
    return currentSession != nullptr;
}

HostGlobalFunc HostSession::globalFunction()
{
    return globalLookup;
}

int HostSession::activate(const std::string &className, const std::string &name, void *local)
{
    return plugins_.activate(className, name, interfaceVersion, globalLookup, local);
}

void *HostSession::resolvePluginGlobal(const std::string &name)
{
    // Servers are tried in module order. One that fails or leaves data null does not end the
    // search, so a later server of the same name can still answer.
    for (const auto &module : plugins_.modules())
        for (const ServerEntry &server : module->servers())
            if (server.className == HOST_CLASS_GLOBAL && server.name == name) {
                HostGlobalRequest request{server.name.c_str(), nullptr};
                if (server.activate(interfaceVersion, globalLookup, &request, nullptr) ==
                        HOST_DONE &&
                    request.data)
                    return request.data;
            }
    return nullptr;
}

} // namespace kempt::host
