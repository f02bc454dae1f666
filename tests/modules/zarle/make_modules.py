#!/usr/bin/env python3
"""Fixtures for the tracker tests (stdlib only).

pattern-ops OUT SEED COUNT: a random sequence of pattern writes, erases,
shrinks and grows, played on a plain dict keyed by (row, column), written as
one operation a line followed by the expected cells ("cell row column note
instrument volume command parameter", sorted by row then column).

songs DIR: small songs, each written once as a MOD file (NAME.mod) and as a
JSON description (NAME.json) the test builds the same song from: speed,
tempo, channel count, the order list, the samples, and per pattern its rows of
[channel, note, instrument] triggers.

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


# ProTracker periods of its three octaves; our note for the first is 48.
PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
           428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]
FIRST_NOTE = 48

SONGS = {
    "one_pattern": {"orders": [0], "samples": 2, "patterns": [
        [(r, r % 4, FIRST_NOTE + (r * 5) % 36, r % 2) for r in range(0, 64, 3)]]},
    "three_patterns": {"orders": [0, 2, 1, 2], "samples": 3, "patterns": [
        [(r, 0, FIRST_NOTE + 12, 0) for r in range(0, 64, 8)],
        [(r, c, FIRST_NOTE + c * 7 + r % 12, c % 3) for r in range(0, 64, 4) for c in range(4)],
        [(r, 3, FIRST_NOTE + 35 - r % 36, 2) for r in range(1, 64, 2)]]},
    "sparse_chords": {"orders": [1, 0, 1], "samples": 2, "patterns": [
        [(0, c, FIRST_NOTE + c * 4, 1) for c in range(4)] + [(63, 2, FIRST_NOTE, 0)],
        [(r, 1, FIRST_NOTE + 24, 0) for r in (5, 17, 40)]]},
}


def write_mod(path, song):
    out = bytearray(b"zt test".ljust(20, b"\0"))
    for i in range(31):
        if i < song["samples"]:
            out += b"s%d" % i + bytes(22 - len(b"s%d" % i))
            out += struct.pack(">HBBHH", 32, 0, 64, 0, 1)
        else:
            out += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    orders = song["orders"]
    out += bytes([len(orders), 127]) + bytes(orders + [0] * (128 - len(orders))) + b"M.K."
    for pattern in song["patterns"]:
        cells = [[bytes(4)] * 4 for _ in range(64)]
        for (row, ch, note, ins) in pattern:
            period = PERIODS[note - FIRST_NOTE]
            smp = ins + 1
            cells[row][ch] = bytes([(smp & 0xF0) | (period >> 8), period & 0xFF, (smp & 0x0F) << 4, 0])
        for row in cells:
            out += b"".join(row)
    for i in range(song["samples"]):
        out += bytes((j * 8) & 0xFF for j in range(64))
    with open(path, "wb") as f:
        f.write(bytes(out))


def songs(base):
    import json
    for name, song in SONGS.items():
        write_mod(os.path.join(base, name + ".mod"), song)
        desc = {"speed": 6, "tempo": 125, "channels": 4, "orders": song["orders"], "samples": song["samples"],
                "patterns": [[list(t) for t in p] for p in song["patterns"]]}
        with open(os.path.join(base, name + ".json"), "w") as f:
            json.dump(desc, f)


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
    elif sys.argv[1] == "songs":
        songs(sys.argv[2])
    elif sys.argv[1] == "corpora":
        corpora(sys.argv[2])
    else:
        sys.exit("unknown fixture " + sys.argv[1])
