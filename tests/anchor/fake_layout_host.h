// A small stand-in for the Layout host, enough to drive anchor's core: items with motion,
// object counts, lights, the scene's frame rate, messages, and load and save states.
#pragma once

#include "host/layout.h"
#include "host/module.h"
#include "host/services.h"
#include "math/vec3.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kempt::anchor::test {

using Motion = std::function<Vec3(double time)>;

inline Motion constant(Vec3 value)
{
    return [value](double) { return value; };
}

struct FakeItem {
    std::string name;
    int type = HOST_ITEM_OBJECT;
    FakeItem *parent = nullptr;
    Motion position = constant({0, 0, 0});
    Motion rotation = constant({0, 0, 0}); // heading, pitch, bank
    Motion scaling = constant({1, 1, 1});
    Vec3 pivot;
    Vec3 up{0, 1, 0};
    int pointCount = 0;   // objects
    int polygonCount = 0; // objects
    Vec3 color{1, 1, 1};  // lights

    HostItemID id() { return reinterpret_cast<HostItemID>(this); }
};

/// The host of one test. It installs itself as the current one for the C entry points it hands
/// out and restores the previous one when it goes.
class FakeLayoutHost {
public:
    FakeLayoutHost();
    ~FakeLayoutHost();
    FakeLayoutHost(const FakeLayoutHost &) = delete;
    FakeLayoutHost &operator=(const FakeLayoutHost &) = delete;

    FakeItem &addObject(const std::string &name, int pointCount = 0, int polygonCount = 0);
    FakeItem &addLight(const std::string &name);
    static FakeItem &item(HostItemID id) { return *reinterpret_cast<FakeItem *>(id); }

    /// The global look-up as a plug-in receives it.
    static HostGlobalFunc global();

    /// Names the look-up answers with null.
    std::set<std::string> withheld;
    /// A table served under a name beside the built-in ones (a panel service, say).
    std::map<std::string, void *> extraServices;
    /// Every (name, use mode) asked for, in order.
    std::vector<std::pair<std::string, int>> lookups;
    /// Error messages: line 1, line 2 ("" for none).
    std::vector<std::pair<std::string, std::string>> errors;
    /// How often the objects of the scene were walked (first object asked for).
    int objectScans = 0;

    HostSceneInfo sceneInfo{};

private:
    static void *lookUp(const char *name, int useMode);

    std::deque<FakeItem> items_;
    FakeLayoutHost *previous_ = nullptr;
};

/// A save state that keeps the lines written.
struct SavedLines {
    SavedLines();
    SavedLines(const SavedLines &) = delete;
    SavedLines &operator=(const SavedLines &) = delete;
    HostSaveState state{};
    std::vector<std::string> lines;
};

/// A load state that hands out the given lines and records each read's length.
struct LinesToLoad {
    explicit LinesToLoad(std::vector<std::string> lines);
    LinesToLoad(const LinesToLoad &) = delete;
    LinesToLoad &operator=(const LinesToLoad &) = delete;
    HostLoadState state{};
    std::vector<std::string> lines;
    std::size_t next = 0;
    std::vector<int> readLengths;
};

} // namespace kempt::anchor::test
