/*
 * Reads a whole regular file into memory, and replaces a file by way of a temporary one. A writer
 * goes through construction, any number of writes, then finish() and commit(), where commit() runs
 * finish() itself if the caller has not. The first failure is latched in failed_ and failedErrno_:
 * later writes become no-ops, and the error surfaces as a MeshError when the file is finished.
 * stream_ is non-null just while the temporary is open, and committed_ tells the destructor
 * whether its name still needs removing.
 */
#include "hostapp/mesh/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hostapp/mesh/mesh.h"

namespace kempt::host {

namespace {

std::string systemError(int errorNumber)
{
    return std::strerror(errorNumber);
}

} // namespace

std::vector<std::uint8_t> readFileBytes(const std::string &path)
{
    // O_NONBLOCK so that a FIFO given by mistake is refused below instead of waiting for a
    // writer; it does not change how a regular file reads.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw MeshError("cannot open the file: " + systemError(errno), path);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw MeshError("cannot read the file: " + systemError(error), path);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw MeshError("not a regular file", path);
    }
    // The size seen here caps the read, so bytes appended to the file afterwards are not picked
    // up.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        // A signal interrupted the read before it moved any data; retry at the same offset.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            throw MeshError("cannot read the file: " + systemError(error), path);
        }
        if (got == 0)
            break; // the file shrank while being read
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

std::string folderOf(const std::string &path)
{
    // "a/b.obj" gives "a", "/b.obj" gives "/" and "b.obj" gives ".".
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string &path)
{
    // A path ending in a slash gives an empty name.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

AtomicFile::AtomicFile(const std::string &path) : path_(path)
{
    // The temporary's name is named for removal on an interrupt before mkstemp creates it.
    removedOnInterrupt_.emplace(path + ".tmp-XXXXXX");
    const int fd = removedOnInterrupt_->create();
    if (fd < 0)
        throw MeshError("cannot create the file: " + systemError(errno), "writing " + path);
    tempPath_ = removedOnInterrupt_->path();
    // mkstemp makes the file private; give it the mode a plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    stream_ = ::fdopen(fd, "wb");
    // The destructor does not run when a constructor throws, so the descriptor and the temporary
    // are released by hand.
    if (stream_ == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(tempPath_.c_str());
        throw MeshError("cannot create the file: " + systemError(error), "writing " + path);
    }
}

AtomicFile::~AtomicFile()
{
    if (stream_ != nullptr)
        std::fclose(stream_);
    if (!committed_ && !tempPath_.empty())
        ::unlink(tempPath_.c_str());
}

void AtomicFile::write(const void *bytes, std::size_t size)
{
    // Needs the stream open, so no non-empty write may follow finish().
    if (failed_ || size == 0)
        return;
    if (std::fwrite(bytes, 1, size, stream_) != size) {
        failed_ = true;
        failedErrno_ = errno;
        return;
    }
    written_ += size;
    // Only a hint: what it fails to start, the sync in finish() writes, and reports.
    if (written_ - writebackFrom_ >= WRITEBACK_STEP && std::fflush(stream_) == 0) {
        ::sync_file_range(::fileno(stream_), static_cast<off_t>(writebackFrom_),
                          static_cast<off_t>(written_ - writebackFrom_), SYNC_FILE_RANGE_WRITE);
        // With an 8 MiB step and 3 MiB writes, the third write hands over bytes 0 to 9 MiB, and
        // the next hand-over comes at 18 MiB.
        writebackFrom_ = written_;
    }
}

void AtomicFile::finish()
{
    if (stream_ == nullptr)
        return;
    if (!failed_ && std::fflush(stream_) != 0) {
        failed_ = true;
        failedErrno_ = errno;
    }
    // The data must reach the disk before commit() renames, or a crash could leave the target name
    // on incomplete contents.
    if (!failed_ && ::fsync(::fileno(stream_)) != 0) {
        failed_ = true;
        failedErrno_ = errno;
    }
    const int closed = std::fclose(stream_);
    // fclose() releases the stream even when it fails, so the pointer is cleared at once to keep
    // the destructor from closing it again.
    stream_ = nullptr;
    if (!failed_ && closed != 0) {
        failed_ = true;
        failedErrno_ = errno;
    }
    if (failed_) {
        ::unlink(tempPath_.c_str());
        throw MeshError("cannot write the file: " + systemError(failedErrno_), "writing " + path_);
    }
}

void AtomicFile::commit()
{
    finish();
    // A second commit() after a successful one does nothing.
    if (committed_)
        return;
    // After a failed finish(), a later commit() comes here with failed_ set, skips the rename and
    // reports the stored error again.
    if (failed_ || std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        if (!failed_) {
            failed_ = true;
            failedErrno_ = errno;
        }
        ::unlink(tempPath_.c_str());
        removedOnInterrupt_.reset();
        throw MeshError("cannot write the file: " + systemError(failedErrno_), "writing " + path_);
    }
    committed_ = true;
    removedOnInterrupt_.reset();
}

void writeFileAtomically(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    AtomicFile file(path);
    // An empty vector writes nothing, and commit() still puts an empty file in place.
    file.write(bytes.data(), bytes.size());
    file.commit();
}

} // namespace kempt::host
