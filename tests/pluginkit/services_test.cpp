/*
 * Tests two parts of plug-in start-up: looking up the host's services by name, and checking, then
 * filling, a handler table for the version the host gives. The lookup test passes in a fake
 * service function that records every name it is asked for, then compares the pointers it gets and
 * the recorded names. The handler tests copy stub callbacks into empty tables and see which slots
 * stop being null.
 */
#include "pluginkit/handler_activation.h"
#include "pluginkit/services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kempt::pluginkit {
namespace {

// serveTwo only appends here, so a test must clear it before comparing the whole list.
std::vector<std::string> asked;
HostItemInfo itemInfo{};
HostLightInfo lightInfo{};

// Serves "LW Item Info" and "LW Light Info" only, and keeps what was asked.
void *serveTwo(const char *name, int)
{
    asked.emplace_back(name);
    if (std::strcmp(name, HOST_ITEM_INFO_NAME) == 0)
        return &itemInfo;
    if (std::strcmp(name, HOST_LIGHT_INFO_NAME) == 0)
        return &lightInfo;
    return nullptr;
}

TEST(Services, RequiredServicesStopAtTheFirstOneMissing)
{
    asked.clear();
    const HostItemInfo *items = nullptr;
    const HostSceneInfo *scene = nullptr;
    const HostLightInfo *lights = nullptr;
    // serveTwo gives null for the scene, so the lookup fails with items already set: what was
    // found before the failure is kept, not rolled back.
    EXPECT_FALSE(lookUpRequired(serveTwo, required(items, HOST_ITEM_INFO_NAME),
                                required(scene, HOST_SCENE_INFO_NAME),
                                required(lights, HOST_LIGHT_INFO_NAME)));
    EXPECT_EQ(items, &itemInfo);
    EXPECT_EQ(scene, nullptr);
    EXPECT_EQ(lights, nullptr); // not asked for after the scene was missing
    EXPECT_EQ(asked, (std::vector<std::string>{HOST_ITEM_INFO_NAME, HOST_SCENE_INFO_NAME}));

    EXPECT_TRUE(lookUpRequired(serveTwo, required(lights, HOST_LIGHT_INFO_NAME),
                               required(items, HOST_ITEM_INFO_NAME)));
    EXPECT_EQ(lights, &lightInfo);
}

TEST(HandlerActivation, ChecksComeInTheirOrder)
{
    int module = 0;
    HostPixelFilterHandler table{};
    // Each refusal has one bad argument and two good ones, so the code returned belongs to that
    // argument. Version 3 shows that versions above 1 pass too.
    EXPECT_EQ(checkHandlerActivation(0, &module, &table), HOST_BAD_VERSION);
    EXPECT_EQ(checkHandlerActivation(1, nullptr, &table), HOST_BAD_LOCAL);
    EXPECT_EQ(checkHandlerActivation(1, &module, nullptr), HOST_BAD_LOCAL);
    EXPECT_EQ(checkHandlerActivation(3, &module, &table), HOST_DONE);
}

int flags(HostInstance)
{
    return 1;
}

const char *describe(HostInstance)
{
    return "described";
}

const HostItemID *useItems(HostInstance)
{
    return nullptr;
}

void changeId(HostInstance, const HostItemID *) {}

HostInstance create(HostError *, HostItemID)
{
    return nullptr;
}

// Every slot set here is non-null, so a slot that is null after fillHandlerTable was skipped, not
// copied as null. It is a template because the two handler tables are separate types that share
// these member names.
template <typename Table> Table callbacks()
{
    Table table{};
    table.create = create;
    table.flags = flags;
    table.describe = describe;
    table.useItems = useItems;
    table.changeId = changeId;
    return table;
}

// A table filled as far as the version goes leaves the slots after that as the host had them.
TEST(HandlerActivation, TablesAreFilledAsFarAsTheVersionHasSlots)
{
    struct Case {
        int version;
        bool shaderFlagsSet; // the shader's flags come with version 2
        bool describeSet;
        bool itemSlotsSet;
    };
    for (const Case &c : {Case{1, false, false, false}, Case{2, true, true, false},
                          Case{3, true, true, true}, Case{4, true, true, true}}) {
        SCOPED_TRACE(c.version);
        // A new zeroed table for each version, or slots filled in an earlier round would still be
        // set and hide a skipped one.
        HostShaderHandler shader{};
        fillHandlerTable(shader, callbacks<HostShaderHandler>(), c.version);
        EXPECT_EQ(shader.create, create);
        EXPECT_EQ(shader.flags != nullptr, c.shaderFlagsSet);
        EXPECT_EQ(shader.describe != nullptr, c.describeSet);
        EXPECT_EQ(shader.useItems != nullptr, c.itemSlotsSet);
        EXPECT_EQ(shader.changeId != nullptr, c.itemSlotsSet);

        HostPixelFilterHandler filter{};
        fillHandlerTable(filter, callbacks<HostPixelFilterHandler>(), c.version);
        EXPECT_EQ(filter.flags, flags); // a pixel filter's flags are there from version 1
        EXPECT_EQ(filter.describe != nullptr, c.describeSet);
        EXPECT_EQ(filter.changeId != nullptr, c.itemSlotsSet);
    }
}

} // namespace
} // namespace kempt::pluginkit
