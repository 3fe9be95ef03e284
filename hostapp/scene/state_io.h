// Load and save states over a plug-in's saved state: text lines for the displacement and
// pixel-filter handlers, a byte block for shaders. The records handed to plug-ins point back at
// these objects, which must outlive every call made through them.
#pragma once

#include "host/layout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kempt::host {

/// Replays saved lines (text mode) or a data block (binary mode) through a HostLoadState.
///
/// Text: each read copies the next line, cut to length − 1 bytes and zero-terminated, and
/// returns the number of bytes copied; the rest of a cut line is skipped, so every read takes
/// one line whatever its length. With no line left it returns −1 and leaves an empty string
/// (when length allows), so a plug-in that reads too far converts "" to zeros. A read with a
/// length below 1 takes the line and copies nothing.
/// Binary: each read copies up to length bytes and returns the count; −1 once nothing is left.
class StateReader {
public:
    explicit StateReader(const std::vector<std::string> &lines);
    explicit StateReader(const std::vector<std::uint8_t> &bytes);
    StateReader(const StateReader &) = delete;
    StateReader &operator=(const StateReader &) = delete;

    const HostLoadState *state() const { return &state_; }
    /// Lines taken (text) or bytes taken (binary).
    std::size_t consumed() const { return next_; }

private:
    static int read(void *readData, char *buffer, int length) noexcept;

    HostLoadState state_;
    const std::vector<std::string> *lines_ = nullptr;
    const std::vector<std::uint8_t> *bytes_ = nullptr;
    std::size_t next_ = 0;
};

/// Collects what a plug-in's save writes: one line per call (text; a negative length writes up
/// to the terminator, any other length exactly that many bytes), or bytes appended (binary).
class StateWriter {
public:
    explicit StateWriter(int ioMode);
    StateWriter(const StateWriter &) = delete;
    StateWriter &operator=(const StateWriter &) = delete;

    const HostSaveState *state() const { return &state_; }
    const std::vector<std::string> &lines() const { return lines_; }
    const std::vector<std::uint8_t> &bytes() const { return bytes_; }
    /// A write could not be kept (out of memory); what was collected is incomplete.
    bool failed() const { return failed_; }

private:
    static void write(void *writeData, const char *buffer, int length) noexcept;

    HostSaveState state_;
    std::vector<std::string> lines_;
    std::vector<std::uint8_t> bytes_;
    bool failed_ = false;
};

} // namespace kempt::host
