#!/usr/bin/env python3
"""A second implementation of the UI gradient effect's vertex recolouring, for tests.

Reads one case a line from standard input:
  TYPE BLEND OFFSET | N (R G B A TIME)*N | M (ALPHA TIME)*M | K (X Y r g b a)*K
TYPE 0 horizontal / 1 vertical, BLEND 0 override / 1 add / 2 multiply; floats as 8 hex digits
(the 32-bit float's bits), r g b a as decimal bytes. Prints per case the K recoloured vertex
colours as decimal bytes, space separated.

Every float operation rounds to 32 bits through struct (rounding a double result of float
operands once more to float is exact for + - * /).
"""
import struct
import sys


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def hexf(s):
    return struct.unpack('>f', bytes.fromhex(s))[0]


def segment(keys, t):
    """(i, j, fraction) of the keys around t; held at the end keys, NaN at the first."""
    if not t > keys[0][-1]:
        return 0, 0, 0.0
    if t >= keys[-1][-1]:
        return len(keys) - 1, len(keys) - 1, 0.0
    j = 1
    while keys[j][-1] < t:
        j += 1
    span = f32(keys[j][-1] - keys[j - 1][-1])
    frac = f32(f32(t - keys[j - 1][-1]) / span) if span > 0 else 1.0
    return j - 1, j, frac


def lerp(p, q, f):
    return f32(p + f32(f32(q - p) * f))


def evaluate(ckeys, akeys, t):
    c = [1.0, 1.0, 1.0, 1.0]
    if ckeys:
        i, j, f = segment(ckeys, t)
        c[0:3] = [lerp(ckeys[i][k], ckeys[j][k], f) for k in range(3)]
    if akeys:
        i, j, f = segment(akeys, t)
        c[3] = lerp(akeys[i][0], akeys[j][0], f)
    return c


def to_byte(v):
    if not v > 0:
        return 0
    return int(round(f32(min(v, 1.0) * 255.0)))  # round(): ties to the even integer


def run(line):
    head, cpart, apart, vpart = [p.split() for p in line.split('|')]
    kind, blend, offset = int(head[0]), int(head[1]), hexf(head[2])
    n = int(cpart[0])
    ckeys = [[hexf(x) for x in cpart[1 + 5 * i:6 + 5 * i]] for i in range(n)]
    m = int(apart[0])
    akeys = [[hexf(x) for x in apart[1 + 2 * i:3 + 2 * i]] for i in range(m)]
    ckeys.sort(key=lambda k: k[-1])  # stable, as the keys are kept
    akeys.sort(key=lambda k: k[-1])
    k = int(vpart[0])
    verts = []
    for i in range(k):
        f = vpart[1 + 6 * i:7 + 6 * i]
        verts.append((hexf(f[0]), hexf(f[1]), [int(b) for b in f[2:6]]))
    if kind not in (0, 1):
        return ' '.join(str(b) for v in verts for b in v[2])
    coords = [v[kind] for v in verts]
    lo, hi = min(coords), max(coords)
    rng = f32(hi - lo)
    out = []
    for x, y, rgba in verts:
        c = x if kind == 0 else y
        at = f32(f32(c - lo) / rng) if rng > 0 else 0.0
        g = evaluate(ckeys, akeys, f32(at - offset))
        a = [f32(b / 255.0) for b in rgba]
        if blend == 0:
            r = g
        elif blend == 1:
            r = [f32(a[i] + g[i]) for i in range(4)]
        else:
            r = [f32(a[i] * g[i]) for i in range(4)]
        out.extend(to_byte(v) for v in r)
    return ' '.join(str(b) for b in out)


def main():
    for line in sys.stdin:
        line = line.strip()
        if line:
            print(run(line))


if __name__ == '__main__':
    main()
