#include "hostapp/services/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kempt::host {

namespace {

// Room left in a file name (255 bytes on common file systems) for the temporary's additions.
constexpr std::size_t TEMPORARY_NAME_KEPT = 200;

// .NAME.kempt-XXXXXX.tmp in the folder of `path`; a long NAME is shortened to fit.
std::string temporaryTemplate(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > TEMPORARY_NAME_KEPT)
        name.resize(TEMPORARY_NAME_KEPT);
    return folder + "." + name + ".kempt-XXXXXX.tmp";
}

// The process's umask, read once: reading it means setting it, which for that moment would give
// a file another thread creates the mode 0666.
mode_t processUmask()
{
    static const mode_t mask = [] {
        const mode_t value = ::umask(0);
        ::umask(value);
        return value;
    }();
    return mask;
}

} // namespace

bool OutputError::outOfSpace() const
{
    return errorNumber_ == ENOSPC || errorNumber_ == EDQUOT || errorNumber_ == EFBIG;
}

OutputFile::OutputFile(const std::string &path) : path_(path)
{
    struct stat info {};
    if (path.empty())
        throw OutputError(path, "no file name given");
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw OutputError(path, "it is a folder");
    // Named for removal on an interrupt before mkstemps creates it.
    temporary_ = std::make_unique<TemporaryFile>(temporaryTemplate(path));
    const int fd = temporary_->create(4); // the ".tmp" after XXXXXX
    if (fd < 0) {
        const int error = errno;
        temporary_.reset();
        throw OutputError(path, std::strerror(error), error);
    }
    // mkstemps makes the file private; give it the mode a plain create would.
    ::fchmod(fd, 0666 & ~processUmask());
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary_->path().c_str());
        temporary_.reset();
        throw OutputError(path, std::strerror(error), error);
    }
}

OutputFile::~OutputFile()
{
    if (stream_ != nullptr)
        std::fclose(stream_);
    if (!committed_ && temporary_)
        ::unlink(temporary_->path().c_str());
}

void OutputFile::keepError(int errorNumber)
{
    if (reason_.empty()) {
        reason_ = errorNumber ? std::strerror(errorNumber) : "the write failed";
        errorNumber_ = errorNumber;
    }
}

void OutputFile::write(const void *bytes, std::size_t size)
{
    if (failed() || size == 0 || stream_ == nullptr)
        return;
    errno = 0;
    if (std::fwrite(bytes, 1, size, stream_) != size)
        keepError(errno);
}

std::uint64_t OutputFile::position() const
{
    if (stream_ == nullptr)
        return 0;
    const off_t at = ::ftello(stream_);
    return at < 0 ? 0 : std::uint64_t(at);
}

void OutputFile::seek(std::uint64_t offset)
{
    if (failed() || stream_ == nullptr)
        return;
    if (::fseeko(stream_, off_t(offset), SEEK_SET) != 0)
        keepError(errno);
}

void OutputFile::fail(const std::string &reason)
{
    if (reason_.empty())
        reason_ = reason.empty() ? "the write failed" : reason;
}

void OutputFile::throwRemoving()
{
    if (temporary_) {
        ::unlink(temporary_->path().c_str());
        temporary_.reset();
    }
    throw OutputError(path_, reason_, errorNumber_);
}

void OutputFile::finish()
{
    if (stream_ == nullptr) {
        if (failed())
            throwRemoving();
        return;
    }
    if (!failed() && std::fflush(stream_) != 0)
        keepError(errno);
    if (!failed() && ::fsync(::fileno(stream_)) != 0 && errno != EINVAL)
        keepError(errno); // EINVAL: a file that cannot be synced (a special file), not an error
    const int closed = std::fclose(stream_);
    const int closeError = errno;
    stream_ = nullptr;
    if (!failed() && closed != 0)
        keepError(closeError);
    if (failed())
        throwRemoving();
}

void OutputFile::commit()
{
    finish();
    if (committed_)
        return;
    if (!temporary_)
        throwRemoving();
    if (std::rename(temporary_->path().c_str(), path_.c_str()) != 0) {
        keepError(errno);
        throwRemoving();
    }
    committed_ = true;
    temporary_.reset();
}

void writeOutputFile(const std::string &path, const void *bytes, std::size_t size)
{
    OutputFile file(path);
    file.write(bytes, size);
    file.commit();
}

std::string cannotWriteBeside(const std::string &path)
{
    try {
        OutputFile probe(path); // removed again as it goes out of scope
    } catch (const OutputError &e) {
        return e.reason();
    }
    return {};
}

} // namespace kempt::host
