// A plug-in built only for the host's tests. Compile definitions make damaged variants:
// PROBE_SYNC and PROBE_SYSTEM_VERSION replace the descriptor's values, PROBE_NO_DESCRIPTOR
// leaves the symbol out, PROBE_STARTUP_FAILS makes start-up return null.
#include "host/module.h"
#include "host/services.h"

#include <cstring>

#ifndef PROBE_SYNC
#define PROBE_SYNC HOST_MODULE_SYNC
#endif
#ifndef PROBE_SYSTEM_VERSION
#define PROBE_SYSTEM_VERSION HOST_SYSTEM_VERSION
#endif

namespace {

struct ProbeService {
    int magic;
    int requests;
};

ProbeService probeService = {42, 0};
HostGlobalFunc keptGlobal = nullptr;
int moduleHandle;

void tell(const char *line1, const char *line2)
{
    if (!keptGlobal)
        return;
    auto *messages =
        static_cast<HostMessageFuncs *>(keptGlobal(HOST_MESSAGES_NAME, HOST_GLOBAL_TRANSIENT));
    if (messages)
        messages->info(line1, line2);
}

int activateProbe(int version, HostGlobalFunc global, void *, void *)
{
    if (version < 1)
        return HOST_BAD_VERSION;
    keptGlobal = global;
    tell("probe activated", version == 3 ? "version 3" : "other version");
    return HOST_DONE;
}

int activateService(int, HostGlobalFunc, void *local, void *)
{
    auto *request = static_cast<HostGlobalRequest *>(local);
    if (!request || std::strcmp(request->serviceName, "PROBE_Service") != 0)
        return HOST_BAD_LOCAL;
    ++probeService.requests;
    request->data = &probeService;
    return HOST_DONE;
}

const HostServerRecord servers[] = {
    {HOST_CLASS_MESH_DATA_EDIT, "Probe", activateProbe},
    {HOST_CLASS_GLOBAL, "PROBE_Service", activateService},
    {nullptr, nullptr, nullptr},
};

[[maybe_unused]] void *startup()
{
#ifdef PROBE_STARTUP_FAILS
    return nullptr;
#else
    return &moduleHandle;
#endif
}

[[maybe_unused]] void shutdown(void *handle)
{
    if (handle == &moduleHandle)
        tell("probe shut down", nullptr);
}

} // namespace

#ifndef PROBE_NO_DESCRIPTOR
// Written out rather than through HOST_MODULE_DESCRIPTOR, so that the damaged variants can
// carry other values.
extern "C" {
__attribute__((visibility("default"))) HostModuleDescriptor _mod_descrip = {
    PROBE_SYNC, PROBE_SYSTEM_VERSION, HOST_MACHINE_TYPE, startup, shutdown, servers};
}
#else
extern "C" {
__attribute__((visibility("default"))) int probeSomethingElse = 1;
}
#endif
