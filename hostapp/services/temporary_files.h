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
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kempt::host {

namespace temporary_files_detail {

inline constexpr std::size_t SLOTS = 64;
inline constexpr std::size_t PATH_BYTES = 4096; // PATH_MAX

// The table keeps its own copy of each name, so that the handler never reads memory another
// thread may free meanwhile (a writer thread finishing its file as the signal arrives).
enum SlotState : int { FREE, FILLING, NAMED };
struct Slot {
    std::atomic<int> state{FREE};
    char path[PATH_BYTES];
};
inline Slot slots[SLOTS];

inline void removeAndRaise(int signal)
{
    for (Slot &slot : slots)
        if (slot.state.load() == NAMED)
            ::unlink(slot.path);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal);
}

} // namespace temporary_files_detail

/// Names a temporary file for removal on an interrupt while it lives. Release it (or let it go
/// out of scope) once the file was renamed or removed. Best effort: with every slot taken, or a
/// name longer than PATH_BYTES, the file is not named (a run holds only a few at a time).
class TemporaryFile {
public:
    TemporaryFile() = default;
    explicit TemporaryFile(std::string path) : path_(std::move(path))
    {
        using namespace temporary_files_detail;
        if (path_.empty() || path_.size() >= PATH_BYTES)
            return;
        for (std::size_t i = 0; i < SLOTS; ++i) {
            int expected = FREE;
            if (slots[i].state.compare_exchange_strong(expected, FILLING)) {
                std::memcpy(slots[i].path, path_.c_str(), path_.size() + 1);
                slots[i].state.store(NAMED);
                slot_ = i;
                return;
            }
        }
    }
    ~TemporaryFile() { release(); }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    const std::string &path() const { return path_; }

    /// Creates the file with mkstemps: the name is a template whose XXXXXX, before the last
    /// `suffixLength` bytes, is filled in where the table holds it, so that no interrupt finds
    /// the file unnamed. Returns the descriptor, or -1 with errno set.
    int create(int suffixLength = 0)
    {
        using namespace temporary_files_detail;
        char *name = slot_ < SLOTS ? slots[slot_].path : path_.data();
        const int fd = ::mkstemps(name, suffixLength);
        const int error = errno;
        if (slot_ < SLOTS)
            path_.assign(name);
        errno = error;
        return fd;
    }

    /// The file is no longer removed on an interrupt.
    void release()
    {
        using namespace temporary_files_detail;
        if (slot_ < SLOTS)
            slots[slot_].state.store(FREE);
        slot_ = SLOTS;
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
