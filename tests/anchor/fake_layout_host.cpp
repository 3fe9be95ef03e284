/*
 * Plays the host for the plug-in: it keeps items and scene data, answers through tables of plain
 * functions and records what was asked. Those functions carry no context, so they reach the active
 * FakeLayoutHost through two file-level pointers that its constructor sets and its destructor puts
 * back. The plug-in gets the tables from lookUp by service name and then works with item ids.
 * SavedLines and LinesToLoad are separate: their callbacks get the object itself as data.
 */
#include "fake_layout_host.h"

#include <cstring>

namespace kempt::anchor::test {

namespace {

// Hosts may be nested but must be destroyed in reverse order of construction, or this would point
// to one that is gone.
FakeLayoutHost *currentHost = nullptr;
// Items of all hosts live in their host; the item functions reach them through their ids.
std::deque<FakeItem> *currentItems = nullptr;

// Declared early because the tables below take the addresses of these functions before their
// definitions.
void recordError(const char *line1, const char *line2);
void recordInfo(const char *, const char *) {}

const HostMessageFuncs messageFuncs = {recordInfo, recordError};

HostItemID firstItem(int type, HostItemID parent);
HostItemID nextItem(HostItemID item);

// The pointer stays valid only while the item exists and its name is unchanged.
const char *itemName(HostItemID item)
{
    return FakeLayoutHost::item(item).name.c_str();
}

int itemType(HostItemID item)
{
    return FakeLayoutHost::item(item).type;
}

HostItemID itemParent(HostItemID item)
{
    FakeItem *parent = FakeLayoutHost::item(item).parent;
    return parent != nullptr ? parent->id() : nullptr;
}

void itemParam(HostItemID id, int param, double time, double vector[3])
{
    FakeItem &item = FakeLayoutHost::item(id);
    // An unknown parameter hands this back as it was constructed.
    Vec3 value;
    switch (param) {
    case HOST_PARAM_POSITION:
        value = item.position(time);
        break;
    case HOST_PARAM_ROTATION:
        value = item.rotation(time);
        break;
    case HOST_PARAM_SCALING:
        value = item.scaling(time);
        break;
    case HOST_PARAM_PIVOT:
        // Pivot and up are fixed values, while the cases above depend on time.
        value = item.pivot;
        break;
    case HOST_PARAM_UP:
        value = item.up;
        break;
    default:
        break;
    }
    vector[0] = value.x;
    vector[1] = value.y;
    vector[2] = value.z;
}

const HostItemInfo itemInfo = {firstItem, nextItem, itemName, itemType, itemParent, itemParam};

const char *objectFileName(HostItemID)
{
    return "";
}

int objectPointCount(HostItemID object)
{
    return FakeLayoutHost::item(object).pointCount;
}

int objectPolygonCount(HostItemID object)
{
    return FakeLayoutHost::item(object).polygonCount;
}

const HostObjectInfo objectInfo = {objectFileName, objectPointCount, objectPolygonCount};

void lightAmbient(double, double color[3])
{
    color[0] = color[1] = color[2] = 0.0;
}

int lightType(HostItemID)
{
    return HOST_LIGHT_DISTANT;
}

void lightColor(HostItemID light, double, double color[3])
{
    const Vec3 &c = FakeLayoutHost::item(light).color;
    color[0] = c.x;
    color[1] = c.y;
    color[2] = c.z;
}

unsigned int lightFlags(HostItemID)
{
    return 0;
}

const HostLightInfo lightInfo = {lightAmbient, lightType, lightColor, lightFlags};

void saveLine(void *data, const char *buffer, int length)
{
    auto *saved = static_cast<SavedLines *>(data);
    // A negative length means zero-terminated text; otherwise exactly length characters are taken
    // and no terminator is needed.
    saved->lines.emplace_back(length < 0 ? std::string(buffer) : std::string(buffer, length));
}

int readLine(void *data, char *buffer, int length)
{
    auto *load = static_cast<LinesToLoad *>(data);
    // Recorded before the check for the end, so a read that fails is counted too.
    load->readLengths.push_back(length);
    if (load->next >= load->lines.size())
        return -1;
    const std::string &line = load->lines[load->next++];
    // length includes the terminating zero and must be at least 1. With 64, a line of 100
    // characters is cut to 63, and the remainder is lost because next has already moved on.
    const std::size_t kept = std::min(line.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, line.data(), kept);
    buffer[kept] = '\0';
    return static_cast<int>(kept);
}

HostItemID firstItem(int type, HostItemID parent)
{
    // Counted whether or not an object is found; tests use this to see if a search by name took
    // place.
    if (type == HOST_ITEM_OBJECT)
        ++currentHost->objectScans;
    for (FakeItem &item : *currentItems) {
        // A null parent means no filter, so it matches items at every level.
        if (item.type == type && (parent == nullptr || itemParent(item.id()) == parent))
            return item.id();
    }
    return nullptr;
}

HostItemID nextItem(HostItemID id)
{
    const FakeItem &current = FakeLayoutHost::item(id);
    bool passed = false;
    for (FakeItem &item : *currentItems) {
        // Tested before the current item is marked as passed, or the item would return itself.
        // With object, light, object, the first is followed by the third; the parent plays no
        // part.
        if (passed && item.type == current.type)
            return item.id();
        if (&item == &current)
            passed = true;
    }
    return nullptr;
}

void recordError(const char *line1, const char *line2)
{
    // Null lines become empty text, since a std::string cannot be made from a null pointer.
    currentHost->errors.emplace_back(line1 != nullptr ? line1 : "", line2 != nullptr ? line2 : "");
}

} // namespace

// previous_ takes the old host before the body replaces it.
FakeLayoutHost::FakeLayoutHost() : previous_(currentHost)
{
    sceneInfo.name = "test scene";
    sceneInfo.fileName = "test.toml";
    sceneInfo.frameStart = 0;
    sceneInfo.frameEnd = 60;
    sceneInfo.frameStep = 1;
    sceneInfo.framesPerSecond = 30.0;
    sceneInfo.frameWidth = 640;
    sceneInfo.frameHeight = 480;
    sceneInfo.pixelAspect = 1.0;
    currentHost = this;
    currentItems = &items_;
}

FakeLayoutHost::~FakeLayoutHost()
{
    currentHost = previous_;
    currentItems = previous_ != nullptr ? &previous_->items_ : nullptr;
}

FakeItem &FakeLayoutHost::addObject(const std::string &name, int pointCount, int polygonCount)
{
    // Adding at the end of a deque does not move its elements, so references given out earlier
    // stay valid.
    FakeItem &item = items_.emplace_back();
    item.name = name;
    item.type = HOST_ITEM_OBJECT;
    item.pointCount = pointCount;
    item.polygonCount = polygonCount;
    return item;
}

FakeItem &FakeLayoutHost::addLight(const std::string &name)
{
    FakeItem &item = items_.emplace_back();
    item.name = name;
    item.type = HOST_ITEM_LIGHT;
    return item;
}

HostGlobalFunc FakeLayoutHost::global()
{
    // The function is not tied to this object: a call goes to whichever host is current at that
    // time.
    return lookUp;
}

void *FakeLayoutHost::lookUp(const char *name, int useMode)
{
    FakeLayoutHost &host = *currentHost;
    // Logged before the withheld check, so refused services appear in lookups as well.
    host.lookups.emplace_back(name, useMode);
    if (host.withheld.count(name) != 0)
        return nullptr;
    const std::string key = name;
    if (key == HOST_MESSAGES_NAME)
        return const_cast<HostMessageFuncs *>(&messageFuncs);
    if (key == HOST_ITEM_INFO_NAME)
        return const_cast<HostItemInfo *>(&itemInfo);
    if (key == HOST_OBJECT_INFO_NAME)
        return const_cast<HostObjectInfo *>(&objectInfo);
    if (key == HOST_LIGHT_INFO_NAME)
        return const_cast<HostLightInfo *>(&lightInfo);
    if (key == HOST_SCENE_INFO_NAME)
        return &host.sceneInfo;
    // Reached only for names without a built-in table, so an extra service cannot replace one of
    // those.
    auto extra = host.extraServices.find(key);
    return extra != host.extraServices.end() ? extra->second : nullptr;
}

SavedLines::SavedLines()
{
    state.ioMode = HOST_IO_TEXT;
    // The callback finds the lines through this address, so the object has to stay where it was
    // built while state is in use.
    state.writeData = this;
    state.write = saveLine;
}

LinesToLoad::LinesToLoad(std::vector<std::string> linesToHand) : lines(std::move(linesToHand))
{
    state.ioMode = HOST_IO_TEXT;
    state.readData = this;
    state.read = readLine;
}

} // namespace kempt::anchor::test
