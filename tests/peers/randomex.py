#!/usr/bin/env python3
"""A second implementation of the battle system's seedable random source, for tests.

Reads commands from standard input, one a line, and prints one line per draw:
  seed N                      a new generator (N a 32-bit signed decimal)
  NextInt | NextFloat | NextDouble | GetSampleForLargeRange | InternalSample
  NextIntRange MIN MAX        decimal 32-bit signed bounds
  NextFloatRange MIN MAX      bounds as 8 hex digits (the 32-bit float's bits)
  NextDoubleRange MIN MAX     bounds as 16 hex digits (the 64-bit float's bits)
Integers print in decimal, 32-bit floats as 8 hex digits, 64-bit floats as 16 hex digits.

32-bit integer arithmetic wraps through masks; 32-bit float arithmetic rounds every result
through struct (a double result of float operands rounds correctly to float).
"""
import struct
import sys

MSEED = 161803398
MBIG = 2147483647
SCALE = 1.0 / 2147483647.0


def i32(v):
    v &= 0xFFFFFFFF
    return v - 0x100000000 if v & 0x80000000 else v


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def fbits(v):
    return '%08x' % struct.unpack('<I', struct.pack('<f', v))[0]


def dbits(v):
    return '%016x' % struct.unpack('<Q', struct.pack('<d', v))[0]


def from_fbits(text):
    return struct.unpack('<f', struct.pack('<I', int(text, 16)))[0]


def from_dbits(text):
    return struct.unpack('<d', struct.pack('<Q', int(text, 16)))[0]


def trunc(v):
    return int(v)  # towards zero


class RandomEx:
    def __init__(self, seed):
        seed = i32(seed)
        self.seeds = [0] * 56
        magnitude = MBIG if seed == -2147483648 else abs(seed)
        mj = i32(MSEED - magnitude)
        self.seeds[55] = mj
        mk = 1
        for i in range(1, 55):
            ii = (21 * i) % 55
            self.seeds[ii] = mk
            mk = i32(mj - mk)
            if mk < 0:
                mk = i32(mk + MBIG)
            mj = self.seeds[ii]
        for _ in range(4):
            for i in range(1, 56):
                v = i32(self.seeds[i] - self.seeds[1 + (i + 30) % 55])
                if v < 0:
                    v = i32(v + MBIG)
                self.seeds[i] = v
        self.inext = 0
        self.inextp = 21

    def internal_sample(self):
        self.inext += 1
        if self.inext >= 56:
            self.inext = 1
        self.inextp += 1
        if self.inextp >= 56:
            self.inextp = 1
        r = i32(self.seeds[self.inext] - self.seeds[self.inextp])
        if r == MBIG:
            r -= 1
        if r < 0:
            r = i32(r + MBIG)
        self.seeds[self.inext] = r
        return r

    def sample(self):
        return float(self.internal_sample()) * SCALE

    def next_float_range(self, lo, hi):
        q = f32(self.sample())
        return f32(f32(q * lo) + f32(f32(hi - lo) * q))

    def next_double_range(self, lo, hi):
        s = self.sample()
        return s * lo + (hi - lo) * s

    def large_range_sample(self):
        a = self.internal_sample()
        self.internal_sample()
        return float(-a + 2147483646) / 4294967293.0

    def next_int_range(self, lo, hi):
        span = hi - lo  # 64-bit: the bounds are 32-bit
        if span <= MBIG:
            offset = trunc(float(span) * float(f32(self.sample())))
        else:
            offset = trunc(self.large_range_sample() * float(span))
        return i32(lo + offset)


def main():
    gen = None
    out = []
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        op, args = words[0], words[1:]
        if op == 'seed':
            gen = RandomEx(int(args[0]))
        elif op == 'NextInt' or op == 'InternalSample':
            out.append(str(gen.internal_sample()))
        elif op == 'NextIntRange':
            out.append(str(gen.next_int_range(int(args[0]), int(args[1]))))
        elif op == 'NextFloat':
            out.append(fbits(f32(gen.sample())))
        elif op == 'NextFloatRange':
            out.append(fbits(gen.next_float_range(from_fbits(args[0]), from_fbits(args[1]))))
        elif op == 'NextDouble':
            out.append(dbits(gen.sample()))
        elif op == 'NextDoubleRange':
            out.append(dbits(gen.next_double_range(from_dbits(args[0]), from_dbits(args[1]))))
        elif op == 'GetSampleForLargeRange':
            out.append(dbits(gen.large_range_sample()))
        else:
            sys.exit('unknown command: ' + op)
    sys.stdout.write('\n'.join(out) + ('\n' if out else ''))


if __name__ == '__main__':
    main()
