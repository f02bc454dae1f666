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
zt_file_wrapper, zt_loader_it, zt_it_decompress, zt_loader_xm, zt_loader_s3m
and zt_loader_mod, one folder each under DIR.

tables OUT: the tracker's period and frequency tables and conversions,
computed from their formulas, as JSON.

it DIR: IT files (song_214.it, song_215.it, an instrument file inst.iti and a
sample file smp.its) with plain and packed samples, and it.json holding what
each must load to: cells, orders, instrument maps and envelopes, sample PCM,
and the offsets of the header fields the hostile-file tests damage.
trackers DIR: an XM song (song.xm) with an extended-instrument file
(inst.xi), an S3M song (song.s3m) and MOD songs under every channel tag
(tag_NAME.mod), with trackers.json holding what each must load to: cells in
the model's terms, orders, note maps, envelopes, sample PCM and the offsets
of the fields the hostile-file tests damage; and songs of plain notes for
rendering beside the reference players (plain.mod, plain.xm, plain.s3m:
notes, instruments and volumes only).

pans DIR: IT songs of one voice panned on its first row (pan_0.it, pan_64.it,
pan_128.it, pan_192.it, pan_255.it by the pan effect, pan_surround.it by the
surround command), for mixing beside libxmp.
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
    # zt_loader_xm, zt_loader_s3m, zt_loader_mod: a mode byte then the file
    # (for XM mode 1 also loads the file as an extended instrument).
    with tempfile.TemporaryDirectory() as tmp:
        trackers(tmp)
        seeds = {"zt_loader_xm": [("song", "song.xm", 0), ("inst", "inst.xi", 1)],
                 "zt_loader_s3m": [("song", "song.s3m", 0)],
                 "zt_loader_mod": [("mk", "tag_M_K_.mod", 0), ("8chn", "tag_8CHN.mod", 0), ("flt8", "tag_FLT8.mod", 0)]}
        for target, files in seeds.items():
            os.makedirs(os.path.join(base, target), exist_ok=True)
            for seed, name, mode in files:
                with open(os.path.join(tmp, name), "rb") as f:
                    data = f.read()
                with open(os.path.join(base, target, seed), "wb") as f:
                    f.write(bytes([mode]) + data)
        # zarle_resource: the bare files, each tried under all four extensions.
        os.makedirs(os.path.join(base, "zarle_resource"), exist_ok=True)
        for seed, name in (("xm", "song.xm"), ("s3m", "song.s3m"), ("mod", "tag_M_K_.mod")):
            with open(os.path.join(tmp, name), "rb") as f:
                data = f.read()
            with open(os.path.join(base, "zarle_resource", seed), "wb") as f:
                f.write(data)
    with tempfile.TemporaryDirectory() as tmp:
        write_it_files(tmp)
        with open(os.path.join(tmp, "song_214.it"), "rb") as f:
            data = f.read()
        with open(os.path.join(base, "zarle_resource", "it"), "wb") as f:
            f.write(data)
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


# Songs of one voice at full volume whose pan is set on its first row: by the
# pan effect (0 hard left, 128 centre, 255 hard right) or to surround.
PAN_SONGS = {"pan_0": ("X", 0x00), "pan_64": ("X", 0x40), "pan_128": ("X", 0x80), "pan_192": ("X", 0xC0),
             "pan_255": ("X", 0xFF), "pan_surround": ("S", 0x91)}


def pan_songs(base):
    for name, (cmd, par) in PAN_SONGS.items():
        effect_song(os.path.join(base, name + ".it"), 16, [(0, 0, 60, 1, 64, cmd, par)], True)


# ---- XM, S3M and MOD writers. Expected cells are in the model's terms:
# (pattern, row, channel, note, instrument, volume, command, parameter), 255
# for an empty field, computed here from each format's own rules.
E = 255
LETTER = {c: i for i, c in enumerate("ABCDEFGHIJKLMNOPQRSTUVWXYZ")}


def xm_volume(v):
    if 0x10 <= v <= 0x50: return v - 0x10
    if 0x60 <= v <= 0x6F: return v - 1 if v <= 0x69 else 104
    if 0x70 <= v <= 0x7F: return v - 0x1B if v <= 0x79 else 94
    if 0x80 <= v <= 0x8F: return v - 0x35 if v <= 0x89 else 84
    if 0x90 <= v <= 0x9F: return v - 0x4F if v <= 0x99 else 74
    if 0xB0 <= v <= 0xBF: return v + 0x1B if v <= 0xB9 else 212
    if 0xC0 <= v <= 0xCF: return min(128 + (v - 0xC0) * 65 // 15, 192)
    if 0xF0 <= v <= 0xFE: return 193 + (v - 0xF0) * 9 // 15
    return E


XM_FX = {1: "F", 2: "E", 3: "G", 4: "H", 5: "L", 6: "K", 7: "R", 8: "X", 9: "O", 10: "D", 11: "B", 12: "M",
         13: "C", 16: "V", 17: "W", 25: "P", 27: "Q", 29: "I"}


def xm_expected(note, ins, vol, fx, par):
    """Fields as in the file (None: absent) to the model's cell."""
    n = E if not note else (254 if note == 97 else (note + 11) & 0xFF)
    i = ins - 1 if ins and 1 <= ins <= 99 else E
    v = xm_volume(vol) if vol is not None else E
    p = par or 0
    c = E
    if fx is not None:
        if fx == 0: c = LETTER["J"] if p else E
        elif fx == 15: c = LETTER["A"] if p < 32 else LETTER["T"]
        elif fx == 20:
            if n == E: n = 254
        elif fx == 14:
            x, y = p >> 4, p & 15
            fine = {1: ("F", 0xF0, 1), 2: ("E", 0xF0, 1), 9: ("Q", 0, 1), 10: ("D", 15, 16), 11: ("D", 0xF0, 1)}
            if x in fine:
                if y == 0: c, p = E, 0
                else: c, p = LETTER[fine[x][0]], fine[x][1] + y * fine[x][2]
            else: c = LETTER["S"]
        elif fx in XM_FX: c = LETTER[XM_FX[fx]]
    return [n, i, v, c, p]


def xm_pack_cell(note, ins, vol, fx, par):
    fields = [note, ins, vol, fx, par]
    if all(f is not None for f in fields) and note < 0x80:
        return bytes(fields)  # the plain five-byte form
    mask = 0x80
    out = bytearray()
    for k, f in enumerate(fields):
        if f is not None:
            mask |= 1 << k
            out.append(f)
    return bytes([mask]) + bytes(out)


def xm_cells():
    """(row, channel, note, ins, vol, fx, par) for pattern 1 of the XM song."""
    return [
        (0, 0, 49, 1, None, None, None),  # 0x83 49 1: note 60, instrument 0
        (0, 1, 61, 2, 0x50, 15, 0x1F), (0, 2, 1, 1, 0x55, 15, 0x20), (0, 3, 96, 1, 0xCF, 14, 0xA3),
        (1, 0, None, None, 0xF5, 20, None), (1, 1, 97, None, 0x65, 14, 0x63), (1, 2, 50, 1, 0x7C, 0, 0x37),
        (1, 3, 52, 1, 0x88, 0, 0), (2, 0, 53, 1, 0x9A, 14, 0x12), (2, 1, 54, 2, 0xB4, 14, 0x20),
        (2, 2, 55, 1, 0xC0, 14, 0x95), (2, 3, 56, 1, 0xFE, 14, 0xB4), (3, 0, 57, 100, 0x10, 1, 5),
        (3, 1, 58, 1, 0xA3, 2, 6), (3, 2, 59, 1, 0xD4, 3, 7), (3, 3, 60, 1, 0x00, 4, 8),
        (4, 0, 62, 1, None, 5, 9), (4, 1, 63, 1, None, 6, 10), (4, 2, 64, 1, None, 7, 11), (4, 3, 65, 1, None, 8, 12),
        (5, 0, 66, 1, None, 9, 13), (5, 1, 67, 1, None, 10, 14), (5, 2, 68, 1, None, 11, 1), (5, 3, 69, 1, None, 12, 40),
        (6, 0, 70, 1, None, 13, 0x10), (6, 1, 71, 1, None, 16, 30), (6, 2, 72, 1, None, 17, 3), (6, 3, 73, 1, None, 25, 4),
        (7, 0, 74, 1, None, 27, 5), (7, 1, 75, 1, None, 29, 6), (7, 2, 76, 1, None, 19, 7), (7, 3, 77, 1, None, 33, 8),
    ]


def xm_envelope_block(vol_points, pan_points, vol_meta, pan_meta):
    """Points as (tick, value); meta: (sustain, loop start, loop end, type)."""
    out = bytearray()
    for pts in (vol_points, pan_points):
        words = [w for p in pts for w in p] + [0] * (24 - 2 * len(pts))
        out += struct.pack("<24H", *words)
    out += bytes([len(vol_points), len(pan_points), vol_meta[0], vol_meta[1], vol_meta[2],
                  pan_meta[0], pan_meta[1], pan_meta[2], vol_meta[3], pan_meta[3]])
    return bytes(out)


def xm_delta(values, is16):
    out = bytearray()
    prev = 0
    for v in values:
        d = (v - prev) & (0xFFFF if is16 else 0xFF)
        out += struct.pack("<H", d) if is16 else bytes([d])
        prev = v
    return bytes(out)


XM_SAMPLES = [
    # name, values, 16-bit, loop type bits, loop start, loop length (frames), volume, finetune, pan, relative note
    ("square8", [(40 if (i // 8) % 2 else -40) for i in range(64)], False, 1, 8, 32, 48, -16, 0x80, 0),
    ("ramp16", [((i * 911) % 60000) - 30000 for i in range(96)], True, 2, 16, 48, 64, 20, 0x20, 12),
    ("plain8", [10, 0, 0] + [((i * 37) % 200) - 100 for i in range(45)], False, 0, 0, 0, 32, 0, 0xFF, -5),
]
XM_NOTE_MAP = [(n // 24) % 3 for n in range(96)]


def xm_sample_header(smp):
    name, values, is16, loop, ls, ll, vol, fine, pan, rel = smp
    w = 2 if is16 else 1
    return struct.pack("<IIIBbBBbB", len(values) * w, ls * w, ll * w, vol, fine, loop | (16 if is16 else 0),
                       pan, rel, 0) + name.encode().ljust(22, b"\0")


def xm_instrument_body(samples):
    env = xm_envelope_block([(0, 64), (10, 32), (30, 48), (50, 0)], [(0, 32), (20, 0), (40, 64)],
                            (1, 0, 2, 1 | 2 | 4), (0, 0, 1, 1))
    return bytes(XM_NOTE_MAP) + env + bytes([0, 0, 0, 0]) + struct.pack("<HH", 0x180, 0)


def write_xm(base):
    channels = 4
    out = bytearray(b"Extended Module: " + b"zt xm song".ljust(20, b"\0") + b"\x1a")
    out += b"zt writer".ljust(20, b"\0") + struct.pack("<HI", 0x104, 276)
    orders = [0, 1, 2, 1]
    out += struct.pack("<HHHHHHHH", len(orders), 0, channels, 3, 2, 1, 6, 125)
    out += bytes(orders + [0] * (256 - len(orders)))
    layout = {"pattern_headers": [], "instrument_headers": [], "sample_headers": [], "sample_data": []}
    expected = []
    # Pattern 0: 16 rows, packed size 0 (no cells at all).
    layout["pattern_headers"].append(len(out))
    out += struct.pack("<IBHH", 9, 0, 16, 0)
    # Pattern 1: the conversion cells on 8 rows.
    cells = xm_cells()
    data = bytearray()
    for row in range(8):
        for ch in range(channels):
            found = [c for c in cells if c[0] == row and c[1] == ch]
            if found:
                data += xm_pack_cell(*found[0][2:])
                expected.append([1, row, ch] + xm_expected(*found[0][2:]))
            else:
                data += b"\x80"
    layout["pattern_headers"].append(len(out))
    out += struct.pack("<IBHH", 9, 0, 8, len(data)) + data
    # Pattern 2: 64 rows, a note every fourth row on each channel; the
    # hostile-file tests cut its packed size at "pattern2_half".
    data = bytearray()
    for row in range(64):
        for ch in range(channels):
            if row % 4 == ch:
                cell = (24 + row, 1 + ch % 2, 0x20 + row, None, None)
                data += xm_pack_cell(*cell)
                expected.append([2, row, ch] + xm_expected(*cell))
            else:
                data += b"\x80"
        if row == 31:
            layout["pattern2_half"] = [len(data)]
    layout["pattern_headers"].append(len(out))
    out += struct.pack("<IBHH", 9, 0, 64, len(data)) + data
    # Instrument 1: three samples; instrument 2: none.
    layout["instrument_headers"].append(len(out))
    body = xm_instrument_body(XM_SAMPLES)
    header = b"zt lead".ljust(22, b"\0") + b"\0" + struct.pack("<HI", len(XM_SAMPLES), 40) + body
    out += struct.pack("<I", 4 + len(header) + 20) + header + bytes(20)  # 20 bytes of padding to skip
    for smp in XM_SAMPLES:
        layout["sample_headers"].append(len(out))
        out += xm_sample_header(smp)
    for smp in XM_SAMPLES:
        layout["sample_data"].append(len(out))
        out += xm_delta(smp[1], smp[2])
    layout["instrument_headers"].append(len(out))
    out += struct.pack("<I", 29) + b"zt empty".ljust(22, b"\0") + b"\0" + struct.pack("<H", 0)
    with open(os.path.join(base, "song.xm"), "wb") as f:
        f.write(bytes(out))
    # The extended-instrument file holds the same instrument.
    xi = bytearray(b"Extended Instrument: ")
    xi += b"zt xi".ljust(22, b"\0") + b"\x1a" + b"zt writer".ljust(20, b"\0") + struct.pack("<H", 0x102)
    xi += xm_instrument_body(XM_SAMPLES) + bytes(20) + struct.pack("<H", len(XM_SAMPLES))
    for smp in XM_SAMPLES:
        xi += xm_sample_header(smp)
    for smp in XM_SAMPLES:
        xi += xm_delta(smp[1], smp[2])
    with open(os.path.join(base, "inst.xi"), "wb") as f:
        f.write(bytes(xi))
    return {"cells": expected, "orders": orders, "channels": channels, "layout": layout, "size": len(out),
            "samples": [{"name": s[0], "pcm": s[1], "is16": s[2], "loop": s[3], "loop_begin": s[4],
                         "loop_end": s[4] + s[5], "volume": s[6], "pan": s[8] * 64 // 255} for s in XM_SAMPLES],
            "note_map": XM_NOTE_MAP,
            "volume_envelope": [[0, 64], [10, 32], [30, 48], [50, 0]], "pan_envelope": [[0, 0], [20, -32], [40, 32]]}


# S3M: samples 8-bit mono looped, 16-bit stereo, an empty one (type 0); two
# patterns.
S3M_SAMPLES = [
    ("loop8", [128, 0, 255] + [(i * 13) & 0xFF for i in range(61)], False, False, True, 4, 40, 8363),
    ("stereo16", [(i * 1237) & 0xFFFF for i in range(80)], True, True, False, 0, 0, 22050),
]


def s3m_cells():
    """(pattern, row, channel, note byte, ins byte, vol byte, cmd byte, par): None for absent groups."""
    return [
        (0, 0, 0, 0x50, 1, None, None, None), (0, 0, 1, 254, 0, 80, None, None), (0, 0, 31, 0x43, 2, 12, 4, 0x21),
        (0, 3, 2, None, None, 64, 0, 5), (0, 7, 3, 0x61, 1, None, 20, 0x90), (0, 63, 0, 255, 2, 30, 1, 3),
        (1, 1, 4, 0x32, 1, 50, 19, 0x3A), (1, 2, 5, 0x7B, 2, None, 26, 1),
    ]


def s3m_expected(note, ins, vol, cmd, par):
    n = i = v = c = E
    p = 0
    if note is not None:
        n = E if note == 255 else (253 if note == 254 else (note >> 4) * 12 + (note & 15))
        i = (ins - 1) & 0xFF
    if vol is not None:
        v = min(vol, 64)
    if cmd is not None:
        c = (cmd - 1) & 0xFF
        p = par
    return [n, i, v, c, p]


def write_s3m(base):
    smp_count, pat_count = 3, 2
    orders = [0, 1, 0, 255]
    header_end = 0x60 + len(orders) + 2 * smp_count + 2 * pat_count + 32
    pos = (header_end + 15) // 16 * 16
    smp_pos = [pos + 0x50 * k for k in range(smp_count)]
    pos = smp_pos[-1] + 0x50
    pos = (pos + 15) // 16 * 16
    data_pos = []
    for name, values, is16, stereo, loop, lb, le, c2 in S3M_SAMPLES:
        data_pos.append(pos)
        pos += len(values) * (2 if is16 else 1) * (2 if stereo else 1)
        pos = (pos + 15) // 16 * 16
    pat_bytes = []
    expected = []
    for pat in range(pat_count):
        data = bytearray()
        for row in range(64):
            for c in s3m_cells():
                if c[0] != pat or c[1] != row:
                    continue
                b = c[2]
                extra = bytearray()
                if c[3] is not None:
                    b |= 0x20
                    extra += bytes([c[3], c[4]])
                if c[5] is not None:
                    b |= 0x40
                    extra.append(c[5])
                if c[6] is not None:
                    b |= 0x80
                    extra += bytes([c[6], c[7]])
                data += bytes([b]) + extra
                expected.append([pat, row, c[2]] + s3m_expected(*c[3:]))
            data.append(0)
        pat_bytes.append(struct.pack("<H", len(data)) + bytes(data))
    pat_pos = []
    for pb in pat_bytes:
        pat_pos.append(pos)
        pos = (pos + len(pb) + 15) // 16 * 16
    out = bytearray(pos)

    def put(at, b):
        out[at:at + len(b)] = b

    put(0, b"zt s3m song".ljust(28, b"\0") + bytes([0x1A, 16, 0, 0]))
    put(0x20, struct.pack("<HHHHHH", len(orders), smp_count, pat_count, 0, 0x1320, 2) + b"SCRM")
    put(0x30, bytes([48, 5, 140, 0xB0, 0, 252]))
    put(0x40, bytes(range(16)) + bytes([255] * 16))
    at = 0x60
    put(at, bytes(orders))
    at += len(orders)
    for p in smp_pos:
        put(at, struct.pack("<H", p // 16))
        at += 2
    for p in pat_pos:
        put(at, struct.pack("<H", p // 16))
        at += 2
    put(at, bytes([0x20 | 7] * 32))
    for k in range(smp_count):
        if k < len(S3M_SAMPLES):
            name, values, is16, stereo, loop, lb, le, c2 = S3M_SAMPLES[k]
            dp = data_pos[k] // 16
            put(smp_pos[k], bytes([1]) + b"FILE.SMP".ljust(12, b"\0") + bytes([dp >> 16]) +
                struct.pack("<HIIIBBBBI", dp & 0xFFFF, len(values), lb, le, 50 + k, 0, 0,
                            (1 if loop else 0) | (2 if stereo else 0) | (4 if is16 else 0), c2) +
                bytes(12) + name.encode().ljust(28, b"\0") + b"SCRS")
            fmt = "<H" if is16 else "<B"
            chans = [values, [(v * 3) & (0xFFFF if is16 else 0xFF) for v in values]] if stereo else [values]
            blob = b"".join(struct.pack(fmt, v) for ch in chans for v in ch)
            put(data_pos[k], blob)
        else:
            put(smp_pos[k], bytes([0]) + bytes(15) + struct.pack("<III", 0, 0, 0) + bytes([33]) + bytes(19) +
                b"empty one".ljust(28, b"\0") + b"\0\0\0\0")
    for p, pb in zip(pat_pos, pat_bytes):
        put(p, pb)
    with open(os.path.join(base, "song.s3m"), "wb") as f:
        f.write(bytes(out))
    samples = []
    for k, (name, values, is16, stereo, loop, lb, le, c2) in enumerate(S3M_SAMPLES):
        off = 0x8000 if is16 else 128
        left = [((v - off + 0x8000) & 0xFFFF) - 0x8000 if is16 else v - off for v in values]
        right = [(((v * 3) & 0xFFFF) - 0x8000) if is16 else ((v * 3) & 0xFF) - 128 for v in values] if stereo else []
        samples.append({"name": name, "left": left, "right": right, "is16": is16, "stereo": stereo, "loop": loop,
                        "loop_begin": lb, "loop_end": le, "c5": c2 * 2, "volume": 50 + k})
    return {"cells": expected, "orders": orders, "samples": samples,
            "layout": {"sample_headers": smp_pos, "pattern_offsets": pat_pos, "sample_data": data_pos},
            "size": len(out)}


MOD_TAGS = {"M.K.": 4, "M!K!": 4, "FLT4": 4, "FLT8": 2, "CD81": 2, "TDZ4": 4, "8CHN": 8, "08CH": 8, "32CH": 32}
AMIGA_TABLE = [1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907, 856, 808, 762, 720, 678, 640, 604,
               570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180,
               170, 160, 151, 143, 135, 127, 120, 113, 107, 101, 95, 90, 85, 80, 75, 71, 67, 63, 60, 56, 53, 50, 47,
               45, 42, 40, 37, 35, 33, 31, 30, 28]


def mod_note(period):
    if period == 0 or period >= 4095:
        return E
    for i, e in enumerate(AMIGA_TABLE):
        if e <= period:
            if i == 0 or period == e or period - e <= AMIGA_TABLE[i - 1] - period:
                return 36 + i
            return 35 + i
    return 107


def mod_effect(e, p):
    x, y = p >> 4, p & 15
    vol = E
    plain = {1: "F", 2: "E", 3: "G", 4: "H", 5: "L", 6: "K", 7: "R", 8: "X", 9: "O", 10: "D", 11: "B"}
    if e == 0: return (LETTER["J"] if p else E), p, vol
    if e in plain: return LETTER[plain[e]], p, vol
    if e == 12: return E, 0, min(p, 64)
    if e == 13: return LETTER["C"], x * 10 + y, vol
    if e == 15: return (LETTER["A"] if p < 32 else LETTER["T"]), p, vol
    ext = {1: ("F", 0xF0 + y), 2: ("E", 0xF0 + y), 4: ("S", 0x30 + (y & 3)), 6: ("S", 0xB0 + y),
           7: ("S", 0x40 + (y & 3)), 8: ("S", p), 12: ("S", p), 13: ("S", p), 9: ("Q", y),
           10: ("D", y * 16 + 15), 11: ("D", 0xF0 + y), 14: ("S", 0x60 + y)}
    if x in ext: return LETTER[ext[x][0]], ext[x][1], vol
    return E, 0, vol


MOD_EFFECTS = [(0, 0x37), (1, 3), (2, 4), (3, 5), (4, 0x46), (5, 2), (6, 0x20), (7, 0x33), (8, 0x80), (9, 4),
               (10, 0x0F), (11, 1), (12, 0x50), (13, 0x12), (15, 0x1F), (15, 0x7D), (14, 0x10), (14, 0x00),
               (14, 0x23), (14, 0x47), (14, 0x63), (14, 0x75), (14, 0x84), (14, 0x93), (14, 0xA4), (14, 0xB5),
               (14, 0xC2), (14, 0xD3), (14, 0xE4), (14, 0xF1), (14, 0x31), (14, 0x55), (0, 0)]
# Table periods only: the peers round the periods between entries their own way.
MOD_PERIODS = [428, 1712, 28, 0, 404, 856, 113, 214, 1016, 30]


# The plain song's notes per channel (semitones above period 856, each
# channel one of two neighbours): no two channels are ever in unison, within
# two semitones or octaves apart, so voices sounding together do not beat
# and a 20 ms window's loudness does not hang on their phases.
PLAIN_MOD_NOTES = (0, 6, 15, 21)
# The plain songs' note volumes, so that windows differ in their mix.
PLAIN_VOLUMES = (64, 32, 12, 48)


def write_mod_song(path, tag, channels, orders=(0, 1, 0), song_length=None, plain=False):
    out = bytearray(b"zt mod song".ljust(20, b"\0"))
    smps = [("ramp", [((i * 5) & 0xFF) for i in range(64)], 3, 48, 8, 16), ("noise", [((i * 97) & 0xFF) for i in range(32)], 9, 64, 0, 1)]
    for i in range(31):
        if i < len(smps):
            name, data, fine, vol, ls, ll = smps[i]
            out += name.encode().ljust(22, b"\0") + struct.pack(">HBBHH", len(data) // 2, fine, vol, ls // 2, ll)
        else:
            out += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    orders = list(orders)
    length = len(orders) if song_length is None else song_length
    out += bytes([length, 127]) + bytes(orders + [0] * (128 - len(orders))) + tag.encode("latin-1")
    npat = max(orders[:length]) + 1 if length else 0
    expected = []
    for pat in range(npat):
        for row in range(64):
            for ch in range(channels):
                k = (pat * 64 + row) * channels + ch
                if (row + ch) % 3 == 0:
                    period = MOD_PERIODS[k % len(MOD_PERIODS)]
                    ins = (k % 3)  # 0: none
                    e, p = MOD_EFFECTS[k % len(MOD_EFFECTS)] if not plain else (0, 0)
                    if plain:  # every cell a note with its instrument and a volume
                        period, ins = AMIGA_TABLE[12 + PLAIN_MOD_NOTES[ch] + (k // 2) % 2], 1 + k % 2
                        e, p = 12, PLAIN_VOLUMES[(k // 3) % 4]
                else:
                    period, ins, e, p = 0, 0, 0, 0
                out += bytes([(ins & 0xF0) | (period >> 8), period & 0xFF, ((ins & 0x0F) << 4) | e, p])
                c, par, vol = mod_effect(e, p)
                cell = [mod_note(period), ins - 1 if ins else E, vol, c, par]
                if cell != [E, E, E, E, 0]:
                    expected.append([pat, row, ch] + cell)
    for name, data, fine, vol, ls, ll in smps:
        out += bytes(data)
    with open(path, "wb") as f:
        f.write(bytes(out))
    fine_to_freq = [8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757, 7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280]
    return {"cells": expected, "channels": channels, "size": len(out),
            "samples": [{"name": n, "pcm": [v - 256 if v > 127 else v for v in d], "c5": fine_to_freq[f], "volume": vol,
                         "loop": ll > 1, "loop_begin": ls, "loop_end": ls + ll * 2} for n, d, f, vol, ls, ll in smps]}


def write_plain_xm(path):
    """Notes, instruments and volumes only: 4 channels, two 64-row patterns,
    two instruments of one looped 8-bit sample each, no envelopes."""
    channels, orders = 4, [0, 1, 0, 1]
    out = bytearray(b"Extended Module: " + b"zt plain xm".ljust(20, b"\0") + b"\x1a")
    out += b"zt writer".ljust(20, b"\0") + struct.pack("<HI", 0x104, 276)
    out += struct.pack("<HHHHHHHH", len(orders), 0, channels, 2, 2, 1, 6, 125)
    out += bytes(orders + [0] * (256 - len(orders)))
    for pat in range(2):
        data = bytearray()
        for row in range(64):
            for ch in range(channels):
                if (row + ch) % 3 == 0:
                    k = (pat * 64 + row) * channels + ch
                    data += xm_pack_cell(49 + k % 24, 1 + k % 2, 0x10 + PLAIN_VOLUMES[(k // 3) % 4], None, None)
                else:
                    data += b"\x80"
        out += struct.pack("<IBHH", 9, 0, 64, len(data)) + data
    flat = xm_envelope_block([(0, 64), (10, 64)], [(0, 32), (10, 32)], (0, 0, 0, 0), (0, 0, 0, 0))
    smps = [("square", [(40 if (i // 8) % 2 else -40) for i in range(64)], False, 1, 0, 64, 64, 0, 0x80, 0),
            ("saw", [(i * 4) - 64 for i in range(32)], False, 1, 0, 32, 48, 0, 0x80, 0)]
    for smp in smps:
        body = bytes(96) + flat + bytes([0, 0, 0, 0]) + struct.pack("<HH", 0, 0)
        header = smp[0].encode().ljust(22, b"\0") + b"\0" + struct.pack("<HI", 1, 40) + body
        out += struct.pack("<I", 4 + len(header) + 20) + header + bytes(20)
        out += xm_sample_header(smp) + xm_delta(smp[1], False)
    with open(path, "wb") as f:
        f.write(bytes(out))


def write_plain_s3m(path):
    """Notes, instruments and volumes only on the enabled channels 0, 2, 3 and 4
    (channel 1 is switched off in the header, as are 5..31), two looped
    8-bit samples, two patterns."""
    orders, settings = [0, 1, 0, 1], [0, 255, 8, 1, 9] + [255] * 27
    used = [0, 2, 3, 4]
    smps = [("square", [(168 if (i // 8) % 2 else 88) for i in range(64)], 64),
            ("saw", [64 + i * 4 for i in range(32)], 48)]
    pats = []
    for pat in range(2):
        data = bytearray()
        for row in range(64):
            for j, ch in enumerate(used):
                if (row + j) % 3 == 0:
                    k = (pat * 64 + row) * 4 + j
                    n = 48 + k % 24
                    data += bytes([ch | 0x60, ((n // 12) << 4) | (n % 12), 1 + k % 2, PLAIN_VOLUMES[(k // 3) % 4]])
            data.append(0)
        pats.append(struct.pack("<H", len(data)) + bytes(data))
    pos = (0x60 + len(orders) + 2 * len(smps) + 2 * len(pats) + 15) // 16 * 16
    smp_pos = [pos + 0x50 * k for k in range(len(smps))]
    pos = (smp_pos[-1] + 0x50 + 15) // 16 * 16
    data_pos = []
    for smp in smps:
        data_pos.append(pos)
        pos = (pos + len(smp[1]) + 15) // 16 * 16
    pat_pos = []
    for pb in pats:
        pat_pos.append(pos)
        pos = (pos + len(pb) + 15) // 16 * 16
    out = bytearray(pos)

    def put(at, b):
        out[at:at + len(b)] = b

    put(0, b"zt plain s3m".ljust(28, b"\0") + bytes([0x1A, 16, 0, 0]))
    put(0x20, struct.pack("<HHHHHH", len(orders), len(smps), len(pats), 0, 0x1320, 2) + b"SCRM")
    put(0x30, bytes([64, 6, 125, 0xB0, 0, 0]))
    put(0x40, bytes(settings))
    put(0x60, bytes(orders) + b"".join(struct.pack("<H", p // 16) for p in smp_pos + pat_pos))
    for k, (name, values, vol) in enumerate(smps):
        dp = data_pos[k] // 16
        put(smp_pos[k], bytes([1]) + b"PLAIN.SMP".ljust(12, b"\0") + bytes([dp >> 16]) +
            struct.pack("<HIIIBBBBI", dp & 0xFFFF, len(values), 0, len(values), vol, 0, 0, 1, 8363) +
            bytes(12) + name.encode().ljust(28, b"\0") + b"SCRS")
        put(data_pos[k], bytes(values))
    for p, pb in zip(pat_pos, pats):
        put(p, pb)
    with open(path, "wb") as f:
        f.write(bytes(out))


def trackers(base):
    import json
    desc = {"xm": write_xm(base), "s3m": write_s3m(base), "mod": {}}
    for tag, channels in MOD_TAGS.items():
        name = "tag_" + tag.replace(".", "_").replace("!", "x")
        desc["mod"][name] = dict(write_mod_song(os.path.join(base, name + ".mod"), tag, channels), tag=tag)
    # Notes and instruments only, for rendering beside the reference players.
    write_mod_song(os.path.join(base, "plain.mod"), "M.K.", 4, orders=(0, 1, 0, 1), plain=True)
    write_plain_xm(os.path.join(base, "plain.xm"))
    write_plain_s3m(os.path.join(base, "plain.s3m"))
    with open(os.path.join(base, "trackers.json"), "w") as f:
        json.dump(desc, f)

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
    elif sys.argv[1] == "pans":
        pan_songs(sys.argv[2])
    elif sys.argv[1] == "trackers":
        trackers(sys.argv[2])
    elif sys.argv[1] == "corpora":
        corpora(sys.argv[2])
    else:
        sys.exit("unknown fixture " + sys.argv[1])
