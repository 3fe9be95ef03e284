#include "pluginkit/handler_activation.h"
#include "pluginkit/services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kempt::pluginkit {
namespace {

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

TEST(HandlerActivation, ChecksAndLaterSlotsFollowTheVersion)
{
    int module = 0;
    HostPixelFilterHandler table{};
    EXPECT_EQ(checkHandlerActivation(0, &module, &table), HOST_BAD_VERSION);
    EXPECT_EQ(checkHandlerActivation(1, nullptr, &table), HOST_BAD_LOCAL);
    EXPECT_EQ(checkHandlerActivation(1, &module, nullptr), HOST_BAD_LOCAL);
    EXPECT_EQ(checkHandlerActivation(3, &module, &table), HOST_DONE);

    const HostDescribeFunc describe = [](HostInstance) { return "described"; };
    const HostUseItemsFunc useItems = [](HostInstance) -> const HostItemID * { return nullptr; };
    const HostChangeIdFunc changeId = [](HostInstance, const HostItemID *) {};
    struct Case {
        int version;
        bool describeSet;
        bool itemSlotsSet;
    };
    for (const Case &c : {Case{1, false, false}, Case{2, true, false}, Case{3, true, true}}) {
        SCOPED_TRACE(c.version);
        HostShaderHandler shader{};
        setLaterSlots(shader, c.version, describe, useItems, changeId);
        EXPECT_EQ(shader.describe != nullptr, c.describeSet);
        EXPECT_EQ(shader.useItems != nullptr, c.itemSlotsSet);
        EXPECT_EQ(shader.changeId != nullptr, c.itemSlotsSet);
    }
}

} // namespace
} // namespace kempt::pluginkit
