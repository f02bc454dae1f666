"""Builds the packed form of a PHashTranslation from a catalogue, and looks
messages up in it, both written from the format's description alone: the
message hash (FNV prime multiply, then XOR with each byte taken as signed),
a first-level table of bucket starts (-1 for an empty slot), buckets of
(count, seed, then key hash, string offset, stored size, plain size per
element), and texts stored Smaz-compressed when that changes their size.

    phash_builder.py random SEED COUNT OUT   random catalogue, tables and probes
Writes OUT as lines: "hash_table v...", "bucket_table v...", "strings HEX",
then "probe MSGHEX ANSWERHEX" per probe ("-" for a miss, "=" for an empty
text), the answers given by this file's own lookup."""
import ast
import os
import random
import re
import sys

FNV = 16777619
HERE = os.path.dirname(os.path.abspath(__file__))


def codebook():
    path = os.path.join(HERE, "..", "..", "core", "smaz_codebook.inc")
    text = open(path, encoding="utf-8").read()
    body = text[text.index("*/") + 2:]
    entries = []
    for lit in re.findall(r'"((?:[^"\\]|\\.)*)"', body):
        entries.append(ast.literal_eval('b"' + lit + '"'))
    return entries


CODEBOOK = codebook()


def msg_hash(seed, data):
    h = FNV if seed == 0 else seed
    for b in data:
        x = b - 256 if b >= 128 else b
        h = ((h * FNV) & 0xFFFFFFFF) ^ (x & 0xFFFFFFFF)
    return h


def smaz_compress(data):
    out = bytearray()
    verbatim = bytearray()

    def flush():
        while verbatim:
            chunk = verbatim[:256]
            del verbatim[:256]
            if len(chunk) == 1:
                out.extend((254, chunk[0]))
            else:
                out.extend((255, len(chunk) - 1))
                out.extend(chunk)

    i = 0
    while i < len(data):
        best = -1
        best_len = 0
        for code, entry in enumerate(CODEBOOK):
            if len(entry) > best_len and data.startswith(entry, i):
                best, best_len = code, len(entry)
        if best >= 0:
            flush()
            out.append(best)
            i += best_len
        else:
            verbatim.append(data[i])
            i += 1
    flush()
    return bytes(out)


def smaz_expand(data, room):
    out = bytearray()
    i = 0
    while i < len(data):
        c = data[i]
        if c == 254:
            if i + 1 >= len(data):
                break
            piece = data[i + 1:i + 2]
            i += 2
        elif c == 255:
            if i + 1 >= len(data):
                break
            n = data[i + 1] + 1
            if i + 2 + n > len(data):
                break
            piece = data[i + 2:i + 2 + n]
            i += 2 + n
        else:
            if c >= len(CODEBOOK):
                break
            piece = CODEBOOK[c]
            i += 1
        if len(piece) > room - len(out):
            break
        out.extend(piece)
    z = out.find(0)
    return bytes(out if z < 0 else out[:z])


def to_s32(v):
    return v - (1 << 32) if v >= (1 << 31) else v


def build(catalogue, slots):
    """catalogue: dict of bytes -> bytes. Returns (hash_table, bucket_table, strings)."""
    buckets = [[] for _ in range(slots)]
    for src, text in catalogue.items():
        buckets[msg_hash(FNV, src) % slots].append((src, text))
    hash_table = []
    bucket_table = []
    strings = bytearray()
    for b in buckets:
        if not b:
            hash_table.append(-1)
            continue
        seed = 0
        while len({msg_hash(seed, s) for s, _ in b}) != len(b):
            seed += 1
        hash_table.append(len(bucket_table))
        bucket_table.extend((len(b), seed))
        for src, text in b:
            packed = smaz_compress(text)
            if len(packed) >= len(text):
                packed = text  # plain: equal sizes read as UTF-8
            bucket_table.extend((to_s32(msg_hash(seed, src)), len(strings), len(packed), len(text)))
            strings.extend(packed)
    return hash_table, bucket_table, bytes(strings)


def lookup(tables, src):
    hash_table, bucket_table, strings = tables
    if not hash_table:
        return None
    start = hash_table[msg_hash(FNV, src) % len(hash_table)] & 0xFFFFFFFF
    if start == 0xFFFFFFFF or start + 2 > len(bucket_table):
        return None
    count = bucket_table[start]
    if count <= 0:
        return None
    h2 = msg_hash(bucket_table[start + 1] & 0xFFFFFFFF, src)
    for e in range(count):
        at = start + 2 + 4 * e
        if at + 4 > len(bucket_table):
            return None
        if bucket_table[at] & 0xFFFFFFFF != h2:
            continue
        off, comp, plain = bucket_table[at + 1] & 0xFFFFFFFF, bucket_table[at + 2], bucket_table[at + 3]
        if comp < 0 or plain < 0 or off + comp > len(strings):
            return None
        stored = strings[off:off + comp]
        return stored if comp == plain else smaz_expand(stored, plain)
    return None


WORDS = ["the", "of", "and", "in", "that", "is", "was", "he", "for", "it", "with", "as", "his",
         "on", "be", "at", "by", "this", "had", "not", "are", "but", "from", "or", "have",
         "Caf\u00e9", "na\u00efve", "\u00fcber", "\u65e5\u672c", "\u0416\u0438\u0437\u043d\u044c",
         "\U0001F600", "Menu", "Quit", "Options", "x", "q", "z"]


def random_text(rng):
    n = rng.randint(0, 8)
    return " ".join(rng.choice(WORDS) for _ in range(n)) + rng.choice(["", ".", "!", "?", "\n"])


def cmd_random(seed, count, out):
    rng = random.Random(int(seed))
    count = int(count)
    catalogue = {}
    while len(catalogue) < count:
        src = (random_text(rng) + str(rng.randint(0, 99))).encode()
        catalogue[src] = random_text(rng).encode()
    slots = max(1, count // rng.choice([1, 2, 4]))
    tables = build(catalogue, slots)
    probes = list(catalogue.keys())
    for i in range(count):
        probes.append(("absent %d %s" % (i, random_text(rng))).encode())
    with open(out, "w") as f:
        f.write("hash_table " + " ".join(map(str, tables[0])) + "\n")
        f.write("bucket_table " + " ".join(map(str, tables[1])) + "\n")
        f.write("strings " + tables[2].hex() + "\n")
        for p in probes:
            answer = lookup(tables, p)
            want = catalogue.get(p)
            assert answer == want or (want is None and answer is not None), (p, answer, want)
            f.write("probe %s %s\n" % (p.hex() or "=", "-" if answer is None else (answer.hex() or "=")))


if __name__ == "__main__":
    if sys.argv[1] == "random":
        cmd_random(*sys.argv[2:5])
    else:
        sys.exit("unknown command")
