#!/usr/bin/env python3
"""Independent reader and writer of the remote-package catalogue ("ABConfig.bytes") and of the
default package container, straight from their tables, for the tests to check ours both ways.

  remote_packages.py read-config FILE            -> JSON of the catalogue on stdout
  remote_packages.py write-config JSON OUT       <- the same JSON
  remote_packages.py unpack-container FILE DIR   -> the names, one a line
  remote_packages.py write-container OUT NAME PATH [NAME PATH ...]
  remote_packages.py crc FILE...                 -> zlib.crc32 of the joined files, decimal
  remote_packages.py read-flags FILE             -> the downloaded package ids, one a line
  remote_packages.py read-names FILE             -> the catalogue-copy names, one a line
"""
import json
import os
import struct
import sys
import zlib


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("early end")
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u8(self): return self.take(1)[0]
    def u16(self): return struct.unpack("<H", self.take(2))[0]
    def i32(self): return struct.unpack("<i", self.take(4))[0]
    def u32(self): return struct.unpack("<I", self.take(4))[0]

    def text(self):
        n, shift = 0, 0
        while True:
            b = self.u8()
            n |= (b & 0x7F) << shift
            shift += 7
            if not b & 0x80:
                break
        return self.take(n).decode("utf-8")


def text_bytes(s):
    raw = s.encode("utf-8")
    n, out = len(raw), bytearray()
    while n >= 0x80:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    out.append(n)
    return bytes(out) + raw


def read_group(r):
    name = r.text()
    m = r.i32()
    packages = [r.u16() for _ in range(m)]
    c = r.i32()
    return {"name": name, "packages": packages, "children": [read_group(r) for _ in range(c)]}


def read_config(data):
    r = Reader(data)
    bundles = r.u16()
    packages = []
    for _ in range(r.u16()):
        kind = r.u8()
        p = {"kind": kind, "path": r.text(), "crc": r.u32(), "size": r.i32(), "priority": r.i32()}
        if kind == 1:
            p["abs"] = [r.text() for _ in range(r.u16())]
        elif kind != 0:
            raise ValueError("kind")
        packages.append(p)
    groups = [read_group(r) for _ in range(r.u16())]
    if r.pos != len(data):
        raise ValueError("trailing bytes")
    return {"bundles": bundles, "packages": packages, "groups": groups}


def write_group(g):
    out = text_bytes(g["name"]) + struct.pack("<i", len(g["packages"]))
    out += b"".join(struct.pack("<H", i) for i in g["packages"])
    out += struct.pack("<i", len(g["children"]))
    return out + b"".join(write_group(c) for c in g["children"])


def write_config(c):
    out = struct.pack("<HH", c["bundles"], len(c["packages"]))
    for p in c["packages"]:
        out += bytes([p["kind"]]) + text_bytes(p["path"]) + struct.pack("<Iii", p["crc"], p["size"], p["priority"])
        if p["kind"] == 1:
            out += struct.pack("<H", len(p["abs"])) + b"".join(text_bytes(a) for a in p["abs"])
    out += struct.pack("<H", len(c["groups"]))
    return out + b"".join(write_group(g) for g in c["groups"])


def main(argv):
    cmd = argv[1]
    if cmd == "read-config":
        print(json.dumps(read_config(open(argv[2], "rb").read()), ensure_ascii=False, sort_keys=True))
    elif cmd == "write-config":
        open(argv[3], "wb").write(write_config(json.load(open(argv[2], encoding="utf-8"))))
    elif cmd == "unpack-container":
        r = Reader(open(argv[2], "rb").read())
        for _ in range(r.u16()):
            name = r.text()
            body = r.take(r.i32())
            path = os.path.join(argv[3], name)
            os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
            open(path, "wb").write(body)
            print(name)
    elif cmd == "write-container":
        pairs = list(zip(argv[3::2], argv[4::2]))
        out = struct.pack("<H", len(pairs))
        for name, path in pairs:
            body = open(path, "rb").read()
            out += text_bytes(name) + struct.pack("<i", len(body)) + body
        open(argv[2], "wb").write(out)
    elif cmd == "crc":
        crc = 0
        for path in argv[2:]:
            crc = zlib.crc32(open(path, "rb").read(), crc)
        print(crc)
    elif cmd in ("read-flags", "read-names"):
        r = Reader(open(argv[2], "rb").read())
        for _ in range(max(0, r.i32())):
            print(r.i32() if cmd == "read-flags" else r.text())
        if r.pos != len(r.data):
            raise SystemExit("trailing bytes")
    else:
        raise SystemExit("unknown command " + cmd)


if __name__ == "__main__":
    main(sys.argv)
