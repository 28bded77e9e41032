#!/usr/bin/python3
"""Writes tests/data/cam/huge.png: a picture of 20000 x 20000 pixels in under 50 KB (one
bit a pixel, every row zero, deflated), for the bitmap import's pixel bound. Run it with
/usr/bin/python3 from the source tree and commit its output."""
import os
import struct
import zlib

WIDTH = HEIGHT = 20000


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main():
    rows = (b"\x00" + b"\x00" * ((WIDTH + 7) // 8)) * 500
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(rows) for _ in range(HEIGHT // 500)) + packer.flush()
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 1, 0, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b"")
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "cam", "huge.png")
    with open(target, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
