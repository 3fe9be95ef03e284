/*
 * Checks that C and C++ see the host interface records alike, so that code in either language can
 * exchange them by pointer. One test compares sizes, an offset and a descriptor obtained from
 * functions compiled as C with what the C++ compiler works out here. The other pins the order of
 * callback slots by comparing offsets within and across the handler tables.
 */
#include "host/layout.h"
#include "host/module.h"
#include "host/panels.h"

#include <gtest/gtest.h>

#include <cstddef>

extern "C" {
// C linkage leaves the types out of the symbol names, so the linker will not notice if these
// declarations drift from the C definitions.
const HostModuleDescriptor *descriptorFromC(void);
size_t displacementSourceOffsetFromC(void);
size_t panelValueSizeFromC(void);
size_t shaderHandlerSizeFromC(void);
}

TEST(HostInterface, CAndCppAgreeOnRecords)
{
    const HostModuleDescriptor *descriptor = descriptorFromC();
    EXPECT_EQ(descriptor->sync, 0x04121994UL);
    EXPECT_EQ(descriptor->sysVersion, 2UL);
    EXPECT_EQ(descriptor->machine, 0x300UL);
    ASSERT_STREQ(descriptor->servers[0].className, "MeshDataEdit");
    EXPECT_EQ(descriptor->servers[0].activate(0, nullptr, nullptr, nullptr), HOST_BAD_VERSION);
    EXPECT_EQ(descriptor->servers[1].className, nullptr);

    EXPECT_EQ(displacementSourceOffsetFromC(), offsetof(HostDisplacementAccess, source));
    EXPECT_EQ(offsetof(HostDisplacementAccess, source), 3 * sizeof(double));
    EXPECT_EQ(panelValueSizeFromC(), sizeof(HostPanelValue));
    EXPECT_EQ(shaderHandlerSizeFromC(), sizeof(HostShaderHandler));
}

TEST(HostInterface, HandlerTablesKeepTheirSlotOrder)
{
    // The shared instance callbacks lead every handler table, in the same places.
    EXPECT_EQ(offsetof(HostDisplacementHandler, save), offsetof(HostShaderHandler, save));
    EXPECT_EQ(offsetof(HostShaderHandler, init), offsetof(HostPixelFilterHandler, init));
    EXPECT_EQ(offsetof(HostShaderHandler, changeId), offsetof(HostPixelFilterHandler, changeId));
    EXPECT_LT(offsetof(HostDisplacementHandler, newTime),
              offsetof(HostDisplacementHandler, evaluate));
    EXPECT_LT(offsetof(HostDisplacementHandler, evaluate),
              offsetof(HostDisplacementHandler, flags));
    EXPECT_LT(offsetof(HostDisplacementHandler, describe),
              offsetof(HostDisplacementHandler, useItems));
}
