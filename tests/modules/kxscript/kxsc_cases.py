"""Compiled token files for the reader's tests, built with struct from the
format's layout. Prints one line per case: its name, the expected outcome
("ok" or "invalid") and the file as hex.

The layout: the magic "KXSC", the version and four counts (identifiers,
constants, line entries, tokens) as little-endian 32-bit words; identifier
records (a length L and L bytes, each XOR the format's identifier mask);
constants in the Variant binary encoding; line entries (token index, line
word); tokens, one byte when the payload is 0, else four bytes little-endian
with bit 7 of the first set."""
import struct

MASK = 0xA7  # the identifier mask of the format

TK_IDENTIFIER, TK_CONSTANT, TK_BUILT_IN_TYPE, TK_BUILT_IN_FUNC = 1, 2, 4, 5
TK_OP_ASSIGN, TK_KW_VAR, TK_NEWLINE, TK_ERROR, TK_EOF, TK_CURSOR = 23, 59, 81, 83, 84, 85


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def ident(name, length=None):
    raw = name + b'\0'
    raw += b'\0' * (-len(raw) % 4)
    if length is None:
        length = len(raw)
    return u32(length) + bytes(b ^ MASK for b in raw)


def const_int(v):
    return u32(2) + u32(v)


def const_str(s):
    return u32(4) + u32(len(s)) + s + b'\0' * (-len(s) % 4)


def token(kind, payload=0):
    word = kind | (payload << 8)
    if word < 256:
        return bytes([word])
    return struct.pack('<I', word | 0x80)


def build(version=11, idents=None, consts=None, lines=None, tokens=None,
          counts=None, magic=b'KXSC', tail=b''):
    idents = [ident(b'a'), ident(b'bc')] if idents is None else idents
    consts = [const_int(1), const_str(b'text')] if consts is None else consts
    lines = [(0, 1), (4, 2)] if lines is None else lines
    tokens = BASE_TOKENS if tokens is None else tokens
    n = [len(idents), len(consts), len(lines), len(tokens)]
    if counts:
        for i, v in counts.items():
            n[i] = v
    body = magic + u32(version) + b''.join(u32(c) for c in n)
    body += b''.join(idents) + b''.join(consts)
    body += b''.join(u32(t) + u32(l) for t, l in lines)
    body += b''.join(tokens) + tail
    return body


BASE_TOKENS = [token(TK_KW_VAR), token(TK_IDENTIFIER, 0), token(TK_OP_ASSIGN),
               token(TK_CONSTANT, 0), token(TK_NEWLINE, 2), token(TK_IDENTIFIER, 1),
               token(TK_CONSTANT, 1), token(TK_BUILT_IN_TYPE, 28),
               token(TK_BUILT_IN_FUNC, 65), token(TK_EOF)]

cases = []


def case(name, expect, data):
    cases.append((name, expect, data))


base = build()
case('base', 'ok', base)
case('version 1', 'ok', build(version=1))
case('version -1 (no lower bound)', 'ok', build(version=0xFFFFFFFF))
case('version 12', 'invalid', build(version=12))
case('version 0x7FFFFFFF', 'invalid', build(version=0x7FFFFFFF))
case('bad magic', 'invalid', build(magic=b'KXSD'))
case('header only', 'ok', build(idents=[], consts=[], lines=[], tokens=[]))
case('bytes after the tokens', 'ok', build(tail=b'\x01\x02\x03'))
case('unsorted line map', 'ok', build(lines=[(4, 2), (0, 1)]))
case('repeated line index', 'ok', build(lines=[(0, 1), (4, 2), (4, 7)]))

# Every cut: inside the header, the identifiers, the constants, the line map
# and the tokens, also inside a four-byte token.
for n in range(len(base)):
    case('cut at %d' % n, 'invalid', base[:n])

case('identifier length 0', 'invalid', build(idents=[u32(0)]))
case('identifier length 0xFFFFFFFF', 'invalid', build(idents=[ident(b'a', 0xFFFFFFFF)]))
case('identifier length one past the end', 'invalid',
     build(idents=[], consts=[], lines=[], tokens=[], tail=u32(5) + b'\0' * 4, counts={0: 1}))
case('identifier not UTF-8 (0xFF)', 'invalid', build(idents=[ident(b'\xff'), ident(b'bc')]))
case('identifier not UTF-8 (cut sequence)', 'invalid', build(idents=[ident(b'a\xc3'), ident(b'bc')]))
case('identifier not UTF-8 (lone continuation)', 'invalid', build(idents=[ident(b'\x80x'), ident(b'bc')]))
case('identifier count 0xFFFFFFFF', 'invalid', build(counts={0: 0xFFFFFFFF}))
case('constant count 0xFFFFFFFF', 'invalid', build(counts={1: 0xFFFFFFFF}))
case('line count 0x20000001 (x8 wraps in 32 bits)', 'invalid', build(counts={2: 0x20000001}))
case('line count 0xFFFFFFFF', 'invalid', build(counts={2: 0xFFFFFFFF}))
case('token count 0xFFFFFFFF', 'invalid', build(counts={3: 0xFFFFFFFF}))
case('token count one too many', 'invalid', build(counts={3: len(BASE_TOKENS) + 1}))
case('constant of type 29', 'invalid', build(consts=[u32(29), const_str(b'x')]))
case('constant string of length 0xFFFFFFFF', 'invalid', build(consts=[const_int(1), u32(4) + u32(0xFFFFFFFF)]))

bad_tokens = [
    ('kind 86', token(86)),
    ('kind 127', bytes([127])),
    ('kind 86, four bytes', struct.pack('<I', 86 | 0x80)),
    ('kind 255 with a payload', struct.pack('<I', 0xFF | (1 << 8))),
    ('error token', token(TK_ERROR)),
    ('error token with a payload', token(TK_ERROR, 3)),
    ('cursor token', token(TK_CURSOR)),
    ('identifier one past the table', token(TK_IDENTIFIER, 2)),
    ('identifier far past the table', token(TK_IDENTIFIER, 0xFFFFFF)),
    ('constant one past the table', token(TK_CONSTANT, 2)),
    ('built-in type 29', token(TK_BUILT_IN_TYPE, 29)),
    ('built-in function 66', token(TK_BUILT_IN_FUNC, 66)),
]
for name, tok in bad_tokens:
    case(name, 'invalid', build(tokens=BASE_TOKENS[:3] + [tok] + BASE_TOKENS[3:]))

for name, expect, data in cases:
    print('%s\t%s\t%s' % (name, expect, data.hex()))
