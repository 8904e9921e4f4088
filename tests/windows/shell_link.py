#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints what a Windows shortcut (.lnk, the Shell Link format) starts, one
"name=value" line each:

    target=C:\\...\\wave_generator.exe   the program it starts
    arguments=...                       its command line after the program
    working_dir=C:\\...                  the folder it starts the program in
    icon=C:\\...\\wave_generator.exe      where its icon comes from
    icon_index=0                        which icon of that file
    description=...                     its comment (the tooltip)

Names absent from the shortcut print empty. The target is read from the
link's location information, or from its environment block where the path
holds variables; a link with neither (only a shell item list) is refused.
    shell_link.py <file.lnk>
"""

import struct
import sys

HEADER_SIZE = 0x4C
LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")

HAS_TARGET_ID_LIST = 0x1
HAS_LINK_INFO = 0x2
HAS_NAME = 0x4
HAS_RELATIVE_PATH = 0x8
HAS_WORKING_DIR = 0x10
HAS_ARGUMENTS = 0x20
HAS_ICON_LOCATION = 0x40
IS_UNICODE = 0x80

VOLUME_ID_AND_LOCAL_BASE_PATH = 0x1
ENVIRONMENT_BLOCK = 0xA0000001
ICON_ENVIRONMENT_BLOCK = 0xA0000007


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, count):
        if self.at + count > len(self.data):
            raise ValueError(f"the link ends at byte {len(self.data)}, {count} bytes wanted at {self.at}")
        piece = self.data[self.at:self.at + count]
        self.at += count
        return piece

    def number(self, form):
        return struct.unpack("<" + form, self.take(struct.calcsize("<" + form)))[0]


def terminated(data, start, unicode):
    """The NUL-terminated string at `start` of `data`."""
    if unicode:
        end = start
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[start:end].decode("utf-16-le")
    end = data.index(b"\0", start)
    return data[start:end].decode("latin-1")


def link_info_path(info):
    """The local path of the LinkInfo structure, or None."""
    header_size, flags = struct.unpack_from("<II", info, 4)
    if not flags & VOLUME_ID_AND_LOCAL_BASE_PATH:
        return None
    local, _, suffix = struct.unpack_from("<III", info, 16)
    if header_size >= 0x24:
        local_unicode, suffix_unicode = struct.unpack_from("<II", info, 28)
        return terminated(info, local_unicode, True) + terminated(info, suffix_unicode, True)
    return terminated(info, local, False) + terminated(info, suffix, False)


def read_link(data):
    reader = Reader(data)
    if reader.number("I") != HEADER_SIZE or reader.take(16) != LINK_CLSID:
        raise ValueError("not a Shell Link file")
    flags = reader.number("I")
    reader.take(4 + 8 + 8 + 8 + 4)  # attributes, times, size
    icon_index = reader.number("i")
    reader.take(4 + 2 + 2 + 4 + 4)  # show command, hot key, reserved
    if flags & HAS_TARGET_ID_LIST:
        reader.take(reader.number("H"))
    target = None
    if flags & HAS_LINK_INFO:
        size = reader.number("I")
        reader.at -= 4
        target = link_info_path(reader.take(size))
    fields = {}
    for name, flag in (("description", HAS_NAME), ("relative_path", HAS_RELATIVE_PATH),
                       ("working_dir", HAS_WORKING_DIR), ("arguments", HAS_ARGUMENTS),
                       ("icon", HAS_ICON_LOCATION)):
        if flags & flag:
            count = reader.number("H")
            if flags & IS_UNICODE:
                text = reader.take(2 * count).decode("utf-16-le")
            else:
                text = reader.take(count).decode("latin-1")
            # Wine counts a string's terminating NUL too; Windows does not.
            fields[name] = text.rstrip("\0")
    # Extra blocks: a path with variables in it is kept there as written.
    while True:
        size = reader.number("I")
        if size < 4:
            break
        block = reader.take(size - 4)
        signature = struct.unpack_from("<I", block)[0]
        if signature in (ENVIRONMENT_BLOCK, ICON_ENVIRONMENT_BLOCK):
            unicode_path = terminated(block, 4 + 260, True)
            if signature == ENVIRONMENT_BLOCK:
                target = unicode_path
            else:
                fields["icon"] = unicode_path
    if target is None:
        raise ValueError("the link names its target by shell items only")
    fields["target"] = target
    fields["icon_index"] = str(icon_index)
    return fields


def main():
    with open(sys.argv[1], "rb") as link:
        fields = read_link(link.read())
    for name in ("target", "arguments", "working_dir", "icon", "icon_index", "description"):
        print(f"{name}={fields.get(name, '')}")


if __name__ == "__main__":
    main()
