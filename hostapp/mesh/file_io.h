// Whole-file reads and all-or-nothing writes for the mesh files.
#pragma once

#include "hostapp/services/temporary_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kempt::host {

// The bytes of the file at `path`. Throws MeshError naming the file if it cannot be read.
std::vector<std::uint8_t> readFileBytes(const std::string &path);

// The folder part of a path: "." for a bare name.
std::string folderOf(const std::string &path);

// The file name part of a path: what follows the last slash.
std::string fileNameOf(const std::string &path);

// Writes a file under a temporary name in the target's folder and renames it over the target on
// commit(), so a reader never sees a half-written file and a failed write leaves the old file
// as it was. Without commit() (an exception on the way), the temporary file is removed.
class AtomicFile {
public:
    explicit AtomicFile(const std::string &path); // throws MeshError if no file can be created
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Buffered; errors are collected and reported by commit(). Every WRITEBACK_STEP bytes the
    // kernel is asked to start writing what came before to the disk, so that the sync in
    // finish() waits only for the last part of a large file.
    void write(const void *bytes, std::size_t size);
    void write(const std::string &text) { write(text.data(), text.size()); }

    // Flushes, syncs and closes the temporary file. Throws MeshError on any failure (and
    // removes the temporary file). Files written together finish all before the first commits.
    void finish();

    // Finishes if not done yet, then renames onto the target. Throws MeshError on any failure.
    void commit();

private:
    std::string path_;
    std::string tempPath_;
    std::optional<TemporaryFile> removedOnInterrupt_; // names tempPath_ until it is renamed
    static constexpr std::size_t WRITEBACK_STEP = std::size_t{8} << 20;

    std::FILE *stream_ = nullptr;
    std::size_t written_ = 0;       // bytes handed to the stream
    std::size_t writebackFrom_ = 0; // the first byte not yet sent to the disk early
    bool failed_ = false;
    bool committed_ = false;
    int failedErrno_ = 0;
};

// Writes `bytes` to `path` through an AtomicFile.
void writeFileAtomically(const std::string &path, const std::vector<std::uint8_t> &bytes);

} // namespace kempt::host
