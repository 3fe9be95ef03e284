/*
 * Turns LWOB bytes into a Mesh in two passes. The first checks the FORM header and walks the
 * chunks, keeping views of the known ones; the second decodes them in a fixed order, whatever
 * order the file has, since polygons are checked against the point and surface counts. Sizes are
 * compared with the bytes left before they are used, and errors leave as a MeshError naming the
 * place. findSurfSubchunk stands apart: it searches a surface's stored block and answers a
 * malformed one with nothing.
 */
#include "hostapp/mesh/lwob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "hostapp/mesh/big_endian.h"
#include "hostapp/mesh/file_io.h"
#include "hostapp/mesh/message_text.h"

namespace kempt::host {

namespace {

constexpr std::size_t FORM_HEADER_SIZE = 12;
constexpr std::size_t CHUNK_HEADER_SIZE = 8;
constexpr std::size_t SUBCHUNK_HEADER_SIZE = 6;

// A view into the decoder's input, not a copy, so it is valid only as long as those bytes are.
struct Chunk {
    std::string id;     // printable form of the four-letter tag
    std::size_t offset; // of the chunk header in the file
    std::span<const std::uint8_t> data;
};

// A zero-terminated name and where the data after its even padding starts.
struct Name {
    std::string text;
    std::size_t next;
};

// Good for one decode() call: the mesh is built up in members and moved out at the end. The input
// bytes and the file name must outlive the object.
class LwobDecoder {
public:
    LwobDecoder(std::span<const std::uint8_t> bytes, const std::string &fileName)
        : bytes_(bytes), fileName_(fileName)
    {
    }

    Mesh decode()
    {
        const std::size_t formEnd = checkHeader();
        walkChunks(formEnd);
        // Points and surface names come before polygons, whose indices are checked against both
        // counts. An absent chunk leaves its part of the mesh empty.
        if (points_)
            readPoints(*points_);
        if (surfaceNames_)
            readSurfaceNames(*surfaceNames_);
        if (polygons_)
            readPolygons(*polygons_);
        // SURF chunks come last because they may append surfaces that SRFS does not list. Read
        // earlier, those would raise the count that polygon indices are checked against and could
        // take the numbers of listed ones.
        for (const Chunk &chunk : surfaces_)
            readSurface(chunk);
        // A member is not moved implicitly on return; without std::move the whole mesh would be
        // copied.
        return std::move(mesh_);
    }

private:
    [[noreturn]] void fail(const std::string &where, const std::string &problem) const
    {
        throw MeshError(problem, where + " of " + fileName_);
    }

    [[noreturn]] void failIn(const Chunk &chunk, const std::string &problem) const
    {
        fail(chunk.id + " chunk at byte " + std::to_string(chunk.offset), problem);
    }

    // Converts a position in the chunk's data to one in the file, for messages: data byte 12 of a
    // chunk whose header is at byte 20 is file byte 20 + 8 + 12 = 40.
    std::size_t fileOffset(const Chunk &chunk, std::size_t inData) const
    {
        return chunk.offset + CHUNK_HEADER_SIZE + inData;
    }

    // Returns the end of the FORM (an offset into bytes_).
    std::size_t checkHeader() const
    {
        const std::size_t size = bytes_.size();
        // Compares only as many bytes as exist, so a file holding just "FO" passes here and is
        // reported below as cut off in its header.
        if (size == 0 || std::memcmp(bytes_.data(), "FORM", std::min<std::size_t>(size, 4)) != 0) {
            fail("FORM header", "not an LWOB object: the file does not start with \"FORM\"");
        }
        if (size < FORM_HEADER_SIZE) {
            fail("FORM header",
                 "the file ends inside the FORM header (" + std::to_string(size) + " of 12 bytes)");
        }
        const std::string type = printableTag(bytes_.data() + 8);
        if (type == "LWO2") {
            fail("FORM header",
                 "an LWO2 object (the later object format); only LWOB objects can be read");
        }
        if (type != "LWOB")
            fail("FORM header", "not an LWOB object: the FORM type is \"" + type + "\"");
        const std::uint32_t formSize = readU4(bytes_.data() + 4);
        // The FORM size counts the four type bytes. Exactly 4 is an object without chunks, which
        // decodes to an empty mesh.
        if (formSize < 4) {
            fail("FORM header",
                 "FORM size " + std::to_string(formSize) + " is too small to hold its type");
        }
        // The size field counts from byte 8, after the tag and the field itself: a FORM size of
        // 100 ends at byte 108.
        const std::size_t formEnd = std::size_t{8} + formSize;
        if (formEnd > size) {
            fail("FORM header", "the file is truncated: the FORM size says " +
                                    std::to_string(formSize) + " bytes follow, but only " +
                                    std::to_string(size - 8) + " do");
        }
        return formEnd;
    }

    void walkChunks(std::size_t formEnd)
    {
        std::size_t pos = FORM_HEADER_SIZE;
        while (pos < formEnd) {
            const std::size_t left = formEnd - pos;
            if (left < CHUNK_HEADER_SIZE) {
                fail("FORM at byte " + std::to_string(pos),
                     "a chunk header is cut off: " + std::to_string(left) +
                         " bytes left before the end of the FORM, a header needs 8");
            }
            Chunk chunk{printableTag(bytes_.data() + pos), pos, {}};
            const std::uint32_t size = readU4(bytes_.data() + pos + 4);
            // Compared with the remaining length rather than as pos + size, so a huge size cannot
            // wrap around. The header check above keeps the subtraction from going below zero.
            if (size > left - CHUNK_HEADER_SIZE) {
                failIn(chunk, "chunk size " + std::to_string(size) +
                                  " runs past the end of the FORM (" +
                                  std::to_string(left - CHUNK_HEADER_SIZE) + " bytes left)");
            }
            chunk.data = bytes_.subspan(pos + CHUNK_HEADER_SIZE, size);
            // The size excludes header and padding: a chunk at byte 12 with size 5 ends at 25, and
            // its pad byte moves the next header to 26.
            pos += CHUNK_HEADER_SIZE + size;
            if (size % 2 == 1 && pos < formEnd)
                ++pos; // IFF pad byte
            keep(chunk);
        }
    }

    // Only files the chunk away; nothing is decoded until the walk is over, so errors in the chunk
    // layout are reported before errors in the contents.
    void keep(const Chunk &chunk)
    {
        // Fills an empty slot or fails, so a repeated chunk cannot silently replace the first.
        auto once = [&](std::optional<Chunk> &slot) {
            if (slot) {
                failIn(chunk, "a second " + chunk.id + " chunk (the first is at byte " +
                                  std::to_string(slot->offset) + "); an LWOB object has one");
            }
            slot = chunk;
        };
        if (chunk.id == "PNTS") {
            once(points_);
        } else if (chunk.id == "SRFS") {
            once(surfaceNames_);
        } else if (chunk.id == "POLS") {
            once(polygons_);
        } else if (chunk.id == "SURF") {
            surfaces_.push_back(chunk);
        }
        // Any other chunk (CRVS, PCHS, newer or private ones) is skipped.
    }

    void readPoints(const Chunk &chunk)
    {
        const std::size_t size = chunk.data.size();
        if (size % 12 != 0) {
            failIn(chunk, "PNTS size " + std::to_string(size) +
                              " is not a multiple of 12 (three 4-byte floats per point)");
        }
        // The file size bounds this allocation, as the count comes from bytes that are present. An
        // empty PNTS chunk gives no points.
        mesh_.points.resize(size / 12);
        const std::uint8_t *p = chunk.data.data();
        for (std::size_t i = 0; i < mesh_.points.size(); ++i) {
            const float x = readF4(p), y = readF4(p + 4), z = readF4(p + 8);
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
                failIn(chunk, "point " + std::to_string(i) + " at byte " +
                                  std::to_string(fileOffset(chunk, 12 * i)) +
                                  " has a coordinate that is not a finite number");
            }
            mesh_.points[i] = {x, y, z};
            p += 12;
        }
    }

    // Needs pos to be at most the size of the chunk's data. The search for the zero stops at the
    // chunk's end, so an unterminated name cannot run into the next chunk.
    Name readName(const Chunk &chunk, std::size_t pos) const
    {
        const std::uint8_t *start = chunk.data.data() + pos;
        const std::size_t left = chunk.data.size() - pos;
        const void *end = std::memchr(start, 0, left);
        if (end == nullptr) {
            failIn(chunk, "the name at byte " + std::to_string(fileOffset(chunk, pos)) +
                              " has no terminating zero before the chunk ends");
        }
        const std::size_t length = static_cast<const std::uint8_t *>(end) - start;
        std::size_t next = pos + length + 1;
        // "Skin" and its zero take 5 bytes, so the next item starts at 6; "Red" takes 4 and needs
        // no padding. A pad byte missing at the chunk's end is accepted.
        if (next % 2 == 1 && next < chunk.data.size())
            ++next; // names are padded to even length
        return {std::string(reinterpret_cast<const char *>(start), length), next};
    }

    void readSurfaceNames(const Chunk &chunk)
    {
        std::size_t pos = 0;
        while (pos < chunk.data.size()) {
            Name name = readName(chunk, pos);
            // Surfaces are added in list order, which gives the numbering that polygons use: the
            // first name is surface 1 in the file and index 0 in the mesh.
            addSurface(chunk, name.text);
            pos = name.next;
        }
    }

    void readPolygons(const Chunk &chunk)
    {
        const std::uint8_t *data = chunk.data.data();
        const std::size_t size = chunk.data.size();
        const std::size_t pointCount = mesh_.points.size();
        const std::size_t surfaceCount = mesh_.surfaces.size();
        // Both are estimates from the chunk size. A one-point record takes only 6 bytes, so
        // polygons may still outgrow its reserve.
        mesh_.polygons.reserve(size / 8);
        mesh_.polygonPoints.reserve(size / 2);
        std::uint64_t detailsLeft = 0; // detail polygons still announced by their parents
        std::size_t pos = 0;
        while (pos < size) {
            const std::size_t start = pos;
            // Uses start, not pos, so messages still name this record after pos has moved past it.
            // The polygon number is right because the polygon is appended only at the end of the
            // loop.
            auto polygonAt = [&] {
                return "polygon " + std::to_string(mesh_.polygons.size()) + " at byte " +
                       std::to_string(fileOffset(chunk, start));
            };
            if (size - pos < 2)
                failIn(chunk, polygonAt() + " is cut off: 1 byte left, its point count needs 2");
            const std::size_t count = readU2(data + pos);
            if (count == 0)
                failIn(chunk, polygonAt() + " has no points");
            // Point count, indices and surface: a quad needs 2 + 8 + 2 = 12 bytes. The detail
            // count after a negative surface is checked separately below.
            const std::size_t recordSize = 2 + 2 * count + 2;
            if (size - pos < recordSize) {
                failIn(chunk, polygonAt() + " is cut off: its " + std::to_string(count) +
                                  " points and surface need " + std::to_string(recordSize) +
                                  " bytes, the chunk has " + std::to_string(size - pos) + " left");
            }
            MeshPolygon polygon;
            // All polygons share one index array. A triangle followed by a quad gives firstPoint 0
            // and 3, and the next polygon starts at 7.
            polygon.firstPoint = mesh_.polygonPoints.size();
            polygon.pointCount = static_cast<std::uint32_t>(count);
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t index = readU2(data + pos + 2 + 2 * i);
                if (index >= pointCount) {
                    failIn(chunk, polygonAt() + " uses point " + std::to_string(index) +
                                      ", past the " + std::to_string(pointCount) +
                                      " points of the file");
                }
                mesh_.polygonPoints.push_back(index);
            }
            const int surface = readI2(data + pos + 2 + 2 * count);
            pos += recordSize;
            if (surface == 0)
                failIn(chunk, polygonAt() + " has surface index 0 (surface indices start at 1)");
            // The negation is done in int, so even -32768 has a positive counterpart.
            const std::size_t surfaceNumber =
                static_cast<std::size_t>(surface < 0 ? -surface : surface);
            if (surfaceNumber > surfaceCount) {
                failIn(chunk, polygonAt() + " uses surface " + std::to_string(surfaceNumber) +
                                  ", past the " + std::to_string(surfaceCount) +
                                  " surfaces of the SRFS chunk");
            }
            polygon.surface = static_cast<std::uint32_t>(surfaceNumber - 1);
            polygon.flags = POLYGON_FACE;
            // This record uses up one announced detail before its own details are added below, so
            // a polygon never counts itself among them.
            if (detailsLeft > 0) {
                polygon.flags |= POLYGON_DETAIL;
                --detailsLeft;
            }
            if (surface < 0) {
                if (size - pos < 2) {
                    failIn(chunk,
                           polygonAt() +
                               " announces detail polygons, but the chunk ends before their count");
                }
                // Added, not assigned, because details can have details. If a polygon announces 2
                // and the first of them announces 1, the counter goes 2, 1, 2, 1, 0, and three
                // polygons in a row are flagged.
                detailsLeft += readU2(data + pos);
                pos += 2;
            }
            mesh_.polygons.push_back(polygon);
        }
        if (detailsLeft > 0) {
            failIn(chunk, std::to_string(detailsLeft) +
                              " announced detail polygons are missing: the chunk ends first");
        }
    }

    // Keeps three members in step: mesh_.surfaces and described_ grow together, and surfaceIndex_
    // maps the name to the shared position. Adding to only one of them would break the lookups in
    // readSurface.
    std::uint32_t addSurface(const Chunk &chunk, const std::string &name)
    {
        const auto index = static_cast<std::uint32_t>(mesh_.surfaces.size());
        // emplace leaves an existing entry alone and returns false, which is how a duplicate is
        // noticed.
        if (!surfaceIndex_.emplace(name, index).second) {
            failIn(chunk, "surface " + quotedName(name) + " is listed twice");
        }
        mesh_.surfaces.push_back(MeshSurface{name, {}});
        described_.push_back(false);
        return index;
    }

    void readSurface(const Chunk &chunk)
    {
        if (chunk.data.empty())
            failIn(chunk, "the SURF chunk is empty; it must start with a name");
        Name name = readName(chunk, 0);
        const std::span<const std::uint8_t> block = chunk.data.subspan(name.next);
        // Checked before the block is stored, so a later walk over the stored data finds whole
        // sub-chunks.
        checkSubchunks(chunk, name.next);
        const auto listed = surfaceIndex_.find(name.text);
        const std::uint32_t index =
            listed != surfaceIndex_.end() ? listed->second : addSurface(chunk, name.text);
        if (described_[index])
            failIn(chunk, "a second SURF chunk for surface " + quotedName(name.text));
        described_[index] = true;
        // Copied, because the mesh outlives the input bytes. A SURF with only a name is accepted
        // and leaves the data empty.
        mesh_.surfaces[index].data.assign(block.begin(), block.end());
    }

    // Sub-chunks must tile the block; their contents are not interpreted here.
    void checkSubchunks(const Chunk &chunk, std::size_t start) const
    {
        std::size_t pos = start;
        const std::size_t end = chunk.data.size();
        while (pos < end) {
            const std::size_t at = fileOffset(chunk, pos);
            if (end - pos < SUBCHUNK_HEADER_SIZE) {
                failIn(chunk, "a sub-chunk header at byte " + std::to_string(at) + " is cut off: " +
                                  std::to_string(end - pos) + " bytes left, a header needs 6");
            }
            const std::string tag = printableTag(chunk.data.data() + pos);
            const std::size_t size = readU2(chunk.data.data() + pos + 4);
            // The header check above guarantees at least 6 bytes left, so the subtraction cannot
            // wrap.
            if (size > end - pos - SUBCHUNK_HEADER_SIZE) {
                failIn(chunk, "sub-chunk " + tag + " at byte " + std::to_string(at) + " (size " +
                                  std::to_string(size) + ") runs past the end of the SURF chunk");
            }
            pos += SUBCHUNK_HEADER_SIZE + size;
            // Padding follows the sub-chunk's size: size 3 takes 6 + 3 + 1 = 10 bytes. The last
            // pad byte may be missing.
            if (size % 2 == 1 && pos < end)
                ++pos;
        }
    }

    std::span<const std::uint8_t> bytes_;
    const std::string &fileName_;
    Mesh mesh_;
    std::optional<Chunk> points_;
    std::optional<Chunk> surfaceNames_;
    std::optional<Chunk> polygons_;
    std::vector<Chunk> surfaces_;
    std::unordered_map<std::string, std::uint32_t> surfaceIndex_;
    // Kept apart from the data, as an empty block does not tell whether a SURF chunk was read.
    std::vector<bool> described_; // per surface: a SURF chunk was read for it
};

} // namespace

// Looks at the two tags only; a file that passes can still be rejected by decodeLwob for its sizes
// or contents.
bool looksLikeLwob(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= FORM_HEADER_SIZE && std::memcmp(bytes.data(), "FORM", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "LWOB", 4) == 0;
}

Mesh decodeLwob(std::span<const std::uint8_t> bytes, const std::string &fileName)
{
    return LwobDecoder(bytes, fileName).decode();
}

Mesh readLwob(const std::string &path)
{
    // The byte vector is a temporary that lives until decodeLwob returns, long enough for the
    // decoder's views into it.
    return decodeLwob(readFileBytes(path), path);
}

std::optional<std::span<const std::uint8_t>> findSurfSubchunk(std::span<const std::uint8_t> block,
                                                              std::string_view tag)
{
    std::size_t pos = 0;
    // pos never exceeds the block size here, so the unsigned subtraction holds. An empty block
    // skips the loop.
    while (block.size() - pos >= SUBCHUNK_HEADER_SIZE) {
        const std::size_t size = readU2(block.data() + pos + 4);
        if (size > block.size() - pos - SUBCHUNK_HEADER_SIZE)
            return std::nullopt;
        // A tag that is not four characters long matches nothing.
        if (tag.size() == 4 && std::memcmp(block.data() + pos, tag.data(), 4) == 0) {
            return block.subspan(pos + SUBCHUNK_HEADER_SIZE, size);
        }
        // Includes the pad byte of an odd size. If the last sub-chunk lacks it, pos lands one past
        // the end (6 + 3 + 1 = 10 in a 9-byte block), and the check below stops before the loop
        // condition would wrap.
        pos += SUBCHUNK_HEADER_SIZE + size + size % 2;
        if (pos > block.size())
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace kempt::host
