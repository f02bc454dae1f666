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

corpora DIR: the seed corpora of the fuzz targets zt_pattern,
zt_file_wrapper, zt_loader_it and zt_it_decompress, one folder each under DIR.

tables OUT: the tracker's period and frequency tables and conversions,
computed from their formulas, as JSON.

it DIR: IT files (song_214.it, song_215.it, an instrument file inst.iti and a
sample file smp.its) with plain and packed samples, and it.json holding what
each must load to: cells, orders, instrument maps and envelopes, sample PCM,
and the offsets of the header fields the hostile-file tests damage.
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


# IT packing: bits least significant first; widths start at 9 (8-bit) or 17
# (16-bit) and change through the three kinds of change codes.
class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, n, v):
        for i in range(n):
            self.bits.append((v >> i) & 1)

    def data(self):
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            byte = 0
            for j, b in enumerate(self.bits[i:i + 8]):
                byte |= b << j
            out.append(byte)
        return bytes(out)


def it_pack(script, is16):
    """script: a list of ("w", new width) and ("d", delta) steps."""
    maxw, full, span, wbits = (17, 0xFFFF, 16, 4) if is16 else (9, 0xFF, 8, 3)
    w = maxw
    bw = BitWriter()
    for kind, v in script:
        if kind == "w":
            x = v if v < w else v - 1
            if w == maxw:
                bw.put(w, (1 << (w - 1)) | ((v - 1) & 0xFF))
            elif w >= 7:
                border = (full >> (maxw - w)) - span // 2
                bw.put(w, border + x)
            else:
                bw.put(w, 1 << (w - 1))
                bw.put(wbits, x - 1)
            w = v
        else:
            if w == maxw:
                bw.put(w, v & full)
            elif w == maxw - 1:
                u = v & full
                border = (full >> 1) - span // 2
                assert not (border < u <= border + span)
                bw.put(w, u)
            else:
                assert -(1 << (w - 1)) < v < (1 << (w - 1))
                bw.put(w, v & ((1 << w) - 1))
    return bw.data()


def it_decode_reference(script, is16, cmwt):
    mask = 0xFFFF if is16 else 0xFF
    d1 = d2 = 0
    out = []
    for kind, v in script:
        if kind == "d":
            d1 = (d1 + v) & mask
            d2 = (d2 + d1) & mask
            x = d2 if cmwt == 0x215 else d1
            out.append(x - (mask + 1) if x > mask // 2 else x)
    return out


PACK8 = [("d", 1), ("d", 1), ("d", 1), ("d", 5), ("w", 8), ("d", -3), ("d", 100), ("d", -90), ("w", 6),
         ("d", 7), ("d", -9), ("d", 2), ("w", 3), ("d", 1), ("d", -2), ("w", 9), ("d", 60), ("d", -61)]
PACK16 = [("d", 1), ("d", 1), ("d", 1), ("d", 3000), ("w", 16), ("d", -2500), ("d", 12000), ("w", 12),
          ("d", 700), ("d", -900), ("w", 5), ("d", 7), ("d", -9), ("w", 17), ("d", -20000), ("d", 100)]


def it_sample_header(name, flags, length, c5, offset, loop=(0, 0), pan=0xA0, vib=(3, 4, 5, 1), convert=1):
    """convert: bit 2 tells other readers a packed sample sums twice (2.15);
    our loader takes that from the song's Cmwt."""
    out = b"IMPS" + b"file.its".ljust(12, b"\0") + b"\0"
    out += bytes([48, flags, 40]) + name.ljust(26, b"\0") + bytes([convert, pan])
    out += struct.pack("<IIII", length, loop[0], loop[1], c5) + struct.pack("<II", 0, 0)
    out += struct.pack("<I", offset) + bytes(vib)
    assert len(out) == 80
    return out


def it_envelope(flags, nodes, loop=(0, 0), sustain=(0, 0)):
    out = bytes([flags, len(nodes), loop[0], loop[1], sustain[0], sustain[1]])
    for i in range(25):
        value, tick = nodes[i] if i < len(nodes) else (0, 0)
        out += struct.pack("<bH", value, tick)
    return out + b"\0"


def it_instrument(name, samples, keymap, envs):
    out = b"IMPI" + b"inst.iti".ljust(12, b"\0") + b"\0"
    out += bytes([2, 1, 2]) + struct.pack("<H", 300) + struct.pack("<bB", -8, 60)
    out += bytes([100, 0x20, 10, 20]) + struct.pack("<H", 0x214) + bytes([samples, 0])
    out += name.ljust(26, b"\0") + bytes([0x80 | 90, 40]) + bytes(4)
    for note, smp in keymap:
        out += bytes([note, smp])
    for env in envs:
        out += env
    out += bytes(4)
    assert len(out) == 554, len(out)
    return out


def it_cells():
    """Pattern 0 rows as (row, channel, note, instrument, volume, command, parameter);
    None leaves a field out of the cell."""
    cells = []
    for r in range(0, 32, 2):
        cells.append((r, r % 5, 36 + r, 1 + r % 3, r * 2 if r % 4 else None, 1 + r % 26 if r % 3 else None, r * 7 & 0xFF))
    cells.append((33, 7, 255, None, None, None, None))
    cells.append((34, 8, 254, 2, 212, 20, 0x55))
    cells.append((35, 9, 120, 0, 213, None, None))
    return cells


def it_pack_pattern(rows, cells):
    """Packs cells with the masks and memories of the format: every second use
    of a channel repeats fields through the 'last value' bits."""
    data = bytearray()
    last = {}
    for r in range(rows):
        for (row, ch, note, ins, vol, cmd, par) in cells:
            if row != r:
                continue
            mask = 0
            body = bytearray()
            fields = (note, ins, vol, (cmd, par) if cmd is not None else None)
            prev = last.get(ch)
            for bit, f in enumerate(fields):
                if f is None:
                    continue
                if prev is not None and prev[bit] == f:
                    mask |= 16 << bit
                else:
                    mask |= 1 << bit
                    body += bytes(f) if bit == 3 else bytes([f])
            last[ch] = fields
            data += bytes([(ch + 1) | 128, mask]) + body
        data.append(0)
    return struct.pack("<HH", len(data), rows) + bytes(4) + bytes(data)


def it_expected_cell(row, ch, note, ins, vol, cmd, par):
    n = 255
    if note is not None:
        n = note if note < 120 else {255: 254, 254: 253}.get(note, 255)
    i = 255 if ins is None or ins == 0 or ins > 99 else ins - 1
    v = 255 if vol is None or vol > 212 else vol
    c = 255 if cmd is None or cmd == 0 else cmd - 1
    return [row, ch, n, i, v, c, par if cmd is not None else 0]


def write_it(base, cmwt):
    ordnum, insnum, smpnum, patnum = 6, 2, 4, 3
    orders = [0, 2, 254, 200, 1, 255]
    layout = {}
    head = bytearray(b"IMPM" + b"zt it song".ljust(26, b"\0") + bytes([0, 8]))
    head += struct.pack("<HHHHHHHH", ordnum, insnum, smpnum, patnum, 0x214, cmwt, 1 | 4 | 8, 1)
    head += bytes([100, 48, 5, 140, 128, 0])
    msg = b"first line\rsecond line"
    layout["message_length"] = len(head)
    head += struct.pack("<H", len(msg))
    layout["message_offset"] = len(head)
    head += struct.pack("<I", 0)  # patched below
    head += b"ZRLE"
    pans = [32] * 64
    pans[1], pans[2], pans[3] = 100, 160, 0
    head += bytes(pans) + bytes([64] * 63 + [20])
    assert len(head) == 0xC0
    head += bytes(orders)
    table = len(head)
    head += bytes(4 * (insnum + smpnum + patnum))
    head += bytes([0, 3, 15, 20, 30, 40]) + bytes(range(64)) + bytes(64 - c for c in range(64))

    out = bytearray(head)

    def put_offset(index, value):
        struct.pack_into("<I", out, table + 4 * index, value)

    envs = [it_envelope(1 | 2 | 4, [(64, 0), (32, 10), (48, 20), (0, 40)], loop=(1, 2), sustain=(0, 1)),
            it_envelope(1, [(-20, 0), (20, 30)]),
            it_envelope(0x81, [], loop=(0, 0))]
    keymap = [(n, 1 + n % 4 if n < 100 else 0) for n in range(120)]
    for i in range(insnum):
        put_offset(i, len(out))
        layout.setdefault("instrument_offsets", []).append(len(out))
        out += it_instrument(b"inst %d" % i, 0, keymap, envs)

    pcm8 = [((j * 37) % 256) - 128 for j in range(50)]
    pcm16 = [((j * 1237) % 65536) - 32768 for j in range(40)]
    st_left = [j * 3 - 60 for j in range(30)]
    st_right = [60 - j * 5 for j in range(30)]
    pack8 = it_pack(PACK8, False)
    pack16 = it_pack(PACK16, True)
    samples = [
        (b"plain8", 1 | 16, len(pcm8), bytes(x & 0xFF for x in pcm8), (5, 40), pcm8, None),
        (b"plain16st", 1 | 2 | 4 | 16 | 64, len(st_left), b"".join(struct.pack("<h", x * 100) for x in st_left + st_right),
         (2, 20), [x * 100 for x in st_left], [x * 100 for x in st_right]),
        (b"packed8", 1 | 8, sum(1 for k, _ in PACK8 if k == "d"), struct.pack("<H", len(pack8)) + pack8, (0, 0),
         it_decode_reference(PACK8, False, cmwt), None),
        (b"packed16", 1 | 2 | 8, sum(1 for k, _ in PACK16 if k == "d"), struct.pack("<H", len(pack16)) + pack16, (0, 0),
         it_decode_reference(PACK16, True, cmwt), None),
    ]
    header_offsets = []
    for i in range(smpnum):
        put_offset(insnum + i, len(out))
        header_offsets.append(len(out))
        out += bytes(80)
    expected_samples = []
    for i, (name, flags, length, data, loop, left, right) in enumerate(samples):
        data_offset = len(out)
        out += data
        out[header_offsets[i]:header_offsets[i] + 80] = it_sample_header(
            name, flags, length, 8363 + i * 1000, data_offset, loop, convert=5 if cmwt == 0x215 else 1)
        expected_samples.append({"name": name.decode(), "length": length, "c5": 8363 + i * 1000, "loop": list(loop),
                                 "is16": bool(flags & 2), "stereo": bool(flags & 4), "left": left, "right": right or [],
                                 "loop_type": 2 if flags & 64 else (1 if flags & 16 else 0)})
    layout["sample_headers"] = header_offsets
    layout["sample_data"] = [struct.unpack_from("<I", out, o + 0x48)[0] for o in header_offsets]

    cells = it_cells()
    put_offset(insnum + smpnum, len(out))
    layout["pattern_offsets"] = [len(out)]
    out += it_pack_pattern(40, cells)
    put_offset(insnum + smpnum + 1, 0)
    put_offset(insnum + smpnum + 2, len(out))
    layout["pattern_offsets"] += [0, len(out)]
    # Pattern 2: bit 0 and bit 4 together take the remembered note.
    out += struct.pack("<HH", 0, 2) + bytes(4) + bytes([129, 1, 50, 0, 129, 17, 60, 0])
    struct.pack_into("<I", out, layout["message_offset"], len(out))
    out += msg

    with open(os.path.join(base, "song_%x.it" % cmwt), "wb") as f:
        f.write(bytes(out))
    expected = {"name": "zt it song", "orders": [0, 2, 254, 255, 1, 255],
                "cells": [it_expected_cell(*c) for c in cells],
                "pattern_rows": [40, 64, 2], "pattern2": [[0, 0, 50], [1, 0, 50]],
                "samples": expected_samples, "message": "first line\nsecond line",
                "keymap": [[n, (n % 4) if n < 100 else 255] for n in range(120)], "layout": layout}
    return expected, bytes(out)


def write_it_files(base):
    import json
    expected = {}
    for cmwt in (0x214, 0x215):
        exp, _ = write_it(base, cmwt)
        expected["song_%x" % cmwt] = exp
    # An instrument file with two samples of its own, and a sample file.
    keymap = [(n, 1 + n % 2) for n in range(120)]
    envs = [it_envelope(1, [(64, 0), (0, 20)]), it_envelope(0, []), it_envelope(0, [])]
    inst = bytearray(it_instrument(b"file inst", 2, keymap, envs))
    pcm = [[(j * 11 % 200) - 100 for j in range(20)], [(j * 5 % 100) - 50 for j in range(12)]]
    base_data = len(inst) + 2 * 80
    data = bytearray()
    for k in range(2):
        inst += it_sample_header(b"iti %d" % k, 1, len(pcm[k]), 22050, base_data + len(data))
        data += bytes(x & 0xFF for x in pcm[k])
    inst += data
    with open(os.path.join(base, "inst.iti"), "wb") as f:
        f.write(bytes(inst))
    smp = it_sample_header(b"its file", 1 | 2 | 16, 16, 44100, 80, loop=(4, 12)) + b"".join(
        struct.pack("<h", j * 1000 - 8000) for j in range(16))
    with open(os.path.join(base, "smp.its"), "wb") as f:
        f.write(smp)
    expected["inst"] = {"pcm": pcm, "keymap": [n % 2 for n in range(120)]}
    expected["smp"] = [j * 1000 - 8000 for j in range(16)]
    with open(os.path.join(base, "it.json"), "w") as f:
        json.dump(expected, f)


def tables(out):
    import json
    import math
    log_periods = [1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907]
    old = [27392, 26624, 25856, 25120, 24400, 23680, 23040, 22336, 21712, 21088, 20496, 19904,
           19344, 18784, 18256, 17728, 17232, 16736, 16272, 15808, 15376, 14912, 14512, 14080]
    linear = [math.floor(535232 * 2 ** (-i / 768)) for i in range(768)]

    def linear_frequency(period):
        octave, index = period // 768, period % 768
        return linear[index] >> (octave - 2) if octave > 2 else linear[index] << (2 - octave)

    c5s = [2, 3, 8363, 22050, 44100, 65535]
    doc = {
        "linear_period_to_freq_tab": linear,
        "filter_cutoff": [math.floor(110 * 2 ** (0.25 + i / 48)) for i in range(256)],
        "auto_vibrato_table": [math.floor(64 * math.sin(math.pi * i / 128)) for i in range(128)],
        # [note, fine, period] for every note and a spread of finetunes.
        "linear_periods": [[n, f, (288 - n) * 32 - (f >> 1)] for n in range(240) for f in range(-128, 128, 17)],
        "log_periods": [[n, c, (133808 * log_periods[n % 12] >> (n // 12)) // c] for n in range(120) for c in c5s],
        "old_periods": [[n, f, ((8363 * old[n % 24] >> (n // 24)) // (old[17] // 2 + 4 * f)) & 0xFFFF]
                        for n in range(240) for f in range(-8, 8)],
        "linear_frequencies": [[p, linear_frequency(p)] for p in list(range(1, 4000)) + list(range(4000, 50001, 37))],
        "old_frequencies": [[p, 14317456 // p if p else 14317456] for p in range(0, 50001, 13)],
    }
    with open(out, "w") as f:
        json.dump(doc, f)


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
    # zt_loader_it: a mode byte (which loads to run) then an IT file.
    it_dir = os.path.join(base, "zt_loader_it")
    dec_dir = os.path.join(base, "zt_it_decompress")
    os.makedirs(it_dir, exist_ok=True)
    os.makedirs(dec_dir, exist_ok=True)
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        for n, cmwt in enumerate((0x214, 0x215)):
            _, data = write_it(tmp, cmwt)
            with open(os.path.join(it_dir, "song%d" % n), "wb") as f:
                f.write(bytes([n]) + data)
        # Mode 2 loads an instrument file, mode 4 a sample file.
        write_it_files(tmp)
        for name, mode in (("inst.iti", 2), ("smp.its", 4)):
            with open(os.path.join(tmp, name), "rb") as f:
                data = f.read()
            with open(os.path.join(it_dir, name.split(".")[0]), "wb") as f:
                f.write(bytes([mode]) + data)
    # zt_it_decompress: a flags byte (bit 0 16-bit, bit 1 2.15) then blocks.
    for n, (script, is16) in enumerate(((PACK8, False), (PACK16, True))):
        packed = it_pack(script, is16)
        with open(os.path.join(dec_dir, "block%d" % n), "wb") as f:
            f.write(bytes([int(is16) | 2 * n]) + struct.pack("<H", len(packed)) + packed)



# Songs for the effects and mixing comparison with libxmp: one looping 8-bit
# sample (no auto-vibrato, no default pan), cells as
# (row, channel, note, instrument, volume, command letter, parameter).
EFFECT_SONGS = {
    "slides": (8, [
        (0, 0, 60, 1, 32, "D", 0x04), (1, 0, None, None, None, "D", 0x00), (2, 0, None, None, None, "D", 0x40),
        (3, 0, None, None, None, "D", 0xF2), (4, 0, None, None, None, "D", 0x2F),
        (0, 1, 60, 1, None, "E", 0x04), (1, 1, None, None, None, "F", 0x00), (2, 1, None, None, None, "F", 0xE8),
        (3, 1, None, None, None, "E", 0xF3),
        (0, 2, 48, 1, None, None, 0), (1, 2, 55, 1, None, "G", 0x08), (2, 2, None, None, None, "G", 0x00),
        (3, 2, None, None, None, "G", 0x00), (4, 2, None, None, None, "G", 0x00),
        (0, 3, 60, 1, 40, "N", 0x02), (1, 3, None, None, None, "N", 0x00), (2, 3, None, None, None, "M", 0x20),
        (0, 4, 60, 1, None, "X", 0x40), (1, 4, None, None, None, "P", 0x02), (2, 4, None, None, None, "P", 0x20),
        (3, 4, None, None, None, "S", 0x8C),
        (0, 5, 60, 1, 65 + 2 * 10 + 3, None, 0), (1, 5, None, None, 65 + 3 * 10 + 2, None, 0),
        (2, 5, None, None, 65 + 4 * 10 + 1, None, 0), (3, 5, None, None, 65 + 5 * 10 + 2, None, 0),
        (4, 5, None, None, 65 + 0 * 10 + 5, None, 0), (5, 5, None, None, 65 + 1 * 10 + 3, None, 0),
    ]),
    "oscillators": (8, [
        (0, 0, 60, 1, None, "H", 0x48), (1, 0, None, None, None, "H", 0x00), (2, 0, None, None, None, "K", 0x02),
        (0, 1, 60, 1, None, "R", 0x46), (1, 1, None, None, None, "R", 0x00),
        (0, 2, 60, 1, None, "J", 0x37), (1, 2, None, None, None, "J", 0x00),
        (0, 3, 60, 1, None, "I", 0x21), (1, 3, None, None, None, "I", 0x00),
        (0, 4, 60, 1, None, "U", 0x8F), (1, 4, None, None, None, "U", 0x00),
        (0, 5, 60, 1, None, "Q", 0x93), (1, 5, None, None, None, "Q", 0x00),
        (0, 6, 60, 1, None, "S", 0xC3), (1, 6, 62, 1, None, "S", 0xD2),
    ]),
}


# Instruments for the envelope songs: (volume, pan, pitch envelopes, fadeout).
EFFECT_INSTRUMENTS = [
    (it_envelope(1 | 4, [(64, 0), (32, 6), (48, 12), (16, 20)], sustain=(1, 2)), it_envelope(0, []), it_envelope(0, []), 16),
    (it_envelope(1 | 2, [(64, 0), (20, 8), (40, 16)], loop=(1, 2)), it_envelope(1, [(-32, 0), (32, 16)]), it_envelope(0, []), 8),
    (it_envelope(1, [(64, 0), (64, 4), (0, 12)]), it_envelope(0, []), it_envelope(1, [(0, 0), (16, 10), (-16, 20)]), 0),
    (it_envelope(0, []), it_envelope(0, []), it_envelope(0, []), 0),  # plays the auto-vibrato sample
]

EFFECT_SONGS["envelopes"] = (8, [
    (0, 0, 60, 1, None, None, 0), (4, 0, 255, None, None, None, 0),
    (0, 1, 60, 2, None, None, 0), (6, 1, 255, None, None, None, 0),
    (0, 2, 60, 3, None, None, 0),
    (0, 3, 60, 4, None, None, 0),
])


def effect_song(path, rows, cells, linear, instruments=()):
    head = bytearray(b"IMPM" + b"effects".ljust(26, b"\0") + bytes([4, 16]))
    orders = [0, 255]
    insnum = len(instruments)
    smpnum = 2 if insnum else 1
    head += struct.pack("<HHHHHHHH", len(orders), insnum, smpnum, 1, 0x214, 0x214,
                        1 | (8 if linear else 0) | (4 if insnum else 0), 0)
    head += bytes([128, 48, 6, 125, 128, 0]) + struct.pack("<HI", 0, 0) + bytes(4)
    head += bytes([32] * 64) + bytes([64] * 64)
    head += bytes(orders)
    table = len(head)
    head += bytes(4 * (insnum + smpnum + 1))
    out = bytearray(head)
    for i, (vol, pan, pitch, fadeout) in enumerate(instruments):
        struct.pack_into("<I", out, table + 4 * i, len(out))
        sample = 2 if i == 3 else 1
        ins = bytearray(it_instrument(b"env %d" % i, 1, [(n, sample) for n in range(120)], [vol, pan, pitch]))
        ins[0x11] = 0  # new-note action: cut
        struct.pack_into("<H", ins, 0x14, fadeout)
        ins[0x16], ins[0x19], ins[0x1A], ins[0x1B] = 0, 32, 0, 0  # no pitch-pan, default pan off, no swing
        ins[0x3A], ins[0x3B] = 0, 0  # no default filter
        out += ins
    table += 4 * insnum
    pcm = bytes(((j * 37) % 256) for j in range(1000))
    # The second sample has an auto-vibrato: speed, depth, sweep, sine.
    for s, vib in enumerate([(0, 0, 0, 0), (16, 48, 200, 0)][:smpnum]):
        struct.pack_into("<I", out, table + 4 * s, len(out))
        header_at = len(out)
        out += bytes(80)
        data_at = len(out)
        out += pcm
        out[header_at:header_at + 80] = it_sample_header(b"loop", 1 | 16, len(pcm), 8363, data_at, (0, len(pcm)),
                                                         pan=0x20, vib=vib)
    struct.pack_into("<I", out, table + 4 * smpnum, len(out))
    packed = [(r, c, n, i, v, None if cmd is None else ord(cmd) - 64, par) for (r, c, n, i, v, cmd, par) in cells]
    out += it_pack_pattern(rows, packed)
    with open(path, "wb") as f:
        f.write(bytes(out))


def effect_songs(base):
    for name, (rows, cells) in EFFECT_SONGS.items():
        for linear in (False, True):
            effect_song(os.path.join(base, "%s_%s.it" % (name, "linear" if linear else "amiga")), rows, cells, linear,
                        EFFECT_INSTRUMENTS if name == "envelopes" else ())

if __name__ == "__main__":
    if sys.argv[1] == "pattern-ops":
        pattern_ops(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif sys.argv[1] == "songs":
        songs(sys.argv[2])
    elif sys.argv[1] == "tables":
        tables(sys.argv[2])
    elif sys.argv[1] == "it":
        write_it_files(sys.argv[2])
    elif sys.argv[1] == "effects":
        effect_songs(sys.argv[2])
    elif sys.argv[1] == "corpora":
        corpora(sys.argv[2])
    else:
        sys.exit("unknown fixture " + sys.argv[1])
