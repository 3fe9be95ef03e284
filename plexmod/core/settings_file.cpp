/*
 * Turns one surface's settings into a fixed 404-byte record and back, and saves or loads that
 * record as a file. Both directions run the same field list, transferFields, over a writer or a
 * reader, so they agree on order and widths. Loading goes through stages whose order matters: read
 * the whole block, compare the magic, decode into a copy, refuse non-finite numbers, clamp to the
 * panel's controls, then copy back. A stage that refuses ends the load with the caller's record
 * unchanged. Saving encodes the record, writes a temporary file and renames it over the target.
 */
#include "plexmod/core/settings_file.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <unistd.h>

#include "plexmod/core/setting_ranges.h"
#include "plexmod/util/messages.h"

namespace kempt::plexmod {

namespace {

constexpr char SETTINGS_MAGIC[] = "KEMPT 2";
constexpr int SETTINGS_MAGIC_COMPARED = 7;

// Writes little-endian fields one after another.
class SettingsWriter {
public:
    explicit SettingsWriter(SettingsBytes &bytes) : bytes_(bytes) {}

    void raw(const void *data, int size)
    {
        std::memcpy(bytes_.data() + at_, data, size_t(size));
        at_ += size;
    }
    void u64(std::uint64_t v)
    {
        // Shifting the value, instead of copying its memory, gives the same file on a machine of
        // either byte order: 0x0102 is stored as 02 01 and then six zero bytes.
        for (int i = 0; i < 8; ++i)
            bytes_[at_++] = std::uint8_t(v >> (8 * i));
    }
    // The cast to unsigned of the same width comes before the widening, so a negative value keeps
    // its two's-complement bits: -1 becomes 0xFFFF and is stored as FF FF.
    void i16(std::int16_t v) { bits(std::uint16_t(v), 2); }
    void i32(std::int32_t v) { bits(std::uint32_t(v), 4); }
    void f32(float v)
    {
        std::uint32_t b;
        // The bit pattern is copied, not the number converted, so the value comes back exactly,
        // fractions included.
        std::memcpy(&b, &v, 4);
        bits(b, 4);
    }
    void f64(double v)
    {
        std::uint64_t b;
        std::memcpy(&b, &v, 8);
        u64(b);
    }
    int offset() const { return at_; }

private:
    // Stores the low `size` bytes of v, lowest first. The callers pass 2 or 4; v has 32 bits, so
    // eight-byte fields go through u64 instead.
    void bits(std::uint32_t v, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes_[at_++] = std::uint8_t(v >> (8 * i));
    }
    SettingsBytes &bytes_;
    int at_ = 0;
};

// Mirrors SettingsWriter. The offset is its only state, so one read of the wrong width would shift
// every field after it. The calls must add up to no more than the array holds.
class SettingsReader {
public:
    explicit SettingsReader(const SettingsBytes &bytes) : bytes_(bytes) {}

    void skip(int size) { at_ += size; }
    std::uint64_t u64()
    {
        std::uint64_t v = 0;
        // Each byte is widened before the shift; as a plain int it could not be shifted by up to
        // 56 bits.
        for (int i = 0; i < 8; ++i)
            v |= std::uint64_t(bytes_[at_++]) << (8 * i);
        return v;
    }
    // Narrowing to the signed type restores the sign: FF FF is assembled as 0xFFFF and returned as
    // -1.
    std::int16_t i16() { return std::int16_t(bits(2)); }
    std::int32_t i32() { return std::int32_t(bits(4)); }
    float f32()
    {
        std::uint32_t b = bits(4);
        float v;
        std::memcpy(&v, &b, 4);
        return v;
    }
    double f64()
    {
        std::uint64_t b = u64();
        double v;
        std::memcpy(&v, &b, 8);
        return v;
    }

private:
    std::uint32_t bits(int size)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < size; ++i)
            v |= std::uint32_t(bytes_[at_++]) << (8 * i);
        return v;
    }
    const SettingsBytes &bytes_;
    int at_ = 0;
};

void transfer16(SettingsWriter &w, const std::int16_t &v)
{
    w.i16(v);
}
void transfer32(SettingsWriter &w, const std::int32_t &v)
{
    w.i32(v);
}
void transferFloat(SettingsWriter &w, const float &v)
{
    w.f32(v);
}
void transferDouble(SettingsWriter &w, const double &v)
{
    w.f64(v);
}
// The reader's overloads take non-const references, so a field whose type is not exactly the one
// the file uses fails to compile here. The writer's const references would accept it through a
// silent conversion.
void transfer16(SettingsReader &r, std::int16_t &v)
{
    v = r.i16();
}
void transfer32(SettingsReader &r, std::int32_t &v)
{
    v = r.i32();
}
void transferFloat(SettingsReader &r, float &v)
{
    v = r.f32();
}
void transferDouble(SettingsReader &r, double &v)
{
    v = r.f64();
}

// The one description of the file's field order, run by both directions: `io` is a writer
// over a const record or a reader over a mutable one.
template <typename Io, typename Record> void transferFields(Io &io, Record &r)
{
    // With auto &, the field is deduced const when a const record is written and mutable when one
    // is read; the type of io then picks the matching transfer overload.
    auto i16 = [&](auto &field) { transfer16(io, field); };
    auto i32 = [&](auto &field) { transfer32(io, field); };
    auto f32 = [&](auto &field) { transferFloat(io, field); };
    auto f64 = [&](auto &field) { transferDouble(io, field); };
    i32(r.fiberQty);
    i16(r.segmentQty);
    i16(r.fiberSides);
    i32(r.sideAngle);
    f64(r.fiberLength);
    f64(r.fiberRadius);
    f64(r.taper);
    f64(r.uvBiasPoint[0]);
    f64(r.uvBiasPoint[1]);
    f64(r.uvBiasHeading);
    f64(r.uvBiasTilt);
    f64(r.curl);
    f64(r.curlTurns);
    f64(r.kink);
    for (auto &j : r.jitter)
        f64(j);
    f64(r.gravityStrength);
    f64(r.gravityDir.x);
    f64(r.gravityDir.y);
    f64(r.gravityDir.z);
    f64(r.dirBias.x);
    f64(r.dirBias.y);
    f64(r.dirBias.z);
    i32(r.guideCount);
    for (auto &point : r.guidePoints)
        for (auto &c : point)
            f32(c);
    for (auto &point : r.guideOffsets)
        for (auto &c : point)
            f32(c);
    for (auto &c : r.fiberColor)
        f32(c);
    f32(r.fiberSpecular);
    f32(r.fiberShininess);
    for (auto &c : r.surfaceColor)
        f32(c);
    f32(r.surfaceDiffuse);
    f32(r.surfaceSpecular);
    f32(r.surfaceGlossiness);
    // Carried through in both directions to hold its place: without these two bytes every later
    // field would move.
    i16(r.reserved16);
    i16(r.lengthVariation);
    i32(r.randomizeCurling);
    i32(r.guideSplineType);
    i32(r.guideOn);
    i32(r.lengthClipOn);
    for (auto &a : r.clipPlaneAngles)
        f64(a);
    for (auto &p : r.clipPlanePoint)
        f64(p);
    f64(r.clipPlaneSize);
}

template <typename T, std::size_t N> bool allFinite(const T (&values)[N])
{
    return std::all_of(std::begin(values), std::end(values), [](T v) { return std::isfinite(v); });
}

bool allFinite(double value)
{
    return std::isfinite(value);
}

bool allFinite(const Vec3 &v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Checks a table row by row through the one-dimensional template. That template could also match a
// table, but overload resolution prefers this more specialized one.
template <std::size_t R, std::size_t C> bool allFinite(const float (&values)[R][C])
{
    return std::all_of(std::begin(values), std::end(values),
                       [](const float(&row)[C]) { return allFinite(row); });
}

// A settings field's value and what its control shows, for the notice of a clamp.
void reportClamp(const HostMessageFuncs *messages, const char *label, double from, double to)
{
    while (*label == ' ')
        ++label; // " angle" is shown as the panel shows it, blanks aside
    char line[160];
    // Seventeen digits keep a value just past its limit distinguishable from the limit in the
    // notice; a shorter form could print both alike.
    std::snprintf(line, sizeof line, "Settings file: \"%s\" %.17g is beyond its control; set to %g",
                  label, from, to);
    showInfo(messages, line);
}

// Clamps one field to [minimum, maximum]; counts and reports a change.
template <typename T>
void clampField(T &field, double minimum, double maximum, const char *label, double shownScale,
                const HostMessageFuncs *messages, int &clamped)
{
    const double value = static_cast<double>(field);
    // std::clamp returns the value itself when it is in range, so the equality test below means
    // "unchanged". NaN would pass through the clamp and still compare unequal, so fields must be
    // known to be finite before this runs.
    const double limited = std::clamp(value, minimum, maximum);
    if (limited == value)
        return;
    // Integer fields are given whole-number limits, so this cast drops no fraction.
    field = static_cast<T>(limited);
    // A percent so large that 100 times it overflows is shown as stored.
    const double shown = std::isfinite(value * shownScale) ? value * shownScale : value;
    // The notice uses the control's units, not the stored ones: a curl of 1.5 is stored as 1 and
    // reported as 150 set to 100.
    reportClamp(messages, label, shown, limited * shownScale);
    ++clamped;
}

} // namespace

const char *firstNonFiniteField(const SurfaceSettings &r)
{
    struct Check {
        const char *name;
        bool finite;
    };
    // Listed in file order, so the first failure found is also the first in the file. Integer
    // fields are absent because they cannot be NaN or infinite; a new floating-point field needs
    // an entry here as well as in transferFields.
    const Check checks[] = {
        {"fiberLength", allFinite(r.fiberLength)},
        {"fiberRadius", allFinite(r.fiberRadius)},
        {"taper", allFinite(r.taper)},
        {"uvBiasPoint", allFinite(r.uvBiasPoint)},
        {"uvBiasHeading", allFinite(r.uvBiasHeading)},
        {"uvBiasTilt", allFinite(r.uvBiasTilt)},
        {"curl", allFinite(r.curl)},
        {"curlTurns", allFinite(r.curlTurns)},
        {"kink", allFinite(r.kink)},
        {"jitter", allFinite(r.jitter)},
        {"gravityStrength", allFinite(r.gravityStrength)},
        {"gravityDir", allFinite(r.gravityDir)},
        {"dirBias", allFinite(r.dirBias)},
        {"guidePoints", allFinite(r.guidePoints)},
        {"guideOffsets", allFinite(r.guideOffsets)},
        {"fiberColor", allFinite(r.fiberColor)},
        {"fiberSpecular", allFinite(double(r.fiberSpecular))},
        {"fiberShininess", allFinite(double(r.fiberShininess))},
        {"surfaceColor", allFinite(r.surfaceColor)},
        {"surfaceDiffuse", allFinite(double(r.surfaceDiffuse))},
        {"surfaceSpecular", allFinite(double(r.surfaceSpecular))},
        {"surfaceGlossiness", allFinite(double(r.surfaceGlossiness))},
        {"clipPlaneAngles", allFinite(r.clipPlaneAngles)},
        {"clipPlanePoint", allFinite(r.clipPlanePoint)},
        {"clipPlaneSize", allFinite(r.clipPlaneSize)},
    };
    for (const Check &check : checks)
        if (!check.finite)
            return check.name;
    return nullptr;
}

int clampToControls(SurfaceSettings &r, const HostMessageFuncs *messages)
{
    int clamped = 0;
    // A whole-number slider stores its value; a percent slider the fraction of it (shown x 100);
    // "curl turns" tenths of a turn (shown x 10).
    auto slider = [&](auto &field, const SliderRange &range) {
        clampField(field, range.minimum, range.maximum, range.label, 1.0, messages, clamped);
    };
    auto percent = [&](double &field, const SliderRange &range) {
        clampField(field, range.minimum * 0.01, range.maximum * 0.01, range.label, 100.0, messages,
                   clamped);
    };
    auto flag = [&](std::int32_t &field, const char *label) {
        clampField(field, 0.0, 1.0, label, 1.0, messages, clamped);
    };
    slider(r.fiberQty, FIBER_QTY_RANGE);
    slider(r.segmentQty, SEGMENT_QTY_RANGE);
    slider(r.fiberSides, FIBER_SIDES_RANGE);
    slider(r.sideAngle, SIDE_ANGLE_RANGE);
    // HUGE_VAL leaves the upper end open, so just negative lengths and radii are changed.
    clampField(r.fiberLength, 0.0, HUGE_VAL, "fiber length", 1.0, messages, clamped);
    clampField(r.fiberRadius, 0.0, HUGE_VAL, "fiber radius", 1.0, messages, clamped);
    percent(r.taper, TAPER_RANGE);
    clampField(r.uvBiasPoint[0], -1.0, 1.0, "UV bias", 1.0, messages, clamped);
    clampField(r.uvBiasPoint[1], -1.0, 1.0, "UV bias", 1.0, messages, clamped);
    percent(r.curl, CURL_RANGE);
    // The slider counts tenths, so its range 0 to 500 becomes 0 to 50 turns here; a stored 60
    // becomes 50 and is reported as 600 set to 500.
    clampField(r.curlTurns, CURL_TURNS_RANGE.minimum * 0.1, CURL_TURNS_RANGE.maximum * 0.1,
               CURL_TURNS_RANGE.label, 10.0, messages, clamped);
    percent(r.kink, KINK_RANGE);
    percent(r.jitter[0], JITTER_X_RANGE);
    percent(r.jitter[1], JITTER_Y_RANGE);
    percent(r.jitter[2], JITTER_Z_RANGE);
    percent(r.gravityStrength, GRAVITY_STRENGTH_RANGE);
    for (float &channel : r.fiberColor)
        clampField(channel, 0.0, 1.0, "fiber color", 1.0, messages, clamped);
    slider(r.lengthVariation, LENGTH_VARIATION_RANGE);
    flag(r.randomizeCurling, "randomize curling");
    flag(r.guideSplineType, "guide spline type");
    flag(r.guideOn, "guide");
    flag(r.lengthClipOn, "length clip");
    return clamped;
}

SettingsBytes encodeSurfaceSettings(const SurfaceSettings &record)
{
    SettingsBytes bytes{};
    SettingsWriter writer(bytes);
    writer.raw(SETTINGS_MAGIC, 8); // seven characters and the terminating zero
    transferFields(writer, record);
    // Catches a change to the field list that no longer fills the record exactly, in builds where
    // assert is active.
    assert(writer.offset() == SETTINGS_FILE_SIZE);
    return bytes;
}

bool decodeSurfaceSettings(const SettingsBytes &bytes, SurfaceSettings &record)
{
    if (std::memcmp(bytes.data(), SETTINGS_MAGIC, SETTINGS_MAGIC_COMPARED) != 0)
        return false;
    SettingsReader reader(bytes);
    // The eighth byte still takes up space although it is not compared, so the fields start at
    // offset 8.
    reader.skip(8);
    transferFields(reader, record);
    return true;
}

bool saveSurfaceSettings(const SurfaceSettings &record, const std::string &path)
{
    const SettingsBytes bytes = encodeSurfaceSettings(record);
    // The temporary file sits beside the target, so the rename stays within one directory, and the
    // process id keeps two running processes from sharing a name.
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that it runs even after a short write. Its result counts too, because
    // buffered data may reach the disk only now, and a full disk can first show up here.
    written = (std::fclose(file) == 0) && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool applySurfaceSettings(const SettingsBytes &bytes, SurfaceSettings &record,
                          const HostMessageFuncs *messages)
{
    // Decoded into a copy first, so that a refused file changes nothing. The copy shares the
    // record's owned blocks; it is copied back, never released.
    SurfaceSettings loaded = record;
    if (!decodeSurfaceSettings(bytes, loaded))
        return false;
    // Must come before the clamp: an infinite fiber length lies within a range that ends at
    // HUGE_VAL and would be accepted there.
    if (const char *field = firstNonFiniteField(loaded)) {
        char line[96];
        std::snprintf(line, sizeof line, "Settings file: %s is not a finite number", field);
        showError(messages, line, "The settings were not loaded");
        return false;
    }
    clampToControls(loaded, messages);
    record = loaded;
    return true;
}

bool loadSurfaceSettings(SurfaceSettings &record, const std::string &path,
                         const HostMessageFuncs *messages)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    SettingsBytes bytes{};
    // Exactly one full record must be read; a shorter file fails here, before any of its bytes are
    // decoded.
    const bool complete = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    // A false result does not tell the cases apart; of the refusals, the non-finite field is the
    // one that also shows an error.
    return complete && applySurfaceSettings(bytes, record, messages);
}

} // namespace kempt::plexmod
