/*
 * Checks the anchor plug-in's server table, the global service that hands out the fiber registry,
 * the module's counted start and stop, and the linked list of instances. The service tests hold
 * one start of the module through ModuleFixture and reach the service by searching the table and
 * activating the entry with a request. The instance tests create and destroy instances through
 * AnchorHarness, then read the registry's list directly.
 */
#include "anchor/anchor_module.h"
#include "anchor/fiber_registry_service.h"
#include "anchor/server_table.h"
#include "anchor_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kempt::anchor::test {
namespace {

// Searches by class up to the null class name, so callers depend on no table index. The request
// carries the name in and the service pointer out through `data`.
int activateGlobal(HostGlobalRequest &request)
{
    for (const HostServerRecord *server = servers(); server->className != nullptr; ++server) {
        if (std::strcmp(server->className, HOST_CLASS_GLOBAL) == 0)
            return server->activate(3, FakeLayoutHost::global(), &request, nullptr);
    }
    // ADD_FAILURE records the failure without leaving the function, so a status must still be
    // returned.
    ADD_FAILURE() << "no Global server";
    return -1;
}

// The constructor body runs after `host` is built and the destructor body before it is destroyed,
// so the module starts and stops while the fake host exists.
struct ModuleFixture : ::testing::Test {
    ModuleFixture() { startAnchorModule(); }
    ~ModuleFixture() override { stopAnchorModule(); }
    FakeLayoutHost host;
};

using RegistryService = ModuleFixture;

TEST(AnchorServers, TableOrderAndNames)
{
    const HostServerRecord *table = servers();
    EXPECT_STREQ(table[0].className, HOST_CLASS_DISPLACEMENT_HANDLER);
    EXPECT_STREQ(table[0].name, "ZANTO_Anchor");
    EXPECT_STREQ(table[1].className, HOST_CLASS_DISPLACEMENT_INTERFACE);
    EXPECT_STREQ(table[1].name, "ZANTO_Anchor");
    EXPECT_STREQ(table[2].className, HOST_CLASS_GLOBAL);
    EXPECT_STREQ(table[2].name, "KEMPT_Server");
    // The null class name is the end mark on which the loop in activateGlobal depends.
    EXPECT_EQ(table[3].className, nullptr);
}

TEST_F(RegistryService, ExactNameFillsTheSlotWithTheServiceTable)
{
    HostGlobalRequest request{"KEMPT_Server", nullptr};
    ASSERT_EQ(activateGlobal(request), HOST_DONE);
    ASSERT_NE(request.data, nullptr);
    const auto *table = static_cast<const RegistryServiceTable *>(request.data);
    FiberRegistry *registry = table->getRegistry();
    // Before any handler activation: the registry exists, empty, without host services.
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->first, nullptr);
    EXPECT_EQ(registry->global, nullptr);
    // Without a global look-up from a handler activation the panel cannot be reached.
    AnchorInstance instance;
    EXPECT_EQ(table->editAnchor(&instance), HOST_BAD_GLOBAL);
}

TEST_F(RegistryService, OtherNamesAreRefusedWithTheSlotUntouched)
{
    for (const char *name : {"kempt_server", "KEMPT_SERVER", "KEMPT_Server ", "KEMPT", ""}) {
        // A non-null start value shows that a refusal leaves the slot alone; with null, a slot
        // that was cleared would look the same.
        int sentinel = 0;
        HostGlobalRequest request{name, &sentinel};
        EXPECT_EQ(activateGlobal(request), HOST_BAD_LOCAL) << '"' << name << '"';
        EXPECT_EQ(request.data, &sentinel);
    }
    HostGlobalRequest unnamed{nullptr, nullptr};
    EXPECT_EQ(activateGlobal(unnamed), HOST_BAD_LOCAL);
    EXPECT_EQ(activateRegistryServer(3, FakeLayoutHost::global(), nullptr, nullptr),
              HOST_BAD_LOCAL);
}

TEST(AnchorModuleLifetime, StartsOnceAndReleasesWithTheLastStop)
{
    // The starts outstanding go 0, 1, 2, 1, 0. This needs a plain TEST: ModuleFixture would
    // already hold one start, and the registry would not be null here.
    EXPECT_EQ(getRegistry(), nullptr);
    AnchorModule *first = startAnchorModule();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(startAnchorModule(), first); // the file loaded a second time shares the module
    stopAnchorModule();
    EXPECT_EQ(getRegistry(), &first->registry);
    stopAnchorModule();
    EXPECT_EQ(getRegistry(), nullptr);
}

// `host` must be declared before `anchor`: members are built in declaration order, and the harness
// is constructed from the host.
struct Instances : ::testing::Test {
    FakeLayoutHost host;
    AnchorHarness anchor{host};
};

// Takes a snapshot in list order, empty when `first` is null. A later destroy does not change it,
// so call it again after each one.
std::vector<AnchorInstance *> listed(const FiberRegistry &registry)
{
    std::vector<AnchorInstance *> list;
    for (AnchorInstance *instance = registry.first; instance != nullptr; instance = instance->next)
        list.push_back(instance);
    return list;
}

TEST_F(Instances, AppearInCreationOrderAndDestroyingTheMiddleKeepsTheOthersLinked)
{
    FakeItem &a = host.addObject("a");
    FakeItem &b = host.addObject("b");
    FakeItem &c = host.addObject("c");
    AnchorInstance *ia = anchor.create(a);
    AnchorInstance *ib = anchor.create(b);
    AnchorInstance *ic = anchor.create(c);
    EXPECT_EQ(listed(anchor.registry()), (std::vector<AnchorInstance *>{ia, ib, ic}));
    // Three unlinking cases follow: the middle (a must now lead to c), the head (`first` must move
    // to c) and the last one left (`first` becomes null).
    anchor.destroy(ib);
    EXPECT_EQ(listed(anchor.registry()), (std::vector<AnchorInstance *>{ia, ic}));
    anchor.destroy(ia);
    EXPECT_EQ(listed(anchor.registry()), (std::vector<AnchorInstance *>{ic}));
    anchor.destroy(ic);
    EXPECT_EQ(anchor.registry().first, nullptr);
}

TEST_F(Instances, NewInstanceReadsBackTheDefaults)
{
    FakeItem &hair = host.addObject("hair");
    AnchorInstance *instance = anchor.create(hair);
    ASSERT_EQ(anchor.registry().first, instance);
    EXPECT_EQ(instance->object, hair.id());
    EXPECT_EQ(instance->segments, 0);
    EXPECT_EQ(instance->sides, 1);
    EXPECT_EQ(instance->coordType, ANCHOR_COORD_DYNAMIC);
    EXPECT_STREQ(instance->gravityName, "none");
    EXPECT_EQ(instance->gravityObject, nullptr);
    EXPECT_EQ(instance->damping, 0.5);
    EXPECT_EQ(instance->restoringForce, 0.5);
    EXPECT_EQ(instance->segmentDensity, 1.0);
    EXPECT_EQ(instance->vRadius, 5.0);
    EXPECT_EQ(instance->vWidth, 1.0);
    EXPECT_EQ(instance->vQty, 10);
    // A new instance owns no point arrays yet; the shut-down test below gets its positions from a
    // frame.
    EXPECT_EQ(instance->pointCount, 0);
    EXPECT_EQ(instance->pointPositions, nullptr);
    EXPECT_EQ(instance->segmentStates, nullptr);
    EXPECT_EQ(instance->compositorTexture, nullptr);
    EXPECT_EQ(instance->gravityAxis.y, 1.0);
    anchor.destroy(instance);
}

// `header` must stay the first member, because releaseCountedTexture casts its address back to the
// whole struct. The counter lives outside, as the struct is gone when it is read.
struct CountedTexture {
    CompositorTextureHeader header;
    int *released;
};

void releaseCountedTexture(CompositorTextureHeader *texture)
{
    auto *counted = reinterpret_cast<CountedTexture *>(texture);
    ++*counted->released;
    delete counted;
}

TEST_F(Instances, DestroyReleasesTheCompositorTextureThroughItsOwnReleaseFunction)
{
    FakeItem &hair = host.addObject("hair");
    AnchorInstance *instance = anchor.create(hair);
    int released = 0;
    // The instance takes over the allocation but sees only the header, so the function stored
    // there has to free the whole struct. A count of 1 rules out both a leak and a second release.
    instance->compositorTexture = &(new CountedTexture{{releaseCountedTexture}, &released})->header;
    anchor.destroy(instance);
    EXPECT_EQ(released, 1);
}

TEST_F(Instances, ModuleShutDownReleasesInstancesTheHostLeftBehind)
{
    FakeItem &hair = host.addObject("hair", 6, 5);
    AnchorInstance *instance = anchor.create(hair);
    std::vector<Vec3> rest = lineFibers({{0, 0, 0}}, {{0, 1, 0}}, 5);
    // The frame makes the instance allocate its positions, so the stop has buffers to free as well
    // as the instance.
    anchor.frame(instance, hair, 0, rest);
    EXPECT_NE(instance->pointPositions, nullptr); // released by the harness's stop (LSan checks)
}

} // namespace
} // namespace kempt::anchor::test
