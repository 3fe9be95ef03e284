// The recorder plug-in (see recorder.h).
#include "recorder.h"

#include "host/module.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Two servers share the variables below: a displacement handler that appends an entry to the call
// list as the host uses it, and a global service that hands that list out. Activating the handler
// must come first, because it stores the lookup function that create uses to find item names. An
// instance carries its serial number, loaded lines and failure switch from create and load on to
// save and newTime. The pass time is shared between instances, so newTime has to run directly
// before the evaluate calls it belongs to.
struct RecorderInstance {
    int serial = 0;
    HostItemID item = nullptr;
    std::vector<std::string> lines;
    bool failNewTime = false;
};

std::vector<RecorderCall> calls;
std::vector<int> readLengths{64};
int instancesMade = 0;
HostGlobalFunc hostGlobal = nullptr;

// The reference points into the vector, so fill in the entry before anything records again: the
// next push_back may move the storage.
RecorderCall &record(int kind, const RecorderInstance *instance)
{
    RecorderCall call{};
    call.kind = kind;
    call.instance = instance ? instance->serial : 0;
    calls.push_back(call);
    return calls.back();
}

void copyText(RecorderCall &call, const char *text)
{
    std::snprintf(call.text, sizeof call.text, "%s", text ? text : "");
}

// A refused item returns before the counter is raised, so it uses up no serial number and leaves
// no entry in the list.
HostInstance create(HostError *error, HostItemID item)
{
    const auto *itemInfo =
        hostGlobal ? static_cast<const HostItemInfo *>(hostGlobal(HOST_ITEM_INFO_NAME, 0))
                   : nullptr;
    const char *name = itemInfo ? itemInfo->name(item) : "";
    if (std::strcmp(name, "refuse") == 0) {
        *error = "refused";
        return nullptr;
    }
    auto *instance = new RecorderInstance;
    instance->serial = ++instancesMade;
    instance->item = item;
    RecorderCall &call = record(RECORDER_CREATE, instance);
    call.item = item;
    copyText(call, name);
    return instance;
}

void destroy(HostInstance data)
{
    auto *instance = static_cast<RecorderInstance *>(data);
    record(RECORDER_DESTROY, instance);
    delete instance;
}

HostError copy(HostInstance, HostInstance, HostItemID)
{
    return nullptr;
}

// Reads until the host returns a negative result. With lengths {4, 8} the reads ask for 4, 8, 8, 8
// and so on.
HostError load(HostInstance data, const HostLoadState *state)
{
    auto *instance = static_cast<RecorderInstance *>(data);
    for (std::size_t i = 0;; ++i) {
        const int length = readLengths[i < readLengths.size() ? i : readLengths.size() - 1];
        // One byte more than the host is told about, filled with '#', so bytes the host leaves
        // unwritten before the first zero show in the recorded text. The spare byte later becomes
        // the terminator, even when the host fills the whole length.
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '#');
        const int result = state->read(state->readData, buffer.data(), length);
        RecorderCall &call = record(RECORDER_READ, instance);
        call.readLength = length;
        call.readResult = result;
        buffer[static_cast<std::size_t>(length)] = '\0';
        copyText(call, buffer.data());
        // The read that ends the load is already recorded, so a load of three lines leaves four
        // read entries.
        if (result < 0)
            break;
        // The returned length sets the size of the line, so a zero byte inside it is kept here
        // although the recorded text stops there.
        instance->lines.emplace_back(buffer.data(), static_cast<std::size_t>(result));
        if (instance->lines.back() == "fail")
            instance->failNewTime = true;
    }
    return nullptr;
}

HostError save(HostInstance data, const HostSaveState *state)
{
    auto *instance = static_cast<RecorderInstance *>(data);
    record(RECORDER_SAVE, instance);
    for (std::size_t i = 0; i < instance->lines.size(); ++i) {
        const std::string &line = instance->lines[i];
        state->write(state->writeData, line.c_str(), i == 0 ? -1 : static_cast<int>(line.size()));
    }
    return nullptr;
}

// The time of the latest newTime: the points of one object follow its newTime directly.
double passTime = 0.0;

HostError newTime(HostInstance data, HostItemID object, int frame, double time)
{
    passTime = time;
    auto *instance = static_cast<RecorderInstance *>(data);
    RecorderCall &call = record(RECORDER_NEW_TIME, instance);
    call.item = object;
    call.frame = frame;
    call.time = time;
    // The entry is written before the error is returned, so a failed pass still appears in the
    // list.
    return instance->failNewTime ? "asked to fail" : nullptr;
}

void evaluate(HostInstance data, HostDisplacementAccess *access)
{
    RecorderCall &call = record(RECORDER_EVALUATE, static_cast<RecorderInstance *>(data));
    // Both points are copied before the move: at pass time 0.5 a source y of 1 is recorded as 1
    // and handed back as 1.5.
    std::memcpy(call.orig, access->orig, sizeof call.orig);
    std::memcpy(call.source, access->source, sizeof call.source);
    access->source[1] += passTime;
}

int flags(HostInstance)
{
    return 0;
}

const char *describe(HostInstance)
{
    return "recorder";
}

int activateHandler(int version, HostGlobalFunc global, void *local, void *)
{
    hostGlobal = global;
    // Recorded before the scene lookup, so a failed activation is listed too, with empty text.
    RecorderCall &call = record(RECORDER_ACTIVATE, nullptr);
    call.frame = version;
    const auto *sceneInfo = static_cast<const HostSceneInfo *>(global(HOST_SCENE_INFO_NAME, 0));
    if (!sceneInfo)
        return HOST_BAD_GLOBAL;
    // 17 significant digits tell any two doubles apart: 30 gives "30", 29.97 gives
    // "29.969999999999999".
    std::snprintf(call.text, sizeof call.text, "%.17g", sceneInfo->framesPerSecond);
    auto *table = static_cast<HostDisplacementHandler *>(local);
    *table = HostDisplacementHandler{create,   destroy, copy,     load,    save,   newTime,
                                     evaluate, flags,   describe, nullptr, nullptr};
    return HOST_DONE;
}

int callCount()
{
    return static_cast<int>(calls.size());
}

// An index out of range gives null. The pointer holds only until the next recorded call or clear.
const RecorderCall *callAt(int index)
{
    return index >= 0 && index < callCount() ? &calls[static_cast<std::size_t>(index)] : nullptr;
}

void clearCalls()
{
    calls.clear();
}

void setReadLengths(const int *lengths, int count)
{
    // The list must not stay empty, because load falls back on its last element.
    readLengths.assign(lengths, lengths + count);
    if (readLengths.empty())
        readLengths.push_back(64);
}

RecorderLog logTable = {callCount, callAt, clearCalls, setReadLengths};

int activateLog(int, HostGlobalFunc, void *local, void *)
{
    auto *request = static_cast<HostGlobalRequest *>(local);
    if (std::strcmp(request->serviceName, RECORDER_LOG_NAME) != 0)
        return HOST_BAD_LOCAL;
    request->data = &logTable;
    return HOST_DONE;
}

void *startup()
{
    static int handle;
    return &handle;
}

void shutdown(void *) {}

const HostServerRecord servers[] = {
    {HOST_CLASS_DISPLACEMENT_HANDLER, RECORDER_SERVER_NAME, activateHandler},
    {HOST_CLASS_GLOBAL, RECORDER_LOG_NAME, activateLog},
    {nullptr, nullptr, nullptr}};

} // namespace

HOST_MODULE_DESCRIPTOR(startup, shutdown, servers)
