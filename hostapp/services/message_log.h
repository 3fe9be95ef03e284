#pragma once

#include "host/services.h"

#include <string>
#include <vector>

namespace kempt::host {

/// "Info Messages": every message a plug-in shows, kept in order; optionally echoed to standard
/// error as `error: LINE1` / `       LINE2`.
class MessageLog {
public:
    enum class Kind { Info, Error };
    struct Message {
        Kind kind;
        std::string line1;
        std::string line2; // empty when the plug-in gave one line
    };

    void add(Kind kind, const char *line1, const char *line2);
    const std::vector<Message> &messages() const { return messages_; }
    void clear() { messages_.clear(); }
    void setEcho(bool echo) { echo_ = echo; }

    /// Formats a message as the CLI prints it, one or two lines ending in a newline.
    static std::string format(const Message &message);

private:
    std::vector<Message> messages_;
    bool echo_ = false;
};

} // namespace kempt::host
