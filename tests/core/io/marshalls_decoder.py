#!/usr/bin/env python3
"""An independent reader of the engine's binary value encoding, written from
its layout table alone with Python's struct module. It reads records of
(u32 length, encoded bytes, u32 length, JSON description) from the file named
on the command line, decodes each encoding into the description form the C++
tests print from the value itself, and checks what the layout fixes besides:
padding bytes are zeros, booleans and flags have no stray bits, an input
event's block length matches its kind, and each encoding is consumed exactly.
It prints "ok N" for N agreeing records, or the first disagreement."""

import json
import struct
import sys

FLOAT_COUNTS = {5: "vector2", 6: "rect2", 7: "vector3", 8: "matrix32", 9: "plane",
                10: "quat", 11: "aabb", 12: "matrix3", 13: "transform", 14: "color"}
FLOAT_SIZES = {5: 2, 6: 4, 7: 3, 8: 6, 9: 4, 10: 4, 11: 6, 12: 9, 13: 12, 14: 4}
FLOAT_POOLS = {24: ("real_array", 1), 26: ("vector2_array", 2), 27: ("vector3_array", 3),
               28: ("color_array", 4)}
EVENT_FIELDS = {1: "<II", 3: "<i", 4: "<iI", 5: "<i", 6: "<i"}


class Malformed(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise Malformed("short input at %d: %d more bytes wanted" % (self.pos, n))
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def s32(self):
        return struct.unpack("<i", self.take(4))[0]

    def pad(self, n):
        pad = (4 - n % 4) % 4
        if any(self.take(pad)):
            raise Malformed("padding not zero at %d" % (self.pos - pad))

    def text(self, terminated=False):
        n = self.u32()
        raw = self.take(n)
        self.pad(n)
        if terminated:
            if n == 0 or raw[-1] != 0:
                raise Malformed("terminated text without its zero byte")
            raw = raw[:-1]
        raw.decode("utf-8")  # must be valid UTF-8
        return raw.hex()


def decode(r):
    kind = r.u32()
    if kind == 0:
        return ["nil"]
    if kind == 1:
        word = r.take(4)
        if word[1:] != b"\0\0\0" or word[0] not in (0, 1):
            raise Malformed("bool word %s" % word.hex())
        return ["bool", word[0]]
    if kind == 2:
        return ["int", r.s32()]
    if kind == 3:
        return ["real", r.u32()]
    if kind == 4:
        return ["str", r.text()]
    if kind in FLOAT_COUNTS:
        return [FLOAT_COUNTS[kind], [r.u32() for _ in range(FLOAT_SIZES[kind])]]
    if kind == 15:
        fmt, mipmaps, width, height, datalen = struct.unpack("<5I", r.take(20))
        data = r.take(datalen)
        r.pad(datalen)
        if datalen == 0:
            return ["image", 0, 0, 0, 0, ""]
        return ["image", fmt, mipmaps, width, height, data.hex()]
    if kind == 16:
        first = r.u32()
        if not first & 0x80000000:
            raise Malformed("the encoder wrote the older node-path form")
        names = first & 0x7FFFFFFF
        subnames = r.u32()
        flags = r.u32()
        if flags & ~3:
            raise Malformed("node-path flags %#x" % flags)
        texts = [r.text() for _ in range(names + subnames + (1 if flags & 2 else 0))]
        prop = texts[names + subnames] if flags & 2 else ""
        return ["node_path", texts[:names], texts[names:names + subnames], flags & 1, prop]
    if kind == 17:
        return ["rid"]
    if kind == 18:
        return ["object"]
    if kind == 19:
        etype, device, block = struct.unpack("<IiI", r.take(12))
        layout = EVENT_FIELDS.get(etype, "<")
        if block != 12 + struct.calcsize(layout):
            raise Malformed("event of kind %d with block length %d" % (etype, block))
        return ["input_event", etype, device, list(struct.unpack(layout, r.take(block - 12)))]
    if kind in (20, 21):
        word = r.u32()
        count, shared = word & 0x7FFFFFFF, word >> 31
        if kind == 20:
            return ["dictionary", shared, [[decode(r), decode(r)] for _ in range(count)]]
        return ["array", shared, [decode(r) for _ in range(count)]]
    if kind == 22:
        n = r.u32()
        data = r.take(n)
        r.pad(n)
        return ["raw_array", data.hex()]
    if kind == 23:
        n = r.u32()
        return ["int_array", list(struct.unpack("<%di" % n, r.take(4 * n)))]
    if kind == 25:
        n = r.u32()
        return ["string_array", [r.text(terminated=True) for _ in range(n)]]
    if kind in FLOAT_POOLS:
        name, per = FLOAT_POOLS[kind]
        n = r.u32()
        return [name, list(struct.unpack("<%dI" % (n * per), r.take(4 * n * per)))]
    raise Malformed("type id %d" % kind)


def main():
    data = open(sys.argv[1], "rb").read()
    outer = Reader(data)
    count = 0
    while outer.pos < len(data):
        encoded = outer.take(outer.u32())
        want = json.loads(outer.take(outer.u32()).decode("utf-8"))
        r = Reader(encoded)
        try:
            got = decode(r)
            if r.pos != len(encoded):
                raise Malformed("%d of %d bytes consumed" % (r.pos, len(encoded)))
        except (Malformed, UnicodeDecodeError, struct.error) as e:
            print("record %d (%s): %s" % (count, encoded.hex(), e))
            return 1
        if got != want:
            print("record %d (%s):\n decoded  %s\n expected %s" % (count, encoded.hex(), json.dumps(got), json.dumps(want)))
            return 1
        count += 1
    print("ok %d" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
