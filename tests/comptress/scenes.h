// Scene texts the compositor tests share.
#pragma once

#include "compositor_host.h"

#include <string>

namespace kempt::comptress::test {

/// The anchor's lines for line fibers of `segments` segments that it leaves where they are.
inline std::string anchorLines(int segments)
{
    return "lines = [\"Version 2.00\", \"Sides 1\", \"Segs " + std::to_string(segments) +
           "\", \"(none)\", \"Damping 0.500000\", \"Spring 0.500000\", \"Type 3\", "
           "\"Density 1.000000\"]\n";
}

/// The fixture objects, written once: "two_fibers.lwo", two vertical fibers of two segments at
/// x = -0.5 and 0.5 from y = -1 to 1, z = 5; "edge_lines.lwo", two horizontal one-segment
/// fibers at z = 5, one ending on the left edge of a 90-degree view (x = -z, y = 0), one on
/// the right edge (x = +z, y = 0.5); "through_camera.lwo", one segment at x = 0.5, y = 0.2 from
/// z = -2 (behind the camera) to z = 5.
inline void writeFixtureObjects()
{
    static const bool written = [] {
        writeFiberObject("two_fibers.lwo", {{{-0.5, -1, 5}, {-0.5, 0, 5}, {-0.5, 1, 5}},
                                            {{0.5, -1, 5}, {0.5, 0, 5}, {0.5, 1, 5}}});
        writeFiberObject("edge_lines.lwo", {{{-5, 0, 5}, {-4, 0, 5}}, {{4, 0.5, 5}, {5, 0.5, 5}}});
        writeFiberObject("through_camera.lwo", {{{0.5, 0.2, -2}, {0.5, 0.2, 5}}});
        return true;
    }();
    (void)written;
}

/// A 64 x 48 frame, a camera at the origin with a 90-degree horizontal view (zoom 1), one
/// light, and fiber objects of `meshes` (fixture files), each carrying the anchor.
inline std::string fiberScene(const std::string &cameraExtra = "",
                              const std::string &meshes = "two_fibers.lwo", int segments = 2,
                              int objects = 1)
{
    writeFixtureObjects();
    std::string text = "[scene]\nfps = 30\nframe_width = 64\nframe_height = 48\n"
                       "[camera]\nzoom = 1.0\n" +
                       cameraExtra +
                       "[[lights]]\nname = \"Key\"\n";
    for (int i = 0; i < objects; ++i)
        text += "[[objects]]\nname = \"hair" + std::to_string(i + 1) + "\"\nfile = \"" + meshes +
                "\"\n[objects.displacement]\nserver = \"ZANTO_Anchor\"\n" + anchorLines(segments);
    return text;
}

} // namespace kempt::comptress::test
