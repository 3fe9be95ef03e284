// The record of one OpenGL view of the Modeler panel: its camera, its trackball and the box of
// what it shows. Coordinates are preview coordinates (the host's x and y, the host's z
// negated).
#pragma once

#include "math/vec3.h"

namespace kempt::plexmod {

struct PreviewView {
    int dragDx = 0; // pending trackball increment in pixels, applied at the next draw
    int dragDy = 0;
    int lastMouseX = 0; // mouse position at the last drag event
    int lastMouseY = 0;
    double pan[3] = {0.0, 0.0, 0.0};
    double extent = 0.0; // scene size
    double fovy = 0.0;   // vertical field of view, degrees
    double zoomAnchorX = 0.0;
    double boxSize[3] = {0.0, 0.0, 0.0}; // largest minus smallest coordinate per axis
    double trackballRadius = 0.0;
    // Smallest x, largest x, smallest y, largest y, smallest z, largest z, each the whole point.
    double extremePoints[6][3] = {};
    double rotation[16] = {}; // accumulated rotation, OpenGL column-major
    double zNear = 0.0;
    double zFar = 0.0;
    double distance = 0.0;
    double aspect = 0.0;
    bool initialised = false; // the view's first draw has set its camera
};

/// The axis of a small view's arrow in the host's coordinates: (M[4], M[5], -M[6]).
inline Vec3 arrowAxis(const PreviewView &view)
{
    return Vec3{view.rotation[4], view.rotation[5], -view.rotation[6]};
}

} // namespace kempt::plexmod
