#!/usr/bin/env python3
"""An independent packer of the packed data container layout, written from its
description alone with Python's struct module, and a maker of hostile buffers.

  pack IN OUT      IN holds one value a line as tagged JSON ({"t": "int", "v": 5},
                   "str", "bool", "nil", "real", "list", "dict" with [key, value]
                   pairs); OUT gets the packed bytes of each, in hex, a line each.
  hostile SEED N OUT  N buffers, in hex, a line each: packed values with words
                   overwritten by large offsets and counts, or cut short.

Layout: an array is 0xFFFFFFFE, its count and a table of element offsets; a
dictionary 0xFFFFFFFF, its count and (hash, key offset, value offset) entries
sorted by the unsigned hash of the key; anything else is the value's binary
encoding. Containers reserve their table first and pack their children after
it, depth first; each distinct text is written once."""

import json
import random
import struct
import sys

NIL, BOOL, INT, REAL, STRING = 0, 1, 2, 3, 4


def text_hash(text):
    h = 5381
    for ch in text:
        h = (h * 33 + ord(ch)) & 0xFFFFFFFF
    return h


def key_hash(value):
    tag = value["t"]
    if tag == "str":
        return text_hash(value["v"])
    if tag == "int":
        return value["v"] & 0xFFFFFFFF
    if tag == "bool":
        return 1 if value["v"] else 0
    if tag == "nil":
        return 0
    if tag == "real":
        return struct.unpack("<I", struct.pack("<f", value["v"]))[0]
    raise ValueError("unhashable key " + tag)


class Packer:
    def __init__(self):
        self.out = bytearray()
        self.strings = {}

    def plain(self, value):
        tag = value["t"]
        if tag == "nil":
            return struct.pack("<I", NIL)
        if tag == "bool":
            return struct.pack("<II", BOOL, 1 if value["v"] else 0)
        if tag == "int":
            return struct.pack("<Ii", INT, value["v"])
        if tag == "real":
            return struct.pack("<If", REAL, value["v"])
        if tag == "str":
            raw = value["v"].encode("utf-8")
            pad = (4 - len(raw) % 4) % 4
            return struct.pack("<II", STRING, len(raw)) + raw + b"\0" * pad
        raise ValueError("unknown tag " + tag)

    def pack(self, value):
        tag = value["t"]
        if tag == "str" and value["v"] in self.strings:
            return self.strings[value["v"]]
        pos = len(self.out)
        if tag == "list":
            items = value["v"]
            self.out += struct.pack("<II", 0xFFFFFFFE, len(items)) + b"\0" * (4 * len(items))
            for i, item in enumerate(items):
                struct.pack_into("<I", self.out, pos + 8 + 4 * i, self.pack(item))
            return pos
        if tag == "dict":
            pairs = sorted(value["v"], key=lambda kv: key_hash(kv[0]))
            self.out += struct.pack("<II", 0xFFFFFFFF, len(pairs)) + b"\0" * (12 * len(pairs))
            for i, (k, v) in enumerate(pairs):
                struct.pack_into("<I", self.out, pos + 8 + 12 * i, key_hash(k))
                struct.pack_into("<I", self.out, pos + 12 + 12 * i, self.pack(k))
                struct.pack_into("<I", self.out, pos + 16 + 12 * i, self.pack(v))
            return pos
        if tag == "str":
            self.strings[value["v"]] = pos
        self.out += self.plain(value)
        return pos


def pack_value(value):
    p = Packer()
    p.pack(value)
    return bytes(p.out)


def random_value(rng, depth):
    kind = rng.randrange(7 if depth < 4 else 4)
    if kind == 0:
        return {"t": "int", "v": rng.randrange(-2**31, 2**31)}
    if kind == 1:
        return {"t": "str", "v": rng.choice(["a", "b", "name", "x" * rng.randrange(9)])}
    if kind == 2:
        return {"t": "bool", "v": rng.random() < 0.5}
    if kind == 3:
        return {"t": "nil"}
    if kind in (4, 5):
        return {"t": "list", "v": [random_value(rng, depth + 1) for _ in range(rng.randrange(5))]}
    pairs = []
    for _ in range(rng.randrange(5)):
        pairs.append([{"t": "str", "v": "k%d" % rng.randrange(1000)}, random_value(rng, depth + 1)])
    return {"t": "dict", "v": pairs}


def hostile(rng):
    data = bytearray(pack_value({"t": "list", "v": [random_value(rng, 1) for _ in range(rng.randrange(1, 5))]}))
    for _ in range(rng.randrange(1, 4)):
        how = rng.randrange(3)
        if how == 0 and len(data) >= 4:
            at = rng.randrange(len(data) // 4) * 4
            struct.pack_into("<I", data, at, rng.choice([0xFFFFFFFF, 0xFFFFFFFE, 0x7FFFFFFF, len(data), len(data) - 1, len(data) + 4, 0x40000000]))
        elif how == 1:
            del data[rng.randrange(len(data) + 1):]
        elif len(data) >= 8:
            struct.pack_into("<I", data, 4, rng.choice([0xFFFFFFFF, 0x10000000, 1 << 30]))
    return bytes(data)


def main():
    if sys.argv[1] == "pack":
        with open(sys.argv[2]) as src, open(sys.argv[3], "w") as dst:
            for line in src:
                if line.strip():
                    dst.write(pack_value(json.loads(line)).hex() + "\n")
    elif sys.argv[1] == "hostile":
        rng = random.Random(int(sys.argv[2]))
        with open(sys.argv[4], "w") as dst:
            for _ in range(int(sys.argv[3])):
                dst.write(hostile(rng).hex() + "\n")


if __name__ == "__main__":
    main()
