#!/usr/bin/env python3
"""Draws the program icon (a ring with a tail on a rounded tile, the product's
initial) at six sizes and writes them as one .ico file of PNG images."""

import math
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 256)
TILE = (0x2F, 0x5D, 0x8C)   # the accent colour
MARK = (0xF6, 0xF5, 0xF4)   # the window background


def coverage(size, x, y):
    """How much of pixel (x, y) the drawing covers, by 4x4 supersampling: a
    rounded square, with the ring and its tail cut out in the mark colour."""
    tile = mark = 0
    for sy in range(4):
        for sx in range(4):
            px = (x + (sx + 0.5) / 4) / size
            py = (y + (sy + 0.5) / 4) / size
            # Rounded tile with radius 0.2.
            cx = min(max(px, 0.2), 0.8)
            cy = min(max(py, 0.2), 0.8)
            if math.hypot(px - cx, py - cy) > 0.2:
                continue
            tile += 1
            distance = math.hypot(px - 0.47, py - 0.47)
            ring = 0.17 <= distance <= 0.27
            tail = 0.55 <= px <= 0.78 and abs((py - px) - 0.0) <= 0.06 and py >= 0.55
            if ring or tail:
                mark += 1
    return tile / 16, mark / 16


def png(size):
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for x in range(size):
            tile, mark = coverage(size, x, y)
            if tile == 0:
                rows += bytes((0, 0, 0, 0))
                continue
            share = mark / tile
            colour = [round(t * (1 - share) + m * share) for t, m in zip(TILE, MARK)]
            rows += bytes(colour + [round(255 * tile)])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def main(path):
    images = [png(size) for size in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, image in zip(SIZES, images):
        side = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, "wb") as out:
        out.write(directory + entries + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
