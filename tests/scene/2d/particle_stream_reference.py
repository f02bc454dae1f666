#!/usr/bin/env python3
"""The 2D particle random stream written out from its definition: for each
"state count" pair on the command line, count lines of "next_state bits",
bits being the hex pattern of the single-precision value."""
import struct
import sys

MASK = 0xFFFFFFFF


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


C = f32(1.0 / 1048575.0)


def step(s):
    if s == 0:
        return 719435623, f32(-0.78544784)
    k = s // 127773
    s = (16807 * ((s - k * 127773) & MASK) - 2836 * k) & MASK
    v = f32((s & 0xFFFFF) * C)  # a single-precision product
    return s, f32(2.0 * v - 1.0)  # doubled and shifted in double precision


def main():
    out = []
    args = sys.argv[1:]
    for i in range(0, len(args), 2):
        s, count = int(args[i]) & MASK, int(args[i + 1])
        for _ in range(count):
            s, v = step(s)
            out.append("%d %08x" % (s, struct.unpack("<I", struct.pack("<f", v))[0]))
    sys.stdout.write("\n".join(out) + "\n")


main()
