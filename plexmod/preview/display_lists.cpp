/*
 * Detects a current GL context by whether a version string comes back.
 */
#include "plexmod/preview/display_lists.h"

#include <GL/gl.h>

namespace kempt::plexmod {

bool glContextCurrent()
{
    return glGetString(GL_VERSION) != nullptr;
}

} // namespace kempt::plexmod
