// The interaction state of the Modeler panel's mouse and key tools: what a drag in progress
// does, and the guide polygon pick with its OpenGL selection buffer. It lives in the
// ModelerState, so every run starts idle.
#pragma once

#include <cstdint>

namespace kempt::plexmod {

/// What the mouse moves of a drag do, set by the button press that starts it.
enum DragState {
    DRAG_IDLE = 0,
    DRAG_ROTATE_MAIN = 1,
    DRAG_ROTATE_GRAVITY = 2,
    DRAG_GUIDE_POINT = 3,
    DRAG_ZOOM_MAIN = 4,
    DRAG_PAN_MAIN = 5,
    DRAG_UV_BIAS = 6,
    DRAG_ROTATE_DIRECTION = 7,
    DRAG_TRANSFORM = 8,
    DRAG_TRANSFORM_ABOUT_Z = 9
};

/// Words of the OpenGL selection buffer shared by the polygon pick and the guide point pick.
inline constexpr int SELECTION_BUFFER_WORDS = 512;

struct ToolState {
    int dragState = DRAG_IDLE;
    // 1 from the main view draw after "guide" was ticked until a click hits a polygon of the
    // current surface; meanwhile the main view shows that surface in wireframe.
    int pickMode = 0;
    int pickHits = 0;    // hit records of the last selection render (-1: the buffer overflowed)
    int pickCounter = 0; // running index of the current surface's polygons during a pick scan
    std::uint32_t selectionBuffer[SELECTION_BUFFER_WORDS] = {};
};

} // namespace kempt::plexmod
