// Reading scene files. Every table is read through a TableReader that remembers the keys taken,
// so that whatever is left over is reported by name and line.
#include "hostapp/scene/base64.h"
#include "hostapp/scene/image_file.h"
#include "hostapp/scene/scene_file.h"
#include "hostapp/scene/toml_nesting.h"

#include "hostapp/mesh/mesh_file.h"

#include <toml++/toml.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <sstream>

namespace kempt::host {

namespace {

// Names a node's type for the "found ..." half of wrongType's message. An array carries its size
// because vec3 refuses arrays by length: [1, 2] is reported as "expected an array of 3 numbers,
// found an array of 2 values".
std::string describe(const toml::node &node)
{
    switch (node.type()) {
    case toml::node_type::string:
        return "a string";
    case toml::node_type::integer:
        return "an integer";
    case toml::node_type::floating_point:
        return "a floating-point number";
    case toml::node_type::boolean:
        return "a boolean";
    case toml::node_type::array: {
        const std::size_t count = node.as_array()->size();
        return "an array of " + std::to_string(count) + (count == 1 ? " value" : " values");
    }
    case toml::node_type::table:
        return "a table";
    case toml::node_type::date:
        return "a date";
    case toml::node_type::time:
        return "a time";
    case toml::node_type::date_time:
        return "a date-time";
    default:
        return "nothing";
    }
}

// toml++ counts lines from 1 and gives 0 to a node that has no place in a source, which
// SceneSource::fail takes as "no line to show".
int lineOf(const toml::node &node)
{
    return static_cast<int>(node.source().begin.line);
}

/// Where messages point: the file name, and "FILE:LINE: problem".
class SceneSource {
public:
    explicit SceneSource(std::string fileName) : fileName_(std::move(fileName)) {}

    // Throws on every path and is marked noreturn, so callers go on to use a pointer or optional
    // right after the failing branch without an else. A line of 0 or less is left out of the
    // message.
    [[noreturn]] void fail(int line, const std::string &problem) const
    {
        if (line > 0)
            throw SceneError(fileName_ + ":" + std::to_string(line) + ": " + problem);
        throw SceneError(fileName_ + ": " + problem);
    }

private:
    std::string fileName_;
};

// Wraps one table for the length of its reading. The getters return nullopt or null for an absent
// key and throw for one of the wrong type, so a caller tells "not given" from "given badly"
// without extra work. It holds references to the source and the table, so both must outlive it.
// Each key must be asked for before finish() is called.
class TableReader {
public:
    TableReader(const SceneSource &source, const toml::table &table, std::string path)
        : source_(source), table_(table), path_(std::move(path))
    {
    }

    int line() const { return lineOf(table_); }
    const std::string &path() const { return path_; }
    // The top-level reader has an empty path, so its keys stand alone as "scene" or "lights";
    // below it the path is joined with a dot, as in "lights[0].color".
    std::string keyPath(std::string_view key) const
    {
        return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
    }

    /// The node of a key, or null; the key counts as known either way.
    const toml::node *find(std::string_view key)
    {
        // A set makes repeated lookups harmless. Callers rely on this: number() and text() hand
        // back the bare value, so a failed range check calls find() again to get the node and its
        // line.
        taken_.insert(std::string(key));
        return table_.get(key);
    }

    [[noreturn]] void wrongType(std::string_view key, const toml::node &node,
                                const std::string &expected) const
    {
        source_.fail(lineOf(node),
                     keyPath(key) + ": expected " + expected + ", found " + describe(node));
    }

    [[noreturn]] void badValue(std::string_view key, const toml::node &node,
                               const std::string &problem) const
    {
        source_.fail(lineOf(node), keyPath(key) + ": " + problem);
    }

    // An absent key has no node and so no line of its own; the message points at the line where
    // its table begins.
    [[noreturn]] void missing(std::string_view key) const
    {
        source_.fail(line(), (path_.empty() ? std::string("the scene") : path_) +
                                 " needs the key '" + std::string(key) + "'");
    }

    std::optional<double> number(std::string_view key)
    {
        const toml::node *node = find(key);
        if (!node)
            return std::nullopt;
        return numberOf(key, *node);
    }

    // Takes integers as well as floating-point numbers, so fps = 24 and fps = 24.0 read the same.
    // It works on a node already in hand, which lets vec3 use it for array elements and
    // readChannels for the values of a key.
    double numberOf(std::string_view key, const toml::node &node) const
    {
        double value = 0.0;
        if (const auto *integer = node.as_integer())
            value = static_cast<double>(integer->get());
        else if (const auto *floating = node.as_floating_point())
            value = floating->get();
        else
            wrongType(key, node, "a number");
        // TOML has inf and nan literals. Refusing them here means that the range checks and the
        // sorting of keys by frame further down deal with ordinary numbers.
        if (!std::isfinite(value))
            badValue(key, node, "must be a finite number");
        return value;
    }

    std::optional<int> integer(std::string_view key)
    {
        const toml::node *node = find(key);
        if (!node)
            return std::nullopt;
        // A floating-point node gives null here, so 24.0 is refused for an integer key rather than
        // rounded.
        const auto *integer = node->as_integer();
        if (!integer)
            wrongType(key, *node, "an integer");
        // TOML integers have 64 bits. The range is tested before the cast, since narrowing would
        // quietly change the value: 4294967297 would become 1 in a 32-bit int.
        const std::int64_t value = integer->get();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            badValue(key, *node, "is out of range");
        return static_cast<int>(value);
    }

    std::optional<std::string> text(std::string_view key)
    {
        const toml::node *node = find(key);
        if (!node)
            return std::nullopt;
        const auto *string = node->as_string();
        if (!string)
            wrongType(key, *node, "a string");
        return string->get();
    }

    std::string requiredText(std::string_view key)
    {
        std::optional<std::string> value = text(key);
        if (!value)
            missing(key);
        return *value;
    }

    std::optional<bool> flag(std::string_view key)
    {
        const toml::node *node = find(key);
        if (!node)
            return std::nullopt;
        const auto *boolean = node->as_boolean();
        if (!boolean)
            wrongType(key, *node, "a boolean (true or false)");
        return boolean->get();
    }

    std::optional<Vec3> vec3(std::string_view key)
    {
        const toml::node *node = find(key);
        if (!node)
            return std::nullopt;
        const auto *array = node->as_array();
        if (!array || array->size() != 3)
            wrongType(key, *node, "an array of 3 numbers");
        double values[3];
        for (std::size_t i = 0; i < 3; ++i) {
            // The size was checked to be 3, so get(i) finds an element for each i.
            const toml::node &element = *array->get(i);
            // The line reported is that of the bad element, which may differ from the key's line
            // when the array is spread over several lines.
            if (!element.is_number())
                wrongType(key, element, "an array of 3 numbers, with a number");
            values[i] = numberOf(key, element);
        }
        return Vec3{values[0], values[1], values[2]};
    }

    // An empty array gives an empty vector, not nullopt. The callers here replace nullopt with an
    // empty vector too, so both mean the same to them.
    std::optional<std::vector<std::string>> strings(std::string_view key)
    {
        const toml::node *node = find(key);
        if (!node)
            return std::nullopt;
        const auto *array = node->as_array();
        if (!array)
            wrongType(key, *node, "an array of strings");
        std::vector<std::string> values;
        for (const toml::node &element : *array) {
            const auto *string = element.as_string();
            if (!string)
                wrongType(key, element, "an array of strings, with a string");
            values.push_back(string->get());
        }
        return values;
    }

    const toml::table *table(std::string_view key)
    {
        const toml::node *node = find(key);
        if (!node)
            return nullptr;
        // Inline tables pass as well: ambient = { intensity = 0.5 } is read just like an [ambient]
        // section.
        const auto *table = node->as_table();
        if (!table)
            wrongType(key, *node, "a table ([" + keyPath(key) + "])");
        return table;
    }

    /// The tables of an array of tables, in file order.
    std::vector<const toml::table *> tables(std::string_view key)
    {
        // The pointers lead into the parsed document and are good as long as it lives. An absent
        // key and an empty array both give an empty result, so callers loop without a check. An
        // inline array of tables is accepted like [[...]] sections, as the test looks at each
        // element.
        std::vector<const toml::table *> result;
        const toml::node *node = find(key);
        if (!node)
            return result;
        const auto *array = node->as_array();
        if (!array)
            wrongType(key, *node, "an array of tables ([[" + keyPath(key) + "]])");
        for (const toml::node &element : *array) {
            const auto *table = element.as_table();
            if (!table)
                wrongType(key, element, "an array of tables ([[" + keyPath(key) + "]])");
            result.push_back(table);
        }
        return result;
    }

    /// Reports the first key that no reader asked for.
    void finish() const
    {
        // Call this last: a key that is looked up after it would be reported as unknown. toml++
        // keeps a table sorted by key, so with several unknown keys the one reported is the first
        // by name, not the first in the file.
        for (const auto &[key, node] : table_) {
            if (taken_.count(std::string(key.str())))
                continue;
            // Lists what was asked for, including optional keys that the table lacks, so the
            // message shows which spellings would have been accepted.
            std::string known;
            for (const std::string &name : taken_)
                known += (known.empty() ? "" : ", ") + name;
            source_.fail(static_cast<int>(key.source().begin.line),
                         "unknown key '" + keyPath(key.str()) + "' (known here: " + known + ")");
        }
    }

private:
    const SceneSource &source_;
    const toml::table &table_;
    std::string path_;
    std::set<std::string> taken_;
};

// Gives the shortest text that reads back as the same double, so frame 12.5 shows as 12.5 and not
// as the 12.500000 of std::to_string. That text takes at most 24 characters, so the buffer holds
// it; to_chars writes no terminating null, hence the end pointer.
std::string shortNumber(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Counts from 0, so the first [[lights]] table is lights[0] in messages.
std::string indexed(std::string_view name, std::size_t index)
{
    return std::string(name) + "[" + std::to_string(index) + "]";
}

/// One channel that an item's table and its keys may give.
struct ChannelSlot {
    // Set exactly one of vector and scalar: readChannels takes a null vector to mean that scalar
    // can be dereferenced. Both point into the item being filled, or into a caller's locals, and
    // must outlive the slot. The key is a view, so give it a string literal.
    std::string_view key;
    Channel<Vec3> *vector = nullptr;
    Channel<double> *scalar = nullptr;
    /// For a scalar: what is wrong with a value, empty when it is fine.
    std::function<std::string(double)> check = nullptr;
    bool given = false; // given anywhere, on the item or in a key
};

// Serves both the constant value, with the item's reader, and keyed values, with the key's reader.
// The reader passed in decides the path shown, such as camera.zoom or camera.keys[2].zoom.
void checkScalar(const TableReader &reader, const ChannelSlot &slot, const toml::node &node,
                 double value)
{
    if (!slot.check)
        return;
    if (std::string problem = slot.check(value); !problem.empty())
        reader.badValue(slot.key, node, problem);
}

/// Reads the channels' constant values from the item's table and their keys from its
/// [[...keys]] tables. A channel is either constant or keyed, never both.
void readChannels(const SceneSource &source, TableReader &item, std::vector<ChannelSlot> &slots)
{
    // Marks the channels the item gives a constant for. Looking up a channel that was not entered
    // adds it as false, so the test in the key loop needs no search first.
    std::map<std::string_view, bool> constant;
    // The constants are read before the keys, so that a channel given both ways is caught in the
    // loop below, wherever the two stand in the file.
    for (ChannelSlot &slot : slots) {
        if (slot.vector) {
            if (std::optional<Vec3> value = item.vec3(slot.key)) {
                slot.vector->value = *value;
                slot.given = constant[slot.key] = true;
            }
        } else if (std::optional<double> value = item.number(slot.key)) {
            checkScalar(item, slot, *item.find(slot.key), *value);
            slot.scalar->value = *value;
            slot.given = constant[slot.key] = true;
        }
    }
    // Asked for even when the item has no keys, which makes "keys" a known name when the caller
    // finishes the item's reader.
    const std::vector<const toml::table *> keys = item.tables("keys");
    // For each channel, the frames that have a key and the line of that key. Two tables may share
    // frame 10 if one gives position and the other rotation; a second position at frame 10 fails
    // and names the line of the first.
    std::map<std::string_view, std::map<double, int>> framesSeen;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        TableReader key(source, *keys[i], item.keyPath(indexed("keys", i)));
        // Frames are doubles, so keys may lie between whole frames, as at 12.5. A key without a
        // frame is refused.
        std::optional<double> frame = key.number("frame");
        if (!frame)
            key.missing("frame");
        for (ChannelSlot &slot : slots) {
            // Looking up each slot marks all channels of this item as known in the key's table. A
            // key may thus leave channels out, while a name that is no channel of the item is
            // reported by key.finish().
            const toml::node *node = key.find(slot.key);
            if (!node)
                continue;
            if (constant[slot.key])
                source.fail(key.line(), key.keyPath(slot.key) + ": " + std::string(slot.key) +
                                            " is also given on " + item.path() +
                                            " itself; give it one way");
            // emplace leaves an existing entry as it is, so when the frame is taken, seen still
            // holds the line of the earlier key.
            auto [seen, fresh] = framesSeen[slot.key].emplace(*frame, key.line());
            if (!fresh)
                source.fail(key.line(), key.keyPath(slot.key) + ": a key at frame " +
                                            shortNumber(*frame) + " already gives " +
                                            std::string(slot.key) + " (line " +
                                            std::to_string(seen->second) + ")");
            if (slot.vector)
                slot.vector->keys.push_back({*frame, *key.vec3(slot.key)});
            else {
                const double value = key.numberOf(slot.key, *node);
                checkScalar(key, slot, *node, value);
                slot.scalar->keys.push_back({*frame, value});
            }
            slot.given = true;
        }
        key.finish();
    }
    // Keys may stand in any order in the file and are put in frame order here. Frames are unique
    // within a channel by now, so an unstable sort has just one possible outcome.
    auto byFrame = [](const auto &a, const auto &b) { return a.frame < b.frame; };
    for (ChannelSlot &slot : slots) {
        if (slot.vector)
            std::sort(slot.vector->keys.begin(), slot.vector->keys.end(), byFrame);
        else
            std::sort(slot.scalar->keys.begin(), slot.scalar->keys.end(), byFrame);
    }
}

// The slots point into the given motion, which must stay in place while they are used. readCamera
// counts on there being three entries: it finds its own two at indexes 3 and 4.
std::vector<ChannelSlot> motionSlots(Motion &motion)
{
    return {{"position", &motion.position},
            {"rotation", &motion.rotation},
            {"scaling", &motion.scaling}};
}

// Reads what the camera, lights and objects share. The line is kept for checks made after the
// reader is gone, in checkItems and loadSceneMeshes. An absent name is left for the caller to
// settle: the camera falls back to "Camera", a light must have one, and an object takes its
// file's.
void readCommon(TableReader &reader, ItemCommon &item)
{
    item.line = reader.line();
    if (std::optional<std::string> name = reader.text("name"))
        item.name = *name;
    if (std::optional<std::string> parent = reader.text("parent"))
        item.parent = *parent;
}

void readCamera(const SceneSource &source, TableReader &reader, SceneCamera &camera)
{
    readCommon(reader, camera);
    if (camera.name.empty())
        camera.name = "Camera";
    // Zoom and fov are read into locals because the camera has one lens channel for both. Zoom
    // starts from the present lens value, so a [camera] table that gives neither keeps that value
    // as its zoom.
    Channel<double> zoom{camera.lens.value, {}};
    Channel<double> fov{0.0, {}};
    std::vector<ChannelSlot> slots = motionSlots(camera.motion);
    slots.push_back({"zoom", nullptr, &zoom,
                     [](double value) { return value > 0.0 ? "" : "must be above 0"; }});
    // The value is in radians and both ends are excluded. An angle meant as degrees, such as 45,
    // exceeds pi and is refused instead of being misread.
    slots.push_back({"fov", nullptr, &fov, [](double value) {
                         return value > 0.0 && value < std::numbers::pi
                                    ? ""
                                    : "must lie between 0 and pi radians";
                     }});
    readChannels(source, reader, slots);
    // These indexes rest on the order of pushing: three motion slots, then zoom, then fov. The
    // references point into the vector, so push no further slot once they are taken.
    const ChannelSlot &zoomSlot = slots[3];
    const ChannelSlot &fovSlot = slots[4];
    // A slot counts as given by a constant or by a key, so a constant zoom together with a keyed
    // fov is refused too.
    if (zoomSlot.given && fovSlot.given)
        source.fail(reader.line(), "camera: give either zoom or fov, not both");
    camera.lensKind = fovSlot.given ? LensKind::Fov : LensKind::Zoom;
    camera.lens = fovSlot.given ? fov : zoom;
    // This is a plain number and not a channel slot, so a [[camera.keys]] table that gives
    // focal_distance fails with an unknown key.
    if (std::optional<double> distance = reader.number("focal_distance")) {
        if (!(*distance > 0.0))
            source.fail(lineOf(*reader.find("focal_distance")),
                        "camera.focal_distance: must be above 0");
        camera.focalDistance = *distance;
    }
}

SceneLight readLight(const SceneSource &source, TableReader &reader)
{
    SceneLight light;
    readCommon(reader, light);
    // A light has no file to take a name from, so the name is required, and an empty string counts
    // as missing.
    if (light.name.empty())
        reader.missing("name");
    // Without a type the light keeps the one SceneLight starts with. The names are matched
    // exactly, so "Spot" is refused.
    if (std::optional<std::string> type = reader.text("type")) {
        if (*type == "distant")
            light.type = LightType::Distant;
        else if (*type == "point")
            light.type = LightType::Point;
        else if (*type == "spot")
            light.type = LightType::Spot;
        else
            reader.badValue("type", *reader.find("type"),
                            "'" + *type + "' is not a light type (distant, point or spot)");
    }
    // Lights take the three motion channels as well, so scaling is an accepted key here. Colour
    // and intensity join them as channels and may be keyed in the same way.
    std::vector<ChannelSlot> slots = motionSlots(light.motion);
    slots.push_back({"color", &light.color});
    slots.push_back({"intensity", nullptr, &light.intensity});
    readChannels(source, reader, slots);
    light.off = reader.flag("off").value_or(false);
    light.noDiffuse = reader.flag("no_diffuse").value_or(false);
    light.shadows = reader.flag("shadows").value_or(true);
    // Changes value only when the key is given and in range, so the light's own default stands
    // otherwise. Both ends are allowed. The limit used below is a quarter turn, pi / 2, which the
    // message shows as 1.570796; 45, meant as degrees, is refused.
    auto angle = [&](std::string_view key, double &value, double low, double high) {
        if (std::optional<double> given = reader.number(key)) {
            if (!(*given >= low && *given <= high))
                reader.badValue(key, *reader.find(key),
                                "must lie between " + std::to_string(low) + " and " +
                                    std::to_string(high) + " radians");
            value = *given;
        }
    };
    angle("cone_angle", light.coneAngle, 0.0, 1.5707963267948966);
    angle("edge_angle", light.edgeAngle, 0.0, 1.5707963267948966);
    if (std::optional<double> falloff = reader.number("falloff_distance")) {
        if (*falloff < 0.0)
            reader.badValue("falloff_distance", *reader.find("falloff_distance"),
                            "must not be negative (0: no fall-off)");
        light.falloffDistance = *falloff;
    }
    return light;
}

// Shared by an object's displacement and the scene's filters. It does not call finish(), so each
// caller must do so on the same reader. The lines keep their order in the file.
PluginLines readPluginLines(TableReader &reader)
{
    PluginLines plugin;
    plugin.line = reader.line();
    plugin.server = reader.requiredText("server");
    plugin.lines = reader.strings("lines").value_or(std::vector<std::string>{});
    return plugin;
}

// Drops the folder first, so that a dot in a folder name is not taken for an extension.
// "meshes/ball.v2.obj" gives "ball.v2". A leading dot is kept as part of the name, so ".obj" stays
// ".obj", and a path that ends in a slash gives an empty name.
std::string fileStem(const std::string &file)
{
    const std::size_t slash = file.find_last_of('/');
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

SceneObject readObject(const SceneSource &source, TableReader &reader)
{
    SceneObject object;
    readCommon(reader, object);
    object.file = reader.text("file").value_or("");
    // Two unnamed objects from the same file get the same name, which checkItems then refuses;
    // such objects need names of their own.
    if (object.name.empty())
        object.name = fileStem(object.file);
    // An object may do without a file if it has a name; loadSceneMeshes then skips it.
    if (object.name.empty())
        source.fail(reader.line(), reader.path() + " needs a name (or a file to take it from)");
    if (std::optional<Vec3> pivot = reader.vec3("pivot"))
        object.pivot = *pivot;
    std::vector<ChannelSlot> slots = motionSlots(object.motion);
    readChannels(source, reader, slots);
    // The nested table gets its own reader and its own finish(), since the object's reader tracks
    // the object's keys and not those inside displacement.
    if (const toml::table *table = reader.table("displacement")) {
        TableReader displacement(source, *table, reader.keyPath("displacement"));
        object.displacement = readPluginLines(displacement);
        displacement.finish();
    }
    return object;
}

void readSceneTable(const SceneSource &source, TableReader &reader, Scene &scene)
{
    // For keys known to be present: the node is looked up again just for its line. The callers
    // store the value before the check runs, which does no harm, as the exception abandons the
    // whole scene.
    auto positive = [&](std::string_view key, double value) {
        if (!(value > 0.0))
            reader.badValue(key, *reader.find(key), "must be above 0");
    };
    if (std::optional<std::string> name = reader.text("name"))
        scene.name = *name;
    // Absent keys keep what the scene already holds, which parseScene took from defaultScene.
    scene.firstFrame = reader.integer("first_frame").value_or(scene.firstFrame);
    scene.lastFrame = reader.integer("last_frame").value_or(scene.lastFrame);
    scene.frameStep = reader.integer("frame_step").value_or(scene.frameStep);
    if (std::optional<double> fps = reader.number("fps"))
        positive("fps", scene.framesPerSecond = *fps);
    if (std::optional<int> width = reader.integer("frame_width"))
        positive("frame_width", scene.frameWidth = *width);
    if (std::optional<int> height = reader.integer("frame_height"))
        positive("frame_height", scene.frameHeight = *height);
    // A frame holds no more pixels than an image kempt reads: the contact sheet, the GIF and a
    // plate read frames back, and the renderer takes some 50 bytes a pixel.
    if (const std::int64_t pixels = std::int64_t(scene.frameWidth) * scene.frameHeight;
        pixels > MAX_IMAGE_PIXELS) {
        // Points at the width if the file gives one, else at the height, so the default size must
        // itself lie within the limit. The product is formed in 64 bits, because 50000 x 50000 is
        // 2500000000 and does not fit a 32-bit int.
        const std::string_view key = reader.find("frame_width") ? "frame_width" : "frame_height";
        reader.badValue(key, *reader.find(key),
                        "a frame of " + std::to_string(scene.frameWidth) + " x " +
                            std::to_string(scene.frameHeight) + " pixels (" +
                            groupedDigits(pixels) + ") is more than the " +
                            groupedDigits(MAX_IMAGE_PIXELS) +
                            " kempt renders (as 16384 x 8192), the most an image it reads may "
                            "have");
    }
    if (std::optional<double> aspect = reader.number("pixel_aspect"))
        positive("pixel_aspect", scene.pixelAspect = *aspect);
    scene.plugins = reader.strings("plugins").value_or(std::vector<std::string>{});
    scene.background = reader.vec3("background").value_or(scene.background);
    scene.alpha = reader.flag("alpha").value_or(scene.alpha);
    if (std::optional<int> antialias = reader.integer("antialias")) {
        if (*antialias < 1 || *antialias > 16)
            reader.badValue("antialias", *reader.find("antialias"), "must lie between 1 and 16");
        scene.antialias = *antialias;
    }
    // The frame checks run on the final values, after the file's keys have been laid over the
    // defaults.
    if (scene.firstFrame < 0)
        reader.badValue("first_frame", *reader.find("first_frame"), "must not be negative");
    const std::string highest = "must be at most " + std::to_string(MAX_FRAME);
    if (scene.firstFrame > MAX_FRAME)
        reader.badValue("first_frame", *reader.find("first_frame"), highest);
    if (scene.lastFrame > MAX_FRAME)
        reader.badValue("last_frame", *reader.find("last_frame"), highest);
    if (scene.frameStep < 1)
        reader.badValue("frame_step", *reader.find("frame_step"), "must be 1 or more");
    // Also catches a negative last_frame, as first_frame is known to be 0 or more here. The file
    // may have given one of the two and left the other at its default, so the message points at
    // the [scene] table instead of a key.
    if (scene.lastFrame < scene.firstFrame)
        source.fail(reader.line(), "scene.last_frame " + std::to_string(scene.lastFrame) +
                                       " lies before first_frame " +
                                       std::to_string(scene.firstFrame));
}

/// Names are unique over all items, parents name an item and no item is its own ancestor.
void checkItems(const SceneSource &source, const Scene &scene)
{
    // Holds pointers into the scene, which stays unchanged during this function, so they remain
    // good.
    std::map<std::string, const ItemCommon *> byName;
    // The camera takes part even when the file has no [camera] table. It comes first, then lights,
    // then objects, so "the first" in the message below means first in this order: a light that
    // shares the camera's name is the one reported.
    std::vector<const ItemCommon *> items{&scene.camera};
    for (const SceneLight &light : scene.lights)
        items.push_back(&light);
    for (const SceneObject &object : scene.objects)
        items.push_back(&object);
    for (const ItemCommon *item : items) {
        auto [found, fresh] = byName.emplace(item->name, item);
        if (!fresh)
            source.fail(item->line, "a second item is named '" + item->name +
                                        "' (the first at line " +
                                        std::to_string(found->second->line) +
                                        "); parents are found by name, so names must differ");
    }
    // Each chain is walked up to the first item already known to end at the top, so every
    // item is passed once however long the chains are.
    enum class Walk { NotYet, OnThisWalk, EndsAtTop };
    // Items are told apart by address. Looking up an item not met before enters it as NotYet, the
    // enumerator with value 0.
    std::map<const ItemCommon *, Walk> walked;
    std::vector<const ItemCommon *> path;
    for (const ItemCommon *item : items) {
        path.clear();
        for (const ItemCommon *ancestor = item;;) {
            Walk &state = walked[ancestor];
            if (state == Walk::EndsAtTop)
                break;
            // With a under b and b under a, the walk marks a, then b, and comes back to a, still
            // marked OnThisWalk. An item that names itself as parent is caught in the same way on
            // its second pass.
            if (state == Walk::OnThisWalk)
                source.fail(ancestor->line, "'" + ancestor->name + "' is its own ancestor");
            state = Walk::OnThisWalk;
            path.push_back(ancestor);
            if (ancestor->parent.empty())
                break;
            auto parent = byName.find(ancestor->parent);
            if (parent == byName.end())
                source.fail(ancestor->line, "parent '" + ancestor->parent + "' of '" +
                                                ancestor->name + "' is no item of the scene");
            ancestor = parent->second;
        }
        // Reached only when the walk ended at an item without a parent or at one already known to
        // end well, so the whole path does too. For c under b under a, the walk from c settles all
        // three, and those from b and a stop at their first step.
        for (const ItemCommon *passed : path)
            walked[passed] = Walk::EndsAtTop;
    }
}

} // namespace

// Builds a scene from text without opening any file; fileName serves messages and is kept in the
// scene. The order matters: defaults first, then the tables, with objects before surfaces, and
// last the checks that span items. A SceneError at any point means that no scene is returned.
Scene parseScene(std::string_view text, const std::string &fileName)
{
    // A byte-order mark before the first line, as some editors write, is not part of it.
    constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark)
        text.remove_prefix(byteOrderMark.size());
    const SceneSource source(fileName);
    // Runs on the raw text ahead of toml::parse, so the parser is not given text nested beyond the
    // limit.
    if (std::optional<int> line = lineNestedDeeperThan(text, MAX_SCENE_NESTING))
        source.fail(*line, "tables, keys and arrays nest more than " +
                               std::to_string(MAX_SCENE_NESTING) +
                               " levels deep here; a scene nests them five levels at most");
    // Declared outside the try block because the readers and table pointers below refer into it
    // until the function returns.
    toml::table document;
    try {
        document = toml::parse(text, fileName);
    } catch (const toml::parse_error &e) {
        // Turns the parser's exception into a SceneError, so callers see one type and the same
        // "FILE:LINE: problem" form for syntax and content.
        source.fail(static_cast<int>(e.source().begin.line), std::string(e.description()));
    }
    // Each table below overwrites just the values it gives, so an empty file yields the default
    // scene.
    Scene scene = defaultScene();
    scene.fileName = fileName;
    TableReader top(source, document, "");
    if (const toml::table *table = top.table("scene")) {
        TableReader reader(source, *table, "scene");
        readSceneTable(source, reader, scene);
        reader.finish();
    }
    if (const toml::table *table = top.table("ambient")) {
        TableReader reader(source, *table, "ambient");
        scene.ambientColor = reader.vec3("color").value_or(scene.ambientColor);
        scene.ambientIntensity = reader.number("intensity").value_or(scene.ambientIntensity);
        reader.finish();
    }
    if (const toml::table *table = top.table("camera")) {
        TableReader reader(source, *table, "camera");
        readCamera(source, reader, scene.camera);
        reader.finish();
    }
    const std::vector<const toml::table *> lights = top.tables("lights");
    for (std::size_t i = 0; i < lights.size(); ++i) {
        TableReader reader(source, *lights[i], indexed("lights", i));
        scene.lights.push_back(readLight(source, reader));
        reader.finish();
    }
    const std::vector<const toml::table *> objects = top.tables("objects");
    for (std::size_t i = 0; i < objects.size(); ++i) {
        TableReader reader(source, *objects[i], indexed("objects", i));
        scene.objects.push_back(readObject(source, reader));
        reader.finish();
    }
    const std::vector<const toml::table *> images = top.tables("images");
    for (std::size_t i = 0; i < images.size(); ++i) {
        TableReader reader(source, *images[i], indexed("images", i));
        // The name may be left out but the file may not. The path is stored as written, and the
        // image is not opened here.
        SceneImage image;
        image.line = reader.line();
        image.name = reader.text("name").value_or("");
        image.file = reader.requiredText("file");
        scene.images.push_back(image);
        reader.finish();
    }
    // Read after the objects, because findObject looks among those already in the scene. Moved
    // above that loop, each surface that names an object would be refused.
    const std::vector<const toml::table *> surfaces = top.tables("surfaces");
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        TableReader reader(source, *surfaces[i], indexed("surfaces", i));
        SceneSurface surface;
        surface.line = reader.line();
        surface.object = reader.text("object").value_or("");
        surface.name = reader.requiredText("name");
        surface.shader = reader.requiredText("shader");
        if (std::optional<std::string> data = reader.text("data")) {
            // Text that does not decode gives nullopt and is reported at the key's line. Without
            // the key, surface.data keeps its initial value.
            std::optional<std::vector<std::uint8_t>> bytes = decodeBase64(*data);
            if (!bytes)
                reader.badValue("data", *reader.find("data"), "is not base64 text");
            surface.data = std::move(*bytes);
        }
        // The object is optional; a surface that names none skips this check.
        if (!surface.object.empty() && !findObject(scene, surface.object))
            source.fail(surface.line,
                        reader.keyPath("object") + ": no object is named '" + surface.object + "'");
        scene.surfaces.push_back(surface);
        reader.finish();
    }
    const std::vector<const toml::table *> filters = top.tables("filters");
    for (std::size_t i = 0; i < filters.size(); ++i) {
        TableReader reader(source, *filters[i], indexed("filters", i));
        scene.filters.push_back(readPluginLines(reader));
        reader.finish();
    }
    // Every top-level name must have been asked for by now, so a new kind of table has to be read
    // above this line or it is reported as unknown.
    top.finish();
    // Done after all items are read, so that a parent may stand later in the file than its child.
    checkItems(source, scene);
    return scene;
}

// Once the file is open, problems are collected as text instead of thrown, so that close is
// reached first. The text of errno is taken at once, before close could change it.
Scene readSceneFile(const std::string &path)
{
    // Opened without blocking, so that a FIFO is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw SceneError(path + ": cannot open the scene file: " + std::strerror(errno));
    struct stat info {};
    std::string problem;
    std::string text;
    // Asks about the open descriptor and not the path, so the type and size belong to the very
    // file that is read below. A directory opens for reading without error, which is why it has to
    // be refused here.
    if (fstat(fd, &info) != 0)
        problem = std::string("cannot read the scene file: ") + std::strerror(errno);
    else if (S_ISDIR(info.st_mode))
        problem = "is a directory, not a scene file";
    else if (!S_ISREG(info.st_mode))
        problem = "is not a regular file (a pipe, socket or device); give a scene file";
    else if (info.st_size > off_t(MAX_SCENE_BYTES))
        problem = "holds " + std::to_string(info.st_size) + " bytes; a scene file may hold " +
                  std::to_string(MAX_SCENE_BYTES) + " (16 MiB)";
    else {
        // The size taken above sets the limit: bytes added to the file since then are not read.
        text.resize(size_t(info.st_size));
        size_t done = 0;
        while (done < text.size()) {
            // read may return fewer bytes than asked for, so the loop continues from what has
            // arrived. A call interrupted by a signal is repeated.
            const ssize_t count = ::read(fd, text.data() + done, text.size() - done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                problem = std::string("cannot read the scene file: ") + std::strerror(errno);
            // Zero means the file ended early, having shrunk since its size was taken. That is no
            // error: what was read is kept.
            if (count <= 0)
                break;
            done += size_t(count);
        }
        // Cuts off the null characters that resize put where no bytes arrived, which would
        // otherwise reach the parser as text.
        text.resize(done);
    }
    ::close(fd);
    if (!problem.empty())
        throw SceneError(path + ": " + problem);
    return parseScene(text, path);
}

// Kept apart from parsing, so a scene can be read and checked without its mesh files. Objects
// without a file are passed over.
void loadSceneMeshes(Scene &scene)
{
    for (SceneObject &object : scene.objects) {
        if (object.file.empty())
            continue;
        try {
            object.mesh = readMesh(resolveScenePath(scene, object.file));
        } catch (const MeshError &e) {
            // Adds the object's line and name to the mesh reader's message, since MeshError is
            // raised without knowing which object asked for the file. Exceptions of other types
            // pass through unchanged.
            throw SceneError(scene.fileName + ":" + std::to_string(object.line) + ": object '" +
                             object.name + "': " + e.what());
        }
    }
}

// Meshes are loaded once the whole scene has passed its checks, so a mistake in the text is
// reported before any mesh file is read.
Scene loadScene(const std::string &path)
{
    Scene scene = readSceneFile(path);
    loadSceneMeshes(scene);
    return scene;
}

} // namespace kempt::host
