#!/usr/bin/env python3
"""zlib from outside the core, for the compression and checksum tests.

  zlib_peer.py sums FILE      stdin: lines "start end"; stdout: "crc32 adler32" of FILE[start:end]
  zlib_peer.py deflate IN OUT compresses IN at level 9 (zlib format) into OUT
  zlib_peer.py inflate IN OUT decompresses the zlib stream IN into OUT (fails on any trailing data)
"""
import sys
import zlib


def main():
    mode = sys.argv[1]
    if mode == "sums":
        data = open(sys.argv[2], "rb").read()
        for line in sys.stdin:
            if not line.strip():
                continue
            a, b = (int(x) for x in line.split())
            part = data[a:b]
            print(zlib.crc32(part) & 0xFFFFFFFF, zlib.adler32(part) & 0xFFFFFFFF)
    elif mode == "deflate":
        data = open(sys.argv[2], "rb").read()
        open(sys.argv[3], "wb").write(zlib.compress(data, 9))
    elif mode == "inflate":
        d = zlib.decompressobj()
        out = d.decompress(open(sys.argv[2], "rb").read())
        if not d.eof or d.unused_data:
            sys.exit("incomplete stream or trailing data")
        open(sys.argv[3], "wb").write(out)
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
