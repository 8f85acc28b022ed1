#!/usr/bin/env python3
"""The sky model's reference: star-table fixtures and the scattering terms in double precision.

  sky.py stars PATH   writes a full star table (9110 records of six little-endian floats)
  sky.py short PATH   writes a table one record short
  sky.py terms        reads lines "dy rayleigh mie g tintR tintG tintB groundR groundG groundB
                      linear hdr" and prints "betaR(3) mieConst(3) miePhase_g(3) day sunset
                      bottomTint(3)" for each
"""
import math
import struct
import sys

STARS = 9110
# (a, b, c, r, g, b): brightness 0.22 r + 0.707 g + 0.071 b must lie in 0.0162..2.2.
KEPT = [(0.0, 0.0, 1.0, 1.0, 1.0, 1.0), (0.0, 1.0, 0.0, 0.1, 0.1, 0.1), (0.6, 0.0, 0.8, 0.5, 0.4, 0.3)]
FAINT = (1.0, 0.0, 0.0, 0.02, 0.0, 0.0)
BRIGHT = (0.0, 1.0, 0.0, 3.0, 3.0, 3.0)
NAN = (float("nan"), 0.0, 0.0, 1.0, 1.0, 1.0)
DARK = (0.0, 0.0, 1.0, 0.0, 0.0, 0.0)


def table(count):
    records = KEPT + [FAINT, BRIGHT, NAN]
    records += [DARK] * (count - len(records))
    return b"".join(struct.pack("<6f", *r) for r in records[:count])


def clamp01(v):
    return min(max(v, 0.0), 1.0)


def terms(line):
    f = [float(x) for x in line.split()]
    dy, rayleigh, mie, g, tint, ground = f[0], f[1], f[2], f[3], f[4:7], f[7:10]
    linear, hdr = f[10] != 0, f[11] != 0
    curve = math.atan(max(dy, -0.1975) * 5.35) / 1.1 + 0.739
    day = clamp01(curve)
    sunset = clamp01((curve - 1) * 1.5 / max(rayleigh ** 4, 1e-12))
    beta = []
    for wave, t in zip((680.0, 550.0, 440.0), tint):
        lam = ((wave + 150) + ((wave - 150) - (wave + 150)) * clamp01(t)) * 1e-9
        beta.append(0.000545562 / (lam ** 4 * 7.635e25 * 5.755) * 1000)
    k = 2.0 if linear and hdr else 1.0
    phase = [(1 - g * g) / (2 + g * g) * k, 1 + g * g, 2 * g]
    mb = mie * 0.0036
    mie_const = [mb, mb * beta[0] / beta[1], mb * beta[0] / beta[2]]
    c = 0.01 if linear else 0.02
    tint_bottom = [b * max(rayleigh, 0.001) / (gc * c) for b, gc in zip(beta, ground)]
    return beta + mie_const + phase + [day, sunset] + tint_bottom


def main():
    if len(sys.argv) == 3 and sys.argv[1] in ("stars", "short"):
        with open(sys.argv[2], "wb") as out:
            out.write(table(STARS if sys.argv[1] == "stars" else STARS - 1))
        return 0
    if len(sys.argv) == 2 and sys.argv[1] == "terms":
        for line in sys.stdin:
            if line.strip():
                print(" ".join("%.17g" % v for v in terms(line)))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
