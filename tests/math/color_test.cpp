/*
 * Checks the conversion between RGB and HSV in both directions, with hue in degrees and the other
 * components from 0 to 1. One table of exact pairs drives both directions; separate tests then
 * cover the ends of the hue range, where the two functions must agree on what is valid. A round
 * trip over a grid of colours finally joins them, feeding the result of rgbToHsv straight into
 * hsvToRgb.
 */
#include "math/color.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kempt {
namespace {

struct Rgb {
    double r, g, b;
};
struct Hsv {
    double h, s, v;
};

struct ColorCase {
    Rgb rgb;
    Hsv hsv;
};

// Pairs that convert exactly both ways.
const ColorCase kPrimaries[] = {
    {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},   {{1.0, 1.0, 1.0}, {0.0, 0.0, 1.0}},
    {{0.5, 0.5, 0.5}, {0.0, 0.0, 0.5}},   {{1.0, 0.0, 0.0}, {0.0, 1.0, 1.0}},
    {{1.0, 1.0, 0.0}, {60.0, 1.0, 1.0}},  {{0.0, 1.0, 0.0}, {120.0, 1.0, 1.0}},
    {{0.0, 1.0, 1.0}, {180.0, 1.0, 1.0}}, {{0.0, 0.0, 1.0}, {240.0, 1.0, 1.0}},
    {{1.0, 0.0, 1.0}, {300.0, 1.0, 1.0}}, {{0.5, 0.25, 0.25}, {0.0, 0.5, 0.5}},
};

// Greys have no hue of their own and are expected to give 0. Black also needs saturation 0,
// although the usual ratio would divide by its zero maximum.
TEST(RgbToHsv, PrimariesAndGreys)
{
    for (const ColorCase &c : kPrimaries) {
        SCOPED_TRACE(testing::Message() << "rgb " << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b);
        // The start values lie outside the valid ranges, so an output that is never written fails
        // the comparison.
        double h = -1, s = -1, v = -1;
        rgbToHsv(c.rgb.r, c.rgb.g, c.rgb.b, h, s, v);
        EXPECT_DOUBLE_EQ(h, c.hsv.h);
        EXPECT_DOUBLE_EQ(s, c.hsv.s);
        EXPECT_DOUBLE_EQ(v, c.hsv.v);
    }
}

TEST(RgbToHsv, HueBelowRedWrapsToPositive)
{
    double h, s, v;
    // Red is the largest component, so the usual formula gives 60 * (0 - 0.5) / 1 = -30, and
    // adding 360 makes it 330.
    rgbToHsv(1.0, 0.0, 0.5, h, s, v); // between magenta and red
    EXPECT_DOUBLE_EQ(h, 330.0);
    EXPECT_DOUBLE_EQ(s, 1.0);
    EXPECT_DOUBLE_EQ(v, 1.0);
}

TEST(HsvToRgb, PrimariesAndGreys)
{
    for (const ColorCase &c : kPrimaries) {
        SCOPED_TRACE(testing::Message() << "hsv " << c.hsv.h << " " << c.hsv.s << " " << c.hsv.v);
        double r = -1, g = -1, b = -1;
        hsvToRgb(c.hsv.h, c.hsv.s, c.hsv.v, r, g, b);
        EXPECT_DOUBLE_EQ(r, c.rgb.r);
        EXPECT_DOUBLE_EQ(g, c.rgb.g);
        EXPECT_DOUBLE_EQ(b, c.rgb.b);
    }
}

TEST(HsvToRgb, HueOf360IsRedAndZeroSaturationIsGrey)
{
    double r, g, b;
    hsvToRgb(360.0, 1.0, 1.0, r, g, b);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(g, 0.0);
    EXPECT_EQ(b, 0.0);

    // With no saturation the hue of 120 must have no effect, and the three outputs equal the value
    // 0.5.
    hsvToRgb(120.0, 0.0, 0.5, r, g, b);
    EXPECT_EQ(r, 0.5);
    EXPECT_EQ(g, 0.5);
    EXPECT_EQ(b, 0.5);

    // Any hue at or above 360 is red, not a wrapped hue.
    hsvToRgb(480.0, 1.0, 1.0, r, g, b);
    // A wrapped hue would be 480 - 360 = 120, which is pure green.
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(g, 0.0);
    EXPECT_EQ(b, 0.0);
}

TEST(HsvToRgb, HueJustBelow360StaysInTheLastSextant)
{
    double r = -1, g = -1, b = -1;
    // This is the largest double below 360. Blue has almost run out there but need not be exactly
    // 0, hence the tolerance on b alone.
    hsvToRgb(std::nextafter(360.0, 0.0), 1.0, 1.0, r, g, b);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(g, 0.0);
    EXPECT_NEAR(b, 0.0, 1e-12);
}

// The caller's values survive a hue that is negative or not a number, and nothing reports it.
// Callers must therefore set the outputs beforehand if such a hue can occur.
TEST(HsvToRgb, NegativeOrNanHueLeavesOutputAsItWas)
{
    const double hues[] = {-0.5, -60.0, -1e300, std::nan("")};
    for (double hue : hues) {
        double r = 0.1, g = 0.2, b = 0.3;
        hsvToRgb(hue, 0.5, 0.5, r, g, b);
        EXPECT_EQ(r, 0.1) << "hue " << hue;
        EXPECT_EQ(g, 0.2) << "hue " << hue;
        EXPECT_EQ(b, 0.3) << "hue " << hue;
    }
}

TEST(ColorConversion, RoundTripsOverAGrid)
{
    const double levels[] = {0.0, 0.1, 0.25, 0.5, 0.73, 0.9, 1.0};
    for (double r : levels) {
        for (double g : levels) {
            for (double b : levels) {
                double h, s, v;
                rgbToHsv(r, g, b, h, s, v);
                ASSERT_GE(h, 0.0);
                // 360 itself must not come out, as the hue range is half open and red is already
                // 0.
                ASSERT_LT(h, 360.0);
                double r2 = -1, g2 = -1, b2 = -1;
                hsvToRgb(h, s, v, r2, g2, b2);
                SCOPED_TRACE(testing::Message() << "rgb " << r << " " << g << " " << b);
                EXPECT_NEAR(r2, r, 1e-12);
                EXPECT_NEAR(g2, g, 1e-12);
                EXPECT_NEAR(b2, b, 1e-12);
            }
        }
    }
}

} // namespace
} // namespace kempt
