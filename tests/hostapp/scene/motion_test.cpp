// Keyframed channels: linear between keys, held outside them, exact at the keys.
#include "hostapp/scene/displacement_pass.h"
#include "hostapp/scene/motion.h"

#include <gtest/gtest.h>

namespace kempt::host {
namespace {

TEST(Motion, InterpolatesLinearlyAndHoldsOutsideTheKeys)
{
    Channel<double> channel{7.0, {{2.0, 10.0}, {4.0, 20.0}, {8.0, -20.0}}};
    const struct {
        double frame;
        double value;
    } cases[] = {
        {-5.0, 10.0}, {2.0, 10.0},  {2.5, 12.5},  {3.0, 15.0},    {4.0, 20.0},
        {5.0, 10.0},  {7.0, -10.0}, {8.0, -20.0}, {100.0, -20.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(channel.atFrame(c.frame), c.value) << "frame " << c.frame;
    EXPECT_EQ(channel.atFrame(8.0), -20.0);
}

TEST(Motion, VectorsInterpolateEachComponent)
{
    const Channel<Vec3> channel{{}, {{0.0, {0.0, 10.0, -1.0}}, {10.0, {1.0, 0.0, 1.0}}}};
    const Vec3 value = channel.atFrame(2.5);
    EXPECT_DOUBLE_EQ(value.x, 0.25);
    EXPECT_DOUBLE_EQ(value.y, 7.5);
    EXPECT_DOUBLE_EQ(value.z, -0.5);
}

// The host passes frame f as f × (1 / fps); a key at frame f must give exactly its value then,
// although f × (1 / fps) × fps is not always f in floating point.
TEST(Motion, FrameTimesLandExactlyOnKeys)
{
    for (double fps : {24.0, 25.0, 29.97, 30.0, 59.94, 60.0, 7.0}) {
        for (int frame = 0; frame <= 600; ++frame) {
            const double time = frameStartTime(frame, fps);
            ASSERT_EQ(frameAtTime(time, fps), static_cast<double>(frame))
                << "fps " << fps << ", frame " << frame;
            const Channel<double> channel{
                0.0, {{frame - 1.0, 0.1}, {double(frame), 0.3}, {frame + 1.0, 0.7}}};
            ASSERT_EQ(channel.atFrame(frameAtTime(time, fps)), 0.3);
        }
    }
    EXPECT_DOUBLE_EQ(frameAtTime(0.5 / 30.0, 30.0), 0.5) << "sub-frame times are not snapped";
}

} // namespace
} // namespace kempt::host
