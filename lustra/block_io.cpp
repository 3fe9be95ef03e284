/*
 * Moves byte blocks through the host's callbacks, treating a missing callback as an empty block or
 * a discarded write.
 */
#include "lustra/block_io.h"

namespace kempt::lustra {

int readBlockBytes(const HostLoadState &state, char *buffer, int count)
{
    if (state.read == nullptr)
        return 0;
    int done = 0;
    while (done < count) {
        // A short read is continued: if 3 of 10 bytes arrive, the next call asks for 7.
        const int got = state.read(state.readData, buffer + done, count - done);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

void writeBlockBytes(const HostSaveState &state, const char *buffer, int count)
{
    if (state.write != nullptr && count > 0)
        state.write(state.writeData, buffer, count);
}

} // namespace kempt::lustra
