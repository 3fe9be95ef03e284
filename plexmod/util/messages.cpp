/*
 * Forwards the two lines to the host's matching callback, and drops them silently when the service
 * or that callback is null.
 */
#include "plexmod/util/messages.h"

namespace kempt::plexmod {

void showError(const HostMessageFuncs *messages, const char *line1, const char *line2)
{
    if (messages && messages->error)
        messages->error(line1, line2);
}

void showInfo(const HostMessageFuncs *messages, const char *line1, const char *line2)
{
    if (messages && messages->info)
        messages->info(line1, line2);
}

int reportNoMemory(const HostMessageFuncs *messages)
{
    showError(messages, NO_MEMORY);
    return 1;
}

} // namespace kempt::plexmod
