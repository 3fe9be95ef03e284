// Temporary output files that an interrupted run removes.
//
// Outputs are written under a temporary name and renamed into place. While such a file lives,
// a TemporaryFile names it in a fixed table; removeTemporariesOnSignals() installs handlers for
// SIGINT, SIGTERM and SIGHUP that unlink every file in the table and then end the process with
// the same signal. SIGKILL cannot be caught: a run killed that way leaves its temporaries
// (NAME.tmp-XXXXXX, .NAME.kempt-PID.tmp and .NAME.kempt-XXXXXX.tmp beside the outputs) for the
// user to remove.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace kempt::host {

namespace temporary_files_detail {

inline constexpr std::size_t SLOTS = 64;
inline std::atomic<const char *> slots[SLOTS];

inline void removeAndRaise(int signal)
{
    for (std::atomic<const char *> &slot : slots)
        if (const char *path = slot.load())
            ::unlink(path);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal);
}

} // namespace temporary_files_detail

/// Names a temporary file for removal on an interrupt while it lives. Release it (or let it go
/// out of scope) once the file was renamed or removed. Best effort: with every slot taken the
/// file is not named (a run holds only a few at a time).
class TemporaryFile {
public:
    TemporaryFile() = default;
    explicit TemporaryFile(std::string path) : path_(std::move(path))
    {
        for (std::size_t i = 0; i < temporary_files_detail::SLOTS; ++i) {
            const char *empty = nullptr;
            if (temporary_files_detail::slots[i].compare_exchange_strong(empty, path_.c_str())) {
                slot_ = i;
                return;
            }
        }
    }
    ~TemporaryFile() { release(); }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    const std::string &path() const { return path_; }
    /// The name's bytes, for mkstemp to fill in: a file created there is named from the first,
    /// so that no interrupt finds it unnamed.
    char *buffer() { return path_.data(); }
    /// The file is no longer removed on an interrupt.
    void release()
    {
        if (slot_ < temporary_files_detail::SLOTS)
            temporary_files_detail::slots[slot_].store(nullptr);
        slot_ = temporary_files_detail::SLOTS;
    }

private:
    std::string path_;
    std::size_t slot_ = temporary_files_detail::SLOTS;
};

/// Installs the handlers that remove the named temporaries on SIGINT, SIGTERM and SIGHUP; a
/// signal that was ignored when the process started stays ignored.
inline void removeTemporariesOnSignals()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        ::sigaction(signal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction handler {};
        handler.sa_handler = temporary_files_detail::removeAndRaise;
        sigemptyset(&handler.sa_mask);
        ::sigaction(signal, &handler, nullptr);
    }
}

} // namespace kempt::host
