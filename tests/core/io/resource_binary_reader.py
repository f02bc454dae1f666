#!/usr/bin/env python3
"""An independent reader of binary resource files ("RSRC", or "RSCC" for the
compressed container), written from the layout table alone. It walks the
header, the string table, the external and internal lists and every data
block value by value, checks that each block starts at its listed offset,
that padding bytes are zero, that the blocks end at the trailing "RSRC", and
prints "ok TYPE" with the main resource's type, or what went wrong."""
import importlib.util
import os
import struct
import sys


def load_fastlz():
    here = os.path.dirname(os.path.abspath(__file__))
    spec = importlib.util.spec_from_file_location("peer", os.path.join(here, "file_layers_peer.py"))
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod.fastlz_decode


def uncompress(blob):
    """The content of an RSCC container: from the big-endian flag on."""
    if blob[-4:] != b"RSCC":
        raise ValueError("no trailing RSCC")
    mode, bs, total = struct.unpack_from("<III", blob, 4)
    if mode != 0 or bs != 4096:
        raise ValueError("mode %d block %d" % (mode, bs))
    count = total // bs + 1
    sizes = struct.unpack_from("<%dI" % count, blob, 16)
    at = 16 + 4 * count
    decode = load_fastlz()
    out = b""
    for i, s in enumerate(sizes):
        expected = bs if i < count - 1 else total % bs
        out += decode(blob[at:at + s], max(expected, 16))[:expected]
        at += s
    if len(out) != total:
        raise ValueError("content %d of %d" % (len(out), total))
    return out


class Reader:
    def __init__(self, data, base):
        self.d = data
        self.pos = 0
        self.base = base  # the file offset of content byte 0
        self.e = "<"

    def u16(self):
        v = struct.unpack_from(self.e + "H", self.d, self.pos)[0]
        self.pos += 2
        return v

    def u32(self):
        v = struct.unpack_from(self.e + "I", self.d, self.pos)[0]
        self.pos += 4
        return v

    def u64(self):
        v = struct.unpack_from(self.e + "Q", self.d, self.pos)[0]
        self.pos += 8
        return v

    def f32(self, n=1):
        v = struct.unpack_from(self.e + "%df" % n, self.d, self.pos)
        self.pos += 4 * n
        return v

    def string(self):
        n = self.u32()
        raw = self.d[self.pos:self.pos + n]
        if len(raw) != n or (n and raw[-1:] != b"\0"):
            raise ValueError("string at %d" % self.pos)
        self.pos += n
        return raw[:-1].decode("utf-8") if n else ""

    def pad(self, n):
        extra = (4 - n % 4) % 4
        if self.d[self.pos:self.pos + extra] != b"\0" * extra:
            raise ValueError("non-zero padding at %d" % self.pos)
        self.pos += extra

    def value(self, strings, depth=0):
        t = self.u32()
        fixed = {2: 1, 3: 1, 4: 1, 10: 2, 11: 4, 12: 3, 13: 4, 14: 4, 15: 6, 16: 9, 17: 12, 18: 6, 20: 4, 23: 1, 25: 1}
        if t == 1:
            return
        if t in fixed:
            self.pos += 4 * fixed[t]
        elif t == 5:
            self.string()
        elif t == 21:
            enc = self.u32()
            if enc == 1:
                self.pos += 12
                code = self.u32()
                if not (code <= 19 or code == 30):
                    raise ValueError("image format %d" % code)
                n = self.u32()
                self.pos += n
                self.pad(n)
            elif enc >= 2:
                n = self.u32()
                self.pos += n
                self.pad(n)
        elif t == 22:
            names = self.u16()
            subs = self.u16() & 0x7FFF
            for _ in range(names + subs + 1):
                if self.u32() >= len(strings):
                    raise ValueError("node path index")
        elif t == 24:
            kind = self.u32()
            if kind == 1:
                self.string()
                self.string()
            elif kind in (2, 3):
                self.u32()
            elif kind != 0:
                raise ValueError("object kind %d" % kind)
        elif t in (26, 30):
            count = self.u32() & 0x7FFFFFFF
            for _ in range(count * (2 if t == 26 else 1)):
                self.value(strings, depth + 1)
        elif t == 31:
            n = self.u32()
            self.pos += n
            self.pad(n)
        elif t in (32, 33, 35, 36, 37):
            size = {32: 4, 33: 4, 35: 12, 36: 16, 37: 8}[t]
            count = self.u32()
            self.pos += size * count
        elif t == 34:
            for _ in range(self.u32()):
                self.string()
        else:
            raise ValueError("value id %d at %d" % (t, self.pos - 4))


def main():
    blob = open(sys.argv[1], "rb").read()
    if blob[:4] == b"RSCC":
        r = Reader(uncompress(blob), 4)
    elif blob[:4] == b"RSRC":
        r = Reader(blob[4:], 4)
        r.d = blob
        r.pos = 4
        r.base = 0
    else:
        print("bad magic")
        return 1
    if r.d[r.pos:r.pos + 4] != b"\0\0\0\0":
        r.e = ">"
    r.pos += 4
    if r.u32() != 0:
        print("64-bit reals set")
        return 1
    versions = (r.u32(), r.u32(), r.u32())
    if versions != (2, 2, 1):
        print("versions %r" % (versions,))
        return 1
    main_type = r.string()
    if r.u64() != 0:
        print("import metadata offset set")
        return 1
    for _ in range(14):
        if r.u32() != 0:
            print("reserved word set")
            return 1
    strings = [r.string() for _ in range(r.u32())]
    externals = [(r.string(), r.string()) for _ in range(r.u32())]
    internals = [(r.string(), r.u64()) for _ in range(r.u32())]
    if not internals:
        print("no internal resources")
        return 1
    for path, offset in internals:
        if offset != r.pos:
            print("block of %s at %d, listed at %d" % (path, r.pos, offset))
            return 1
        cls = r.string()
        for _ in range(r.u32()):
            if r.u32() >= len(strings):
                print("property name index")
                return 1
            r.value(strings)
        last_type = cls
    if last_type != main_type:
        print("main type %s, last block %s" % (main_type, last_type))
        return 1
    if r.d[r.pos:] != b"RSRC":
        print("%d bytes after the blocks, not RSRC" % (len(r.d) - r.pos))
        return 1
    print("ok %s %d strings %d external %d internal" % (main_type, len(strings), len(externals), len(internals)))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (ValueError, struct.error, UnicodeDecodeError) as e:
        print("error: %s" % e)
        sys.exit(1)
