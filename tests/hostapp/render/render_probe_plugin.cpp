// The render probes (see render_probe.h).
#include "render_probe.h"

#include "host/module.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps one log of host calls for two servers, a shader and a pixel filter, and offers it to other
// code through a global service. Activation fills the host's handler table and stores the host's
// global function, which shading later uses to reach the scene's lights. Both servers share the
// handlers for the instance life cycle; they differ in creation, evaluation and flags. Loading
// gathers the saved state as text, and later calls search that text or the colour parsed from it
// to choose their behaviour.
struct ProbeInstance {
    int serial = 0;
    bool isFilter = false;
    std::string state; // data block or lines, joined by newlines
    bool flat = false;
    // Meaningful only while flat is true: a block that breaks off after one or two numbers still
    // leaves those numbers here.
    double flatColor[3] = {0, 0, 0};
};

// Adding an entry can move the whole vector, so a reference from record() or a pointer from
// callAt() holds only until the next record or clear.
std::vector<RenderProbeCall> calls;
// Clearing the log does not reset this, so serial numbers go on rising and stay unique across both
// servers.
int instancesMade = 0;
HostGlobalFunc hostGlobal = nullptr;

// The entry starts zeroed, so fields that do not belong to its kind read as 0 or null. Callers
// fill in the rest through the returned reference.
RenderProbeCall &record(int kind, const ProbeInstance *instance)
{
    RenderProbeCall call{};
    call.kind = kind;
    call.instance = instance ? instance->serial : 0;
    call.isFilter = instance && instance->isFilter ? 1 : 0;
    calls.push_back(call);
    return calls.back();
}

HostInstance create(bool isFilter, HostItemID item)
{
    auto *instance = new ProbeInstance;
    instance->serial = ++instancesMade;
    instance->isFilter = isFilter;
    RenderProbeCall &call = record(PROBE_CREATE, instance);
    call.item = item;
    std::snprintf(call.text, sizeof call.text, "%s", isFilter ? "filter" : "shader");
    return instance;
}

HostInstance createShader(HostError *, HostItemID item)
{
    return create(false, item);
}

HostInstance createFilter(HostError *, HostItemID item)
{
    return create(true, item);
}

void destroy(HostInstance data)
{
    auto *instance = static_cast<ProbeInstance *>(data);
    // Logged before the delete, because record() reads the serial number and kind from the
    // instance.
    record(PROBE_DESTROY, instance);
    delete instance;
}

HostError copy(HostInstance, HostInstance, HostItemID)
{
    return nullptr;
}

HostError load(HostInstance data, const HostLoadState *state)
{
    auto *instance = static_cast<ProbeInstance *>(data);
    char buffer[256];
    for (;;) {
        // A negative count ends the data. In text mode each read is taken as one terminated string
        // and the count is otherwise unused; in the other mode exactly that many bytes are
        // appended.
        const int got = state->read(state->readData, buffer, sizeof buffer);
        if (got < 0)
            break;
        if (state->ioMode == HOST_IO_TEXT) {
            if (!instance->state.empty())
                instance->state += '\n';
            instance->state.append(buffer);
        } else {
            instance->state.append(buffer, static_cast<std::size_t>(got));
        }
    }
    // Flat needs all three numbers: "flat 0.25 0.5 0.75" converts 3 and turns it on, while "keep"
    // converts 0 and "flat 1 2" converts 2.
    if (!instance->isFilter)
        instance->flat = std::sscanf(instance->state.c_str(), "flat %lf %lf %lf",
                                     &instance->flatColor[0], &instance->flatColor[1],
                                     &instance->flatColor[2]) == 3;
    RenderProbeCall &call = record(PROBE_LOAD, instance);
    // Holds the joined state, cut to 63 characters plus the terminator.
    std::snprintf(call.text, sizeof call.text, "%s", instance->state.c_str());
    return nullptr;
}

HostError save(HostInstance, const HostSaveState *)
{
    return nullptr;
}

// Matches whole lines, not parts of them. With the state "depth\ninvert", a search for "invert"
// compares lengths 5 and 6 at offset 0, moves to offset 6 and matches there.
bool hasLine(const ProbeInstance *instance, const char *line)
{
    const std::string &s = instance->state;
    const std::size_t n = std::strlen(line);
    for (std::size_t at = 0; at <= s.size();) {
        const std::size_t end = s.find('\n', at);
        const std::size_t stop = end == std::string::npos ? s.size() : end;
        if (stop - at == n && s.compare(at, n, line) == 0)
            return true;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return false;
}

HostError init(HostInstance data)
{
    auto *instance = static_cast<ProbeInstance *>(data);
    // Logged before the answer is chosen, so an init that fails is in the record too.
    record(PROBE_INIT, instance);
    return hasLine(instance, "fail") ? "probe asked to fail" : nullptr;
}

void cleanup(HostInstance data)
{
    record(PROBE_CLEANUP, static_cast<ProbeInstance *>(data));
}

HostError newTime(HostInstance data, int frame, double time)
{
    RenderProbeCall &call = record(PROBE_NEW_TIME, static_cast<ProbeInstance *>(data));
    call.frame = frame;
    call.time = time;
    return nullptr;
}

void copy3(double out[3], const double in[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = in[i];
}

void shade(HostInstance data, HostShaderAccess *access)
{
    auto *instance = static_cast<ProbeInstance *>(data);
    // The incoming values are copied before the flat colour overwrites them, so the log shows what
    // the host passed in.
    RenderProbeCall &call = record(PROBE_SHADE, instance);
    call.sx = access->sx;
    call.sy = access->sy;
    copy3(call.oPos, access->oPos);
    copy3(call.wPos, access->wPos);
    copy3(call.gNorm, access->gNorm);
    copy3(call.wNorm, access->wNorm);
    copy3(call.raySource, access->raySource);
    call.rayLength = access->rayLength;
    call.objID = access->objID;
    call.polNum = access->polNum;
    copy3(call.color, access->color);
    call.luminous = access->luminous;
    call.diffuse = access->diffuse;
    call.specular = access->specular;
    call.roughness = access->roughness;
    // The zeroed entry would otherwise read as "not lit" for lights that do not exist.
    for (int i = 0; i < RENDER_PROBE_LIGHTS; ++i)
        call.lit[i] = -1;
    const auto *items =
        static_cast<const HostItemInfo *>(hostGlobal(HOST_ITEM_INFO_NAME, HOST_GLOBAL_TRANSIENT));
    if (items && access->illuminate) {
        int i = 0;
        // Lights beyond RENDER_PROBE_LIGHTS are not asked about. The light colour that illuminate
        // returns is dropped.
        for (HostItemID light = items->first(HOST_ITEM_LIGHT, nullptr);
             light && i < RENDER_PROBE_LIGHTS; light = items->next(light), ++i) {
            double color[3];
            call.lit[i] = access->illuminate(access->hostData, light, access->wPos,
                                             call.lightDirection[i], color);
        }
    }
    if (instance->flat) {
        copy3(access->color, instance->flatColor);
        access->luminous = 1.0;
        access->diffuse = 0.0;
        access->specular = 0.0;
    }
}

int filterFlags(HostInstance data)
{
    return hasLine(static_cast<ProbeInstance *>(data), "depth") ? HOST_FILTER_NEEDS_DEPTH : 0;
}

void filterPixel(HostInstance data, const HostPixelAccess *access)
{
    auto *instance = static_cast<ProbeInstance *>(data);
    RenderProbeCall &call = record(PROBE_PIXEL, instance);
    call.px = access->sx;
    call.py = access->sy;
    // Read whether or not the filter's flags asked for depth, so the log also shows what a filter
    // gets without asking.
    access->getFloats(access->hostData, HOST_BUFFER_DEPTH, 1, &call.depth);
    access->getBytes(access->hostData, HOST_BUFFER_RGBA_BYTES, 4, call.rgba);
    if (hasLine(instance, "invert")) {
        const unsigned char out[4] = {static_cast<unsigned char>(255 - call.rgba[0]),
                                      static_cast<unsigned char>(255 - call.rgba[1]),
                                      static_cast<unsigned char>(255 - call.rgba[2]),
                                      call.rgba[3]};
        access->setRGBA(access->hostData, out);
    }
}

int shaderFlags(HostInstance)
{
    return 0;
}

int activateShader(int version, HostGlobalFunc global, void *local, void *)
{
    hostGlobal = global;
    auto *table = static_cast<HostShaderHandler *>(local);
    table->create = createShader;
    table->destroy = destroy;
    table->copy = copy;
    table->load = load;
    table->save = save;
    table->init = init;
    table->cleanup = cleanup;
    table->newTime = newTime;
    table->evaluate = shade;
    // Below version 2 the flags slot is left untouched.
    if (version >= 2)
        table->flags = shaderFlags;
    return HOST_DONE;
}

int activateFilter(int, HostGlobalFunc global, void *local, void *)
{
    hostGlobal = global;
    auto *table = static_cast<HostPixelFilterHandler *>(local);
    table->create = createFilter;
    table->destroy = destroy;
    table->copy = copy;
    table->load = load;
    table->save = save;
    table->init = init;
    table->cleanup = cleanup;
    table->newTime = newTime;
    table->evaluate = filterPixel;
    table->flags = filterFlags;
    return HOST_DONE;
}

int callCount()
{
    return static_cast<int>(calls.size());
}

const RenderProbeCall *callAt(int index)
{
    return index >= 0 && index < callCount() ? &calls[static_cast<std::size_t>(index)] : nullptr;
}

void clearCalls()
{
    calls.clear();
}

RenderProbeLog logTable = {callCount, callAt, clearCalls};

int activateLog(int, HostGlobalFunc, void *local, void *)
{
    auto *request = static_cast<HostGlobalRequest *>(local);
    // A request for another service name is refused and its data pointer left as it was.
    if (std::strcmp(request->serviceName, RENDER_PROBE_LOG) != 0)
        return HOST_BAD_LOCAL;
    request->data = &logTable;
    return HOST_DONE;
}

void *startup()
{
    // Its address serves as a non-null handle; the value is not used.
    static int handle;
    return &handle;
}

void shutdown(void *) {}

// The row of null pointers ends the list.
const HostServerRecord servers[] = {{HOST_CLASS_SHADER_HANDLER, RENDER_PROBE_SHADER, activateShader},
                                    {HOST_CLASS_PIXEL_FILTER_HANDLER, RENDER_PROBE_FILTER,
                                     activateFilter},
                                    {HOST_CLASS_GLOBAL, RENDER_PROBE_LOG, activateLog},
                                    {nullptr, nullptr, nullptr}};

} // namespace

HOST_MODULE_DESCRIPTOR(startup, shutdown, servers)
