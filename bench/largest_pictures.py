#!/usr/bin/env python3
"""Writes the largest pictures tinctor-import takes, for measuring its peak memory:
widest.png, 3000000 x 238 RGBA16 (rows as wide as the budget allows, pixels near TINCTOR's
limit), and interlaced.png, 5632 x 5632 RGBA16 interlaced (held whole, at the budget).

    bench/largest_pictures.py FOLDER
    /usr/bin/time -v tinctor-import --texels FOLDER/widest.png /dev/null
"""
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write(path, width, height, interlaced):
    # Grey-blue opaque pixels, every row alike: the data compresses to almost nothing.
    pixel = struct.pack(">HHHH", 20000, 30000, 40000, 65535)
    pack = zlib.compressobj(9)
    parts = []
    # Adam7: each pass's first row, first column and steps; a plain picture is one pass.
    passes = [(0, 8, 0, 8), (0, 8, 4, 8), (4, 8, 0, 4), (0, 4, 2, 4), (2, 4, 0, 2), (0, 2, 1, 2), (1, 2, 0, 1)]
    for first_row, row_step, first_column, column_step in passes if interlaced else [(0, 1, 0, 1)]:
        columns = (width - first_column + column_step - 1) // column_step if width > first_column else 0
        rows = (height - first_row + row_step - 1) // row_step if height > first_row else 0
        if columns == 0 or rows == 0:
            continue
        row = b"\0" + pixel * columns
        for _ in range(rows):
            parts.append(pack.compress(row))
    parts.append(pack.flush())
    header = struct.pack(">IIBBBBB", width, height, 16, 6, 0, 0, 1 if interlaced else 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", b"".join(parts)) +
                  chunk(b"IEND", b""))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write(sys.argv[1] + "/widest.png", 3000000, 238, False)
    write(sys.argv[1] + "/interlaced.png", 5632, 5632, True)
