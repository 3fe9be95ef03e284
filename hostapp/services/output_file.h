// Output files written all or nothing.
//
// An OutputFile is written under a hidden temporary name beside its target,
// .NAME.kempt-XXXXXX.tmp (made with mkstemps, so no other file is followed or replaced). The
// name is in the table of temporaries removed on SIGINT, SIGTERM and SIGHUP
// (temporary_files.h) from before the file exists until it is renamed. Every write error (a
// full disk, a quota, an I/O error, a failed sync or close) is kept and reported when the file
// is finished; only then is it renamed over the target. A file never committed is removed, so
// a failure leaves no partial file and an existing target as it was.
#pragma once

#include "hostapp/services/temporary_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace kempt::host {

/// "cannot write PATH: REASON", with both parts kept apart.
class OutputError : public std::runtime_error {
public:
    OutputError(const std::string &path, const std::string &reason, int errorNumber = 0)
        : std::runtime_error("cannot write " + path + ": " + reason), path_(path),
          reason_(reason), errorNumber_(errorNumber)
    {
    }
    const std::string &path() const { return path_; }
    const std::string &reason() const { return reason_; }
    /// The system's error number, 0 for a failure of another kind (an encoder's).
    int errorNumber() const { return errorNumber_; }
    /// Whether the disk or a quota or file size limit is full: more room would let it succeed.
    bool outOfSpace() const;

private:
    std::string path_;
    std::string reason_;
    int errorNumber_ = 0;
};

class OutputFile {
public:
    /// Creates the temporary file beside `path`. Throws OutputError when it cannot (no such
    /// folder, no permission, `path` is a folder).
    explicit OutputFile(const std::string &path);
    ~OutputFile(); // removes the temporary file unless it was committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    /// Buffered. The first error is kept (later writes do nothing) and thrown by finish().
    void write(const void *bytes, std::size_t size);
    void write(const std::string &text) { write(text.data(), text.size()); }
    /// Where the next write goes, and moving there (for formats that fill in an offset table
    /// after the data).
    std::uint64_t position() const;
    void seek(std::uint64_t offset);
    /// Records an error found by the caller (an encoder's), reported as the reason.
    void fail(const std::string &reason);
    bool failed() const { return !reason_.empty(); }

    /// Flushes, syncs and closes the temporary file. Throws OutputError on any failure, after
    /// removing it. Files written together finish all before the first commits.
    void finish();
    /// Finishes if not done yet, then renames the file onto the target. Throws OutputError.
    void commit();

    const std::string &path() const { return path_; }

private:
    void keepError(int errorNumber);
    [[noreturn]] void throwRemoving();

    std::string path_;
    std::unique_ptr<TemporaryFile> temporary_; // names the file for removal on an interrupt
    std::FILE *stream_ = nullptr;
    std::string reason_;
    int errorNumber_ = 0;
    bool committed_ = false;
};

/// Writes `size` bytes to `path` through an OutputFile. Throws OutputError.
void writeOutputFile(const std::string &path, const void *bytes, std::size_t size);

/// Whether a file can be made beside `path` (a temporary one is made and removed again): the
/// reason why not, empty when it can.
std::string cannotWriteBeside(const std::string &path);

} // namespace kempt::host
