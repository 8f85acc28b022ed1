#!/usr/bin/env python3
"""Prints the expected UTF-16 of emoji sprite names, computed with Python's int and chr.

Output: the C++ rows of EmojiNameOracle.inc (name, its UTF-16 units).
"""
NAMES = [
    "1f600", "1F600", "0031-20e3", "1f1e8-1f1f3", "0023-fe0f-20e3", "263a", "a9",
    "10ffff", "1f468-200d-1f469-200d-1f467", "ffff", "0", "00000000001f600",
]


def units(name):
    text = "".join(chr(int(part, 16)) for part in name.split("-"))
    data = text.encode("utf-16-le")
    return [int.from_bytes(data[i:i + 2], "little") for i in range(0, len(data), 2)]


for name in NAMES:
    print('{"%s", {%s}},' % (name, ", ".join("0x%04X" % u for u in units(name))))
