#!/usr/bin/env python3
"""Draws the README's brick texture: docs/brick.png (32 x 32, the art as a game would ship it)
and docs/brick-art.png (the same, each pixel 4 x 4, to look at). Its mortar and the cracks are
near black, as painted mortar often is; that is what the texel rule turns into holes."""
import struct
import sys
import zlib

SIZE = 32


def colour(x, y):
    row = y // 8
    shift = 8 if row % 2 else 0
    in_brick_x = (x + shift) % 16
    in_brick_y = y % 8
    if in_brick_y == 7 or in_brick_x == 15:
        return (6, 5, 4)  # mortar
    # Each brick its own shade, each pixel a little grain, darker towards the bottom right.
    brick = (row * 5 + (x + shift) // 16 * 3) % 7
    grain = (x * 73 + y * 151) % 17
    shade = 12 * (in_brick_x // 8 + in_brick_y // 4)
    red = 140 + brick * 9 + grain - shade
    green = 58 + brick * 3 + grain // 2 - shade // 2
    blue = 42 + brick * 2 + grain // 3 - shade // 2
    if (x, y) in {(4, 2), (5, 3), (6, 3), (7, 4), (21, 11), (22, 12), (22, 13), (26, 27), (27, 28)}:
        return (2, 1, 1)  # cracks
    return (red, green, blue)


def png(width, height, pixel):
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "docs"
    with open(folder + "/brick.png", "wb") as out:
        out.write(png(SIZE, SIZE, colour))
    with open(folder + "/brick-art.png", "wb") as out:
        out.write(png(4 * SIZE, 4 * SIZE, lambda x, y: colour(x // 4, y // 4)))


main()
