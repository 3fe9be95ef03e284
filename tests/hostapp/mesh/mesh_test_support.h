// Helpers shared by the mesh tests: a scratch folder, LWOB bytes built by hand, the real files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "hostapp/mesh/mesh.h"

namespace kempt::host {
// Failure output: counts, not bytes.
void PrintTo(const Mesh &mesh, std::ostream *out);
} // namespace kempt::host

namespace kempt::host::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder, removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string file(const std::string &name) const { return (path_ / name).string(); }
    std::vector<std::string> entries() const; // file names in the folder, sorted

private:
    std::filesystem::path path_;
};

Bytes fileBytes(const std::string &path);
void writeBytes(const std::string &path, const Bytes &bytes);

// Big-endian pieces for hand-made LWOB files.
void appendU2(Bytes &out, std::uint16_t value);
void appendU4(Bytes &out, std::uint32_t value);
Bytes u2s(std::initializer_list<int> words); // each word as a U2 (negative ones as I2)
Bytes pointsData(const std::vector<std::array<float, 3>> &points);
Bytes namesData(const std::vector<std::string> &names); // zero-terminated, padded to even
Bytes cat(std::initializer_list<Bytes> parts);

// One SURF sub-chunk: tag, U2 size, data (no padding added).
Bytes subchunk(const std::string &tag, const Bytes &data);
// One IFF chunk: tag, U4 size, data, a pad byte when the size is odd.
Bytes chunk(const std::string &tag, const Bytes &data);
// "FORM", the size of what follows, "LWOB", the chunks.
Bytes lwobForm(std::initializer_list<Bytes> chunks);

// The real LWOB objects of the shared test data.
std::string realLwobPath(const std::string &fileName);

// The mesh as it reads back from LWOB: surfaces without data carry the host's defaults.
Mesh withDefaultSurfaceData(Mesh mesh);

// Every polygon's points and surface index are in range, its run inside polygonPoints.
bool isConsistent(const Mesh &mesh);

} // namespace kempt::host::testing
