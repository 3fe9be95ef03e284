/*
 * Stores messages in order, turning null lines into empty strings, and echoes them on request.
 */
#include "hostapp/services/message_log.h"

#include <cstdio>

namespace kempt::host {

void MessageLog::add(Kind kind, const char *line1, const char *line2)
{
    messages_.push_back({kind, line1 ? line1 : "", line2 ? line2 : ""});
    if (echo_)
        std::fputs(format(messages_.back()).c_str(), stderr);
}

std::string MessageLog::format(const Message &message)
{
    const std::string lead = message.kind == Kind::Error ? "error: " : "info: ";
    std::string text = lead + message.line1 + "\n";
    // The second line is indented by the width of the lead, 7 spaces for an error and 6 for an
    // info.
    if (!message.line2.empty())
        text += std::string(lead.size(), ' ') + message.line2 + "\n";
    return text;
}

} // namespace kempt::host
