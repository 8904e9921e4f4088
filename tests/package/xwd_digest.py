# SPDX-License-Identifier: GPL-3.0-or-later

"""Prints a digest of a rectangle of an X window dump (xwd -root: ZPixmap,
32 bits per pixel), so that two screens can be compared in one place.

Usage: xwd_digest.py DUMP LEFT TOP RIGHT BOTTOM
"""
import hashlib
import struct
import sys

data = open(sys.argv[1], "rb").read()
left, top, right, bottom = map(int, sys.argv[2:6])
fields = struct.unpack(">25I", data[:100])
header_size, bits_per_pixel, bytes_per_line, colours = fields[0], fields[11], fields[12], fields[19]
pixels = data[header_size + 12 * colours:]
step = bits_per_pixel // 8
rows = [pixels[y * bytes_per_line + left * step:y * bytes_per_line + right * step] for y in range(top, bottom)]
print(hashlib.sha256(b"".join(rows)).hexdigest())
