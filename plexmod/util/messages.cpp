/*
 * Shows the shared out-of-memory text; the result is 1 even when no message can appear.
 */
#include "plexmod/util/messages.h"

namespace kempt::plexmod {

int reportNoMemory(const HostMessageFuncs *messages)
{
    showError(messages, NO_MEMORY);
    return 1;
}

} // namespace kempt::plexmod
