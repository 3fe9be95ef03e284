/*
 * Bridges the host's C-style read and write callbacks to C++ containers. Each object stores its
 * own address in the state record it gives out, and the static callback casts that pointer back to
 * reach the members. Reading advances one cursor, next_, which counts lines in text mode and bytes
 * in binary mode; writing appends to lines_ or bytes_ according to the mode set at construction.
 */
#include "hostapp/scene/state_io.h"

#include <algorithm>
#include <cstring>

namespace kempt::host {

// A non-null lines_ is what sends read down its text branch. The vector is pointed at, not copied,
// so it must outlive the reader.
StateReader::StateReader(const std::vector<std::string> &lines)
    : state_{HOST_IO_TEXT, this, &StateReader::read}, lines_(&lines)
{
}

StateReader::StateReader(const std::vector<std::uint8_t> &bytes)
    : state_{HOST_IO_BINARY, this, &StateReader::read}, bytes_(&bytes)
{
}

int StateReader::read(void *readData, char *buffer, int length) noexcept
{
    auto *self = static_cast<StateReader *>(readData);
    if (!self)
        return -1;
    if (self->lines_) {
        if (self->next_ >= self->lines_->size()) {
            if (buffer && length > 0)
                buffer[0] = '\0';
            return -1;
        }
        const std::string &line = (*self->lines_)[self->next_++];
        if (!buffer || length < 1)
            return 0;
        // One byte is kept for the terminator: with length 8, a 20-byte line gives 7 bytes.
        const std::size_t count = std::min(line.size(), static_cast<std::size_t>(length - 1));
        std::memcpy(buffer, line.data(), count);
        buffer[count] = '\0';
        return static_cast<int>(count);
    }
    if (self->next_ >= self->bytes_->size())
        return -1;
    if (!buffer || length < 1)
        return 0;
    const std::size_t count =
        std::min(self->bytes_->size() - self->next_, static_cast<std::size_t>(length));
    std::memcpy(buffer, self->bytes_->data() + self->next_, count);
    self->next_ += count;
    return static_cast<int>(count);
}

StateWriter::StateWriter(int ioMode) : state_{ioMode, this, &StateWriter::write} {}

void StateWriter::write(void *writeData, const char *buffer, int length) noexcept
{
    auto *self = static_cast<StateWriter *>(writeData);
    if (!self)
        return;
    std::size_t count = 0;
    // A null buffer counts as zero bytes, so text mode still adds an empty line while binary mode
    // adds nothing.
    if (buffer)
        count = length < 0 ? std::strlen(buffer) : static_cast<std::size_t>(length);
    // The function is noexcept, so an allocation failure that escaped here would end the process.
    try {
        if (self->state_.ioMode == HOST_IO_TEXT)
            self->lines_.emplace_back(buffer ? buffer : "", count);
        else
            self->bytes_.insert(self->bytes_.end(), buffer, buffer + count);
    } catch (...) {
        self->failed_ = true;
    }
}

} // namespace kempt::host
