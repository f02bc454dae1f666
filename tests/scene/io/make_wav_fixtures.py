#!/usr/bin/python3
"""Writes the WAV loader's outside files into the folder given: NAME.wav and
NAME.raw, the bytes the Sample must hold, decoded by sox (Debian 14.4.2).

sox writes 8- and 16-bit PCM, and the extensible and float headers the loader
refuses; Python's wave module writes 24- and 32-bit PCM; struct adds "smpl",
"LIST" and odd-sized chunks around a sox file's "fmt " and "data". The raw
bytes are sox's own decoding: signed 8-bit for 8-bit files, signed 16-bit for
16-bit ones, and for 24- and 32-bit files the top two bytes of each value of
sox's signed 32-bit output (the loader keeps the top 16 bits, truncating; sox
itself would round when asked for 16 bits)."""

import os
import struct
import subprocess
import sys
import wave

out = sys.argv[1]


def path(name, ext):
    return os.path.join(out, name + "." + ext)


def sox_make(name, *args):
    subprocess.run(["sox", "-n", "-D", *args, path(name, "wav"), "synth", "301s",
                    "sine", "440", "sine", "1234", "gain", "-1"], check=True)


def sox_raw(wav_path, bits):
    raw = subprocess.run(["sox", "-D", wav_path, "-t", "raw", "-e", "signed", "-b", str(bits), "-"],
                         check=True, stdout=subprocess.PIPE).stdout
    if bits == 32:
        raw = b"".join(raw[i + 2:i + 4] for i in range(0, len(raw), 4))
    return raw


def write(name, data):
    with open(path(name, "raw"), "wb") as f:
        f.write(data)


def chunks(wav_bytes):
    """The chunks of a RIFF file as (id, body), in order."""
    found = []
    pos = 12
    while pos + 8 <= len(wav_bytes):
        cid, size = struct.unpack("<4sI", wav_bytes[pos:pos + 8])
        found.append((cid, wav_bytes[pos + 8:pos + 8 + size]))
        pos += 8 + size + (size & 1)
    return found


def riff(parts):
    """A RIFF file of (id, body) chunks, each header exactly after the last
    body: no pad byte, whatever the size."""
    body = b"WAVE" + b"".join(struct.pack("<4sI", cid, len(b)) + b for cid, b in parts)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def smpl(loop_type, start, end):
    head = struct.pack("<9I", 0, 0, 22676, 60, 0, 0, 0, 1, 0)
    return b"smpl", head + struct.pack("<6I", 0, loop_type, start, end, 0, 0)


# sox: 8- and 16-bit PCM, mono and stereo.
for name, bits, channels, rate in [("sox_pcm8_mono", 8, 1, 11025), ("sox_pcm8_stereo", 8, 2, 8000),
                                   ("sox_pcm16_mono", 16, 1, 44100), ("sox_pcm16_stereo", 16, 2, 22050)]:
    sox_make(name, "-r", str(rate), "-b", str(bits), "-c", str(channels), "-e", "unsigned-integer" if bits == 8 else "signed-integer")
    write(name, sox_raw(path(name, "wav"), bits))

# sox: the extensible header (24 bits) and floats, neither plain PCM.
sox_make("sox_extensible", "-r", "44100", "-b", "24", "-c", "1")
sox_make("sox_float", "-r", "44100", "-e", "floating-point", "-b", "32", "-c", "1")
write("sox_extensible", b"")
write("sox_float", b"")

# Python's wave: 24- and 32-bit PCM with plain headers.
for name, width, channels in [("py_pcm24_mono", 3, 1), ("py_pcm24_stereo", 3, 2), ("py_pcm32_mono", 4, 1), ("py_pcm32_stereo", 4, 2)]:
    frames = bytearray()
    for i in range(257 * channels):
        value = ((i * 2654435761) & 0xFFFFFFFF) - (1 << 31)  # every bit pattern, both signs
        frames += struct.pack("<i", value)[4 - width:]
    with wave.open(path(name, "wav"), "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(48000)
        w.writeframes(bytes(frames))
    write(name, sox_raw(path(name, "wav"), 32))

# struct: extra chunks around the fmt and data of sox_pcm16_stereo, whose raw
# bytes stay those of the plain file.
with open(path("sox_pcm16_stereo", "wav"), "rb") as f:
    base = dict(chunks(f.read()))
fmt, data = (b"fmt ", base[b"fmt "]), (b"data", base[b"data"])
plain = sox_raw(path("sox_pcm16_stereo", "wav"), 16)
built = {
    "smpl_forward_before_data": [fmt, smpl(0, 10, 200), data],
    "smpl_pingpong_after_data": [fmt, data, smpl(1, 3, 150)],
    "smpl_later_overrides": [fmt, smpl(0, 1, 2), data, smpl(2, 4, 5)],
    "list_odd_before_data": [fmt, (b"LIST", b"INFOx"), data, (b"junk", b"abc")],
    "second_fmt_and_data_skipped": [fmt, data, (b"fmt ", struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8)), (b"data", b"\x00" * 40)],
}
for name, parts in built.items():
    with open(path(name, "wav"), "wb") as f:
        f.write(riff(parts))
    write(name, plain)
