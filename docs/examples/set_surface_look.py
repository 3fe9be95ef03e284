#!/usr/bin/env python3
"""Gives one surface of an LWOB object its look: colour, diffuse, specular and glossiness.

    python3 set_surface_look.py FILE.lwo SURFACE R G B DIFFUSE% SPECULAR% GLOSSINESS

The surface's SURF chunk is rewritten with COLR (R G B, 0..255), DIFF and SPEC (percent, stored
as 256 = 100 %) and GLOS (the highlight exponent); every other chunk is kept as it is. The
renderer hands the look to shaders as the sample's colour, diffuse, specular and roughness.
lustra-hair.lwo was made with
    python3 set_surface_look.py lustra-hair.lwo Fiber_Scalp 150 105 65 90 60 16
"""
import struct
import sys


def main(path, surface, red, green, blue, diffuse, specular, glossiness):
    data = open(path, "rb").read()
    if data[:4] != b"FORM" or data[8:12] != b"LWOB":
        sys.exit(f"{path}: not an LWOB object")
    name = surface.encode() + b"\0"
    if len(name) % 2:
        name += b"\0"
    look = (b"COLR" + struct.pack(">H", 4) + bytes([red, green, blue, 0])
            + b"DIFF" + struct.pack(">HH", 2, round(diffuse * 2.56))
            + b"SPEC" + struct.pack(">HH", 2, round(specular * 2.56))
            + b"GLOS" + struct.pack(">HH", 2, glossiness))
    chunks, at, found = [], 12, False
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack(">I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        at += 8 + size + (size % 2)
        if tag == b"SURF" and body.startswith(name):
            body, found = name + look, True
        chunks.append(tag + struct.pack(">I", len(body)) + body + (b"\0" if len(body) % 2 else b""))
    if not found:
        sys.exit(f"{path}: no surface named {surface}")
    body = b"LWOB" + b"".join(chunks)
    open(path, "wb").write(b"FORM" + struct.pack(">I", len(body)) + body)


if __name__ == "__main__":
    if len(sys.argv) != 9:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], *map(int, sys.argv[3:9]))
