#!/usr/bin/env python3
"""Entity block files written and read from the format's tables alone (little-endian, 7-bit
string lengths), so the C++ reader and writer are checked against an independent codec.

  entity_blocks.py make <dir>   writes the fixture blocks into <dir>
  entity_blocks.py read <file>  prints the version, then one line per record
"""
import struct
import sys

V1 = "Ver20191031"
V0 = "Ver20190911"


def string(s):
    b = s.encode("utf-8")
    n = len(b)
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        if n:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            break
    return bytes(out) + b


def block(version, records, table=None):
    """records: (kind, id, group, path, pos3, euler3, scale3); table: explicit (index, path) pairs."""
    out = bytearray(string(version))
    out += struct.pack("<i", len(records))
    if not records:
        return bytes(out)
    if table is None:
        table = []
        for r in records:
            if r[3] is not None and r[3] not in [p for _, p in table]:
                table.append((len(table), r[3]))
    out += struct.pack("<i", len(table))
    for i, p in table:
        out += struct.pack("<i", i) + string(p)
    index = {p: i for i, p in table}
    for kind, eid, group, path, pos, euler, scale in records:
        pi = index.get(path, 99)
        if version == V1:
            out += struct.pack("<BiBi", kind, eid, group, pi)
        else:
            out += struct.pack("<Biif", kind, eid, pi, 1000.0)
        out += struct.pack("<9f", *pos, *euler, *scale)
    return bytes(out)


def make(d):
    one = (1.0, 1.0, 1.0)
    files = {
        "aba.bytes": block(V1, [(0, 1, 2, "A", (1.5, 2, 3), (0, 90, 0), one),
                                (1, 2, 0, "B", (4, 5, 6), (10, 20, 30), (2, 2, 2)),
                                (0, 3, 1, "A", (-7, 8, -9), (0, 0, 0), (1, 3, 1))]),
        "old.bytes": block(V0, [(2, 10, 0, "Trees/Oak", (100, 0, 200), (0, 45, 0), (1, 2, 1)),
                                (3, 11, 0, "Chars/Deer", (1, 2, 3), (0, 0, 0), one)]),
        "long.bytes": block(V1, [(0, 5, 0, "p/" + "x" * 298, (0, 0, 0), (0, 0, 0), one)]),
        "empty.bytes": block(V1, []),
        "nopath.bytes": block(V1, [(0, 6, 0, "A", (0, 0, 0), (0, 0, 0), one),
                                   (0, 7, 0, "Gone", (0, 0, 0), (0, 0, 0), one)], table=[(0, "A")]),
        "kind7.bytes": block(V1, [(7, 8, 0, "A", (0, 0, 0), (0, 0, 0), one)]),
        "four.bytes": block(V1, [(0, 20, 0, "T/Plain", (10, 0, 20), (0, 0, 0), one),
                                 (1, 21, 0, "T/Inst", (30, 0, 40), (0, 90, 0), (2, 2, 2)),
                                 (2, 22, 0, "T/Tree", (50, 0, 60), (0, 0, 0), one),
                                 (3, 23, 0, "T/Deer", (70, 0, 80), (0, 0, 0), one)]),
        "legacy.bytes": struct.pack("<ii", 200, 0),
        "other.bytes": string("Ver20200101") + struct.pack("<i", 0),
    }
    for name, data in files.items():
        with open(f"{d}/{name}", "wb") as f:
            f.write(data)


def read_string(b, o):
    n = shift = 0
    while True:
        byte = b[o]
        o += 1
        n |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            break
    return b[o:o + n].decode("utf-8"), o + n


def read(path):
    b = open(path, "rb").read()
    version, o = read_string(b, 0)
    print(version)
    (count,) = struct.unpack_from("<i", b, o)
    o += 4
    if count == 0:
        return
    (pcount,) = struct.unpack_from("<i", b, o)
    o += 4
    table = {}
    for _ in range(pcount):
        (i,) = struct.unpack_from("<i", b, o)
        table[i], o = read_string(b, o + 4)
        print(f"path {i} {table[i]}")
    for _ in range(count):
        if version == V1:
            kind, eid, group, pi = struct.unpack_from("<BiBi", b, o)
            o += 10
        else:
            kind, eid, pi, _ = struct.unpack_from("<Biif", b, o)
            group = 0
            o += 13
        f = struct.unpack_from("<9f", b, o)
        o += 36
        print(kind, eid, group, table.get(pi, "-"), " ".join(f"{x:g}" for x in f))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        read(sys.argv[2])
