// LWOB objects, the chunked object format the host and its plug-ins share: an IFF "FORM" of
// type "LWOB" holding PNTS (points, three big-endian 32-bit floats each), SRFS (zero-terminated
// surface names, each padded to even length), POLS (polygons) and one SURF per surface (its
// name, then sub-chunks of a four-letter tag, a 16-bit size and data).
//
// A POLS record is a 16-bit point count, that many 16-bit point indices and a 16-bit signed
// surface index, 1-based into SRFS. A negative surface index means "surface -index, followed by
// a 16-bit count of detail polygons", records of the same form that follow at once. Detail
// polygons are read into the mesh as polygons flagged POLYGON_DETAIL (together with
// POLYGON_FACE); a detail polygon's own details are flattened into the same run.
//
// Reading is strict about structure and lenient about order:
// - a missing PNTS, SRFS or POLS chunk means no points, surfaces or polygons;
// - chunks may come in any order; SURF chunks are matched to SRFS names by name; a SURF whose
//   name SRFS does not list becomes an extra surface after the listed ones;
// - unknown chunks (curves, patches, anything newer) are skipped by their sizes; a SURF block
//   is kept byte for byte, unknown sub-chunks included, once its sub-chunks are found to fit;
// - a FORM size larger than the file means a truncated file and is rejected; bytes after the
//   end of the FORM are ignored (some tools pad files); a missing pad byte after an odd-length
//   last chunk is tolerated;
// - everything else that is wrong (a chunk running past the FORM, a point or surface index out
//   of range, a PNTS size that is not a multiple of 12, a cut-off record, a second PNTS, SRFS
//   or POLS, a surface listed twice or described twice, a point coordinate that is not a finite
//   number) is rejected with a MeshError naming
//   the file, the chunk and its byte offset. Nothing is read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hostapp/mesh/mesh.h"

namespace kempt::host {

// Point indices in POLS are 16-bit.
inline constexpr std::size_t LWOB_MAX_POINTS = 65536;
// Surface indices are 16-bit signed and 1-based.
inline constexpr std::size_t LWOB_MAX_SURFACES = 32767;
// The most points an LWOB polygon holds. The reader takes any 16-bit count, as files from other
// tools may hold more; the writer keeps to this limit.
inline constexpr std::size_t LWOB_MAX_POLYGON_POINTS = 200;

// True when the bytes start like an LWOB file ("FORM", a size, "LWOB").
bool looksLikeLwob(std::span<const std::uint8_t> bytes);

// Reads the LWOB file at `path`. Throws MeshError.
Mesh readLwob(const std::string &path);

// Decodes LWOB bytes; `fileName` only names the file in messages. Throws MeshError.
Mesh decodeLwob(std::span<const std::uint8_t> bytes, const std::string &fileName);

// Writes the mesh as SRFS, PNTS, POLS and one SURF per surface (its kept data block, or the
// host's defaults for a surface without one), points and polygons in mesh order, through a
// temporary file and a rename. Names that are UTF-8 and fit Latin-1 are written as Latin-1.
// Refuses (MeshError, nothing written) a mesh LWOB cannot hold: more than 65,536 points,
// polygons of 0 or more than 200 points, more than 32,767 surfaces, two surfaces of the same
// name, a name with a zero byte, indices out of range, coordinates that are not finite or
// beyond float range. Only POLYGON_DETAIL of the flags is stored; a run of detail polygons is
// written as the details of the ordinary polygon before it. Parts are not kept.
void writeLwob(const Mesh &mesh, const std::string &path);

// The bytes writeLwob writes; `fileName` only names the file in messages. Throws MeshError.
std::vector<std::uint8_t> encodeLwob(const Mesh &mesh, const std::string &fileName);

// The data of the first SURF sub-chunk with this four-letter tag in a surface's data block,
// or nothing when the block has none (or is malformed before reaching one).
std::optional<std::span<const std::uint8_t>> findSurfSubchunk(std::span<const std::uint8_t> block,
                                                              std::string_view tag);

// Appends a sub-chunk (tag, 16-bit size, data, a pad byte if the size is odd) to a SURF block.
// \pre tag has four characters and data.size() <= 65535
void appendSurfSubchunk(std::vector<std::uint8_t> &block, std::string_view tag,
                        std::span<const std::uint8_t> data);

} // namespace kempt::host
