/*
 * Converts times to frame positions for channel lookup; time 0.5 at 30 fps gives 15.
 */
#include "hostapp/scene/motion.h"

#include <cmath>

namespace kempt::host {

double frameAtTime(double time, double framesPerSecond)
{
    const double frame = time * framesPerSecond;
    const double whole = std::round(frame);
    return std::fabs(frame - whole) < 1e-9 ? whole : frame;
}

} // namespace kempt::host
