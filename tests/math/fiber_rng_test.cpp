/*
 * Pins the exact number sequence of the fiber generator, for the plain draws from 0 to below 1 and
 * the signed ones from -1 to below 1. A second implementation in 64-bit arithmetic runs in step
 * with it, and both seed and value are compared after each draw. The generator's state lies wholly
 * in its struct, so copying or assigning it repeats a sequence.
 */
#include "math/fiber_rng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace kempt {
namespace {

// The recurrence done again in 64-bit arithmetic, wrapped to 32 bits explicitly.
struct ReferenceRng {
    std::int64_t seed = 33;
    std::int64_t multiplier = 16807;

    // Rounds down, where plain division rounds towards zero: -1 gives -(65536 / 65536) = -1, not
    // 0. The difference matters as soon as the seed is negative.
    static std::int64_t floorDiv65536(std::int64_t v)
    {
        return v >= 0 ? v / 65536 : -((-v + 65535) / 65536);
    }

    static std::int64_t wrap32(std::int64_t v)
    {
        // The remainder takes the sign of v, so a negative one is first moved up into 0 to 2^32 -
        // 1. Values from 2^31 on then become negative: 3000000000 gives -1294967296.
        std::int64_t low = v % 4294967296LL;
        if (low < 0)
            low += 4294967296LL;
        return low >= 2147483648LL ? low - 4294967296LL : low;
    }

    std::int64_t nextDigits()
    {
        // With a 32-bit seed and this multiplier the sum stays below about 7.3e13 in size, so it
        // cannot overflow before it is wrapped.
        seed = wrap32(2 * (seed * multiplier) + 2 * floorDiv65536(seed));
        return std::llabs(seed % 100000);
    }
};

TEST(FiberRng, StartsAtSeed33Multiplier16807)
{
    const FiberRng g;
    EXPECT_EQ(g.seed, 33);
    EXPECT_EQ(g.multiplier, 16807);
}

TEST(FiberRng, FirstDrawIsTwiceSeedTimesMultiplier)
{
    FiberRng g;
    const double first = rngNext(g);
    EXPECT_EQ(g.seed, 2 * 33 * 16807); // 1109262
    EXPECT_EQ(first, 9262 * 0.00001);

    // The second step already wraps around and turns negative.
    const double second = rngNext(g);
    // The sum is 2 * 1109262 * 16807 + 2 * 16 = 37286732900. Taking off 9 * 2^32 leaves
    // -1367972764, whose last five digits make the value.
    EXPECT_EQ(g.seed, -1367972764);
    EXPECT_EQ(second, 72764 * 0.00001);
}

TEST(FiberRng, MatchesWideArithmeticReference)
{
    FiberRng g;
    ReferenceRng ref;
    bool sawNegativeSeed = false;
    for (int i = 0; i < 10000; ++i) {
        const double value = rngNext(g);
        const std::int64_t digits = ref.nextDigits();
        ASSERT_EQ(g.seed, ref.seed) << "draw " << i;
        // Exact equality works because the digits are multiplied by the same constant; dividing by
        // 100000 could differ in the last bit.
        ASSERT_EQ(value, static_cast<double>(digits) * 0.00001) << "draw " << i;
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        sawNegativeSeed = sawNegativeSeed || g.seed < 0;
    }
    // Makes sure the run really reached negative seeds, where rounding down and dropping the sign
    // matter.
    EXPECT_TRUE(sawNegativeSeed);
}

TEST(FiberRng, SignedDrawsAdvanceTheSameWayWithinMinusOneToOne)
{
    FiberRng plain;
    FiberRng signedGen;
    ReferenceRng ref;
    double lowest = 1.0;
    double highest = -1.0;
    for (int i = 0; i < 10000; ++i) {
        const double value = rngNextSigned(signedGen);
        rngNext(plain);
        const std::int64_t digits = ref.nextDigits();
        ASSERT_EQ(signedGen.seed, plain.seed) << "draw " << i;
        // Digits 0 give -1 and 99999 gives 0.99998, so 1 is never reached. The first draw, with
        // digits 9262, gives -0.81476.
        ASSERT_EQ(value, static_cast<double>(digits) * 0.00002 - 1.0) << "draw " << i;
        ASSERT_GE(value, -1.0);
        ASSERT_LT(value, 1.0);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    // Both halves of the range are reached.
    EXPECT_LT(lowest, -0.99);
    EXPECT_GT(highest, 0.99);
}

TEST(FiberRng, ReseedingRepeatsTheSequence)
{
    FiberRng a;
    a.seed = 7;
    FiberRng b = a;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(rngNext(a), rngNext(b));

    FiberRng fresh;
    const double firstFromFresh = rngNext(fresh);
    FiberRng used;
    for (int i = 0; i < 5; ++i)
        rngNext(used);
    // Assigning a new generator must undo the five draws completely, with no state left elsewhere.
    used = FiberRng{};
    EXPECT_EQ(rngNext(used), firstFromFresh);
}

} // namespace
} // namespace kempt
