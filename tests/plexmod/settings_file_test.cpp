/*
 * Checks that surface settings survive being saved and loaded, and that damaged input is either
 * corrected or refused. A test fills a source record, turns it into bytes with a save or
 * encodeSurfaceSettings, and gives them to a target record through loadSurfaceSettings or
 * applySurfaceSettings. Records are mostly compared by encoding them again, so one comparison
 * covers whatever the encoding holds. The later tests skip the disk and catch messages in a shared
 * list, which has to be emptied before each load.
 */
#include "plexmod/core/settings_file.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/modeler_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace kempt;
using namespace kempt::plexmod;

namespace {

// Names are fixed, so a later write to the same name replaces the earlier file. The folder has to
// exist already, because opening a stream for output creates no folders.
std::string scratchPath(const char *name)
{
    return std::string(KEMPT_BINARY_DIR) + "/tests/" + name;
}

// A file that can't be opened gives an empty vector and no error, so callers check the size before
// they index.
std::vector<unsigned char> fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // The braces still pick the iterator-range constructor, since a stream iterator does not
    // convert to unsigned char.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
    // The stream is a temporary: it truncates the old file, and it is closed at the end of this
    // statement, so the bytes can be read back at once. An empty vector still creates a file of
    // length zero.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Copies the bytes instead of casting the pointer, because the fields are packed: the double at
// offset 28, for one, is not on an 8-byte boundary. Nothing checks the range, so offset +
// sizeof(T) must not exceed the size of the vector.
template <typename T> T at(const std::vector<unsigned char> &bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value); // the machine is little-endian
    return value;
}

// Two freshly initialised records, made with different surface counts and given different names,
// so that a load which copied the name would be noticed.
struct Records {
    ModelerState state{};
    SurfaceSettings source{};
    SurfaceSettings target{};

    Records()
    {
        state.surfaceCount = 1;
        initSurfaceSettings(source, state);
        std::strcpy(source.name, "Scalp");
        state.surfaceCount = 2;
        initSurfaceSettings(target, state);
        std::strcpy(target.name, "Beard");
    }
};

// Every field the file holds, changed from its default.
void changeSavedFields(SurfaceSettings &r)
{
    // The values also have to stay inside the ranges of their controls: one test expects them to
    // load without a message, and another expects exactly one message after a single field is
    // damaged.
    r.fiberQty = 1234;
    r.segmentQty = 7;
    r.fiberSides = 5;
    r.sideAngle = 45;
    r.fiberLength = 1.75;
    r.fiberRadius = 0.02;
    r.taper = 0.3;
    r.uvBiasPoint[0] = 0.25, r.uvBiasPoint[1] = -0.5;
    r.uvBiasHeading = 2.5;
    r.uvBiasTilt = 0.75;
    r.curl = 0.4;
    r.curlTurns = 3.5;
    r.kink = 0.2;
    r.jitter[0] = 0.1, r.jitter[1] = 0.2, r.jitter[2] = 0.3;
    r.gravityStrength = 0.6;
    r.gravityDir = Vec3{0.1, -0.9, 0.2};
    r.dirBias = Vec3{0.3, 0.8, -0.1};
    // Four guides match the four rows filled below, in both points and offsets.
    r.guideCount = 4;
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) {
            // The values are multiples of a quarter, which float holds exactly: row 3, column 2
            // gets the point 4.0 and the offset 2.5.
            r.guidePoints[i][c] = float(i + 0.5 * c);
            r.guideOffsets[i][c] = float(i - 0.25 * c);
        }
    r.fiberColor[0] = 0.1f, r.fiberColor[1] = 0.2f, r.fiberColor[2] = 0.3f, r.fiberColor[3] = 0.4f;
    r.fiberSpecular = 0.5f;
    r.fiberShininess = 64.0f;
    r.surfaceColor[0] = 0.9f, r.surfaceColor[1] = 0.1f, r.surfaceColor[2] = 0.5f;
    r.surfaceDiffuse = 0.7f;
    r.surfaceSpecular = 0.3f;
    r.surfaceGlossiness = 32.0f;
    r.reserved16 = 9;
    r.lengthVariation = 25;
    r.randomizeCurling = 1;
    // The default is 1, so 0 is the changed value here.
    r.guideSplineType = 0;
    r.guideOn = 1;
    r.lengthClipOn = 1;
    r.clipPlaneAngles[0] = 0.1, r.clipPlaneAngles[1] = 0.2, r.clipPlaneAngles[2] = 0.3;
    r.clipPlanePoint[0] = 1.0, r.clipPlanePoint[1] = -2.0, r.clipPlanePoint[2] = 3.0;
    r.clipPlaneSize = 4.5;
}

// The saved fields of two records agree, compared through their encodings.
void expectSameSavedFields(const SurfaceSettings &a, const SurfaceSettings &b)
{
    // Equal encodings alone would not reveal a field that the encoding leaves out, as it would be
    // missing from both sides. The direct comparisons below sample the first field after the
    // magic, the last field and one array.
    EXPECT_EQ(encodeSurfaceSettings(a), encodeSurfaceSettings(b));
    EXPECT_EQ(a.fiberQty, b.fiberQty);
    EXPECT_EQ(a.clipPlaneSize, b.clipPlaneSize);
    EXPECT_EQ(std::memcmp(a.guidePoints, b.guidePoints, sizeof a.guidePoints), 0);
}

} // namespace

// Pins the byte offsets of the format, so that moving, widening or padding a field fails here even
// if saving and loading still agree with each other.
TEST(SettingsFile, DefaultRecordLayout)
{
    Records records;
    const std::string path = scratchPath("defaults.kset");
    ASSERT_TRUE(saveSurfaceSettings(records.source, path));
    const auto bytes = fileBytes(path);
    // The reads below rely on this size, so the test stops if it is wrong. The last field is a
    // double at 396, and 396 + 8 = 404.
    ASSERT_EQ(bytes.size(), 404u);
    // Compared over 8 bytes, so the zero after the 2 counts as well. Loading is less strict about
    // that last byte.
    EXPECT_EQ(std::memcmp(bytes.data(), "KEMPT 2\0", 8), 0);
    EXPECT_EQ(at<std::int32_t>(bytes, 8), 100); // fiberQty
    EXPECT_EQ(at<std::int16_t>(bytes, 12), 3);  // segmentQty
    EXPECT_EQ(at<std::int16_t>(bytes, 14), 1);  // fiberSides
    EXPECT_EQ(at<double>(bytes, 28), 0.005);    // fiberRadius
    EXPECT_EQ(at<double>(bytes, 124), 0.3);     // gravityStrength
    // gravityStrength takes bytes 124 to 131, so the vector starts at 132 and its y lies 8 bytes
    // further on.
    EXPECT_EQ(at<double>(bytes, 140), -1.0);    // gravityDir y
    EXPECT_EQ(at<std::int32_t>(bytes, 180), 4); // guideCount
    EXPECT_EQ(at<float>(bytes, 280), 0.8f);     // fiberColor
    EXPECT_EQ(at<float>(bytes, 284), 0.8f);
    EXPECT_EQ(at<float>(bytes, 288), 0.5f);
    EXPECT_EQ(at<float>(bytes, 292), 0.7f);
    EXPECT_EQ(at<std::int32_t>(bytes, 336), 1); // guideSplineType
    EXPECT_EQ(at<double>(bytes, 356), 1.0);     // clipPlaneAngles y
    EXPECT_EQ(at<double>(bytes, 396), 1.0);     // clipPlaneSize
}

TEST(SettingsFile, CarriesEveryFieldToAnotherSurfaceAndNothingElse)
{
    Records records;
    changeSavedFields(records.source);
    // These four must stay behind. The checks below compare the target with its own earlier copy,
    // so they hold whatever the defaults are.
    records.source.grow = 1;
    records.source.hidden = 1;
    records.source.clipObjectOn = 1;
    records.source.placementRng.seed = 99;

    // A full copy, taken before the load changes the target.
    const SurfaceSettings before = records.target;
    const std::string path = scratchPath("carried.kset");
    ASSERT_TRUE(saveSurfaceSettings(records.source, path));
    ASSERT_TRUE(loadSurfaceSettings(records.target, path));

    expectSameSavedFields(records.source, records.target);
    EXPECT_STREQ(records.target.name, "Beard");
    EXPECT_EQ(records.target.grow, before.grow);
    EXPECT_EQ(records.target.hidden, before.hidden);
    EXPECT_EQ(records.target.clipObjectOn, before.clipObjectOn);
    EXPECT_EQ(records.target.placementRng.seed, before.placementRng.seed);
    EXPECT_EQ(
        std::memcmp(records.target.previewList, before.previewList, sizeof before.previewList), 0);
    EXPECT_EQ(records.target.hostSurfaceData, before.hostSurfaceData);
}

TEST(SettingsFile, OnlyACompleteFileWithTheMagicIsApplied)
{
    Records records;
    changeSavedFields(records.source);
    const std::string saved = scratchPath("source.kset");
    ASSERT_TRUE(saveSurfaceSettings(records.source, saved));
    const auto good = fileBytes(saved);

    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        bool applied;
    };
    // Works on a copy of the good bytes, so each case differs from a valid file in one byte only.
    auto withByte = [&](size_t offset, unsigned char value) {
        auto bytes = good;
        bytes[offset] = value;
        return bytes;
    };
    // The first seven bytes must match exactly, including case, while the eighth is free. The
    // length matters too: 403 bytes are refused although every field but the last is whole.
    const std::vector<Case> cases = {
        {"any eighth byte", withByte(7, 'x'), true},
        {"a 3 for the 2", withByte(6, '3'), false},
        {"lower-case magic", withByte(0, 'k'), false},
        {"one byte short", std::vector<unsigned char>(good.begin(), good.end() - 1), false},
        {"magic only", std::vector<unsigned char>(good.begin(), good.begin() + 8), false},
        {"empty", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New records for each case, so an applied case can't hide a later one that wrongly
        // changes the target.
        Records fresh;
        const SettingsBytes untouched = encodeSurfaceSettings(fresh.target);
        const std::string path = scratchPath("case.kset");
        writeBytes(path, c.bytes);
        EXPECT_EQ(loadSurfaceSettings(fresh.target, path), c.applied);
        if (c.applied)
            expectSameSavedFields(records.source, fresh.target);
        else
            EXPECT_EQ(encodeSurfaceSettings(fresh.target), untouched);
    }
    Records fresh;
    EXPECT_FALSE(loadSurfaceSettings(fresh.target, scratchPath("no-such-file.kset")));
}

// The save has to report the failure through its result, as the folder in the path does not exist.
// The test depends on nothing else creating that folder.
TEST(SettingsFile, AFailedSaveLeavesNoFile)
{
    Records records;
    const std::string path = scratchPath("no-such-folder/settings.kset");
    EXPECT_FALSE(saveSurfaceSettings(records.source, path));
    EXPECT_FALSE(std::ifstream(path).good());
}

namespace {

// The messages a load shows, as "info: LINE1" and "error: LINE1 / LINE2".
std::vector<std::string> shown;

void recordInfo(const char *line1, const char *)
{
    shown.push_back(std::string("info: ") + line1);
}

// The second line may be null, and building a string from a null pointer is undefined, so it
// becomes empty text.
void recordError(const char *line1, const char *line2)
{
    shown.push_back(std::string("error: ") + line1 + " / " + (line2 ? line2 : ""));
}

// Filled by position: the info function comes first, then the error function.
const HostMessageFuncs RECORDING{recordInfo, recordError};

} // namespace

// A file may hold what no control could set; loading it sets what the control would have set
// and says so, once for each field, and leaves every other field as the file has it.
TEST(SettingsFile, AValueBeyondItsControlIsClampedToItWithANotice)
{
    // The lambdas capture nothing, which lets them convert to these plain function pointers. The
    // label carries its quotation marks because the message shows them.
    struct Case {
        const char *label;
        void (*damage)(SurfaceSettings &);
        bool (*clamped)(const SurfaceSettings &);
    };
    // Each case pushes one field past one end of its range and expects that end: a fiber quantity
    // of 2147483647 becomes 64000, and -5 becomes 1. For arrays only one element is damaged, which
    // still gives one notice.
    const Case cases[] = {
        {"\"fiber qty\"", [](SurfaceSettings &r) { r.fiberQty = 2147483647; },
         [](const SurfaceSettings &r) { return r.fiberQty == 64000; }},
        {"\"fiber qty\"", [](SurfaceSettings &r) { r.fiberQty = -5; },
         [](const SurfaceSettings &r) { return r.fiberQty == 1; }},
        {"\"fiber sides\"", [](SurfaceSettings &r) { r.fiberSides = 32767; },
         [](const SurfaceSettings &r) { return r.fiberSides == 16; }},
        {"\"segment qty\"", [](SurfaceSettings &r) { r.segmentQty = -1; },
         [](const SurfaceSettings &r) { return r.segmentQty == 0; }},
        {"\"taper %\"", [](SurfaceSettings &r) { r.taper = 1e308; },
         [](const SurfaceSettings &r) { return r.taper == 1.0; }},
        {"\"curl turns\"", [](SurfaceSettings &r) { r.curlTurns = 75.0; },
         [](const SurfaceSettings &r) { return r.curlTurns == 50.0; }},
        {"\"fiber length\"", [](SurfaceSettings &r) { r.fiberLength = -2.0; },
         [](const SurfaceSettings &r) { return r.fiberLength == 0.0; }},
        {"\"length %\"", [](SurfaceSettings &r) { r.lengthVariation = 300; },
         [](const SurfaceSettings &r) { return r.lengthVariation == 100; }},
        {"\"guide\"", [](SurfaceSettings &r) { r.guideOn = -7; },
         [](const SurfaceSettings &r) { return r.guideOn == 0; }},
        {"\"UV bias\"", [](SurfaceSettings &r) { r.uvBiasPoint[1] = -3e9; },
         [](const SurfaceSettings &r) { return r.uvBiasPoint[1] == -1.0; }},
        {"\"fiber color\"", [](SurfaceSettings &r) { r.fiberColor[2] = 4e30f; },
         [](const SurfaceSettings &r) { return r.fiberColor[2] == 1.0f; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Records records;
        changeSavedFields(records.source);
        c.damage(records.source);
        shown.clear();
        // The encoding keeps out-of-range values as they are, so the damage reaches the load and
        // is corrected there.
        ASSERT_TRUE(applySurfaceSettings(encodeSurfaceSettings(records.source), records.target,
                                         &RECORDING));
        EXPECT_TRUE(c.clamped(records.target));
        ASSERT_EQ(shown.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the rest of the wording open.
        EXPECT_EQ(shown[0].rfind("info: Settings file: " + std::string(c.label), 0), 0u)
            << shown[0];
        // Clamped back into range, the file's value and the record's agree field for field.
        SurfaceSettings expected = records.source;
        // With no message table the clamping is silent. It works on a copy of the damaged source:
        // curl turns of 75 become 50, while the undamaged fields keep their values.
        clampToControls(expected, nullptr);
        expectSameSavedFields(records.target, expected);
    }
}

// A file whose values are all in range loads without a word.
TEST(SettingsFile, AFileOfValuesInRangeLoadsQuietly)
{
    Records records;
    changeSavedFields(records.source);
    // The list outlives each test, so notices from an earlier one would otherwise be counted here.
    shown.clear();
    ASSERT_TRUE(applySurfaceSettings(encodeSurfaceSettings(records.source), records.target,
                                     &RECORDING));
    EXPECT_TRUE(shown.empty());
    expectSameSavedFields(records.target, records.source);
}

// NaN or an infinity in any floating-point field refuses the whole file, with the field named.
TEST(SettingsFile, ANonFiniteFieldRefusesTheFileAndIsNamed)
{
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    struct Case {
        const char *field;
        void (*damage)(SurfaceSettings &, double);
        double value;
    };
    // The cases mix doubles, floats, a vector's z and the last guide point, so checking only the
    // first element of an array would not pass. The names are those of the fields, not the labels
    // of the controls.
    const Case cases[] = {
        {"fiberLength", [](SurfaceSettings &r, double v) { r.fiberLength = v; }, nan},
        {"curl", [](SurfaceSettings &r, double v) { r.curl = v; }, nan},
        {"taper", [](SurfaceSettings &r, double v) { r.taper = v; }, inf},
        {"gravityDir", [](SurfaceSettings &r, double v) { r.gravityDir.z = v; }, -inf},
        {"guidePoints", [](SurfaceSettings &r, double v) { r.guidePoints[3][2] = float(v); }, nan},
        {"fiberColor", [](SurfaceSettings &r, double v) { r.fiberColor[0] = float(v); }, nan},
        {"clipPlaneSize", [](SurfaceSettings &r, double v) { r.clipPlaneSize = v; }, inf},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        Records records;
        const SettingsBytes before = encodeSurfaceSettings(records.target);
        changeSavedFields(records.source);
        c.damage(records.source, c.value);
        shown.clear();
        EXPECT_FALSE(applySurfaceSettings(encodeSurfaceSettings(records.source), records.target,
                                          &RECORDING));
        // Refusal is all or nothing. clipPlaneSize is the last field in the file, so even a fault
        // found there must leave the earlier fields of the target unchanged.
        EXPECT_EQ(encodeSurfaceSettings(records.target), before);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], "error: Settings file: " + std::string(c.field) +
                                " is not a finite number / The settings were not loaded");
    }
}
