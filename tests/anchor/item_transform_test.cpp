/*
 * Checks the matrices that carry an item's points into its parent's space and on into the world.
 * Expected values are put together by hand from local matrices, and the results come from the item
 * functions reading the fake host. Points are multiplied from the left, so in a product the first
 * matrix acts first: the child's, then the parent's.
 */
#include "fake_layout_host.h"
#include "math/item_transform.h"

#include <gtest/gtest.h>

namespace kempt::anchor::test {
namespace {

// The table comes from the current host's look-up, so a test has to create its FakeLayoutHost
// before calling this.
const HostItemInfo &itemInfo()
{
    return *static_cast<const HostItemInfo *>(
        FakeLayoutHost::global()(HOST_ITEM_INFO_NAME, HOST_GLOBAL_TRANSIENT));
}

// A tolerance of 0.0 demands equal elements. Failures name row and column: index 14 is element
// 3,2.
void expectMatrixNear(const Mat4 &actual, const Mat4 &expected, double tolerance = 1e-12)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i / 4 << "," << i % 4;
}

// Returns the matrix that applies a first and then b, which lets the expected chains be nested
// from child to ancestor.
Mat4 product(const Mat4 &a, const Mat4 &b)
{
    Mat4 out;
    matMultiply(a, b, out);
    return out;
}

Mat4 translation(double x, double y, double z)
{
    Mat4 m = identityMatrix();
    translate(m, x, y, z);
    return m;
}

TEST(ItemLocalMatrix, ScalesThenBanksPitchesHeadsAndMoves)
{
    // A point on +X, scaled by 2, banked a quarter turn (to +Y), pitched a quarter turn
    // (+Y to +Z), headed a quarter turn (+Z to +X), then moved.
    const Mat4 local = itemLocalMatrix(
        {10, 20, 30}, {std::numbers::pi / 2, std::numbers::pi / 2, std::numbers::pi / 2},
        {2, 2, 2});
    // Step by step: (2, 0, 0) after scaling, (0, 2, 0) after the bank, (0, 0, 2) after the pitch,
    // (2, 0, 0) after the heading, and (12, 20, 30) after the move. Turning in another order would
    // end on another axis.
    Vec3 p;
    transformPoint({1, 0, 0}, local, p);
    EXPECT_NEAR(p.x, 12.0, 1e-12);
    EXPECT_NEAR(p.y, 20.0, 1e-12);
    EXPECT_NEAR(p.z, 30.0, 1e-12);
}

TEST(ItemWorldMatrix, NoItemIsTheIdentity)
{
    FakeLayoutHost host;
    // A null id means the world itself, so callers can pass a missing item without a special case.
    expectMatrixNear(itemWorldMatrix(itemInfo(), nullptr, 0.0), identityMatrix(), 0.0);
}

TEST(ItemWorldMatrix, ItemWithoutParentsIsItsLocalMatrixAtTheTime)
{
    FakeLayoutHost host;
    FakeItem &item = host.addObject("ball");
    item.position = [](double t) { return Vec3{t, 2, 3}; };
    item.rotation = constant({0.3, -0.2, 0.1});
    item.scaling = constant({1, 2, 3});
    item.pivot = {5, 5, 5}; // an item's own pivot is not used
    const Mat4 expected = itemLocalMatrix({0.5, 2, 3}, {0.3, -0.2, 0.1}, {1, 2, 3});
    // Compared without tolerance: with no parent to multiply by, nothing may be rounded. The x
    // position of 0.5 shows that the motion is read at the given time.
    const Mat4 world = itemWorldMatrix(itemInfo(), item.id(), 0.5);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(world.m[i], expected.m[i]) << i;
}

// The pivot of an object parent, scaled by the parent's scaling, comes off the accumulated
// translation before the parent's own matrix; a light or camera parent has no pivot.
TEST(ItemWorldMatrix, PivotCorrectionOnlyForObjectParents)
{
    struct Case {
        int parentType;
        // The parent's pivot times its scaling: 1 * 2 = 2 on x for an object.
        Vec3 correction;
    };
    const Case cases[] = {
        {HOST_ITEM_OBJECT, {2, 0, 0}},
        {HOST_ITEM_LIGHT, {0, 0, 0}},
        {HOST_ITEM_CAMERA, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        FakeLayoutHost host;
        FakeItem &parent = host.addObject("parent");
        // The parent is made the same way in all cases and only its type changes, so the pivot is
        // set on lights and cameras too and has to be ignored there.
        parent.type = c.parentType;
        parent.position = constant({0, 1, 0});
        parent.scaling = constant({2, 2, 2});
        parent.pivot = {1, 0, 0};
        FakeItem &child = host.addObject("child");
        child.parent = &parent;
        child.position = constant({3, 0, 0});

        const Mat4 parentLocal = itemLocalMatrix({0, 1, 0}, {0, 0, 0}, {2, 2, 2});
        const Mat4 childLocal = itemLocalMatrix({3, 0, 0}, {0, 0, 0}, {1, 1, 1});
        const Mat4 expected = product(
            childLocal,
            product(translation(-c.correction.x, -c.correction.y, -c.correction.z), parentLocal));
        SCOPED_TRACE(c.parentType);
        expectMatrixNear(itemWorldMatrix(itemInfo(), child.id(), 0.0), expected);

        // The child's origin: (3 - correction) scaled by 2 and moved up by 1.
        Vec3 origin;
        // With the object parent x comes to (3 - 2) * 2 = 2, with the light or camera to 3 * 2 =
        // 6.
        transformPoint({0, 0, 0}, itemWorldMatrix(itemInfo(), child.id(), 0.0), origin);
        EXPECT_NEAR(origin.x, (3 - c.correction.x) * 2, 1e-12);
        EXPECT_NEAR(origin.y, 1, 1e-12);
    }
}

// Three levels with a turn, a scaling and a moving ancestor, so that a wrong order or a wrong time
// changes the result.
TEST(ItemWorldMatrix, AncestorsAccumulateFromTheParentUpwards)
{
    FakeLayoutHost host;
    FakeItem &grandparent = host.addObject("grandparent");
    grandparent.rotation = constant({std::numbers::pi / 2, 0, 0});
    grandparent.position = [](double t) { return Vec3{0, 0, 10 * t}; };
    FakeItem &parent = host.addLight("parent");
    parent.parent = &grandparent;
    parent.position = constant({1, 0, 0});
    parent.scaling = constant({3, 3, 3});
    FakeItem &child = host.addObject("child");
    child.parent = &parent;
    child.position = constant({0, 0, 1});

    const double time = 0.25;
    // The child's origin goes from (0, 0, 1) to (1, 0, 3) through the parent, turns to (3, 0, -1)
    // with the grandparent's heading, and ends at (3, 0, 1.5) after its move of 10 * 0.25 = 2.5.
    const Mat4 expected =
        product(itemLocalMatrix({0, 0, 1}, {0, 0, 0}, {1, 1, 1}),
                product(itemLocalMatrix({1, 0, 0}, {0, 0, 0}, {3, 3, 3}),
                        itemLocalMatrix({0, 0, 2.5}, {std::numbers::pi / 2, 0, 0}, {1, 1, 1})));
    expectMatrixNear(itemWorldMatrix(itemInfo(), child.id(), time), expected);
}

} // namespace
} // namespace kempt::anchor::test
