// Writing scene files. The text is made here rather than by the TOML library so that the tables
// come in the order a reader expects (scene, camera, lights, objects, images, surfaces,
// filters) and each plug-in line stands on a line of its own.
#include "hostapp/scene/base64.h"
#include "hostapp/scene/scene_file.h"

#include "hostapp/mesh/file_io.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

namespace kempt::host {

namespace {

/// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isUtf8(std::string_view text)
{
    // Takes one sequence at a time: the lead byte tells how many bytes follow and holds the top
    // bits of the code point, and each following byte adds six bits. The finished code point is
    // checked afterwards, since the bit patterns alone would let overlong forms and surrogates
    // through.
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int follow = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            follow = 1, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            follow = 2, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            follow = 3, code = lead & 0x07;
        } else {
            return false;
        }
        // Refuses a sequence cut off by the end of the text, which also keeps the loop below from
        // reading past it.
        if (i + follow >= text.size())
            return false;
        for (int k = 1; k <= follow; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code point that needs each length, indexed by follow. The bytes C0 AF
        // decode to 0x2F, which is below 0x80, so that overlong form is refused.
        static constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[follow] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += follow + 1;
    }
    return true;
}

// Builds TOML text from the top down: a value belongs to the header written last, so the order of
// calls decides which table it lands in. The file name serves only the messages of the SceneError
// that quoted() throws. Both kinds of header begin with a blank line, which
// SceneTextEditor::tables() counts on when it moves that line.
class TomlText {
public:
    explicit TomlText(std::string fileName) : fileName_(std::move(fileName)) {}

    // Moves the text out, so this is the last call to make on the object.
    std::string take() { return std::move(text_); }

    void comment(const std::string &line) { text_ += "# " + line + "\n"; }
    void blank() { text_ += "\n"; }
    void header(const std::string &name) { text_ += "\n[" + name + "]\n"; }
    void arrayHeader(const std::string &name) { text_ += "\n[[" + name + "]]\n"; }

    void put(std::string_view key, const std::string &value, const std::string &where)
    {
        text_ += std::string(key) + " = " + quoted(value, where) + "\n";
    }
    void put(std::string_view key, int value)
    {
        text_ += std::string(key) + " = " + std::to_string(value) + "\n";
    }
    void put(std::string_view key, double value)
    {
        text_ += std::string(key) + " = " + number(value) + "\n";
    }
    void put(std::string_view key, bool value)
    {
        text_ += std::string(key) + " = " + (value ? "true" : "false") + "\n";
    }
    void put(std::string_view key, const Vec3 &value)
    {
        text_ += std::string(key) + " = [" + number(value.x) + ", " + number(value.y) + ", " +
                 number(value.z) + "]\n";
    }

    /// One string a line, so that a plug-in's lines read as it wrote them.
    void putLines(std::string_view key, const std::vector<std::string> &lines,
                  const std::string &where)
    {
        text_ += std::string(key) + " = " + linesValue(lines, where) + "\n";
    }

    /// The values as put() and putLines() write them, for an edit of a file's text.
    std::string stringValue(const std::string &value, const std::string &where) const
    {
        return quoted(value, where);
    }
    // Each string is followed by a comma, the last one too, as TOML allows in arrays. Errors count
    // the lines from 1. There is no line break after the closing bracket; the caller adds it.
    std::string linesValue(const std::vector<std::string> &lines, const std::string &where) const
    {
        if (lines.empty())
            return "[]";
        std::string text = "[\n";
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += "    " + quoted(lines[i], where + " line " + std::to_string(i + 1)) + ",\n";
        return text + "]";
    }

private:
    /// The shortest text that reads back as the same double; always with a point or an exponent,
    /// so TOML takes it as a floating-point number.
    static std::string number(double value)
    {
        char buffer[64];
        // Without a precision, to_chars gives the shortest form that reads back exactly, and it
        // ignores the locale, so the decimal mark is always a point.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        std::string text(buffer, result.ptr);
        // 2 comes out as "2" and becomes "2.0", while "0.5" and "1e+30" stay as they are. The n in
        // the set catches inf and nan, which TOML takes without a point.
        if (text.find_first_of(".en") == std::string::npos)
            text += ".0";
        return text;
    }

    /// A TOML basic string.
    std::string quoted(const std::string &value, const std::string &where) const
    {
        // Checked first because the loop below copies bytes from 0x80 up unchanged.
        if (!isUtf8(value))
            throw SceneError(fileName_ + ": cannot save " + where +
                             ": it is not UTF-8 text, which a scene file must hold");
        std::string text = "\"";
        for (char c : value) {
            const unsigned char u = static_cast<unsigned char>(c);
            switch (c) {
            case '"':
                text += "\\\"";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '\b':
                text += "\\b";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\f':
                text += "\\f";
                break;
            case '\r':
                text += "\\r";
                break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", u);
                    text += escape;
                } else {
                    text += c;
                }
            }
        }
        return text + "\"";
    }

    std::string fileName_;
    std::string text_;
};

// An exact comparison: a value as small as 1e-300 is still written, while -0.0 counts as zero and
// is left out.
bool isZero(const Vec3 &v)
{
    return v.x == 0.0 && v.y == 0.0 && v.z == 0.0;
}

bool isOne(const Vec3 &v)
{
    return v.x == 1.0 && v.y == 1.0 && v.z == 1.0;
}

/// One channel of an item for writing: its key and where its values are.
struct ChannelOut {
    const char *key;
    // One of the two pointers is set and the other stays null. They point into the scene being
    // written, so the list must not outlive it.
    const Channel<Vec3> *vector = nullptr;
    const Channel<double> *scalar = nullptr;
    bool writeConstant = true; // false: the constant is the default and is left out
};

// Writes the channels that have no keys; putKeys() writes the values of the others. It has to run
// before any sub-table of the item is begun, or the constants would land in that sub-table.
void putConstants(TomlText &out, const std::vector<ChannelOut> &channels)
{
    for (const ChannelOut &channel : channels) {
        if (!channel.writeConstant)
            continue;
        if (channel.vector && !channel.vector->keyed())
            out.put(channel.key, channel.vector->value);
        if (channel.scalar && !channel.scalar->keyed())
            out.put(channel.key, channel.scalar->value);
    }
}

/// The keys of all channels, one [[...keys]] table per frame that any channel has a key at.
void putKeys(TomlText &out, const std::string &path, const std::vector<ChannelOut> &channels)
{
    // A set sorts the frames and merges equal ones. Position keys at 0 and 10 with rotation keys
    // at 10 and 20 give three tables, and the one for frame 10 holds both values.
    std::set<double> frames;
    for (const ChannelOut &channel : channels) {
        if (channel.vector)
            for (const Key<Vec3> &key : channel.vector->keys)
                frames.insert(key.frame);
        if (channel.scalar)
            for (const Key<double> &key : channel.scalar->keys)
                frames.insert(key.frame);
    }
    for (double frame : frames) {
        out.arrayHeader(path + ".keys");
        // Whole frames are written as integers, 10 rather than 10.0. The bound keeps the cast
        // within int and sends infinities to the other branch.
        if (frame == std::trunc(frame) && std::fabs(frame) < 1e9)
            out.put("frame", static_cast<int>(frame));
        else
            out.put("frame", frame);
        // The frames were copied from these same keys, so the exact comparison finds them again. A
        // channel without a key at this frame adds nothing to the table.
        for (const ChannelOut &channel : channels) {
            if (channel.vector)
                for (const Key<Vec3> &key : channel.vector->keys)
                    if (key.frame == frame)
                        out.put(channel.key, key.value);
            if (channel.scalar)
                for (const Key<double> &key : channel.scalar->keys)
                    if (key.frame == frame)
                        out.put(channel.key, key.value);
        }
    }
}

// The last member compares the constant with the default: zero for position and rotation, one for
// scaling. It affects only putConstants(); keys are written whatever their values are.
std::vector<ChannelOut> motionChannels(const Motion &motion)
{
    return {{"position", &motion.position, nullptr, !isZero(motion.position.value)},
            {"rotation", &motion.rotation, nullptr, !isZero(motion.rotation.value)},
            {"scaling", &motion.scaling, nullptr, !isOne(motion.scaling.value)}};
}

// Call right after the item's header. The name is written even when it is empty, the parent only
// when there is one.
void putCommon(TomlText &out, const ItemCommon &item, const std::string &where)
{
    out.put("name", item.name, where + " name");
    if (!item.parent.empty())
        out.put("parent", item.parent, where + " parent");
}

// Types other than point and spot are written as "distant".
const char *lightTypeName(LightType type)
{
    switch (type) {
    case LightType::Point:
        return "point";
    case LightType::Spot:
        return "spot";
    default:
        return "distant";
    }
}

} // namespace

namespace {

// Writes the whole scene from nothing. Within each item the plain values come first and the
// sub-tables last, because TOML gives a key to the header above it. fileName is used for error
// messages and does not appear in the text.
std::string formatSceneAs(const Scene &scene, const std::string &fileName)
{
    TomlText out(fileName);
    out.comment("kempt scene (docs/scene-files.md)");
    out.header("scene");
    if (!scene.name.empty())
        out.put("name", scene.name, "the scene name");
    out.put("first_frame", scene.firstFrame);
    out.put("last_frame", scene.lastFrame);
    out.put("frame_step", scene.frameStep);
    out.put("fps", scene.framesPerSecond);
    out.put("frame_width", scene.frameWidth);
    out.put("frame_height", scene.frameHeight);
    out.put("pixel_aspect", scene.pixelAspect);
    // From here on the settings are written only when they differ from black, no alpha, antialias
    // 1 and no plug-ins; those above, apart from the name, are always written.
    if (!isZero(scene.background))
        out.put("background", scene.background);
    if (scene.alpha)
        out.put("alpha", true);
    if (scene.antialias != 1)
        out.put("antialias", scene.antialias);
    if (!scene.plugins.empty())
        out.putLines("plugins", scene.plugins, "the plug-in list");

    out.header("ambient");
    out.put("color", scene.ambientColor);
    out.put("intensity", scene.ambientIntensity);

    const SceneCamera &camera = scene.camera;
    out.header("camera");
    putCommon(out, camera, "the camera");
    std::vector<ChannelOut> cameraChannels = motionChannels(camera.motion);
    // The kind of lens is told by the name of the key, in the camera table and in its key tables
    // alike. The number is written as stored, without conversion.
    cameraChannels.push_back(
        {camera.lensKind == LensKind::Fov ? "fov" : "zoom", nullptr, &camera.lens});
    putConstants(out, cameraChannels);
    // Stays ahead of putKeys(): after a [[camera.keys]] header it would belong to that key instead
    // of the camera.
    out.put("focal_distance", camera.focalDistance);
    putKeys(out, "camera", cameraChannels);

    for (std::size_t i = 0; i < scene.lights.size(); ++i) {
        const SceneLight &light = scene.lights[i];
        const std::string where = "light " + std::to_string(i + 1);
        out.arrayHeader("lights");
        putCommon(out, light, where);
        out.put("type", std::string(lightTypeName(light.type)), where);
        std::vector<ChannelOut> channels = motionChannels(light.motion);
        // Color and intensity leave writeConstant at true, so without keys they are written
        // whatever their value.
        channels.push_back({"color", &light.color});
        channels.push_back({"intensity", nullptr, &light.intensity});
        putConstants(out, channels);
        if (light.off)
            out.put("off", true);
        if (light.noDiffuse)
            out.put("no_diffuse", true);
        if (!light.shadows)
            out.put("shadows", false);
        // Supplies the angles to compare with, so a changed default in SceneLight also changes
        // which lights leave their angles out.
        const SceneLight defaults;
        if (light.coneAngle != defaults.coneAngle)
            out.put("cone_angle", light.coneAngle);
        if (light.edgeAngle != defaults.edgeAngle)
            out.put("edge_angle", light.edgeAngle);
        if (light.falloffDistance != 0.0)
            out.put("falloff_distance", light.falloffDistance);
        // [[lights.keys]] attaches to the latest [[lights]] entry, so the keys have to be written
        // before the next light begins.
        putKeys(out, "lights", channels);
    }

    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const SceneObject &object = scene.objects[i];
        const std::string where = "object '" + object.name + "'";
        out.arrayHeader("objects");
        putCommon(out, object, where);
        if (!object.file.empty())
            out.put("file", object.file, where + " file");
        if (!isZero(object.pivot))
            out.put("pivot", object.pivot);
        const std::vector<ChannelOut> channels = motionChannels(object.motion);
        // Comes before the displacement, whose header ends the object's own values.
        putConstants(out, channels);
        if (object.displacement) {
            // The header names no index: TOML attaches it to the latest [[objects]] entry, which
            // is this one.
            out.header("objects.displacement");
            out.put("server", object.displacement->server, where + " displacement server");
            out.putLines("lines", object.displacement->lines,
                         "displacement " + object.displacement->server + " of " + where);
        }
        // Its headers give the path from the root, so the keys belong to the object and not to the
        // displacement table just written.
        putKeys(out, "objects", channels);
    }

    for (const SceneImage &image : scene.images) {
        out.arrayHeader("images");
        if (!image.name.empty())
            out.put("name", image.name, "image name");
        out.put("file", image.file, "image file name");
    }

    for (const SceneSurface &surface : scene.surfaces) {
        out.arrayHeader("surfaces");
        // A surface with an empty object name gets no object key at all.
        if (!surface.object.empty())
            out.put("object", surface.object, "surface object");
        out.put("name", surface.name, "surface name");
        out.put("shader", surface.shader, "surface shader");
        // Base64 is plain ASCII, so the UTF-8 check in quoted() accepts it whatever bytes the data
        // holds.
        out.put("data", encodeBase64(surface.data), "surface data");
    }

    for (const PluginLines &filter : scene.filters) {
        out.arrayHeader("filters");
        out.put("server", filter.server, "filter server");
        out.putLines("lines", filter.lines, "pixel filter " + filter.server);
    }
    return out.take();
}

} // namespace

namespace {

// A scene file's text as toml++ places its nodes: lines and columns (from 1, columns in code
// points) turned into byte offsets.
class SourceText {
public:
    static constexpr std::size_t none = std::string_view::npos;

    // Notes where each line starts: "a\nbc" gives 0 and 2. A text that ends in a line break gets a
    // last, empty line starting at its end. Only a view is kept, so the text must outlive this
    // object.
    explicit SourceText(std::string_view text) : text_(text)
    {
        lineStarts_.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n')
                lineStarts_.push_back(i + 1);
    }

    // Walks the line column by column, since a character may take several bytes. In "é = 1" the
    // equals sign is column 3 and byte offset 3, because the first letter takes two bytes. Gives
    // none for a position outside the text.
    std::size_t offset(const toml::source_position &position) const
    {
        if (position.line < 1 || position.line > lineStarts_.size())
            return none;
        std::size_t at = lineStarts_[position.line - 1];
        for (toml::source_index column = 1; column < position.column; ++column) {
            // A column beyond the end of its line gives none. The place just past the last
            // character is still accepted, since the end of a value can lie there.
            if (at >= text_.size() || text_[at] == '\n')
                return none;
            ++at;
            // Continuation bytes belong to the character just passed and do not count as columns.
            while (at < text_.size() && (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80)
                ++at;
        }
        return at;
    }

    /// Just past the line break of the line holding `at` (the end of the text on the last line).
    std::size_t lineEnd(std::size_t at) const
    {
        // When `at` is itself a line break, the search finds that one, so the result is the start
        // of the next line.
        const std::size_t lineBreak = text_.find('\n', at);
        return lineBreak == none ? text_.size() : lineBreak + 1;
    }

    std::size_t lineStart(std::size_t at) const
    {
        // Searches from the byte before `at`, so that a line break at `at` counts as the end of
        // its own line. Offset 0 is handled apart because subtracting one would wrap around.
        const std::size_t lineBreak = at == 0 ? none : text_.rfind('\n', at - 1);
        return lineBreak == none ? 0 : lineBreak + 1;
    }

    /// The start of the line holding `at`, moved up over the comment lines right above it, which
    /// belong to what follows them.
    std::size_t withCommentsAbove(std::size_t at) const
    {
        std::size_t start = lineStart(at);
        while (start > 0) {
            const std::size_t above = lineStart(start - 1);
            const std::string_view line = text_.substr(above, start - above);
            // On a blank line the first character found is its line break, so the climb stops
            // there: a comment separated by a blank line stays where it is.
            const std::size_t first = line.find_first_not_of(" \t");
            if (first == none || line[first] != '#')
                break;
            start = above;
        }
        return start;
    }

    std::string_view text() const { return text_; }

private:
    std::string_view text_;
    std::vector<std::size_t> lineStarts_;
};

// One change of the original text: the bytes [begin, end) replaced by `text` (an insertion when
// they are equal).
struct TextEdit {
    // Both offsets count bytes of the original text, whatever other edits have been collected.
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
};

// The edits that turn a scene file's text into the text of `scene`, touching only the plug-in
// lines, servers and data that differ and adding the [[surfaces]] and [[filters]] tables that
// are new. False when the scene differs in anything else, or the text is not laid out as
// expected: the file is then written whole.
class SceneTextEditor {
public:
    // The text is kept as a view and root and both scenes as references, so they must all outlive
    // the editor. root has to be parsed from this very text, since its positions are turned into
    // offsets in it.
    SceneTextEditor(std::string_view text, const toml::table &root, const Scene &before,
                    const Scene &after, const std::string &fileName)
        : source_(text), root_(root), before_(before), after_(after), out_(fileName),
          newline_(text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n")
    {
    }

    // Collects edits without touching the text. After false some edits may already be stored, so
    // applied() is not to be used then. Differences outside the parts compared here, such as
    // another frame range, do not give false; editedSceneText() finds them by reading the result
    // back.
    bool collect()
    {
        return objects() && tables(before_.surfaces, after_.surfaces, "surfaces") &&
               tables(before_.filters, after_.filters, "filters");
    }

    std::string applied() const
    {
        std::vector<TextEdit> edits = edits_;
        // Works from the end of the text to its start, so a replacement never shifts an offset
        // still to be used. Of two insertions at the same offset, the one collected later is
        // applied later and so ends up in front.
        std::stable_sort(edits.begin(), edits.end(),
                         [](const TextEdit &a, const TextEdit &b) { return a.begin > b.begin; });
        std::string text(source_.text());
        for (const TextEdit &edit : edits)
            text.replace(edit.begin, edit.end - edit.begin, edit.text);
        return text;
    }

private:
    // The byte range of a value, checked to begin with what its kind begins with.
    bool valueRange(const toml::node *node, char opening, std::size_t &begin,
                    std::size_t &end) const
    {
        if (!node)
            return false;
        begin = source_.offset(node->source().begin);
        end = source_.offset(node->source().end);
        // The first byte shows whether the position really lands on a value of the expected kind.
        // A string may open with either quote, since TOML also has literal strings.
        return begin != SourceText::none && end != SourceText::none && begin < end &&
               (source_.text()[begin] == opening ||
                (opening == '"' && source_.text()[begin] == '\''));
    }

    // Replaces the value with its quotes, so a single-quoted string comes back double-quoted with
    // escapes. False when the key is missing or its value is not a string.
    bool replaceString(const toml::node *node, const std::string &value, const std::string &where)
    {
        std::size_t begin = 0, end = 0;
        if (!valueRange(node, '"', begin, end))
            return false;
        edits_.push_back({begin, end, out_.stringValue(value, where)});
        return true;
    }

    // The lines of a table: the array replaced, or a `lines` key added after the line of
    // `after`, the value that comes before it.
    bool replaceLines(const toml::table &table, const toml::node *after,
                      const std::vector<std::string> &lines, const std::string &where)
    {
        if (const toml::node *node = table.get("lines")) {
            std::size_t begin = 0, end = 0;
            const toml::array *array = node->as_array();
            if (!array || !valueRange(node, '[', begin, end))
                return false;
            if (array->size() == lines.size()) {
                // As many lines as before: only the strings that changed are replaced, in the
                // array's own layout.
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    // Empty when the element is not a string. It then goes on to replaceString(),
                    // which refuses it for its first character.
                    const std::optional<std::string_view> was =
                        (*array)[i].value<std::string_view>();
                    if (was && *was == lines[i])
                        continue;
                    if (!replaceString(&(*array)[i], lines[i],
                                       where + " line " + std::to_string(i + 1)))
                        return false;
                }
                return true;
            }
            // An array written on one line stays on one line; one written a string a line keeps the
            // indentation its strings and its closing bracket had.
            if (source_.text().substr(begin, end - begin).find('\n') == std::string_view::npos) {
                edits_.push_back({begin, end, inlineLines(lines, where)});
                return true;
            }
            // The four blanks linesValue() uses, unless the first string stands on a line with
            // only blanks before it; its own indentation is then taken for every line.
            std::string elementIndent = "    ";
            if (!array->empty())
                if (const std::size_t first = source_.offset((*array)[0].source().begin);
                    first != SourceText::none)
                    if (const auto indent = indentBefore(first))
                        elementIndent = *indent;
            // end lies just past the array, so end - 1 is the closing bracket. If a string shares
            // the bracket's line there is no indentation to take, and the new bracket starts its
            // line.
            const std::string closingIndent = indentBefore(end - 1).value_or("");
            std::string text = "[" + newline_;
            for (std::size_t i = 0; i < lines.size(); ++i)
                text += elementIndent +
                        out_.stringValue(lines[i], where + " line " + std::to_string(i + 1)) + "," +
                        newline_;
            // The whole array is replaced here, so comments between its old strings go too; the
            // branch for an equal number of lines keeps them.
            edits_.push_back({begin, end, text + closingIndent + "]"});
            return true;
        }
        // The table has no `lines` key yet. linesValue() writes bare newlines, which are converted
        // to the line breaks of the file.
        const std::string value = withNewlines(out_.linesValue(lines, where));
        std::size_t begin = 0, end = 0;
        if (!valueRange(after, '"', begin, end))
            return false;
        // Goes in after the whole line, so a comment behind the value before it stays where it
        // was.
        const std::size_t at = source_.lineEnd(end);
        // When the file ends without a line break, one is put first; otherwise the new key would
        // run on behind the server value.
        const bool lastLineOpen = at == source_.text().size() && source_.text().back() != '\n';
        edits_.push_back({at, at, (lastLineOpen ? newline_ : "") + "lines = " + value + newline_});
        return true;
    }

    // The blanks from the start of the line up to `at`, when there is nothing else.
    std::optional<std::string> indentBefore(std::size_t at) const
    {
        const std::size_t start = source_.lineStart(at);
        const std::string_view before = source_.text().substr(start, at - start);
        if (before.find_first_not_of(" \t") != std::string_view::npos)
            return std::nullopt;
        return std::string(before);
    }

    // Two lines a and b give ["a", "b"], and no lines give [].
    std::string inlineLines(const std::vector<std::string> &lines, const std::string &where) const
    {
        std::string text = "[";
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += (i ? ", " : "") +
                    out_.stringValue(lines[i], where + " line " + std::to_string(i + 1));
        return text + "]";
    }

    // Pairs the objects by their place in the list, so an added, removed or renamed object gives
    // false. Of the rest of an object only the displacement is compared.
    bool objects()
    {
        if (before_.objects.size() != after_.objects.size())
            return false;
        const toml::array *tables = root_["objects"].as_array();
        for (std::size_t i = 0; i < after_.objects.size(); ++i) {
            const SceneObject &was = before_.objects[i];
            const SceneObject &is = after_.objects[i];
            // Only a displacement present on both sides can be edited; one that was added or taken
            // away gives false.
            if (was.name != is.name || bool(was.displacement) != bool(is.displacement))
                return false;
            if (!is.displacement || (was.displacement->server == is.displacement->server &&
                                     was.displacement->lines == is.displacement->lines))
                continue;
            // The i-th table stands for the i-th object. A missing array, a short one or an entry
            // that is not a table ends in null, and the edit is given up.
            const toml::table *object =
                tables && i < tables->size() ? (*tables)[i].as_table() : nullptr;
            const toml::table *table = object ? (*object)["displacement"].as_table() : nullptr;
            if (!table)
                return false;
            const std::string where = "object '" + is.name + "'";
            if (was.displacement->server != is.displacement->server &&
                !replaceString(table->get("server"), is.displacement->server,
                               where + " displacement server"))
                return false;
            if (was.displacement->lines != is.displacement->lines &&
                !replaceLines(*table, table->get("server"), is.displacement->lines,
                              "displacement " + is.displacement->server + " of " + where))
                return false;
        }
        return true;
    }

    // The object and surface names tell which surface an entry is for. When they differ at the
    // same place, the entries do not correspond and tables() gives up.
    static bool sameKeys(const SceneSurface &a, const SceneSurface &b)
    {
        return a.object == b.object && a.name == b.name;
    }
    // Filters have nothing that identifies them, so they are paired by place alone: two filters
    // that swap places are edited as two changed entries.
    static bool sameKeys(const PluginLines &, const PluginLines &) { return true; }

    bool changeEntry(const toml::table &table, const SceneSurface &was, const SceneSurface &is)
    {
        if (was.shader != is.shader &&
            !replaceString(table.get("shader"), is.shader, "surface shader"))
            return false;
        // Equal data queues no edit and counts as success; otherwise the result is that of the
        // replacement.
        return was.data == is.data ||
               replaceString(table.get("data"), encodeBase64(is.data), "surface data");
    }
    bool changeEntry(const toml::table &table, const PluginLines &was, const PluginLines &is)
    {
        if (was.server != is.server &&
            !replaceString(table.get("server"), is.server, "filter server"))
            return false;
        return was.lines == is.lines ||
               replaceLines(table, table.get("server"), is.lines, "pixel filter " + is.server);
    }
    // Leaves out the names, which sameKeys() has already compared. Fields added to an entry must
    // be compared here as well, or a change in them queues no edit.
    static bool sameEntry(const SceneSurface &a, const SceneSurface &b)
    {
        return a.shader == b.shader && a.data == b.data;
    }
    static bool sameEntry(const PluginLines &a, const PluginLines &b)
    {
        return a.server == b.server && a.lines == b.lines;
    }

    // Writes the same keys in the same order as formatSceneAs(); a change to one belongs in the
    // other too.
    void putEntry(TomlText &text, const SceneSurface &surface)
    {
        text.arrayHeader("surfaces");
        if (!surface.object.empty())
            text.put("object", surface.object, "surface object");
        text.put("name", surface.name, "surface name");
        text.put("shader", surface.shader, "surface shader");
        text.put("data", encodeBase64(surface.data), "surface data");
    }
    void putEntry(TomlText &text, const PluginLines &filter)
    {
        text.arrayHeader("filters");
        text.put("server", filter.server, "filter server");
        text.putLines("lines", filter.lines, "pixel filter " + filter.server);
    }

    // The entries of [[surfaces]] or [[filters]]: those there are changed in place, the new
    // ones added after the last of their kind.
    template <typename Entry>
    bool tables(const std::vector<Entry> &was, const std::vector<Entry> &is, const char *kind)
    {
        // Entries can be changed or added at the end, but a shorter list is not edited.
        if (is.size() < was.size())
            return false;
        const toml::array *tables = root_[kind].as_array();
        // Entries and tables can be paired by place only when their numbers agree. With no earlier
        // entries the array may be missing, as the loop below then never reads it.
        if (!was.empty() && (!tables || tables->size() != was.size()))
            return false;
        std::size_t lastEnd = 0; // the end of the last value of the kind's last table
        for (std::size_t i = 0; i < was.size(); ++i) {
            const toml::table *table = (*tables)[i].as_table();
            if (!table || !sameKeys(was[i], is[i]))
                return false;
            // toml++ iterates a table by key name and not by place in the file, so the value that
            // ends last has to be searched for among all of them.
            for (const auto &entry : *table) {
                const std::size_t end = source_.offset(entry.second.source().end);
                if (end == SourceText::none)
                    return false;
                lastEnd = std::max(lastEnd, end);
            }
            if (!sameEntry(was[i], is[i]) && !changeEntry(*table, was[i], is[i]))
                return false;
        }
        if (is.size() == was.size())
            return true;
        TomlText added(std::string{});
        for (std::size_t i = was.size(); i < is.size(); ++i)
            putEntry(added, is[i]);
        std::string text = added.take(); // "\n[[kind]]\n...": a blank line before each table
        if (!was.empty()) {
            // The line end is used rather than the value's end, so a comment behind the last value
            // stays in front of the new tables.
            const std::size_t at = source_.lineEnd(lastEnd);
            const std::string_view all = source_.text();
            const std::string opening = at == all.size() && all.back() != '\n' ? newline_ : "";
            edits_.push_back({at, at, opening + withNewlines(text)});
            return true;
        }
        // None of the kind yet: before the first table that a full file puts after them (with
        // the comments above it), or at the end.
        const std::size_t at = firstTableAfter(kind);
        if (at == SourceText::none) {
            const std::string_view all = source_.text();
            const std::string opening = !all.empty() && all.back() != '\n' ? newline_ : "";
            edits_.push_back({all.size(), all.size(), opening + withNewlines(text)});
        } else {
            // substr(1) drops the blank line that the first header began with and one is added at
            // the end instead, so it separates the new tables from what follows. Both happen
            // before the conversion, while a line break is still one byte.
            edits_.push_back({at, at, withNewlines(text.substr(1) + "\n")});
        }
        return true;
    }

    std::size_t firstTableAfter(const std::string &kind) const
    {
        // The two kinds in the order formatSceneAs() writes them. For "surfaces" the first
        // [[filters]] table is looked for; nothing comes after "filters", so that gives none and
        // the new tables go to the end.
        static const char *const order[] = {"surfaces", "filters"};
        bool later = false;
        std::size_t first = SourceText::none;
        for (const char *name : order) {
            // Tested before `later` is updated, so the tables of the kind itself are not
            // considered.
            if (later)
                if (const toml::array *tables = root_[name].as_array(); tables && !tables->empty())
                    first = std::min(first, source_.offset((*tables)[0].source().begin));
            later = later || kind == name;
        }
        return first == SourceText::none ? first : source_.withCommentsAbove(first);
    }

    std::string withNewlines(const std::string &text) const
    {
        // Expects bare newlines, since converting a text twice would double its carriage returns.
        // Line breaks within strings are not affected, as quoted() has already written them as
        // escapes.
        if (newline_ == "\n")
            return text;
        std::string converted;
        for (char c : text)
            converted += c == '\n' ? newline_ : std::string(1, c);
        return converted;
    }

    SourceText source_;
    const toml::table &root_;
    const Scene &before_;
    const Scene &after_;
    // Used for formatting values and for its error messages; no text is gathered in it.
    TomlText out_;
    // The line break for inserted text: CRLF if the original has at least one, else a bare
    // newline.
    std::string newline_;
    std::vector<TextEdit> edits_;
};

// The text of the scene file at `path` as it is now, or nothing when there is none to keep.
std::optional<std::string> existingText(const std::string &path)
{
    // The error_code overloads keep the file system calls from throwing. A missing file, a folder,
    // a file over the size limit and one that cannot be examined all count as nothing to keep.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) > MAX_SCENE_BYTES || error)
        return std::nullopt;
    // Binary mode keeps carriage returns as they are, which the choice of line break and the byte
    // offsets depend on.
    std::ifstream file(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A file that could not be opened is neither good nor at its end, so it gives nothing instead
    // of an empty text.
    if (!file.good() && !file.eof())
        return std::nullopt;
    return text;
}

} // namespace

// Parses the original, edits in the differences and reads the result back to check it. An empty
// result means the edit is not possible and the caller has to write the file whole. Error messages
// and parsing use the file name held in the scene.
std::string editedSceneText(std::string_view original, const Scene &scene)
{
    constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";
    const bool marked = original.substr(0, byteOrderMark.size()) == byteOrderMark;
    const std::string_view text = marked ? original.substr(byteOrderMark.size()) : original;
    try {
        // The text is parsed twice: parseScene() gives the values to compare, and toml::parse()
        // the places where they stand.
        const Scene before = parseScene(text, scene.fileName);
        const toml::table root = toml::parse(text, scene.fileName);
        SceneTextEditor editor(text, root, before, scene, scene.fileName);
        if (!editor.collect())
            return {};
        // Both sides of the check below are parsed and formatted anew, so layout and comments do
        // not count, while a difference collect() passes over, such as a new last frame, does.
        const std::string edited = editor.applied();
        // The edited text must read back as the scene a full rewrite gives; anything else the
        // edit missed makes the file be written whole.
        if (formatScene(parseScene(edited, scene.fileName)) !=
            formatScene(parseScene(formatScene(scene), scene.fileName)))
            return {};
        return (marked ? std::string(byteOrderMark) : std::string()) + edited;
    } catch (const toml::parse_error &) {
        return {};
    } catch (const SceneError &) {
        // A string in the scene that is not UTF-8 ends up here as well. saveScene() then formats
        // the scene whole, which throws the error again, this time to its caller.
        return {};
    }
}

std::string formatScene(const Scene &scene)
{
    return formatSceneAs(scene, scene.fileName);
}

void saveScene(const Scene &scene, const std::string &path)
{
    // The file as its author wrote it, with only what changed edited in; a file that is not
    // there yet, or that the edit cannot keep, is written whole.
    std::string text;
    if (const std::optional<std::string> original = existingText(path)) {
        // A copy, because the file name in the scene may differ from the path being saved to; the
        // caller's scene keeps its own.
        Scene named = scene;
        named.fileName = path;
        text = editedSceneText(*original, named);
    }
    // Empty when there was no file or the edit gave up. The text from formatSceneAs() is never
    // empty, since it starts with a comment line.
    if (text.empty())
        text = formatSceneAs(scene, path);
    try {
        // Opened only once the text is complete, so a scene that cannot be formatted leaves the
        // file on disk as it was.
        AtomicFile file(path);
        file.write(text);
        file.commit();
    } catch (const MeshError &e) {
        // Turned into the type that formatting errors have too, so a caller can catch both as
        // SceneError.
        throw SceneError(path + ": cannot save the scene: " + e.problem());
    }
}

} // namespace kempt::host
