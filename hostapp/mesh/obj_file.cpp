/*
 * Converts OBJ text to a mesh and back. Reading is one pass: ObjParser splits the text into
 * statements, appends points and polygons as it meets them, and checks references to later
 * vertices once the text is used up; the material libraries it collected are applied afterwards.
 * Writing checks names, indices and coordinates before the first byte goes out, then formats
 * through TextOut into a sink, which is a string or a file. The loops that write rely on those
 * checks and index the mesh without testing again.
 */
#include "hostapp/mesh/obj_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "hostapp/mesh/file_io.h"
#include "hostapp/mesh/material_library.h"
#include "hostapp/mesh/message_text.h"
#include "hostapp/mesh/name_encoding.h"
#include "hostapp/mesh/obj_text.h"

namespace kempt::host {

using obj_text::nextToken;
using obj_text::nextValue;
using obj_text::trimmed;

namespace {

std::string shown(std::string_view token)
{
    std::string text = "\"";
    text += escapedBytes(token);
    text += '"';
    return text;
}

// A vertex index used before the line that defines its vertex; checked at the end.
struct ForwardUse {
    // Kept because line_ has moved on by the time the check runs.
    std::size_t line;
    std::uint32_t index;
};

// Good for one parse: parse() moves the mesh out, and materialLibraries() is filled only once it
// has run. The text and the file name are held by reference, so both must outlive the parser.
class ObjParser {
public:
    ObjParser(std::string_view text, const std::string &fileName) : text_(text), fileName_(fileName)
    {
    }

    Mesh parse()
    {
        std::string joined; // a statement continued over lines ending in a backslash
        std::size_t pos = text_.starts_with("\xEF\xBB\xBF") ? 3 : 0; // a UTF-8 byte order mark
        std::size_t lineNumber = 0;
        while (pos < text_.size()) {
            std::size_t end = text_.find('\n', pos);
            if (end == std::string_view::npos)
                end = text_.size();
            std::string_view line = text_.substr(pos, end - pos);
            pos = end + 1;
            ++lineNumber;
            // The carriage return goes first, or a backslash before a CRLF line end would not be
            // seen as the last character.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            // A continued statement keeps the number of its first line, so errors point to where
            // it begins.
            if (joined.empty())
                line_ = lineNumber;
            // A comment that ends in a backslash must not swallow the line after it. Within a
            // continued statement a leading # does not count as a comment line.
            const bool comment = joined.empty() && trimmed(line).starts_with('#');
            if (!comment && !line.empty() && line.back() == '\\') {
                joined.append(line.substr(0, line.size() - 1));
                // The blank stands in for the line break, so "f 1 2\" followed by "3 4" becomes "f
                // 1 2 3 4" and not "f 1 23 4". It also leaves `joined` non-empty after a line
                // holding just a backslash, which is how the next line is known to be a
                // continuation.
                joined += ' ';
                continue;
            }
            if (!joined.empty()) {
                joined.append(line);
                statement(joined);
                joined.clear();
            } else {
                statement(line);
            }
        }
        // The text ended on a continued line; what was gathered still counts as a statement.
        if (!joined.empty())
            statement(joined);
        // Only now is the number of vertices final.
        checkForwardUses();
        if (mesh_.points.empty() && mesh_.polygons.empty())
            throw MeshError("not an OBJ mesh: no vertex and no face", fileName_);
        // A member is not moved implicitly on return; without the move the whole mesh would be
        // copied.
        return std::move(mesh_);
    }

    const std::vector<std::string> &materialLibraries() const { return materialLibraries_; }

private:
    [[noreturn]] void fail(const std::string &problem) const { failAt(line_, problem); }

    [[noreturn]] void failAt(std::size_t line, const std::string &problem) const
    {
        throw MeshError(problem, "line " + std::to_string(line) + " of " + fileName_);
    }

    void statement(std::string_view line)
    {
        std::string_view rest = line;
        const std::string_view keyword = nextToken(rest);
        if (keyword.empty() || keyword.front() == '#')
            return;
        if (keyword == "v") {
            vertex(rest);
        } else if (keyword == "f") {
            face(rest);
        } else if (keyword == "l") {
            polyline(rest);
        } else if (keyword == "p") {
            pointElements(rest);
        } else if (keyword == "usemtl") {
            // The name is the rest of the line, so it may contain blanks: "usemtl dark red" names
            // the surface "dark red". The files after mtllib, in contrast, are separate tokens.
            const std::string_view name = trimmed(rest);
            if (name.empty())
                fail("usemtl without a material name");
            checkName(name, "material");
            // The surface is added here even if no polygon ever uses it. The writer depends on
            // this when it names all surfaces up front to fix their order.
            currentSurface_ = surfaceFor(name);
        } else if (keyword == "o") {
            // An object without a name starts no part.
            if (const std::string_view name = trimmed(rest); !name.empty()) {
                checkName(name, "object");
                // A part stores the counts reached so far, which are the indices of the next point
                // and polygon. After 8 points and 6 polygons it starts at point 8 and polygon 6.
                // The current surface carries over into the new part.
                mesh_.parts.push_back(
                    {std::string(name), mesh_.points.size(), mesh_.polygons.size()});
            }
        } else if (keyword == "mtllib") {
            for (std::string_view file = nextToken(rest); !file.empty(); file = nextToken(rest)) {
                materialLibraries_.emplace_back(file);
            }
        }
        // Normals, texture coordinates, groups, smoothing and free-form geometry are not kept.
    }

    void checkName(std::string_view name, const char *what) const
    {
        if (name.find('\0') != std::string_view::npos)
            fail(std::string("the ") + what + " name " + shown(name) + " holds a zero byte");
    }

    // std::from_chars takes no leading plus sign, so one is removed first. It stops at the first
    // character it cannot use, hence the test that the whole token was consumed: "1.5x" fails.
    // Words such as "inf" and "nan" do parse, which is why vertex() tests for finite values
    // itself.
    double number(std::string_view token, const char *what) const
    {
        std::string_view digits = token;
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        double value = 0.0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
            fail(std::string(what) + ": " + shown(token) + " is not a number");
        }
        return value;
    }

    void vertex(std::string_view rest)
    {
        double xyz[3] = {};
        int count = 0;
        for (std::string_view token = nextValue(rest); !token.empty(); token = nextValue(rest)) {
            const double value = number(token, "vertex coordinate");
            // Values after the third must still be numbers, but they are dropped and so may be
            // infinite or NaN. They are counted, though only a count below three matters.
            if (count < 3 && !std::isfinite(value))
                fail("vertex coordinate " + shown(token) + " is not a finite number");
            if (count < 3)
                xyz[count] = value;
            ++count;
        }
        if (count < 3)
            fail("a vertex needs x, y and z; this one has " + std::to_string(count));
        // OBJ is right-handed, the host left-handed: z changes sign.
        mesh_.points.push_back({xyz[0], xyz[1], -xyz[2]});
    }

    // The point index of one v, v/vt, v//vn or v/vt/vn reference.
    std::uint32_t pointIndex(std::string_view token)
    {
        // Without a slash the position is npos, and substr then yields the whole token.
        const std::size_t slash = token.find('/');
        const std::string_view part = token.substr(0, slash);
        if (slash != std::string_view::npos)
            checkAttributeIndices(token, token.substr(slash + 1));
        long long value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || error != std::errc() || end != part.data() + part.size()) {
            fail("vertex reference " + shown(token) + " does not start with a whole number");
        }
        if (value == 0)
            fail("vertex index 0 in " + shown(token) + "; OBJ indices start at 1");
        const long long defined = static_cast<long long>(mesh_.points.size());
        if (value < 0) {
            // Relative indices count back from the vertices defined so far: with 8 of them, -1
            // gives index 7, -8 gives index 0 and -9 is refused. They can therefore never refer to
            // a later vertex.
            if (-value > defined) {
                fail("relative vertex index " + std::to_string(value) +
                     " reaches before the first of the " + std::to_string(defined) +
                     " vertices defined so far");
            }
            return static_cast<std::uint32_t>(defined + value);
        }
        // The largest accepted value, 0xFFFFFFFF, becomes index 0xFFFFFFFE, so the narrowing below
        // loses nothing.
        if (value > 0xFFFFFFFFLL)
            fail("vertex index " + std::to_string(value) + " is too large");
        const auto index = static_cast<std::uint32_t>(value - 1);
        // Not an error yet, as the vertex may follow. With 3 vertices defined, "5" is stored as
        // index 4 together with its line, and checkForwardUses() decides at the end.
        if (index >= mesh_.points.size())
            forwardUses_.push_back({line_, index});
        return index;
    }

    // Texture and normal indices are not kept, but must be well-formed.
    void checkAttributeIndices(std::string_view token, std::string_view attributes) const
    {
        int parts = 0;
        while (true) {
            const std::size_t slash = attributes.find('/');
            const std::string_view part = attributes.substr(0, slash);
            long long value = 0;
            const auto [end, error] =
                std::from_chars(part.data(), part.data() + part.size(), value);
            const bool wellFormed = error == std::errc() && end == part.data() + part.size();
            // `attributes` is the text after the first slash, taken apart at each further slash.
            // An empty part passes only in first place, as in 3//5; "3/4/" fails on its empty
            // second part and "3/4/5/6" on its third. The values are not compared with any count,
            // since nothing is looked up by them.
            if (++parts > 2 || (!part.empty() && !wellFormed) || (part.empty() && parts == 2)) {
                fail("vertex reference " + shown(token) +
                     " is not of the form v, v/vt, v//vn or v/vt/vn");
            }
            if (slash == std::string_view::npos)
                return;
            attributes.remove_prefix(slash + 1);
        }
    }

    // The result is the shared scratch_ buffer, reused to save an allocation per statement. It
    // holds until the next call, and the caller may change it in place, as face() does.
    std::vector<std::uint32_t> &references(std::string_view rest)
    {
        scratch_.clear();
        for (std::string_view token = nextValue(rest); !token.empty(); token = nextValue(rest)) {
            scratch_.push_back(pointIndex(token));
        }
        return scratch_;
    }

    std::uint32_t surfaceFor(std::string_view name)
    {
        // The size of the surface list is the index a new surface will get. For a name seen
        // before, try_emplace ignores it and returns the earlier index, so repeating a `usemtl`
        // adds no duplicate.
        const auto [found, added] = surfaceIndex_.try_emplace(
            std::string(name), static_cast<std::uint32_t>(mesh_.surfaces.size()));
        if (added)
            mesh_.surfaces.push_back(MeshSurface{std::string(name), {}});
        return found->second;
    }

    // "Default" is created at the first polygon that needs it, so a file that names its materials
    // first gets no extra surface. Going through surfaceFor() means a later "usemtl Default"
    // selects this same surface.
    std::uint32_t polygonSurface()
    {
        if (!currentSurface_)
            currentSurface_ = surfaceFor("Default");
        return *currentSurface_;
    }

    // With z mirrored, a face keeps its front side only with its vertices in reverse order.
    void face(std::string_view rest)
    {
        auto &indices = references(rest);
        if (indices.empty())
            fail("a face without vertices");
        // "f 1 2 3 4" is stored as 3 2 1 0. The writer reverses again, which restores the file's
        // order, starting vertex included.
        std::reverse(indices.begin(), indices.end());
        addPolygon(mesh_, indices, polygonSurface());
    }

    void polyline(std::string_view rest)
    {
        const auto &indices = references(rest);
        if (indices.size() < 2) {
            fail("a line needs at least two vertices; this one has " +
                 std::to_string(indices.size()));
        }
        const std::uint32_t surface = polygonSurface();
        // Neighbouring segments share a point: "l 1 2 3" gives the polygons 0 1 and 1 2. The order
        // is not reversed, since a line has no front side.
        for (std::size_t i = 0; i + 1 < indices.size(); ++i) {
            addPolygon(mesh_, std::span<const std::uint32_t>(indices.data() + i, 2), surface);
        }
    }

    void pointElements(std::string_view rest)
    {
        const auto &indices = references(rest);
        if (indices.empty())
            fail("a point statement without vertices");
        const std::uint32_t surface = polygonSurface();
        for (const std::uint32_t &index : indices)
            addPolygon(mesh_, {&index, 1}, surface);
    }

    void checkForwardUses() const
    {
        // The polygons already hold these indices. Throwing here, before parse() returns, keeps a
        // mesh with an index past its points from reaching the caller.
        for (const ForwardUse &use : forwardUses_) {
            if (use.index >= mesh_.points.size()) {
                failAt(use.line, "vertex index " + std::to_string(use.index + 1) + " is past the " +
                                     std::to_string(mesh_.points.size()) + " vertices of the file");
            }
        }
    }

    std::string_view text_;
    const std::string &fileName_;
    std::size_t line_ = 0;
    Mesh mesh_;
    // Empty until the first `usemtl` or the first polygon.
    std::optional<std::uint32_t> currentSurface_;
    std::unordered_map<std::string, std::uint32_t> surfaceIndex_;
    std::vector<std::uint32_t> scratch_;
    std::vector<ForwardUse> forwardUses_;
    std::vector<std::string> materialLibraries_;
};

// --- Writing -----------------------------------------------------------------------------------

using TextSink = std::function<void(const char *, std::size_t)>;

// Text for a large file, formatted straight into a buffer of a few megabytes that goes to the
// sink whole: numbers with std::to_chars, no string per line.
class TextOut {
public:
    explicit TextOut(TextSink sink) : sink_(std::move(sink)), buffer_(new char[CAPACITY]) {}

    void text(std::string_view text)
    {
        // used_ never exceeds CAPACITY, so the subtraction cannot wrap. Text longer than the whole
        // buffer goes straight to the sink, after a flush that keeps the output in order.
        if (text.size() > CAPACITY - used_) {
            flush();
            if (text.size() > CAPACITY) {
                sink_(text.data(), text.size());
                return;
            }
        }
        std::memcpy(buffer_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }

    void put(char c)
    {
        room(1);
        buffer_[used_++] = c;
    }

    // "v x y z\n", each coordinate in the shortest form that reads back to the same double.
    void vertex(double x, double y, double z)
    {
        // Reserves 100 bytes. At most 77 are used: three numbers of up to 24 characters, three
        // blanks, the "v" and the line break.
        room(3 * MAX_NUMBER + 4);
        char *at = buffer_.get() + used_;
        *at++ = 'v';
        for (const double value : {x, y, z}) {
            *at++ = ' ';
            // The shortest form is what to_chars writes when given no precision. The error code is
            // not looked at because the room reserved above fits any double.
            at = std::to_chars(at, at + MAX_NUMBER, value).ptr;
        }
        *at++ = '\n';
        used_ = static_cast<std::size_t>(at - buffer_.get());
    }

    // " N"
    void index(std::uint64_t value)
    {
        room(MAX_NUMBER + 1);
        char *at = buffer_.get() + used_;
        *at++ = ' ';
        at = std::to_chars(at, at + MAX_NUMBER, value).ptr;
        used_ = static_cast<std::size_t>(at - buffer_.get());
    }

    // Nothing is flushed on destruction, so the user of the class must call this last or lose the
    // end of the text.
    void flush()
    {
        sink_(buffer_.get(), used_);
        used_ = 0;
    }

private:
    static constexpr std::size_t CAPACITY = std::size_t{4} << 20;
    static constexpr std::size_t MAX_NUMBER = 32; // the longest double to_chars writes is 24

    // Makes `size` bytes available, if need be by emptying the buffer; `size` must not exceed
    // CAPACITY. The callers then write without further bounds checks.
    void room(std::size_t size)
    {
        if (CAPACITY - used_ < size)
            flush();
    }

    TextSink sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

// What OBJ and MTL cannot hold in a name that runs to the end of its line: the reader trims
// blanks at both ends, a backslash at the end continues the line, and a zero byte or a line
// break ends the name early in other readers. Empty when the name can be written.
std::string nameProblem(std::string_view name)
{
    // This test comes first because name.back() below needs a name that is not empty. The returned
    // phrases continue a sentence that begins with the quoted name.
    if (trimmed(name).empty())
        return "is empty";
    if (name.find_first_of("\r\n") != std::string_view::npos)
        return "holds a line break";
    if (name.find('\0') != std::string_view::npos)
        return "holds a zero byte";
    if (trimmed(name).size() != name.size())
        return "starts or ends with a blank, which OBJ readers drop";
    if (name.back() == '\\')
        return "ends with a backslash, which OBJ readers take for a line continuation";
    return {};
}

// The names as written, UTF-8; checks that each can be written and that no two become one.
std::vector<std::string> writtenNames(const Mesh &mesh, const std::string &path)
{
    auto fail = [&](const std::string &problem) { throw MeshError(problem, "writing " + path); };
    std::vector<std::string> names;
    names.reserve(mesh.surfaces.size());
    std::unordered_map<std::string_view, std::size_t> seen;
    for (std::size_t i = 0; i < mesh.surfaces.size(); ++i) {
        const std::string &name = mesh.surfaces[i].name;
        if (const std::string problem = nameProblem(name); !problem.empty())
            fail("surface name " + quotedName(name) + " " + problem +
                 "; rename the surface or write .lwo");
        names.push_back(utf8Name(name));
    }
    // A second loop, because the keys of `seen` are views into `names`, which must not grow or
    // move its strings any more.
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Names that differ in the mesh can meet once converted: the single byte E9 and the pair
        // C3 A9 are both written as C3 A9. The reader would then merge the two surfaces into one.
        const auto [first, added] = seen.emplace(names[i], i);
        if (!added) {
            fail("surfaces " + std::to_string(first->second) + " and " + std::to_string(i) +
                 " have the same name in OBJ, " + quotedName(names[i]));
        }
    }
    return names;
}

void checkWritable(const Mesh &mesh, const std::string &path)
{
    auto fail = [&](const std::string &problem) { throw MeshError(problem, "writing " + path); };
    for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        const MeshPoint &p = mesh.points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            fail("point " + std::to_string(i) + " has a coordinate that is not a finite number");
    }
    for (std::size_t i = 0; i < mesh.polygons.size(); ++i) {
        const MeshPolygon &polygon = mesh.polygons[i];
        const std::string name = "polygon " + std::to_string(i);
        if (polygon.pointCount == 0)
            fail(name + " has no points");
        // Subtracting, after the first test has ruled out a negative result, avoids a sum that
        // could wrap. In a list of 12, a polygon of 3 points starting at 10 fails, as only 2
        // remain.
        if (polygon.firstPoint > mesh.polygonPoints.size() ||
            polygon.pointCount > mesh.polygonPoints.size() - polygon.firstPoint) {
            fail(name + " runs past the end of the mesh's polygon point list");
        }
        if (polygon.surface >= mesh.surfaces.size()) {
            fail(name + " uses surface " + std::to_string(polygon.surface) + ", but the mesh has " +
                 std::to_string(mesh.surfaces.size()) + " surfaces");
        }
        // Reads the polygon's range in the point list, so it has to follow the range test above.
        for (const std::uint32_t index : pointsOf(mesh, polygon)) {
            if (index >= mesh.points.size()) {
                fail(name + " uses point " + std::to_string(index) + ", but the mesh has " +
                     std::to_string(mesh.points.size()) + " points");
            }
        }
    }
    // The starts of the part before. Equal starts are allowed and make an empty part; a start that
    // went backwards would give the writer overlapping ranges, since it ends each part where the
    // next begins.
    std::size_t point = 0;
    std::size_t polygon = 0;
    for (std::size_t i = 0; i < mesh.parts.size(); ++i) {
        const MeshPart &part = mesh.parts[i];
        if (const std::string problem = nameProblem(part.name); !problem.empty())
            fail("part name " + quotedName(part.name) + " " + problem);
        if (part.firstPoint < point || part.firstPoint > mesh.points.size() ||
            part.firstPolygon < polygon || part.firstPolygon > mesh.polygons.size()) {
            fail("part " + std::to_string(i) + " " + quotedName(part.name) +
                 " does not start after the part before it and within the mesh");
        }
        point = part.firstPoint;
        polygon = part.firstPolygon;
    }
}

// The surface list reads back in its own order when the polygons first use the surfaces in
// that order and use them all; otherwise every name is named once up front.
bool surfacesNeedListing(const Mesh &mesh)
{
    std::uint32_t next = 0; // the surface a first use must name next
    std::vector<bool> used(mesh.surfaces.size(), false);
    for (const MeshPolygon &polygon : mesh.polygons) {
        // Indexing by surface needs the range test in checkWritable() to have passed. With three
        // surfaces, polygons on 0 0 1 0 2 need no listing; 0 2 does, because 1 was due, and so
        // does 0 1, because 2 is never used.
        if (used[polygon.surface])
            continue;
        if (polygon.surface != next)
            return true;
        used[polygon.surface] = true;
        ++next;
    }
    return next != mesh.surfaces.size();
}
} // namespace

Mesh parseObj(std::string_view text, const std::string &fileName, const std::string &materialDir)
{
    ObjParser parser(text, fileName);
    Mesh mesh = parser.parse();
    // Libraries come last because they fill in surfaces, and that list is complete only after the
    // parse.
    applyMaterialLibraries(mesh, parser.materialLibraries(), materialDir);
    return mesh;
}

Mesh readObj(const std::string &path)
{
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    return parseObj(text, path, folderOf(path));
}

namespace {

// The OBJ text, the library named `materialPath` beside it when the mesh has surfaces.
void writeObjText(const Mesh &mesh, const std::vector<std::string> &names,
                  const std::string &materialPath, TextSink sink)
{
    TextOut out(std::move(sink));
    out.text("# " + std::to_string(mesh.points.size()) + " points, " +
             std::to_string(mesh.polygons.size()) + " polygons, " +
             std::to_string(mesh.surfaces.size()) +
             " surfaces; z and face order mirrored from the host's left-handed coordinates\n");
    if (!mesh.surfaces.empty())
        out.text("mtllib " + fileNameOf(materialPath) + '\n');
    std::optional<std::uint32_t> current;
    if (surfacesNeedListing(mesh)) {
        for (const std::string &name : names)
            out.text("usemtl " + name + '\n');
        // The listing leaves the last surface selected for a reader, so polygons on it that follow
        // directly need no `usemtl`. A listing is needed only when there are surfaces, so the
        // subtraction cannot wrap.
        current = static_cast<std::uint32_t>(mesh.surfaces.size() - 1);
    }
    // The points and polygons before the first part, then each part under its `o` line.
    for (std::size_t part = 0; part <= mesh.parts.size(); ++part) {
        // Step 0 covers what precedes the first part and step k covers parts[k - 1], up to the
        // start of the next part or the end of the mesh. With parts starting at points 0 and 8 of
        // 12, the steps write nothing, then points 0 to 7, then 8 to 11.
        const std::size_t pointEnd =
            part < mesh.parts.size() ? mesh.parts[part].firstPoint : mesh.points.size();
        const std::size_t polygonEnd =
            part < mesh.parts.size() ? mesh.parts[part].firstPolygon : mesh.polygons.size();
        const std::size_t pointStart = part == 0 ? 0 : mesh.parts[part - 1].firstPoint;
        const std::size_t polygonStart = part == 0 ? 0 : mesh.parts[part - 1].firstPolygon;
        if (part > 0) {
            out.text("o " + utf8Name(mesh.parts[part - 1].name) + '\n');
            current.reset(); // each object names its own materials
        }
        // Points keep their mesh order across the parts, so a point's number in the file is its
        // mesh index plus one. A polygon may use points of a later part; the reader accepts that
        // as a forward use.
        for (std::size_t i = pointStart; i < pointEnd; ++i) {
            const MeshPoint &p = mesh.points[i];
            out.vertex(p.x, p.y, -p.z);
        }
        for (std::size_t i = polygonStart; i < polygonEnd; ++i) {
            const MeshPolygon &polygon = mesh.polygons[i];
            // An empty optional differs from every value, so the first polygon of each part writes
            // its `usemtl`.
            if (polygon.surface != current) {
                out.text("usemtl " + names[polygon.surface] + '\n');
                current = polygon.surface;
            }
            const std::uint32_t *indices = mesh.polygonPoints.data() + polygon.firstPoint;
            const std::uint32_t count = polygon.pointCount;
            if (count >= 3) {
                out.put('f');
                // Counts down with an unsigned index: the test sees k before the decrement, so the
                // body runs for count - 1 to 0. Points 0 1 2 come out as "f 3 2 1". Adding 1 in 64
                // bits keeps the largest index from wrapping to 0.
                for (std::uint32_t k = count; k-- > 0;)
                    out.index(std::uint64_t{indices[k]} + 1);
            } else {
                // checkWritable() has refused polygons without points, so anything but 2 here is
                // 1.
                out.put(count == 2 ? 'l' : 'p');
                for (std::uint32_t k = 0; k < count; ++k)
                    out.index(std::uint64_t{indices[k]} + 1);
            }
            out.put('\n');
        }
    }
    out.flush();
}

// The surfaces' names as written, after checking that everything can be written.
std::vector<std::string> checkedNames(const Mesh &mesh, const std::string &path,
                                      const std::string &materialPath)
{
    std::vector<std::string> names = writtenNames(mesh, path);
    checkWritable(mesh, path);
    // Happens when the target itself has the library's extension. Without surfaces no library is
    // written, so there is no clash.
    if (!mesh.surfaces.empty() && materialPath == path)
        throw MeshError("the OBJ file would overwrite its own material library", "writing " + path);
    return names;
}

} // namespace

ObjText encodeObj(const Mesh &mesh, const std::string &path)
{
    const std::string materialPath = materialPathFor(path);
    const std::vector<std::string> names = checkedNames(mesh, path, materialPath);
    ObjText text;
    writeObjText(mesh, names, materialPath,
                 [&](const char *bytes, std::size_t size) { text.obj.append(bytes, size); });
    if (!mesh.surfaces.empty())
        text.materials = materialLibraryText(mesh, names);
    return text;
}

void writeObj(const Mesh &mesh, const std::string &path)
{
    const std::string materialPath = materialPathFor(path);
    // All checks run before either file is opened, so a refused mesh leaves no trace on disk.
    const std::vector<std::string> names = checkedNames(mesh, path, materialPath);
    AtomicFile file(path);
    std::optional<AtomicFile> materials;
    if (!mesh.surfaces.empty()) {
        materials.emplace(materialPath);
        materials->write(materialLibraryText(mesh, names));
    }
    writeObjText(mesh, names, materialPath,
                 [&](const char *bytes, std::size_t size) { file.write(bytes, size); });
    // Both files are finished before either is committed, so a failure while finishing replaces
    // neither target. The library is committed first, so that the new OBJ file does not appear
    // before the library it names.
    file.finish();
    if (materials) {
        materials->finish();
        materials->commit();
    }
    file.commit();
}

} // namespace kempt::host
