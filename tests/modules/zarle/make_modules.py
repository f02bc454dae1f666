#!/usr/bin/env python3
"""Fixtures for the tracker tests (stdlib only).

pattern-ops OUT SEED COUNT: a random sequence of pattern writes, erases,
shrinks and grows, played on a plain dict keyed by (row, column), written as
one operation a line followed by the expected cells ("cell row column note
instrument volume command parameter", sorted by row then column).

corpora DIR: the seed corpora of the fuzz targets zt_pattern and
zt_file_wrapper, under DIR/zt_pattern and DIR/zt_file_wrapper.
"""
import os
import random
import struct
import sys


def pattern_ops(out, seed, count):
    rng = random.Random(seed)
    cells = {}
    length = 64
    lines = []
    for _ in range(count):
        kind = rng.random()
        if kind < 0.6:
            row, column = rng.randrange(length), rng.randrange(64)
            cell = (rng.choice([rng.randrange(120), 253, 254, 255]), rng.choice([rng.randrange(99), 255]),
                    rng.choice([rng.randrange(65), 255]), rng.choice([rng.randrange(26), 255]), rng.randrange(256))
            lines.append("set %d %d %d %d %d %d %d" % ((row, column) + cell))
            if cell == (255, 255, 255, 255, 0):
                cells.pop((row, column), None)
            else:
                cells[(row, column)] = cell
        elif kind < 0.85:
            row, column = rng.randrange(length), rng.randrange(64)
            lines.append("erase %d %d" % (row, column))
            cells.pop((row, column), None)
        else:
            new_length = rng.randrange(1, 200)
            lines.append("length %d" % new_length)
            if new_length < length:
                cells = {k: v for k, v in cells.items() if k[0] < new_length}
            length = new_length
    for (row, column) in sorted(cells):
        lines.append("cell %d %d %d %d %d %d %d" % ((row, column) + cells[(row, column)]))
    lines.append("length_is %d" % length)
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


def corpora(base):
    pat = os.path.join(base, "zt_pattern")
    wrap = os.path.join(base, "zt_file_wrapper")
    os.makedirs(pat, exist_ok=True)
    os.makedirs(wrap, exist_ok=True)
    rng = random.Random(133)
    # zt_pattern: operations of 6 bytes (kind, row high, row low, column, note, instrument).
    for n in range(4):
        ops = bytearray()
        for _ in range(20 + n * 20):
            ops += bytes([rng.randrange(4), 0, rng.randrange(80), rng.randrange(70), rng.randrange(256), rng.randrange(256)])
        with open(os.path.join(pat, "ops%d" % n), "wb") as f:
            f.write(bytes(ops))
    # zt_file_wrapper: a mode byte then file bytes: a small module-like header.
    header = b"Extended Module: " + b"zt seed".ljust(20, b"\0") + b"\x1a"
    for mode in range(4):
        with open(os.path.join(wrap, "file%d" % mode), "wb") as f:
            f.write(bytes([mode * 37]) + header + struct.pack("<HIH", 0x104, 276, 4) + bytes(range(40)))


if __name__ == "__main__":
    if sys.argv[1] == "pattern-ops":
        pattern_ops(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif sys.argv[1] == "corpora":
        corpora(sys.argv[2])
    else:
        sys.exit("unknown fixture " + sys.argv[1])
