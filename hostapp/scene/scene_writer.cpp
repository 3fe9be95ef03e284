// Writing scene files. The text is made here rather than by the TOML library so that the tables
// come in the order a reader expects (scene, camera, lights, objects, images, surfaces,
// filters) and each plug-in line stands on a line of its own.
#include "hostapp/scene/base64.h"
#include "hostapp/scene/scene_file.h"

#include "hostapp/mesh/file_io.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

namespace kempt::host {

namespace {

/// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isUtf8(std::string_view text)
{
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
        if (i + follow >= text.size())
            return false;
        for (int k = 1; k <= follow; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[follow] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += follow + 1;
    }
    return true;
}

class TomlText {
public:
    explicit TomlText(std::string fileName) : fileName_(std::move(fileName)) {}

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
        if (lines.empty()) {
            text_ += std::string(key) + " = []\n";
            return;
        }
        text_ += std::string(key) + " = [\n";
        for (std::size_t i = 0; i < lines.size(); ++i)
            text_ += "    " + quoted(lines[i], where + " line " + std::to_string(i + 1)) + ",\n";
        text_ += "]\n";
    }

private:
    /// The shortest text that reads back as the same double; always with a point or an exponent,
    /// so TOML takes it as a floating-point number.
    static std::string number(double value)
    {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        std::string text(buffer, result.ptr);
        if (text.find_first_of(".en") == std::string::npos)
            text += ".0";
        return text;
    }

    /// A TOML basic string.
    std::string quoted(const std::string &value, const std::string &where) const
    {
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
    const Channel<Vec3> *vector = nullptr;
    const Channel<double> *scalar = nullptr;
    bool writeConstant = true; // false: the constant is the default and is left out
};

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
        if (frame == std::trunc(frame) && std::fabs(frame) < 1e9)
            out.put("frame", static_cast<int>(frame));
        else
            out.put("frame", frame);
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

std::vector<ChannelOut> motionChannels(const Motion &motion)
{
    return {{"position", &motion.position, nullptr, !isZero(motion.position.value)},
            {"rotation", &motion.rotation, nullptr, !isZero(motion.rotation.value)},
            {"scaling", &motion.scaling, nullptr, !isOne(motion.scaling.value)}};
}

void putCommon(TomlText &out, const ItemCommon &item, const std::string &where)
{
    out.put("name", item.name, where + " name");
    if (!item.parent.empty())
        out.put("parent", item.parent, where + " parent");
}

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
    cameraChannels.push_back(
        {camera.lensKind == LensKind::Fov ? "fov" : "zoom", nullptr, &camera.lens});
    putConstants(out, cameraChannels);
    out.put("focal_distance", camera.focalDistance);
    putKeys(out, "camera", cameraChannels);

    for (std::size_t i = 0; i < scene.lights.size(); ++i) {
        const SceneLight &light = scene.lights[i];
        const std::string where = "light " + std::to_string(i + 1);
        out.arrayHeader("lights");
        putCommon(out, light, where);
        out.put("type", std::string(lightTypeName(light.type)), where);
        std::vector<ChannelOut> channels = motionChannels(light.motion);
        channels.push_back({"color", &light.color});
        channels.push_back({"intensity", nullptr, &light.intensity});
        putConstants(out, channels);
        if (light.off)
            out.put("off", true);
        if (light.noDiffuse)
            out.put("no_diffuse", true);
        if (!light.shadows)
            out.put("shadows", false);
        const SceneLight defaults;
        if (light.coneAngle != defaults.coneAngle)
            out.put("cone_angle", light.coneAngle);
        if (light.edgeAngle != defaults.edgeAngle)
            out.put("edge_angle", light.edgeAngle);
        if (light.falloffDistance != 0.0)
            out.put("falloff_distance", light.falloffDistance);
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
        putConstants(out, channels);
        if (object.displacement) {
            out.header("objects.displacement");
            out.put("server", object.displacement->server, where + " displacement server");
            out.putLines("lines", object.displacement->lines,
                         "displacement " + object.displacement->server + " of " + where);
        }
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
        if (!surface.object.empty())
            out.put("object", surface.object, "surface object");
        out.put("name", surface.name, "surface name");
        out.put("shader", surface.shader, "surface shader");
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

std::string formatScene(const Scene &scene)
{
    return formatSceneAs(scene, scene.fileName);
}

void saveScene(const Scene &scene, const std::string &path)
{
    const std::string text = formatSceneAs(scene, path);
    try {
        AtomicFile file(path);
        file.write(text);
        file.commit();
    } catch (const MeshError &e) {
        throw SceneError(path + ": cannot save the scene: " + e.problem());
    }
}

} // namespace kempt::host
