#!/usr/bin/python3
"""Media fixtures for the Vorbis, Opus and Musepack stream tests, made at test
time into a folder the caller owns: sox makes the sounds, Debian's encoders
encode them and its decoders make the references; numpy compares decodes.

  media_fixtures.py make DIR CODEC       fixtures of one codec (vorbis, opus, mpc)
                                         and DIR/manifest.txt (name value lines)
  media_fixtures.py compare A B TOL      raw 16-bit files A and B: equal length and
                                         no sample further apart than TOL; prints why not
  media_fixtures.py seeds DIR CODEC      tiny encodes and their truncations (fuzz seeds)
  media_fixtures.py long DIR CODEC SECONDS  DIR/long.EXT: stereo sines and noise at 44.1 kHz
                                         (48 kHz for Opus), for the benchmarks
"""
import os
import re
import struct
import subprocess
import sys
import zlib

import numpy as np

RATES = (8000, 22050, 44100, 48000)
# mpcenc encodes only 32000, 37800, 44100 and 48000 Hz.
MPC_RATES = (32000, 44100, 48000)
EXT = {"vorbis": "ogg", "opus": "opus", "mpc": "mpc"}


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def sound(path, rate, channels, seconds, kind="sine"):
    """A sine (a different pitch per channel), white noise or silence, 16-bit."""
    synth = {"sine": ["sine", "440", "sine", "660"][: 2 * channels] if channels == 2 else ["sine", "440"],
             "noise": ["whitenoise"]}
    if kind == "silence":
        run("sox", "-D", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", path, "trim", "0", str(seconds))
    else:
        run("sox", "-D", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", path,
            "synth", str(seconds), *synth[kind], "vol", "0.5")


def encode(codec, wav, out):
    if codec == "vorbis":
        run("oggenc", "-Q", "-o", out, wav)
    elif codec == "opus":
        run("opusenc", "--quiet", wav, out)
    else:
        run("mpcenc", "--silent", "--overwrite", wav, out)


def reference(codec, path, out):
    """The outside decoder's raw 16-bit output of path."""
    if codec == "vorbis":
        run("oggdec", "-Q", "-R", "-o", out, path)
    elif codec == "opus":
        run("opusdec", "--quiet", "--no-dither", "--rate", "48000", path, out)
    else:
        wav = out + ".wav"
        run("mpcdec", path, wav)
        with open(wav, "rb") as f:
            data = f.read()
        i = data.find(b"data")
        with open(out, "wb") as f:
            f.write(data[i + 8:])
        os.remove(wav)


def info_length(codec, path):
    """Seconds as ogginfo or opusinfo prints them; None for Musepack."""
    tool = {"vorbis": "ogginfo", "opus": "opusinfo"}.get(codec)
    if not tool:
        return None
    text = subprocess.run([tool, path], capture_output=True, text=True).stdout
    total = 0.0
    for m in re.finditer(r"Playback length: (\d+)m:([\d.]+)s", text):
        total += int(m.group(1)) * 60 + float(m.group(2))
    return total


def pre_skip(path):
    text = subprocess.run(["opusinfo", path], capture_output=True, text=True).stdout
    m = re.search(r"Pre-skip: (\d+)", text)
    return int(m.group(1)) if m else -1


def forge_mpc_channels(src, out, channels):
    """A Musepack SV8 file whose stream header claims another channel count
    (stored as count - 1 in four bits), its CRC made right again."""
    data = bytearray(open(src, "rb").read())
    i = data.find(b"SH", 4)
    size = data[i + 2]  # one-byte size: the whole packet, key and size included
    body = i + 3 + 4  # past key, size and CRC
    # version, sample count and silence (variable-length), then rate|bands, channels|ms|frames
    p = body + 1
    for _ in range(2):
        while data[p] & 0x80:
            p += 1
        p += 1
    p += 1
    data[p] = (data[p] & 0x0F) | (((channels - 1) & 0x0F) << 4)
    crc = zlib.crc32(bytes(data[body:i + size])) & 0xFFFFFFFF
    data[i + 3:i + 7] = struct.pack(">I", crc)
    open(out, "wb").write(bytes(data))


def hostile(codec, good, d, manifest):
    ext = EXT[codec]
    data = open(good, "rb").read()
    open(os.path.join(d, "empty." + ext), "wb").close()
    open(os.path.join(d, "foreign." + ext), "wb").write(b"RIFF" + bytes(60))
    # Truncations inside and after the headers, and two thirds in.
    for cut in (16, 60, 200, 1000, 4000, len(data) * 2 // 3):
        if cut < len(data):
            open(os.path.join(d, "cut%d.%s" % (cut, ext)), "wb").write(data[:cut])
            manifest.append(("cut", "cut%d.%s" % (cut, ext)))
    flipped = bytearray(data)
    for k in range(1, 40):
        pos = (k * 7919) % len(flipped)
        flipped[pos] ^= 1 << (k % 8)
    open(os.path.join(d, "flipped." + ext), "wb").write(bytes(flipped))


def make(d, codec):
    ext = EXT[codec]
    manifest = []
    for rate in MPC_RATES if codec == "mpc" else RATES:
        for ch in (1, 2):
            name = "sine_%d_%d" % (rate, ch)
            wav = os.path.join(d, name + ".wav")
            sound(wav, rate, ch, 1.0)
            path = os.path.join(d, name + "." + ext)
            encode(codec, wav, path)
            reference(codec, path, path + ".raw")
            manifest.append(("file", name + "." + ext))
            length = info_length(codec, path)
            if length is not None:
                manifest.append(("length_" + name, "%.3f" % length))
            if codec == "opus":
                manifest.append(("pre_skip_" + name, str(pre_skip(path))))
    # A longer noise file for loops and seeks.
    wav = os.path.join(d, "noise.wav")
    sound(wav, 44100 if codec != "opus" else 48000, 2, 3.0, "noise")
    encode(codec, wav, os.path.join(d, "noise." + ext))
    reference(codec, os.path.join(d, "noise." + ext), os.path.join(d, "noise." + ext + ".raw"))
    # Headers and no audio.
    wav = os.path.join(d, "nothing.wav")
    sound(wav, 44100, 2, 0, "silence")
    encode(codec, wav, os.path.join(d, "nothing." + ext))
    # Chained links of other layouts (a mono link after a stereo one, and at
    # another rate for Vorbis; a stereo link after a mono one).
    if codec in ("vorbis", "opus"):
        parts = {"stereo_then_mono": ("sine_44100_2", "sine_22050_1" if codec == "vorbis" else "sine_44100_1"),
                 "mono_then_stereo": ("sine_44100_1", "sine_44100_2")}
        for name, (a, b) in parts.items():
            with open(os.path.join(d, name + "." + ext), "wb") as out:
                for part in (a, b):
                    out.write(open(os.path.join(d, part + "." + ext), "rb").read())
            reference(codec, os.path.join(d, a + "." + ext), os.path.join(d, name + ".first.raw"))
    else:
        for ch in (2, 3, 4):
            forge_mpc_channels(os.path.join(d, "sine_44100_2.mpc"), os.path.join(d, "channels%d.mpc" % ch), ch)
    hostile(codec, os.path.join(d, "sine_44100_2." + ext), d, manifest)
    with open(os.path.join(d, "manifest.txt"), "w") as f:
        for k, v in manifest:
            f.write("%s %s\n" % (k, v))


def compare(a, b, tol):
    x = np.fromfile(a, dtype="<i2").astype(np.int32)
    y = np.fromfile(b, dtype="<i2").astype(np.int32)
    if x.size != y.size:
        print("lengths differ: %d and %d samples" % (x.size, y.size))
        return 1
    if x.size == 0:
        print("both empty")
        return 1
    worst = int(np.max(np.abs(x - y)))
    if worst > tol:
        at = int(np.argmax(np.abs(x - y)))
        print("sample %d differs by %d (tolerance %d; %d samples over it)" % (at, worst, tol, int(np.sum(np.abs(x - y) > tol))))
        return 1
    return 0


def seeds(d, codec):
    ext = EXT[codec]
    os.makedirs(d, exist_ok=True)
    tmp = os.path.join(d, "tmp.wav")
    made = []
    for rate, ch in ((32000, 1), (32000, 2)) if codec == "mpc" else ((8000, 1), (8000, 2)):
        sound(tmp, rate, ch, 0.05)
        path = os.path.join(d, "tiny_%d.%s" % (ch, ext))
        encode(codec, tmp, path)
        made.append(path)
    os.remove(tmp)
    data = open(made[-1], "rb").read()
    for cut in (len(data) // 3, len(data) * 2 // 3):
        open(os.path.join(d, "cut%d.%s" % (cut, ext)), "wb").write(data[:cut])
    for name in os.listdir(d):
        if os.path.getsize(os.path.join(d, name)) > 4096:
            os.remove(os.path.join(d, name))


def long(d, codec, seconds):
    wav = os.path.join(d, "long.wav")
    rate = 48000 if codec == "opus" else 44100
    run("sox", "-D", "-n", "-r", str(rate), "-c", "2", "-b", "16", wav, "synth", str(seconds),
        "sine", "440", "pinknoise", "vol", "0.4")
    encode(codec, wav, os.path.join(d, "long." + EXT[codec]))
    os.remove(wav)


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "make":
        make(sys.argv[2], sys.argv[3])
    elif cmd == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3], int(sys.argv[4])))
    elif cmd == "long":
        long(sys.argv[2], sys.argv[3], sys.argv[4])
    elif cmd == "seeds":
        seeds(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + cmd)
