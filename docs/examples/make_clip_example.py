#!/usr/bin/env python3
"""Writes the clip object example: plane.lwo (a 2 x 2 plane of 16 squares on surface "S",
facing up) and clipbox.lwo (a closed box over the plane's -x half, from height 0.3 to 1.0).

    python3 make_clip_example.py [FOLDER]

Both are LWOB objects (big-endian, FORM/LWOB with PNTS, SRFS, POLS and SURF chunks).
"""
import os
import struct
import sys


def chunk(tag, body):
    if len(body) % 2:
        body += b"\0"
    return tag + struct.pack(">I", len(body)) + body


def lwob(points, polygons, surface, colour):
    name = surface.encode() + b"\0"
    if len(name) % 2:
        name += b"\0"
    pnts = b"".join(struct.pack(">fff", *p) for p in points)
    pols = b"".join(
        struct.pack(">H", len(poly)) + b"".join(struct.pack(">H", i) for i in poly)
        + struct.pack(">h", 1)
        for poly in polygons)
    surf = name + b"COLR" + struct.pack(">H", 4) + bytes(colour) + b"\0"
    body = (b"LWOB" + chunk(b"PNTS", pnts) + chunk(b"SRFS", name) + chunk(b"POLS", pols)
            + chunk(b"SURF", surf))
    return b"FORM" + struct.pack(">I", len(body)) + body


def plane(cells=4, half=1.0):
    """Squares in y = 0 whose corners run clockwise seen from +y: their front faces up."""
    step = 2 * half / cells
    points, polygons = [], []
    for i in range(cells):
        for k in range(cells):
            x0, z0 = -half + i * step, -half + k * step
            base = len(points)
            points += [(x0, 0, z0), (x0, 0, z0 + step), (x0 + step, 0, z0 + step),
                       (x0 + step, 0, z0)]
            polygons.append([base, base + 1, base + 2, base + 3])
    return points, polygons


def box(lo, hi):
    """The six faces of the box [lo, hi], each clockwise seen from outside."""
    (x0, y0, z0), (x1, y1, z1) = lo, hi
    points = [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1),
              (x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1)]
    polygons = [[0, 1, 2, 3],  # bottom, seen from below
                [4, 7, 6, 5],  # top, seen from above
                [0, 4, 5, 1],  # z0 side
                [3, 2, 6, 7],  # z1 side
                [0, 3, 7, 4],  # x0 side
                [1, 5, 6, 2]]  # x1 side
    return points, polygons


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(folder, "plane.lwo"), "wb") as out:
        out.write(lwob(*plane(), "S", (180, 160, 120)))
    with open(os.path.join(folder, "clipbox.lwo"), "wb") as out:
        out.write(lwob(*box((-1.2, 0.3, -1.2), (0.0, 1.0, 1.2)), "Clip", (200, 200, 200)))


if __name__ == "__main__":
    main()
