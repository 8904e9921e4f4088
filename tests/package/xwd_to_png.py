# SPDX-License-Identifier: GPL-3.0-or-later

"""Turns an X window dump (xwd: ZPixmap, 24 or 32 bits per pixel, least
significant byte first) into a PNG picture, to be looked at.

Usage: xwd_to_png.py DUMP PICTURE [WINDOW_DUMP ...]

Each WINDOW_DUMP (xwd -id) is laid over the first dump where its window
is: a window of wine's that the root window's dump shows black (its
content lives in the window itself) is seen this way.
"""
import struct
import sys
import zlib


def read_dump(name):
    data = open(name, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, colours = fields[7], fields[11], fields[12], fields[19]
    # The window's place (for a window whose parent is the root window).
    x, y = struct.unpack(">ii", data[88:96])
    if bits_per_pixel not in (24, 32) or byte_order != 0:
        sys.exit(f"xwd_to_png.py: {name}: {bits_per_pixel} bits per pixel, byte order {byte_order}: not a dump this reads")
    pixels = data[header_size + 12 * colours:]
    step = bits_per_pixel // 8
    rows = []
    for row in range(height):
        line = pixels[row * bytes_per_line:row * bytes_per_line + width * step]
        rgb = bytearray(width * 3)
        # Each pixel is blue, green, red (and padding) from the lowest byte.
        rgb[0::3] = line[2::step]
        rgb[1::3] = line[1::step]
        rgb[2::3] = line[0::step]
        rows.append(rgb)
    return width, height, x, y, rows


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


width, height, _, _, rows = read_dump(sys.argv[1])
for name in sys.argv[3:]:
    window_width, window_height, left, top, window_rows = read_dump(name)
    for row in range(window_height):
        if 0 <= top + row < height:
            start = max(left, 0)
            end = min(left + window_width, width)
            if start < end:
                rows[top + row][start * 3:end * 3] = window_rows[row][(start - left) * 3:(end - left) * 3]

with open(sys.argv[2], "wb") as picture:
    picture.write(b"\x89PNG\r\n\x1a\n")
    picture.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
    picture.write(chunk(b"IDAT", zlib.compress(b"".join(b"\0" + bytes(row) for row in rows), 6)))
    picture.write(chunk(b"IEND", b""))
