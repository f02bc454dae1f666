#!/usr/bin/env python3
"""An outside peer of the engine's file layers, written with nothing but the
standard library: it writes and parses "KXPC" packs with struct, builds ZIP
archives with zipfile (hostile names, duplicates, zip64, a junk prefix, a
lying size), writes and reads "KCMP" files with zlib, and decodes FastLZ
blocks with a decoder of its own written from the block format:

  the top three bits of the first byte give the level (0: level 1, 1: level 2)
  000LLLLL                literal run of L + 1 bytes
  MMMHHHHH [ext] OOOOOOOO match of M + 2 bytes (M 1..6); M = 7 reads an
                          extension: level 1 one byte (length 9 + byte), level 2
                          bytes while they are 255 (length 9 + their sum)
  distance back (H << 8) + O + 1; at level 2, H = 31 with O = 255 is followed by
  two bytes, high first, and the distance is their value + 8192.

Every command prints "ok" and its results on success."""

import hashlib
import struct
import sys
import zipfile
import zlib


class Corrupt(Exception):
    pass


def fastlz_decode(data, maxout):
    if not data:
        raise Corrupt("empty")
    level = data[0] >> 5
    if level > 1:
        raise Corrupt("level")
    out = bytearray()
    ip = 1
    ctrl = data[0] & 31
    while True:
        if ctrl < 32:
            run = ctrl + 1
            if ip + run > len(data):
                raise Corrupt("literal past the input")
            out += data[ip:ip + run]
            ip += run
        else:
            length = (ctrl >> 5) - 1
            ofs = (ctrl & 31) << 8
            if length == 6:
                if level == 0:
                    if ip >= len(data):
                        raise Corrupt("length past the input")
                    length += data[ip]
                    ip += 1
                else:
                    while True:
                        if ip >= len(data):
                            raise Corrupt("length past the input")
                        code = data[ip]
                        ip += 1
                        length += code
                        if code != 255:
                            break
            if ip >= len(data):
                raise Corrupt("offset past the input")
            code = data[ip]
            ip += 1
            distance = ofs + code + 1
            if level == 1 and code == 255 and ofs == (31 << 8):
                if ip + 2 > len(data):
                    raise Corrupt("far offset past the input")
                distance = ((data[ip] << 8) | data[ip + 1]) + 8192
                ip += 2
            length += 3
            if distance > len(out):
                raise Corrupt("match before the start")
            start = len(out) - distance
            for i in range(length):
                out.append(out[start + i])
        if len(out) > maxout:
            raise Corrupt("output too long")
        if ip >= len(data):
            break
        ctrl = data[ip]
        ip += 1
    return bytes(out)


def cmd_fastlz_decode(args):
    """fastlz-decode FILE: FILE holds records (u32 length of the input, u32
    expected output length, input bytes, expected bytes); each is decoded."""
    blob = open(args[0], "rb").read()
    at = 0
    count = 0
    while at < len(blob):
        n, m = struct.unpack_from("<II", blob, at)
        at += 8
        src = blob[at:at + n]
        at += n
        expected = blob[at:at + m]
        at += m
        got = fastlz_decode(src, m)
        if got != expected:
            print("mismatch in record %d" % count)
            return 1
        count += 1
    print("ok %d" % count)
    return 0


def cmd_pck(args):
    """pck OUT [options] ENTRY...: writes a pack. Options: version=V major=M
    minor=N prefix=BYTES (appended after that many junk bytes, with the
    trailer) count=N (the stored count) trailer=S (the trailer's S). ENTRY is
    NAMEHEX:DATAHEX[:OFFSET[:SIZE[:NAMELEN]]], the last three overriding the
    values written."""
    out = args[0]
    opts = {"version": 0, "major": 2, "minor": 1, "prefix": -1, "count": None, "trailer": None}
    entries = []
    for a in args[1:]:
        if "=" in a:
            k, v = a.split("=", 1)
            opts[k] = int(v)
            continue
        parts = a.split(":")
        name = bytes.fromhex(parts[0])
        data = bytes.fromhex(parts[1])
        ofs = int(parts[2]) if len(parts) > 2 and parts[2] != "" else None
        size = int(parts[3]) if len(parts) > 3 and parts[3] != "" else None
        name_len = int(parts[4]) if len(parts) > 4 and parts[4] != "" else None
        entries.append((name, data, ofs, size, name_len))

    start = max(opts["prefix"], 0)
    index_len = 4 + sum(4 + len(e[0]) + 8 + 8 + 16 for e in entries)
    data_at = start + 88 + index_len - 4
    header = b"KXPC" + struct.pack("<IIII", opts["version"], opts["major"], opts["minor"], 0) + b"\0" * 64
    count = len(entries) if opts["count"] is None else opts["count"]
    index = struct.pack("<i", count)
    blobs = b""
    for name, data, ofs, size, name_len in entries:
        real_ofs = data_at + len(blobs)
        index += struct.pack("<I", len(name) if name_len is None else name_len) + name
        index += struct.pack("<QQ", real_ofs if ofs is None else ofs, len(data) if size is None else size)
        index += b"\0" * 16
        blobs += data
    pack = header + index + blobs
    with open(out, "wb") as f:
        if opts["prefix"] >= 0:
            f.write(b"\x7fELF" + b"j" * (start - 4) if start >= 4 else b"j" * start)
            f.write(pack)
            f.write(struct.pack("<Q", len(pack) if opts["trailer"] is None else opts["trailer"]) + b"KXPC")
        else:
            f.write(pack)
    print("ok")
    return 0


def cmd_pck_parse(args):
    """pck-parse FILE: the header, then one line per entry: path, offset, size,
    MD5 field in hex, and whether the data lie inside the file."""
    blob = open(args[0], "rb").read()
    if blob[:4] != b"KXPC":
        print("no magic")
        return 1
    version, major, minor, rev = struct.unpack_from("<IIII", blob, 4)
    reserved = blob[20:84]
    (count,) = struct.unpack_from("<I", blob, 84)
    print("ok %d %d %d %d %d %d %d" % (len(blob), version, major, minor, rev, reserved.count(0), count))
    at = 88
    for _ in range(count):
        (sl,) = struct.unpack_from("<I", blob, at)
        at += 4
        path = blob[at:at + sl].decode("utf-8")
        at += sl
        ofs, size = struct.unpack_from("<QQ", blob, at)
        at += 16
        md5 = blob[at:at + 16].hex()
        at += 16
        data = blob[ofs:ofs + size]
        print("%s %d %d %s %s" % (path, ofs, size, md5, hashlib.md5(data).hexdigest()))
    print("index_end %d" % at)
    return 0


def cmd_zip(args):
    """zip OUT [options] ENTRY...: ENTRY is NAMEHEX:DATAHEX[:METHOD] (METHOD
    stored, deflated, bzip2). Options: prefix=N junk bytes before the archive,
    zip64=1 zip64 records for every entry, declare=N the uncompressed size the
    first entry claims in both headers, utf8=1 the UTF-8 flag on every name."""
    out = args[0]
    opts = {"prefix": 0, "zip64": 0, "declare": -1, "utf8": 0}
    entries = []
    for a in args[1:]:
        if "=" in a:
            k, v = a.split("=", 1)
            opts[k] = int(v)
            continue
        parts = a.split(":")
        method = {"stored": zipfile.ZIP_STORED, "deflated": zipfile.ZIP_DEFLATED,
                  "bzip2": zipfile.ZIP_BZIP2}[parts[2] if len(parts) > 2 else "deflated"]
        entries.append((bytes.fromhex(parts[0]), bytes.fromhex(parts[1]), method))

    import io
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as zf:
        for name, data, method in entries:
            # An ASCII stand-in of the name's length, replaced below by its bytes.
            info = zipfile.ZipInfo("x" * len(name), date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = method
            with zf.open(info, "w", force_zip64=bool(opts["zip64"])) as w:
                w.write(data)
        offsets = [i.header_offset for i in zf.infolist()]
    blob = bytearray(buf.getvalue())
    cd = zipfile.ZipFile(io.BytesIO(bytes(blob))).start_dir
    for (name, data, method), local in zip(entries, offsets):
        assert blob[cd:cd + 4] == b"PK\x01\x02"
        for at, flags_at in ((local + 30, local + 6), (cd + 46, cd + 8)):
            blob[at:at + len(name)] = name
            (flags,) = struct.unpack_from("<H", blob, flags_at)
            flags = flags | 0x800 if opts["utf8"] else flags & ~0x800
            struct.pack_into("<H", blob, flags_at, flags)
        if opts["declare"] >= 0 and local == offsets[0]:
            # The first entry claims a size it does not have, in both of its headers.
            struct.pack_into("<I", blob, local + 22, opts["declare"])
            struct.pack_into("<I", blob, cd + 24, opts["declare"])
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", blob, cd + 28)
        cd += 46 + name_len + extra_len + comment_len
    with open(out, "wb") as f:
        f.write(b"J" * opts["prefix"])
        f.write(blob)
    print("ok")
    return 0


def cmd_kcmp_write(args):
    """kcmp-write OUT BLOCKSIZE DATAFILE: a Deflate "KCMP" file of the data."""
    out, bs, src = args[0], int(args[1]), args[2]
    data = open(src, "rb").read()
    count = len(data) // bs + 1
    blocks = [zlib.compress(data[i * bs:(i + 1) * bs]) for i in range(count)]
    with open(out, "wb") as f:
        f.write(b"KCMP" + struct.pack("<III", 1, bs, len(data)))
        for b in blocks:
            f.write(struct.pack("<I", len(b)))
        for b in blocks:
            f.write(b)
        f.write(b"KCMP")
    print("ok %d" % count)
    return 0


def cmd_kcmp_read(args):
    """kcmp-read FILE MAGIC: decodes every block (zlib or our FastLZ decoder);
    prints the block count, the mode and the MD5 of the content."""
    blob = open(args[0], "rb").read()
    magic = args[1].encode()
    if blob[:4] != magic or blob[-4:] != magic:
        print("bad magic")
        return 1
    mode, bs, total = struct.unpack_from("<III", blob, 4)
    count = total // bs + 1
    sizes = struct.unpack_from("<%dI" % count, blob, 16)
    at = 16 + 4 * count
    content = b""
    for i, s in enumerate(sizes):
        block = blob[at:at + s]
        at += s
        expected = bs if i < count - 1 else total % bs
        if mode == 1:
            got = zlib.decompress(block)
        else:
            got = fastlz_decode(block, max(expected, 16))[:expected]
        if len(got) != expected:
            print("block %d holds %d bytes, not %d" % (i, len(got), expected))
            return 1
        content += got
    if at + 4 != len(blob):
        print("trailing bytes")
        return 1
    print("ok %d %d %s" % (count, mode, hashlib.md5(content).hexdigest()))
    return 0


def main():
    commands = {
        "fastlz-decode": cmd_fastlz_decode,
        "pck": cmd_pck,
        "pck-parse": cmd_pck_parse,
        "zip": cmd_zip,
        "kcmp-write": cmd_kcmp_write,
        "kcmp-read": cmd_kcmp_read,
    }
    try:
        return commands[sys.argv[1]](sys.argv[2:])
    except Corrupt as e:
        print("corrupt: %s" % e)
        return 1


if __name__ == "__main__":
    sys.exit(main())
