/*
 * Turns a mesh into the bytes of an LWOB object and writes them to disk. The encoder converts the
 * surface names, checks the mesh, then builds one buffer in file order: FORM header, SRFS, PNTS,
 * POLS and a SURF per surface. Size fields go in as zeros and are patched once their contents are
 * known. The narrowing casts in the write steps rely on the checks having run first. The file is
 * touched only when the buffer is complete, so a refused mesh leaves it alone.
 */
#include "hostapp/mesh/lwob.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

#include "hostapp/mesh/big_endian.h"
#include "hostapp/mesh/file_io.h"
#include "hostapp/mesh/message_text.h"
#include "hostapp/mesh/name_encoding.h"
#include "hostapp/mesh/surface_look.h"

namespace kempt::host {

namespace {

constexpr std::uint64_t MAX_CHUNK_SIZE = std::numeric_limits<std::uint32_t>::max();

// Good for one encode() call, which appends to names_ and gives out_ away. It holds references to
// the mesh and the file name, so both must outlive it.
class LwobEncoder {
public:
    LwobEncoder(const Mesh &mesh, const std::string &fileName) : mesh_(mesh), fileName_(fileName) {}

    std::vector<std::uint8_t> encode()
    {
        // Names are converted first because checkLimits looks for duplicates among the converted
        // names and sizeBound adds up their lengths.
        names_.reserve(mesh_.surfaces.size());
        for (const MeshSurface &surface : mesh_.surfaces)
            names_.push_back(latin1Name(surface.name));
        checkLimits();
        out_.reserve(sizeBound());
        out_.insert(out_.end(), {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'L', 'W', 'O', 'B'});
        // SRFS comes before POLS, whose surface indices refer to it, and POLS follows PNTS
        // directly: the Modeler plug-in's clip-object reader finds POLS by scanning the 16-bit
        // words after the points.
        writeSurfaceNames();
        writePoints();
        writePolygons();
        for (std::size_t i = 0; i < mesh_.surfaces.size(); ++i)
            writeSurface(names_[i], mesh_.surfaces[i]);
        // The FORM size leaves out the FORM tag and the size field itself but counts the LWOB tag
        // and the pad bytes. An empty mesh gives 12 + 3 * 8 = 36 bytes and a size of 28.
        const std::uint64_t formSize = out_.size() - 8;
        if (formSize > MAX_CHUNK_SIZE)
            fail("the object would be larger than 4 GiB");
        patchU4(4, static_cast<std::uint32_t>(formSize));
        return std::move(out_);
    }

private:
    [[noreturn]] void fail(const std::string &problem) const
    {
        throw MeshError(problem, "writing " + fileName_);
    }

    void checkLimits() const
    {
        const std::size_t pointCount = mesh_.points.size();
        if (pointCount > LWOB_MAX_POINTS) {
            fail("too many points for LWOB: " + std::to_string(pointCount) +
                 "; LWOB point indices are 16-bit, so an object holds at most 65,536 points;"
                 " write the mesh as .obj instead");
        }
        // The sign of the 16-bit surface field marks polygons with details, which leaves 1 to
        // 32,767 for surface numbers.
        if (mesh_.surfaces.size() > LWOB_MAX_SURFACES) {
            fail("too many surfaces for LWOB: " + std::to_string(mesh_.surfaces.size()) +
                 "; LWOB surface indices are 16-bit, so an object holds at most 32,767 surfaces;"
                 " write the mesh as .obj instead");
        }
        for (std::size_t i = 0; i < pointCount; ++i) {
            const MeshPoint &p = mesh_.points[i];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                fail("point " + std::to_string(i) +
                     " has a coordinate that is not a finite number");
            }
            if (!fitsFloat(p.x) || !fitsFloat(p.y) || !fitsFloat(p.z)) {
                fail("point " + std::to_string(i) +
                     " has a coordinate beyond the range of the 32-bit floats LWOB stores");
            }
        }
        // Keyed by views into names_, which must not change while the map lives. Names that differ
        // in the mesh still clash here if latin1Name gives them the same bytes.
        std::unordered_map<std::string_view, std::size_t> seen;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            const std::string &name = mesh_.surfaces[i].name;
            if (name.find('\0') != std::string::npos) {
                fail("surface name " + quotedName(name) +
                     " holds a zero byte, which LWOB uses to end names");
            }
            const auto [first, added] = seen.emplace(names_[i], i);
            if (!added) {
                fail("surfaces " + std::to_string(first->second) + " and " + std::to_string(i) +
                     " have the same name in LWOB, " + quotedName(names_[i]));
            }
        }
        for (std::size_t i = 0; i < mesh_.polygons.size(); ++i)
            checkPolygon(i);
    }

    // At least the size of the file, so that the bytes go into one allocation.
    std::size_t sizeBound() const
    {
        // 12 is the FORM header and 3 * 9 the SRFS, PNTS and POLS headers with a pad byte each. A
        // point takes three 4-byte floats; a polygon takes up to three 2-byte fields (point count,
        // surface, detail count) besides its indices.
        std::size_t size = 12 + 3 * 9 + 12 * mesh_.points.size() + 6 * mesh_.polygons.size() +
                           2 * mesh_.polygonPoints.size();
        for (std::size_t i = 0; i < names_.size(); ++i) {
            const std::size_t data = mesh_.surfaces[i].data.empty() ? defaultSurfaceData().size()
                                                                    : mesh_.surfaces[i].data.size();
            // The name is written twice, in SRFS and in SURF, each time with its zero and perhaps
            // a pad byte.
            size += 2 * (names_[i].size() + 2) + 9 + data;
        }
        return size;
    }

    static bool fitsFloat(double value)
    {
        // Compared as doubles, since converting an out-of-range double to float is undefined. 3e38
        // passes, 1e39 does not, and NaN fails because the comparison is false.
        return std::fabs(value) <= std::numeric_limits<float>::max();
    }

    void checkPolygon(std::size_t number) const
    {
        const MeshPolygon &polygon = mesh_.polygons[number];
        const std::string name = "polygon " + std::to_string(number);
        if (polygon.pointCount == 0)
            fail(name + " has no points; an LWOB polygon has 1 to 200");
        if (polygon.pointCount > LWOB_MAX_POLYGON_POINTS) {
            fail(name + " has " + std::to_string(polygon.pointCount) +
                 " points; an LWOB polygon has at most 200, write the mesh as .obj instead");
        }
        // Must pass before pointsOf is used, whose span is not bounds-checked. Subtracting avoids
        // the wrap-around that firstPoint + pointCount could have: with 12 stored indices, a run
        // of 3 from 10 fails because 3 > 12 - 10.
        if (polygon.firstPoint > mesh_.polygonPoints.size() ||
            polygon.pointCount > mesh_.polygonPoints.size() - polygon.firstPoint) {
            fail(name + " runs past the end of the mesh's polygon point list");
        }
        if (polygon.surface >= mesh_.surfaces.size()) {
            fail(name + " uses surface " + std::to_string(polygon.surface) + ", but the mesh has " +
                 std::to_string(mesh_.surfaces.size()) + " surfaces");
        }
        for (const std::uint32_t index : pointsOf(mesh_, polygon)) {
            if (index >= mesh_.points.size()) {
                fail(name + " uses point " + std::to_string(index) + ", but the mesh has " +
                     std::to_string(mesh_.points.size()) + " points");
            }
        }
        // Testing polygon 0 is enough: once it is ordinary, every later detail polygon has an
        // ordinary one somewhere before it to belong to.
        if ((polygon.flags & POLYGON_DETAIL) != 0 && number == 0) {
            fail(name + " is a detail polygon with no ordinary polygon before it");
        }
    }

    // Starts a chunk; returns the offset of its size field for finishChunk.
    std::size_t beginChunk(const char *id)
    {
        // Copies four characters, so id must have at least that many. The returned offset stays
        // good when out_ reallocates; a pointer would not.
        out_.insert(out_.end(), id, id + 4);
        const std::size_t sizeAt = out_.size();
        putU4(out_, 0);
        return sizeAt;
    }

    void finishChunk(std::size_t sizeAt, const char *id)
    {
        // Counts the bytes after the size field. With the field at 16 and the buffer at 25 bytes
        // the size is 5, and the pad byte added below makes the buffer 26 without being counted.
        const std::uint64_t size = out_.size() - sizeAt - 4;
        if (size > MAX_CHUNK_SIZE)
            fail(std::string("the ") + id + " chunk would be larger than 4 GiB");
        patchU4(sizeAt, static_cast<std::uint32_t>(size));
        if (size % 2 == 1)
            out_.push_back(0);
    }

    void patchU4(std::size_t at, std::uint32_t value)
    {
        out_[at] = static_cast<std::uint8_t>(value >> 24);
        out_[at + 1] = static_cast<std::uint8_t>(value >> 16);
        out_[at + 2] = static_cast<std::uint8_t>(value >> 8);
        out_[at + 3] = static_cast<std::uint8_t>(value);
    }

    void putName(const std::string &name)
    {
        out_.insert(out_.end(), name.begin(), name.end());
        out_.push_back(0);
        // Keeps the name field even: a 4-letter name and its zero make 5 bytes and get a pad, a
        // 3-letter name fills 4 and gets none.
        if ((name.size() + 1) % 2 == 1)
            out_.push_back(0);
    }

    void writePoints()
    {
        const std::size_t sizeAt = beginChunk("PNTS");
        std::size_t at = out_.size();
        out_.resize(at + 12 * mesh_.points.size());
        for (const MeshPoint &p : mesh_.points) {
            for (const double value : {p.x, p.y, p.z}) {
                const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
                out_[at] = static_cast<std::uint8_t>(bits >> 24);
                out_[at + 1] = static_cast<std::uint8_t>(bits >> 16);
                out_[at + 2] = static_cast<std::uint8_t>(bits >> 8);
                out_[at + 3] = static_cast<std::uint8_t>(bits);
                at += 4;
            }
        }
        finishChunk(sizeAt, "PNTS");
    }

    void writeSurfaceNames()
    {
        const std::size_t sizeAt = beginChunk("SRFS");
        for (const std::string &name : names_)
            putName(name);
        finishChunk(sizeAt, "SRFS");
    }

    // The detail polygons that follow polygon `number` directly.
    std::size_t detailRun(std::size_t number) const
    {
        // Stops at the first polygon without the detail flag. With ordinary, detail, detail,
        // ordinary, number 0 gives next = 3 and a run of 2.
        std::size_t next = number + 1;
        while (next < mesh_.polygons.size() && (mesh_.polygons[next].flags & POLYGON_DETAIL) != 0) {
            ++next;
        }
        return next - number - 1;
    }

    void writePolygons()
    {
        const std::size_t sizeAt = beginChunk("POLS");
        const auto &polygons = mesh_.polygons;
        for (std::size_t i = 0; i < polygons.size(); ++i) {
            const MeshPolygon &polygon = polygons[i];
            const bool isDetail = (polygon.flags & POLYGON_DETAIL) != 0;
            const std::size_t details = isDetail ? 0 : detailRun(i);
            if (details > 0xFFFF) {
                fail("polygon " + std::to_string(i) + " is followed by " + std::to_string(details) +
                     " detail polygons; LWOB counts at most 65,535 per polygon");
            }
            putU2(out_, static_cast<std::uint16_t>(polygon.pointCount));
            for (const std::uint32_t index : pointsOf(mesh_, polygon)) {
                putU2(out_, static_cast<std::uint16_t>(index));
            }
            // Surface numbers start at 1 because zero has no sign, and a negative number says that
            // a detail count follows. Surface index 2 is written as 3, or with four detail
            // polygons as -3 (0xFFFD) and then 4. The detail polygons themselves follow as records
            // of their own in the next rounds of the loop.
            const int surface = static_cast<int>(polygon.surface) + 1;
            putU2(out_, static_cast<std::uint16_t>(details > 0 ? -surface : surface));
            if (details > 0)
                putU2(out_, static_cast<std::uint16_t>(details));
        }
        finishChunk(sizeAt, "POLS");
    }

    // A surface without data of its own gets the host's defaults written out: readers take a
    // SURF without DIFF as one that reflects no diffuse light.
    void writeSurface(const std::string &name, const MeshSurface &surface)
    {
        const std::size_t sizeAt = beginChunk("SURF");
        putName(name);
        const std::vector<std::uint8_t> &data =
            surface.data.empty() ? defaultSurfaceData() : surface.data;
        out_.insert(out_.end(), data.begin(), data.end());
        finishChunk(sizeAt, "SURF");
    }

    const Mesh &mesh_;
    const std::string &fileName_;
    std::vector<std::string> names_; // the surface names as LWOB stores them
    std::vector<std::uint8_t> out_;
};

} // namespace

std::vector<std::uint8_t> encodeLwob(const Mesh &mesh, const std::string &fileName)
{
    return LwobEncoder(mesh, fileName).encode();
}

void writeLwob(const Mesh &mesh, const std::string &path)
{
    writeFileAtomically(path, encodeLwob(mesh, path));
}

// Appends one sub-chunk: the first four characters of tag, which must have that many, a 16-bit
// size and the data. Three data bytes give size 3 but take 10 bytes in all, as the pad is not
// counted.
void appendSurfSubchunk(std::vector<std::uint8_t> &block, std::string_view tag,
                        std::span<const std::uint8_t> data)
{
    block.insert(block.end(), tag.begin(), tag.begin() + 4);
    putU2(block, static_cast<std::uint16_t>(data.size()));
    block.insert(block.end(), data.begin(), data.end());
    if (data.size() % 2 == 1)
        block.push_back(0);
}

} // namespace kempt::host
