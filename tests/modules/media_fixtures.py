#!/usr/bin/python3
"""Media fixtures for the audio and video stream tests, made at test time into
a folder the caller owns: sox and numpy make the sounds and pictures, Debian's
encoders (oggenc, opusenc, mpcenc; ffmpeg's libtheora, libvpx, libvorbis and
libopus; mkvmerge) encode them and its decoders make the references; numpy
compares decodes and converts reference planes to RGBA by the engine's rule.

  media_fixtures.py make DIR CODEC       fixtures of one codec (vorbis, opus, mpc,
                                         theora, webm, yuv) and DIR/manifest.txt
                                         (name value lines)
  media_fixtures.py compare A B TOL      raw 16-bit files A and B: equal length and
                                         no sample further apart than TOL; prints why not
  media_fixtures.py seeds DIR CODEC      tiny encodes and their truncations (fuzz seeds;
                                         theora and webm too)
  media_fixtures.py long DIR CODEC SECONDS  DIR/long.EXT: stereo sines and noise at 44.1 kHz
                                         (48 kHz for Opus), for the benchmarks; for
                                         theora, vp8 and vp9 a 1280x720 30 fps clip
                                         DIR/long_CODEC.ogv / .webm
"""
import os
import concurrent.futures
import ctypes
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


# ---------------------------------------------------------------- video

def parallel(*jobs):
    """Runs the callables four at a time (the tools' start-up dominates);
    the first failure is raised."""
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for future in [pool.submit(job) for job in jobs]:
            future.result()


def ffmpeg(*args):
    run("ffmpeg", "-nostdin", "-v", "error", "-y", *args)


def capture(*args):
    return subprocess.run(args, check=True, capture_output=True).stdout


def pictures(w, h, n, seed=1):
    """rgb24 frames: gradients that move, a bright square that travels and
    noise, so that every channel and the saturated corners are reached."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w]
    out = bytearray()
    for k in range(n):
        r = (x * 255 // max(w - 1, 1) + k * 23) % 256
        g = (y * 255 // max(h - 1, 1) + k * 11) % 256
        b = ((x + y) * 7 + k * 31) % 256
        img = np.dstack([r, g, b]).astype(np.int32)
        img += rng.integers(-24, 25, img.shape)
        s = max(1, min(w, h) // 3)
        px, py = (k * 5) % max(w - s + 1, 1), (k * 3) % max(h - s + 1, 1)
        img[py:py + s, px:px + s] = [255, 255, 255] if k % 2 else [0, 0, 255]
        out += np.clip(img, 0, 255).astype(np.uint8).tobytes()
    return bytes(out)


def tone(channels, rate, seconds):
    """An aevalsrc source: a sine per channel, each at its own pitch."""
    exprs = "|".join("0.4*sin(2*PI*%d*t)" % (330 + 110 * c) for c in range(channels))
    return ["-f", "lavfi", "-i", "aevalsrc=%s:s=%d:d=%s" % (exprs, rate, seconds)]


def encode_video(path, w, h, fps, n, video_args, audio=(), audio_args=(), seed=1):
    """Frames from pictures() as the video stream (none without video_args)
    and each (channels, rate) of audio as one audio stream, in that order."""
    args, maps, src = [], [], None
    if video_args:
        src = path + ".rgb"
        with open(src, "wb") as f:
            f.write(pictures(w, h, n, seed))
        args += ["-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "%dx%d" % (w, h), "-r", str(fps), "-i", src]
        maps += ["-map", "0:v"]
    for ch, rate in audio:
        maps += ["-map", "%d:a" % (len(maps) // 2)]
        args += tone(ch, rate, n / fps)
    ffmpeg(*args, *maps, *video_args, *audio_args, path)
    if src:
        os.remove(src)


# The colour rule, written from its description: integer tables rounded
# half up, green in half units, each channel saturated.
def _scaled(k, d):
    return (k * d + 500) // 1000


def yuv_tables():
    i = np.arange(256)
    yc = np.clip(i, 16, 239) - 16
    c = i - 128
    f = np.vectorize(_scaled)
    return {"lr": f(1164, np.minimum(i, 239) - 16), "lb": f(1164, yc), "lg": f(2328, yc),
            "crr": f(1976, c), "crg": f(-766, c), "cbb": f(1596, c), "cbg": f(-1626, c)}


TABLES = None


def to_rgba(yp, cb, cr):
    """Reference RGBA of full-resolution sample arrays (chroma already
    repeated to the luma grid)."""
    global TABLES
    if TABLES is None:
        TABLES = yuv_tables()
    t = TABLES
    r = np.clip(t["lr"][yp] + t["crr"][cr], 0, 255)
    g = np.clip(np.floor_divide(t["lg"][yp] + t["crg"][cr] + t["cbg"][cb], 2), 0, 255)
    b = np.clip(t["lb"][yp] + t["cbb"][cb], 0, 255)
    a = np.full_like(r, 255)
    return np.dstack([r, g, b, a]).astype(np.uint8)


LAYOUT = {"yuv420p": (1, 1), "yuv422p": (1, 0), "yuv444p": (0, 0), "yuv440p": (0, 1)}


def split_planes(data, w, h, pix_fmt):
    """The frames of a raw planar 8-bit file: lists of (Y, Cb, Cr) arrays."""
    sx, sy = LAYOUT[pix_fmt]
    cw, ch = -(-w // (1 << sx)), -(-h // (1 << sy))
    size = w * h + 2 * cw * ch
    frames = []
    a = np.frombuffer(data, dtype=np.uint8)
    for k in range(len(a) // size):
        f = a[k * size:(k + 1) * size]
        yp = f[:w * h].reshape(h, w)
        cb = f[w * h:w * h + cw * ch].reshape(ch, cw)
        cr = f[w * h + cw * ch:].reshape(ch, cw)
        frames.append((yp, cb, cr))
    return frames


def planes_to_rgba(yp, cb, cr, pix_fmt):
    sx, sy = LAYOUT[pix_fmt]
    h, w = yp.shape
    yy, xx = np.mgrid[0:h, 0:w]
    return to_rgba(yp.astype(np.int64), cb[yy >> sy, xx >> sx].astype(np.int64), cr[yy >> sy, xx >> sx].astype(np.int64))


def video_references(d, name, pix_fmt, decoder=None):
    """NAME.yuv (ffmpeg's planes, every frame), NAME.rgba (their reference
    conversion), NAME.times (ffprobe's presentation times) and NAME.size."""
    path = os.path.join(d, name)
    info = capture("ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                   "-of", "csv=p=0", path).decode().split()[0].split(",")
    w, h = int(info[0]), int(info[1])
    dec = ["-c:v", decoder] if decoder else []
    raw = capture("ffmpeg", "-nostdin", "-v", "error", *dec, "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough",
                  "-f", "rawvideo", "-pix_fmt", pix_fmt, "-")
    with open(path + ".yuv", "wb") as f:
        f.write(raw)
    with open(path + ".rgba", "wb") as f:
        for planes in split_planes(raw, w, h, pix_fmt):
            f.write(planes_to_rgba(*planes, pix_fmt).tobytes())
    times = capture("ffprobe", "-v", "error", "-select_streams", "v:0", "-show_frames", "-show_entries",
                    "frame=pts_time", "-of", "csv=p=0", path).decode().split()
    with open(path + ".times", "w") as f:
        f.write("\n".join(times) + "\n")
    with open(path + ".size", "w") as f:
        f.write("%d %d\n" % (w, h))


class _OggPacket(ctypes.Structure):
    _fields_ = [("packet", ctypes.c_void_p), ("bytes", ctypes.c_long), ("b_o_s", ctypes.c_long),
                ("e_o_s", ctypes.c_long), ("granulepos", ctypes.c_int64), ("packetno", ctypes.c_int64)]


class _ThInfo(ctypes.Structure):
    _fields_ = [("version_major", ctypes.c_ubyte), ("version_minor", ctypes.c_ubyte),
                ("version_subminor", ctypes.c_ubyte)] + \
               [(n, ctypes.c_uint32) for n in ("frame_width", "frame_height", "pic_width", "pic_height", "pic_x",
                                               "pic_y", "fps_numerator", "fps_denominator", "aspect_numerator",
                                               "aspect_denominator")] + \
               [(n, ctypes.c_int) for n in ("colorspace", "pixel_fmt", "target_bitrate", "quality",
                                            "keyframe_granule_shift")]


class _ThPlane(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("stride", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte))]


def libtheora_pictures(path):
    """Every new picture of the file's first Theora stream as libtheora
    decodes it (the whole frame, padding included): (info, [(Y, Cb, Cr)],
    [presentation end times]). The second reading beside ffmpeg's, which
    refuses pictures under 18 x 18."""
    ogg = ctypes.CDLL("libogg.so.0")
    th = ctypes.CDLL("libtheoradec.so.1")
    th.th_granule_time.restype = ctypes.c_double
    th.th_decode_alloc.restype = ctypes.c_void_p
    ogg.ogg_sync_buffer.restype = ctypes.c_void_p
    sync, page = ctypes.create_string_buffer(256), ctypes.create_string_buffer(64)
    stream = ctypes.create_string_buffer(4096)
    test = ctypes.create_string_buffer(4096)
    info, comment, setup = _ThInfo(), ctypes.create_string_buffer(64), ctypes.c_void_p()
    packet = _OggPacket()
    ogg.ogg_sync_init(sync)
    th.th_info_init(ctypes.byref(info))
    th.th_comment_init(comment)
    data = open(path, "rb").read()
    at, headers, serial, dec = 0, 0, None, None
    pictures, times = [], []
    while True:
        if ogg.ogg_sync_pageout(sync, page) != 1:
            if at >= len(data):
                break
            chunk = data[at:at + 4096]
            buf = ogg.ogg_sync_buffer(sync, ctypes.c_long(len(chunk)))
            ctypes.memmove(buf, chunk, len(chunk))
            ogg.ogg_sync_wrote(sync, ctypes.c_long(len(chunk)))
            at += len(chunk)
            continue
        if serial is None and ogg.ogg_page_bos(page):
            ogg.ogg_stream_init(test, ogg.ogg_page_serialno(page))
            ogg.ogg_stream_pagein(test, page)
            if ogg.ogg_stream_packetout(test, ctypes.byref(packet)) == 1 and \
                    th.th_decode_headerin(ctypes.byref(info), comment, ctypes.byref(setup), ctypes.byref(packet)) > 0:
                serial = ogg.ogg_page_serialno(page)
                ctypes.memmove(stream, test, 4096)
                headers = 1
            continue
        if serial is None or ogg.ogg_page_serialno(page) != serial:
            continue
        ogg.ogg_stream_pagein(stream, page)
        while ogg.ogg_stream_packetout(stream, ctypes.byref(packet)) == 1:
            if headers < 3:
                if th.th_decode_headerin(ctypes.byref(info), comment, ctypes.byref(setup), ctypes.byref(packet)) > 0:
                    headers += 1
                if headers == 3:
                    dec = ctypes.c_void_p(th.th_decode_alloc(ctypes.byref(info), setup))
                continue
            granule = ctypes.c_int64(0)
            if th.th_decode_packetin(dec, ctypes.byref(packet), ctypes.byref(granule)) != 0:
                continue
            planes = (_ThPlane * 3)()
            th.th_decode_ycbcr_out(dec, planes)
            frame = []
            for p in planes:
                rows = [np.ctypeslib.as_array(ctypes.cast(ctypes.addressof(p.data.contents) + r * p.stride,
                                                          ctypes.POINTER(ctypes.c_ubyte)), (p.width,)).copy()
                        for r in range(p.height)]
                frame.append(np.array(rows))
            pictures.append(tuple(frame))
            times.append(th.th_granule_time(dec, granule))
    return info, pictures, times


def ogg_packets(path):
    """(serial, is the stream's first packet, packet bytes, granule position)
    of every packet of the file, in page order."""
    data = open(path, "rb").read()
    pending = {}
    out = []
    for off, htype, serial, page in ogg_pages(data):
        nseg = page[26]
        lacing = page[27:27 + nseg]
        body = bytes(page[27 + nseg:])
        granule = struct.unpack("<q", bytes(page[6:14]))[0]
        part, at = pending.get(serial, b"") if not htype & 1 or serial in pending else b"", 0
        finished = []
        for lace in lacing:
            part += body[at:at + lace]
            at += lace
            if lace < 255:
                finished.append(part)
                part = b""
        pending[serial] = part
        for k, packet in enumerate(finished):
            first = not any(o[0] == serial for o in out)
            out.append((serial, first, packet, granule if k == len(finished) - 1 else -1))
    return out


def _packet(data, number, granule=-1, bos=False):
    buf = ctypes.create_string_buffer(data, len(data))
    p = _OggPacket(ctypes.cast(buf, ctypes.c_void_p), len(data), int(bos), 0, granule, number)
    return p, buf


def libvorbis_floats(path, index):
    """The float samples libvorbis decodes from the file's Vorbis stream
    number INDEX (counting Vorbis streams from 0), interleaved."""
    vb_lib = ctypes.CDLL("libvorbis.so.0")
    vb_lib.vorbis_synthesis_pcmout.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.POINTER(ctypes.POINTER(ctypes.c_float)))]
    streams = {}
    for serial, first, packet, granule in ogg_packets(path):
        if first and packet[:7] == b"\x01vorbis":
            streams.setdefault(serial, [])
        if serial in streams:
            streams[serial].append(packet)
    serial = list(streams)[index]
    vi, vc, vd, vb = (ctypes.create_string_buffer(4096) for _ in range(4))
    vb_lib.vorbis_info_init(vi)
    vb_lib.vorbis_comment_init(vc)
    packets = streams[serial]
    for n, data in enumerate(packets[:3]):
        op, keep = _packet(data, n, bos=n == 0)
        if vb_lib.vorbis_synthesis_headerin(vi, vc, ctypes.byref(op)) != 0:
            sys.exit("%s: a Vorbis header libvorbis refuses" % path)
    channels = struct.unpack("<i", vi.raw[4:8])[0]
    vb_lib.vorbis_synthesis_init(vd, vi)
    vb_lib.vorbis_block_init(vd, vb)
    out = []
    pcm = ctypes.POINTER(ctypes.POINTER(ctypes.c_float))()
    for n, data in enumerate(packets[3:]):
        op, keep = _packet(data, n + 3)
        if vb_lib.vorbis_synthesis(vb, ctypes.byref(op)) == 0:
            vb_lib.vorbis_synthesis_blockin(vd, vb)
        while True:
            got = vb_lib.vorbis_synthesis_pcmout(vd, ctypes.byref(pcm))
            if got <= 0:
                break
            planes = [np.ctypeslib.as_array(pcm[c], (got,)).copy() for c in range(channels)]
            out.append(np.stack(planes, axis=1).reshape(-1))
            vb_lib.vorbis_synthesis_read(vd, got)
    return np.concatenate(out).astype(np.float32)


def vorbis_references(d, name, index):
    """NAME.aINDEX.raw: Vorbis stream INDEX as libvorbis decodes it to floats,
    converted by the playback's rule; NAME.aINDEX.ffmpeg.raw: the same from
    ffmpeg's own float decoder, whose floats differ from libvorbis's in the
    last bits (the two must agree within one step wherever both have sound)."""
    path = os.path.join(d, name)
    mine = float_to_s16(libvorbis_floats(path, index))
    mine.tofile(path + ".a%d.raw" % index)
    f32 = capture("ffmpeg", "-nostdin", "-v", "error", "-c:a", "vorbis", "-i", path, "-map", "0:a:%d" % index,
                  "-f", "f32le", "-")
    theirs = float_to_s16(np.frombuffer(f32, dtype="<f4"))
    theirs.tofile(path + ".a%d.ffmpeg.raw" % index)
    n = min(mine.size, theirs.size)
    if n == 0 or np.max(np.abs(mine[:n].astype(np.int32) - theirs[:n].astype(np.int32))) > 1:
        sys.exit("%s: libvorbis and ffmpeg decode track %d further apart than one step" % (name, index))


THEORA_FORMATS = {0: "yuv420p", 2: "yuv422p", 3: "yuv444p"}


def theora_references(d, name):
    """NAME.rgba: the reference conversion of every picture libtheora
    decodes, over the whole frame from its top-left corner as the texture
    covers it; NAME.size the frame's size; NAME.times the pictures' times as
    ffprobe shows them. Where ffmpeg decodes the file, its rawvideo planes of
    the picture must equal libtheora's picture region."""
    path = os.path.join(d, name)
    info, pics, ends = libtheora_pictures(path)
    pix_fmt = THEORA_FORMATS[info.pixel_fmt]
    with open(path + ".rgba", "wb") as f:
        for planes in pics:
            f.write(planes_to_rgba(*planes, pix_fmt).tobytes())
    with open(path + ".size", "w") as f:
        f.write("%d %d\n" % (info.frame_width, info.frame_height))
    fps = info.fps_numerator / info.fps_denominator
    starts = ["%.6f" % (t - 1 / fps) for t in ends]
    if info.pic_width >= 18 and info.pic_height >= 18:
        # ffmpeg shows the picture region, or the whole frame when the
        # offsets are not its usual ones.
        w, h = [int(v) for v in capture("ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "stream=width,height", "-of", "csv=p=0", path).decode().split()[0].split(",")]
        x, y = (info.pic_x, info.pic_y) if (w, h) == (info.pic_width, info.pic_height) else (0, 0)
        raw = capture("ffmpeg", "-nostdin", "-v", "error", "-flags", "unaligned", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough",
                      "-f", "rawvideo", "-pix_fmt", pix_fmt, "-")
        theirs = split_planes(raw, w, h, pix_fmt)
        sx, sy = LAYOUT[pix_fmt]
        if len(theirs) != len(pics):
            sys.exit("%s: ffmpeg decodes %d pictures, libtheora %d" % (name, len(theirs), len(pics)))
        for k, (mine, other) in enumerate(zip(pics, theirs)):
            crops = [mine[0][y:y + h, x:x + w]] + [p[y >> sy:(y >> sy) + other[1].shape[0], x >> sx:(x >> sx) + other[1].shape[1]] for p in mine[1:]]
            if any(not np.array_equal(a, b) for a, b in zip(crops, other)):
                sys.exit("%s: picture %d differs between ffmpeg and libtheora" % (name, k))
        starts = capture("ffprobe", "-v", "error", "-select_streams", "v:0", "-show_frames", "-show_entries",
                         "frame=pts_time", "-of", "csv=p=0", path).decode().split()
    with open(path + ".times", "w") as f:
        f.write("\n".join(starts) + "\n")


def float_to_s16(samples):
    """The playbacks' rule: x 32767 in single precision, rounded half away
    from zero, saturated."""
    v = samples.astype(np.float32) * np.float32(32767.0)
    r = np.where(v >= 0, np.floor(v.astype(np.float64) + 0.5), np.ceil(v.astype(np.float64) - 0.5))
    # floor(v + 0.5) in double is exact for a float v: no double rounding.
    return np.clip(r, -32768, 32767).astype("<i2")


# ffmpeg hands 5.1 out as FL FR FC LFE BL BR; the file (and the decoder)
# order it as Vorbis does: FL FC FR BL BR LFE.
FROM_FFMPEG_5_1 = [0, 2, 1, 4, 5, 3]


def webm_audio_reference(d, name, index, decoder):
    """NAME.aINDEX.raw: audio track INDEX as ffmpeg decodes it through the
    same library the playback uses (libvorbis, libopus), 16-bit, in the
    file's channel order."""
    path = os.path.join(d, name)
    extra = ["-request_sample_fmt", "s16"] if decoder == "libopus" else []
    raw = capture("ffmpeg", "-nostdin", "-v", "error", "-c:a", decoder, *extra, "-i", path, "-map", "0:a:%d" % index,
                  "-f", "s16le", "-")
    channels = int(capture("ffprobe", "-v", "error", "-select_streams", "a:%d" % index, "-show_entries",
                           "stream=channels", "-of", "csv=p=0", path).decode().split()[0])
    samples = np.frombuffer(raw, dtype="<i2")
    if channels == 6:
        samples = samples.reshape(-1, 6)[:, FROM_FFMPEG_5_1].reshape(-1)
    samples.tofile(path + ".a%d.raw" % index)


class _OggPacket(ctypes.Structure):
    _fields_ = [("packet", ctypes.c_void_p), ("bytes", ctypes.c_long), ("b_o_s", ctypes.c_long),
                ("e_o_s", ctypes.c_long), ("granulepos", ctypes.c_int64), ("packetno", ctypes.c_int64)]


class _ThInfo(ctypes.Structure):
    _fields_ = [("version_major", ctypes.c_ubyte), ("version_minor", ctypes.c_ubyte),
                ("version_subminor", ctypes.c_ubyte)] + \
               [(n, ctypes.c_uint32) for n in ("frame_width", "frame_height", "pic_width", "pic_height", "pic_x",
                                               "pic_y", "fps_numerator", "fps_denominator", "aspect_numerator",
                                               "aspect_denominator")] + \
               [(n, ctypes.c_int) for n in ("colorspace", "pixel_fmt", "target_bitrate", "quality",
                                            "keyframe_granule_shift")]


class _ThPlane(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("stride", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte))]


def libtheora_pictures(path):
    """Every new picture of the file's first Theora stream as libtheora
    decodes it (the whole frame, padding included): (info, [(Y, Cb, Cr)],
    [presentation end times]). The second reading beside ffmpeg's, which
    refuses pictures under 18 x 18."""
    ogg = ctypes.CDLL("libogg.so.0")
    th = ctypes.CDLL("libtheoradec.so.1")
    th.th_granule_time.restype = ctypes.c_double
    th.th_decode_alloc.restype = ctypes.c_void_p
    ogg.ogg_sync_buffer.restype = ctypes.c_void_p
    sync, page = ctypes.create_string_buffer(256), ctypes.create_string_buffer(64)
    stream = ctypes.create_string_buffer(4096)
    test = ctypes.create_string_buffer(4096)
    info, comment, setup = _ThInfo(), ctypes.create_string_buffer(64), ctypes.c_void_p()
    packet = _OggPacket()
    ogg.ogg_sync_init(sync)
    th.th_info_init(ctypes.byref(info))
    th.th_comment_init(comment)
    data = open(path, "rb").read()
    at, headers, serial, dec = 0, 0, None, None
    pictures, times = [], []
    while True:
        if ogg.ogg_sync_pageout(sync, page) != 1:
            if at >= len(data):
                break
            chunk = data[at:at + 4096]
            buf = ogg.ogg_sync_buffer(sync, ctypes.c_long(len(chunk)))
            ctypes.memmove(buf, chunk, len(chunk))
            ogg.ogg_sync_wrote(sync, ctypes.c_long(len(chunk)))
            at += len(chunk)
            continue
        if serial is None and ogg.ogg_page_bos(page):
            ogg.ogg_stream_init(test, ogg.ogg_page_serialno(page))
            ogg.ogg_stream_pagein(test, page)
            if ogg.ogg_stream_packetout(test, ctypes.byref(packet)) == 1 and \
                    th.th_decode_headerin(ctypes.byref(info), comment, ctypes.byref(setup), ctypes.byref(packet)) > 0:
                serial = ogg.ogg_page_serialno(page)
                ctypes.memmove(stream, test, 4096)
                headers = 1
            continue
        if serial is None or ogg.ogg_page_serialno(page) != serial:
            continue
        ogg.ogg_stream_pagein(stream, page)
        while ogg.ogg_stream_packetout(stream, ctypes.byref(packet)) == 1:
            if headers < 3:
                if th.th_decode_headerin(ctypes.byref(info), comment, ctypes.byref(setup), ctypes.byref(packet)) > 0:
                    headers += 1
                if headers == 3:
                    dec = ctypes.c_void_p(th.th_decode_alloc(ctypes.byref(info), setup))
                continue
            granule = ctypes.c_int64(0)
            if th.th_decode_packetin(dec, ctypes.byref(packet), ctypes.byref(granule)) != 0:
                continue
            planes = (_ThPlane * 3)()
            th.th_decode_ycbcr_out(dec, planes)
            frame = []
            for p in planes:
                rows = [np.ctypeslib.as_array(ctypes.cast(ctypes.addressof(p.data.contents) + r * p.stride,
                                                          ctypes.POINTER(ctypes.c_ubyte)), (p.width,)).copy()
                        for r in range(p.height)]
                frame.append(np.array(rows))
            pictures.append(tuple(frame))
            times.append(th.th_granule_time(dec, granule))
    return info, pictures, times


def ogg_packets(path):
    """(serial, is the stream's first packet, packet bytes, granule position)
    of every packet of the file, in page order."""
    data = open(path, "rb").read()
    pending = {}
    out = []
    for off, htype, serial, page in ogg_pages(data):
        nseg = page[26]
        lacing = page[27:27 + nseg]
        body = bytes(page[27 + nseg:])
        granule = struct.unpack("<q", bytes(page[6:14]))[0]
        part, at = pending.get(serial, b"") if not htype & 1 or serial in pending else b"", 0
        finished = []
        for lace in lacing:
            part += body[at:at + lace]
            at += lace
            if lace < 255:
                finished.append(part)
                part = b""
        pending[serial] = part
        for k, packet in enumerate(finished):
            first = not any(o[0] == serial for o in out)
            out.append((serial, first, packet, granule if k == len(finished) - 1 else -1))
    return out


def _packet(data, number, granule=-1, bos=False):
    buf = ctypes.create_string_buffer(data, len(data))
    p = _OggPacket(ctypes.cast(buf, ctypes.c_void_p), len(data), int(bos), 0, granule, number)
    return p, buf


def libvorbis_floats(path, index):
    """The float samples libvorbis decodes from the file's Vorbis stream
    number INDEX (counting Vorbis streams from 0), interleaved."""
    vb_lib = ctypes.CDLL("libvorbis.so.0")
    vb_lib.vorbis_synthesis_pcmout.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.POINTER(ctypes.POINTER(ctypes.c_float)))]
    streams = {}
    for serial, first, packet, granule in ogg_packets(path):
        if first and packet[:7] == b"\x01vorbis":
            streams.setdefault(serial, [])
        if serial in streams:
            streams[serial].append(packet)
    serial = list(streams)[index]
    vi, vc, vd, vb = (ctypes.create_string_buffer(4096) for _ in range(4))
    vb_lib.vorbis_info_init(vi)
    vb_lib.vorbis_comment_init(vc)
    packets = streams[serial]
    for n, data in enumerate(packets[:3]):
        op, keep = _packet(data, n, bos=n == 0)
        if vb_lib.vorbis_synthesis_headerin(vi, vc, ctypes.byref(op)) != 0:
            sys.exit("%s: a Vorbis header libvorbis refuses" % path)
    channels = struct.unpack("<i", vi.raw[4:8])[0]
    vb_lib.vorbis_synthesis_init(vd, vi)
    vb_lib.vorbis_block_init(vd, vb)
    out = []
    pcm = ctypes.POINTER(ctypes.POINTER(ctypes.c_float))()
    for n, data in enumerate(packets[3:]):
        op, keep = _packet(data, n + 3)
        if vb_lib.vorbis_synthesis(vb, ctypes.byref(op)) == 0:
            vb_lib.vorbis_synthesis_blockin(vd, vb)
        while True:
            got = vb_lib.vorbis_synthesis_pcmout(vd, ctypes.byref(pcm))
            if got <= 0:
                break
            planes = [np.ctypeslib.as_array(pcm[c], (got,)).copy() for c in range(channels)]
            out.append(np.stack(planes, axis=1).reshape(-1))
            vb_lib.vorbis_synthesis_read(vd, got)
    return np.concatenate(out).astype(np.float32)


def vorbis_references(d, name, index):
    """NAME.aINDEX.raw: Vorbis stream INDEX as libvorbis decodes it to floats,
    converted by the playback's rule; NAME.aINDEX.ffmpeg.raw: the same from
    ffmpeg's own float decoder, whose floats differ from libvorbis's in the
    last bits (the two must agree within one step wherever both have sound)."""
    path = os.path.join(d, name)
    mine = float_to_s16(libvorbis_floats(path, index))
    mine.tofile(path + ".a%d.raw" % index)
    f32 = capture("ffmpeg", "-nostdin", "-v", "error", "-c:a", "vorbis", "-i", path, "-map", "0:a:%d" % index,
                  "-f", "f32le", "-")
    theirs = float_to_s16(np.frombuffer(f32, dtype="<f4"))
    theirs.tofile(path + ".a%d.ffmpeg.raw" % index)
    n = min(mine.size, theirs.size)
    if n == 0 or np.max(np.abs(mine[:n].astype(np.int32) - theirs[:n].astype(np.int32))) > 1:
        sys.exit("%s: libvorbis and ffmpeg decode track %d further apart than one step" % (name, index))


THEORA_FORMATS = {0: "yuv420p", 2: "yuv422p", 3: "yuv444p"}


def theora_references(d, name):
    """NAME.rgba: the reference conversion of every picture libtheora
    decodes, over the whole frame from its top-left corner as the texture
    covers it; NAME.size the frame's size; NAME.times the pictures' times as
    ffprobe shows them. Where ffmpeg decodes the file, its rawvideo planes of
    the picture must equal libtheora's picture region."""
    path = os.path.join(d, name)
    info, pics, ends = libtheora_pictures(path)
    pix_fmt = THEORA_FORMATS[info.pixel_fmt]
    with open(path + ".rgba", "wb") as f:
        for planes in pics:
            f.write(planes_to_rgba(*planes, pix_fmt).tobytes())
    with open(path + ".size", "w") as f:
        f.write("%d %d\n" % (info.frame_width, info.frame_height))
    fps = info.fps_numerator / info.fps_denominator
    starts = ["%.6f" % (t - 1 / fps) for t in ends]
    if info.pic_width >= 18 and info.pic_height >= 18:
        # ffmpeg shows the picture region, or the whole frame when the
        # offsets are not its usual ones.
        w, h = [int(v) for v in capture("ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "stream=width,height", "-of", "csv=p=0", path).decode().split()[0].split(",")]
        x, y = (info.pic_x, info.pic_y) if (w, h) == (info.pic_width, info.pic_height) else (0, 0)
        raw = capture("ffmpeg", "-nostdin", "-v", "error", "-flags", "unaligned", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough",
                      "-f", "rawvideo", "-pix_fmt", pix_fmt, "-")
        theirs = split_planes(raw, w, h, pix_fmt)
        sx, sy = LAYOUT[pix_fmt]
        if len(theirs) != len(pics):
            sys.exit("%s: ffmpeg decodes %d pictures, libtheora %d" % (name, len(theirs), len(pics)))
        for k, (mine, other) in enumerate(zip(pics, theirs)):
            crops = [mine[0][y:y + h, x:x + w]] + [p[y >> sy:(y >> sy) + other[1].shape[0], x >> sx:(x >> sx) + other[1].shape[1]] for p in mine[1:]]
            if any(not np.array_equal(a, b) for a, b in zip(crops, other)):
                sys.exit("%s: picture %d differs between ffmpeg and libtheora" % (name, k))
        starts = capture("ffprobe", "-v", "error", "-select_streams", "v:0", "-show_frames", "-show_entries",
                         "frame=pts_time", "-of", "csv=p=0", path).decode().split()
    with open(path + ".times", "w") as f:
        f.write("\n".join(starts) + "\n")


def float_to_s16(samples):
    """The playbacks' rule: x 32767 in single precision, rounded half away
    from zero, saturated."""
    v = samples.astype(np.float32) * np.float32(32767.0)
    r = np.where(v >= 0, np.floor(v.astype(np.float64) + 0.5), np.ceil(v.astype(np.float64) - 0.5))
    # floor(v + 0.5) in double is exact for a float v: no double rounding.
    return np.clip(r, -32768, 32767).astype("<i2")


def audio_reference(d, name, index, decoder, s16=False):
    """NAME.aINDEX.raw: audio stream INDEX decoded by ffmpeg with DECODER;
    floats converted by the playbacks' rule, or libopus's and libvorbis's
    own 16-bit output."""
    path = os.path.join(d, name)
    if s16:
        extra = ["-request_sample_fmt", "s16"] if decoder == "libopus" else []
        raw = capture("ffmpeg", "-nostdin", "-v", "error", "-c:a", decoder, *extra, "-i", path, "-map", "0:a:%d" % index,
                      "-f", "s16le", "-")
    else:
        f32 = capture("ffmpeg", "-nostdin", "-v", "error", "-c:a", decoder, "-i", path, "-map", "0:a:%d" % index,
                      "-f", "f32le", "-")
        raw = float_to_s16(np.frombuffer(f32, dtype="<f4")).tobytes()
    with open(path + ".a%d.raw" % index, "wb") as f:
        f.write(raw)


# Ogg pages: CRC-32 (polynomial 0x04C11DB7, not reflected, no final xor).
OGG_CRC = []
for _i in range(256):
    _r = _i << 24
    for _ in range(8):
        _r = ((_r << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if _r & 0x80000000 else (_r << 1) & 0xFFFFFFFF
    OGG_CRC.append(_r)


def ogg_pages(data):
    """(offset, header_type, serial, bytes) of each page."""
    pages = []
    i = 0
    while i + 27 <= len(data) and data[i:i + 4] == b"OggS":
        nseg = data[i + 26]
        body = sum(data[i + 27:i + 27 + nseg])
        size = 27 + nseg + body
        pages.append((i, data[i + 5], struct.unpack("<I", data[i + 14:i + 18])[0], bytearray(data[i:i + size])))
        i += size
    return pages


def ogg_fix_crc(page):
    page[22:26] = b"\0\0\0\0"
    crc = 0
    for byte in page:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ OGG_CRC[((crc >> 24) & 0xFF) ^ byte]
    page[22:26] = struct.pack("<I", crc)
    return page


def forge_theora(src, out, fields=None, drop_eos=False):
    """src with its Theora identification header's fields changed (FMBW,
    FMBH, PICW, PICH, PICX, PICY as stored: PICY counts from the bottom) or
    the end-of-stream flag of its last page cleared."""
    pages = ogg_pages(open(src, "rb").read())
    for k, (off, htype, serial, page) in enumerate(pages):
        nseg = page[26]
        body = 27 + nseg
        if fields and page[body:body + 7] == b"\x80theora":
            h = body
            for key, (at, size) in {"fmbw": (10, 2), "fmbh": (12, 2), "picw": (14, 3), "pich": (17, 3),
                                    "picx": (20, 1), "picy": (21, 1)}.items():
                if key in fields:
                    page[h + at:h + at + size] = fields[key].to_bytes(size, "big")
            ogg_fix_crc(page)
        if drop_eos and htype & 4:
            page[5] = htype & ~4
            ogg_fix_crc(page)
    with open(out, "wb") as f:
        for p in pages:
            f.write(bytes(p[3]))


def header_cuts(path):
    """Offsets inside and at the end of each page before the first page that
    carries no header (the headers end there)."""
    data = open(path, "rb").read()
    cuts = []
    for off, htype, serial, page in ogg_pages(data):
        granule = struct.unpack("<q", bytes(page[6:14]))[0]
        if granule > 0:
            break
        cuts += [off + len(page) // 2, off + len(page)]
    return data, [c for c in cuts if 0 < c < len(data)]


# EBML: a tree of elements, each [id, children (a list) or body (bytes),
# claim]: a claim overrides the size written (an int; -1 writes "unknown").
EBML_MASTERS = {0x1A45DFA3, 0x18538067, 0x114D9B74, 0x4DBB, 0x1549A966, 0x1654AE6B, 0xAE, 0xE0, 0xE1,
                0x1F43B675, 0xA0, 0x1C53BB6B, 0xBB, 0xB7, 0x1254C367, 0x7373, 0x67C8, 0x63C0, 0x55B0,
                0x6D80, 0x6240, 0x75A1, 0xA6}


def ebml_vint(data, i):
    first = data[i]
    n = 1
    while n <= 8 and not first & (0x80 >> (n - 1)):
        n += 1
    value = first & (0xFF >> n)
    for k in range(1, n):
        value = (value << 8) | data[i + k]
    return value, n, value == (1 << (7 * n)) - 1


def ebml_parse(data, i=0, end=None):
    end = len(data) if end is None else end
    out = []
    while i < end:
        eid, n, _ = ebml_vint(data, i)
        eid |= (0x80 >> (n - 1)) << (8 * (n - 1))
        i += n
        size, n, unknown = ebml_vint(data, i)
        i += n
        stop = end if unknown else i + size
        if eid in EBML_MASTERS:
            out.append([eid, ebml_parse(data, i, stop), None])
        else:
            out.append([eid, bytes(data[i:stop]), None])
        i = stop
    return out


def ebml_size(n, claim=None):
    if claim == -1:
        return b"\x01\xff\xff\xff\xff\xff\xff\xff"
    if claim is not None:
        return bytes([0x01]) + claim.to_bytes(7, "big")
    for width in range(1, 9):
        if n < (1 << (7 * width)) - 1:
            return ((1 << (7 * width)) | n).to_bytes(width, "big")
    raise ValueError(n)


def ebml_write(elems):
    out = bytearray()
    for eid, body, claim in elems:
        payload = ebml_write(body) if isinstance(body, list) else body
        width = (eid.bit_length() + 7) // 8
        out += eid.to_bytes(width, "big") + ebml_size(len(payload), claim) + payload
    return bytes(out)


def ebml_find(elems, *path):
    """Every element at the end of the path of ids."""
    found = []
    for e in elems:
        if e[0] == path[0]:
            if len(path) == 1:
                found.append(e)
            elif isinstance(e[1], list):
                found += ebml_find(e[1], *path[1:])
    return found


def ebml_uint(value):
    return value.to_bytes(max(1, (value.bit_length() + 7) // 8), "big")


SEGMENT, TRACKS, TRACK, VIDEO, CLUSTER, SIMPLEBLOCK = 0x18538067, 0x1654AE6B, 0xAE, 0xE0, 0x1F43B675, 0xA3


def set_vp8_key_size(frame, w, h):
    """A VP8 key frame stating w x h (no scaling); other frames as they are."""
    if frame[0] & 1 or frame[3:6] != b"\x9d\x01\x2a":
        return frame
    return frame[:6] + struct.pack("<HH", w, h) + frame[10:]


def set_vp9_key_size(frame, w, h):
    """A VP9 profile 0 key frame stating w x h; other frames as they are.
    Its header: marker, profile, show-existing, type, show, error-resilient
    (8 bits), the sync code (24), colour space and range (4), then the width
    and the height less one (16 each)."""
    if frame[0] & 0xFC != 0x80 or frame[1:4] != b"\x49\x83\x42":
        return frame
    bits = int.from_bytes(frame[:9], "big")
    field = ((w - 1) << 16) | (h - 1)
    shift = 72 - 36 - 32
    bits = (bits & ~(0xFFFFFFFF << shift)) | (field << shift)
    return bits.to_bytes(9, "big") + frame[9:]


def set_key_sizes(track, rewrite, w, h, first_only=False):
    """A change for forge_webm: the key frames of TRACK (unlaced
    SimpleBlocks) rewritten to state w x h, or only the first."""
    def change(tree):
        done = False
        for cluster in ebml_find(tree, SEGMENT, CLUSTER):
            for e in cluster[1]:
                if e[0] != SIMPLEBLOCK or e[1][0] != 0x80 | track or not e[1][3] & 0x80 or done:
                    continue
                e[1] = e[1][:4] + rewrite(e[1][4:], w, h)
                done = first_only
    return change


def set_vorbis_rate(rate):
    """A change for forge_webm: the Vorbis track's rate, in the container
    and in its identification header alike."""
    def change(tree):
        for e in ebml_find(tree, SEGMENT, TRACKS, TRACK):
            if not any(k[0] == 0x86 and k[1] == b"A_VORBIS" for k in e[1]):
                continue
            for k in e[1]:
                if k[0] == 0xE1:
                    for a in k[1]:
                        if a[0] == 0xB5:
                            a[1] = struct.pack(">d", rate)
                if k[0] == 0x63A2:
                    private = bytearray(k[1])
                    at = 1
                    while private[at] == 255:
                        at += 1
                    at += 1
                    while private[at] == 255:
                        at += 1
                    at += 1  # the identification header starts here
                    private[at + 12:at + 16] = struct.pack("<I", rate)
                    k[1] = bytes(private)
    return change


def forge_webm(src, out, change):
    tree = ebml_parse(open(src, "rb").read())
    change(tree)
    with open(out, "wb") as f:
        f.write(ebml_write(tree))


def xiph_lace(sizes):
    out = bytearray()
    for s in sizes[:-1]:
        out += b"\xff" * (s // 255) + bytes([s % 255])
    return bytes(out)


def ebml_lace(sizes):
    out = bytearray(ebml_size(sizes[0]))
    for prev, s in zip(sizes, sizes[1:-1]):
        diff = s - prev
        for width in range(1, 9):
            bias = (1 << (7 * width - 1)) - 1
            if -bias <= diff <= bias:
                out += ((1 << (7 * width)) | (diff + bias)).to_bytes(width, "big")
                break
    return bytes(out)


def relace(src, out, track, kind, group=6):
    """Runs of up to GROUP unlaced SimpleBlocks of TRACK in a cluster made one
    laced block ("xiph", "ebml" or "fixed", fixed only where the sizes
    agree), at the first block's time."""
    tree = ebml_parse(open(src, "rb").read())
    for cluster in ebml_find(tree, SEGMENT, CLUSTER):
        kids, merged, run = cluster[1], [], []

        def flush():
            if len(run) == 1:
                merged.append([SIMPLEBLOCK, run.pop(), None])
            if not run:
                return
            sizes = [len(b) - 4 for b in run]
            frames = b"".join(b[4:] for b in run)
            lacing = kind if kind != "fixed" or len(set(sizes)) == 1 else "xiph"
            bits, table = {"xiph": (0x02, xiph_lace(sizes)), "ebml": (0x06, ebml_lace(sizes)),
                           "fixed": (0x04, b"")}[lacing]
            head = run[0][:3] + bytes([(run[0][3] & ~0x06) | bits, len(run) - 1])
            merged.append([SIMPLEBLOCK, head + table + frames, None])
            run.clear()

        for e in kids:
            if e[0] == SIMPLEBLOCK and e[1][0] == 0x80 | track and not e[1][3] & 0x06:
                run.append(e[1])
                if len(run) == group:
                    flush()
            else:
                flush()
                merged.append(e)
        flush()
        cluster[1] = merged
    with open(out, "wb") as f:
        f.write(ebml_write(tree))


def mkvinfo_blocks(path):
    """(track, block time, frame size) of every frame, as mkvinfo lists them."""
    text = capture("mkvinfo", "-v", "-v", "-v", path).decode()
    out = []
    track = time = None
    for line in text.splitlines():
        m = re.search(r"track number (\d+), \d+ frame\(s\), timestamp (\d+):(\d+):([\d.]+)", line)
        if m:
            track = int(m.group(1))
            time = int(m.group(2)) * 3600 + int(m.group(3)) * 60 + float(m.group(4))
            continue
        m = re.search(r"Frame with size (\d+)", line)
        if m and track is not None:
            out.append((track, time, int(m.group(1))))
    return out


def write_blocks(d, name):
    """NAME.blocks: mkvinfo's frames; NAME.duration: its segment duration."""
    path = os.path.join(d, name)
    with open(path + ".blocks", "w") as f:
        for track, time, size in mkvinfo_blocks(path):
            f.write("%d %.9f %d\n" % (track, time, size))
    m = re.search(r"\| \+ Duration: (\d+):(\d+):([\d.]+)", capture("mkvinfo", path).decode())
    with open(path + ".duration", "w") as f:
        f.write("%.9f\n" % (int(m.group(1)) * 3600 + int(m.group(2)) * 60 + float(m.group(3)) if m else 0.0))


def make_yuv(d):
    """Real planes: one picture in each layout from ffmpeg's rawvideo
    output, with its reference RGBA."""
    w, h = 97, 61
    src = os.path.join(d, "picture.rgb")
    with open(src, "wb") as f:
        f.write(pictures(w, h, 1, seed=7))
    for pix_fmt in ("yuv420p", "yuv422p", "yuv444p"):
        raw = capture("ffmpeg", "-nostdin", "-v", "error", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "%dx%d" % (w, h),
                      "-i", src, "-f", "rawvideo", "-pix_fmt", pix_fmt, "-")
        with open(os.path.join(d, "planes_%s.yuv" % pix_fmt), "wb") as f:
            f.write(raw)
        with open(os.path.join(d, "planes_%s.rgba" % pix_fmt), "wb") as f:
            f.write(planes_to_rgba(*split_planes(raw, w, h, pix_fmt)[0], pix_fmt).tobytes())
    with open(os.path.join(d, "manifest.txt"), "w") as f:
        f.write("width %d\nheight %d\n" % (w, h))


THEORA = ["-c:v", "libtheora", "-q:v", "7"]


def make_theora(d):
    files = []
    jobs = []

    def picture_file(name, w, h, n, pix_fmt):
        encode_video(os.path.join(d, name), w, h, 10, n, THEORA + ["-pix_fmt", pix_fmt])
        theora_references(d, name)

    for pix_fmt in ("yuv420p", "yuv422p", "yuv444p"):
        for w, h, n in ((1, 1, 5), (64, 48, 10), (65, 49, 10)):
            name = "th_%s_%dx%d.ogv" % (pix_fmt[3:6], w, h)
            jobs.append(lambda a=(name, w, h, n, pix_fmt): picture_file(*a))
            files.append(name)

    # Sound: one stereo track, and two tracks of other layouts.
    def sound_file(name, n, audio):
        encode_video(os.path.join(d, name), 64, 48, 10, n, THEORA + ["-pix_fmt", "yuv420p"], audio, ["-c:a", "libvorbis"])
        theora_references(d, name)
        for i in range(len(audio)):
            vorbis_references(d, name, i)

    jobs.append(lambda: sound_file("th_sound.ogv", 20, [(2, 44100)]))
    jobs.append(lambda: sound_file("th_two_tracks.ogv", 10, [(2, 44100), (1, 22050)]))
    jobs.append(lambda: encode_video(os.path.join(d, "vorbis_only.ogv"), 0, 0, 10, 10, [], [(2, 44100)], ["-c:a", "libvorbis"]))
    parallel(*jobs)
    # Hostile: a frame of 1048560 x 1048560, odd picture offsets at the
    # plane's edge (63 x 47 at (1, 1) in 64 x 48), no end-of-stream page,
    # headers cut at every page.
    good = os.path.join(d, "th_420_64x48.ogv")
    forge_theora(good, os.path.join(d, "th_huge.ogv"),
                 {"fmbw": 65535, "fmbh": 65535, "picw": 1048560, "pich": 1048560, "picx": 0, "picy": 0})
    forge_theora(good, os.path.join(d, "th_odd_offset.ogv"), {"picw": 63, "pich": 47, "picx": 1, "picy": 0})
    theora_references(d, "th_odd_offset.ogv")
    forge_theora(good, os.path.join(d, "th_no_eos.ogv"), drop_eos=True)
    # Frames of 16384 x 16384 stated, over the picture budget of files from
    # outside the project; the pictures stay 64 x 48 ones.
    big = {"fmbw": 1024, "fmbh": 1024, "picw": 16384, "pich": 16384, "picx": 0, "picy": 0}
    forge_theora(good, os.path.join(d, "th_16384.ogv"), big)
    forge_theora(os.path.join(d, "th_sound.ogv"), os.path.join(d, "th_sound_16384.ogv"), big)
    # oggz-validate checks every page (the forged ones' checksums among
    # them) and that only the forgery without one misses an end of stream;
    # oggz-info that the two Vorbis tracks are in the order the tests say.
    for name in files + ["th_sound.ogv", "th_two_tracks.ogv", "th_huge.ogv", "th_odd_offset.ogv", "th_16384.ogv",
                         "th_sound_16384.ogv"]:
        run("oggz-validate", os.path.join(d, name))
    missing = subprocess.run(["oggz-validate", os.path.join(d, "th_no_eos.ogv")], capture_output=True, text=True)
    if missing.returncode == 0 or "missing *** eos" not in missing.stdout + missing.stderr:
        sys.exit("th_no_eos.ogv: oggz-validate finds its end-of-stream page")
    info = capture("oggz-info", os.path.join(d, "th_two_tracks.ogv")).decode()
    if re.findall(r"Audio-Samplerate: (\d+) Hz\s+Audio-Channels: (\d+)", info) != [("44100", "2"), ("22050", "1")]:
        sys.exit("th_two_tracks.ogv: oggz-info lists other Vorbis tracks")
    data, cuts = header_cuts(os.path.join(d, "th_sound.ogv"))
    for cut in cuts:
        with open(os.path.join(d, "th_cut%d.ogv" % cut), "wb") as f:
            f.write(data[:cut])
    with open(os.path.join(d, "manifest.txt"), "w") as f:
        for name in files:
            f.write("file %s\n" % name)
        first_page = len(ogg_pages(data)[0][3])
        for cut in cuts:
            f.write("%s th_cut%d.ogv\n" % ("cut" if cut >= first_page else "nothing", cut))


VP8 = ["-c:v", "libvpx", "-b:v", "300k", "-deadline", "good", "-cpu-used", "4"]
VP9 = ["-c:v", "libvpx-vp9", "-b:v", "300k", "-deadline", "good", "-cpu-used", "4", "-row-mt", "0"]


def make_webm(d):
    rows = [  # name, video, pixel format, (channels, rate) per track, audio codec
        ("vp8_vorbis", VP8, "yuv420p", [(2, 44100)], "libvorbis"),
        ("vp9_opus", VP9, "yuv420p", [(2, 48000)], "libopus"),
        ("vp8_opus_mono", VP8, "yuv420p", [(1, 48000)], "libopus"),
        ("vp9_opus_6ch", VP9, "yuv420p", [(6, 48000)], "libopus"),
        ("vp9_vorbis_mono", VP9, "yuv420p", [(1, 22050)], "libvorbis"),
        ("vp9_422", VP9, "yuv422p", [], None),
        ("vp9_444", VP9, "yuv444p", [], None),
        ("vp9_440", VP9, "yuv440p", [], None),
        ("vp8_odd", VP8, "yuv420p", [], None),
        ("two_tracks", VP8, "yuv420p", [(2, 44100), (1, 48000)], None),
    ]
    def picture_file(name, video, pix_fmt, audio, codec):
        w, h = (65, 49) if name == "vp8_odd" else (64, 48)
        aargs = ["-c:a", codec] if codec else ["-c:a:0", "libvorbis", "-c:a:1", "libopus"]
        if name == "vp9_opus_6ch":
            aargs += ["-mapping_family", "1"]
        encode_video(os.path.join(d, name + ".webm"), w, h, 20, 30, video + ["-pix_fmt", pix_fmt], audio,
                     aargs if audio else [])
        video_references(d, name + ".webm", pix_fmt, "libvpx" if video is VP8 else "libvpx-vp9")
        for i in range(len(audio)):
            dec = codec or ("libvorbis" if i == 0 else "libopus")
            webm_audio_reference(d, name + ".webm", i, dec)
        write_blocks(d, name + ".webm")

    # High bit depth (profile 2), sound only, lacing (mkvmerge's Xiph lacing
    # into Matroska; EBML and fixed lacing written here), a long clip for the
    # read-ahead cap.
    def laced(name, source, dec, kind):
        if kind == "mkvmerge":
            run("mkvmerge", "-q", "-o", os.path.join(d, name), os.path.join(d, source))
        else:
            relace(os.path.join(d, source), os.path.join(d, name), 2, kind)
        write_blocks(d, name)
        webm_audio_reference(d, name, 0, dec)

    def cbr():
        encode_video(os.path.join(d, "vp8_opus_cbr.webm"), 64, 48, 20, 30, VP8 + ["-pix_fmt", "yuv420p"], [(2, 48000)],
                     ["-c:a", "libopus", "-vbr", "off", "-b:a", "64k"])
        write_blocks(d, "vp8_opus_cbr.webm")
        webm_audio_reference(d, "vp8_opus_cbr.webm", 0, "libopus")

    jobs = [lambda r=row: picture_file(*r) for row in rows]
    jobs.append(lambda: encode_video(os.path.join(d, "vp9_10bit.webm"), 64, 48, 20, 10, VP9 + ["-pix_fmt", "yuv420p10le"]))
    jobs.append(lambda: encode_video(os.path.join(d, "opus_only.webm"), 0, 0, 20, 20, [], [(2, 48000)], ["-c:a", "libopus"]))
    jobs.append(lambda: encode_video(os.path.join(d, "long.webm"), 32, 24, 25, 250, VP8 + ["-pix_fmt", "yuv420p"], [(2, 48000)],
                                     ["-c:a", "libopus"]))
    jobs.append(cbr)
    # Without sound at 25 frames a second, for updates at fewer a second.
    jobs.append(lambda: (encode_video(os.path.join(d, "vp9_25fps.webm"), 64, 48, 25, 50, VP9 + ["-pix_fmt", "yuv420p"]),
                         video_references(d, "vp9_25fps.webm", "yuv420p", "libvpx-vp9")))
    parallel(*jobs)
    parallel(lambda: laced("laced_xiph.webm", "vp8_vorbis.webm", "libvorbis", "mkvmerge"),
             lambda: laced("laced_fixed.webm", "vp8_opus_cbr.webm", "libopus", "fixed"),
             lambda: laced("laced_ebml.webm", "vp8_vorbis.webm", "libvorbis", "ebml"))
    # Hostile: a track of 100000 x 8, a track that states another size than
    # its pictures, elements that claim more bytes than the file holds
    # (a block in an unknown-size cluster, the tracks in an unknown-size
    # segment, a codec data inside its track), cuts, nothing and a foreign file.
    good = os.path.join(d, "vp8_vorbis.webm")

    def set_size(w, h):
        def change(tree):
            video = ebml_find(tree, SEGMENT, TRACKS, TRACK, VIDEO)[0]
            for e in video[1]:
                if e[0] == 0xB0:
                    e[1] = ebml_uint(w)
                if e[0] == 0xBA:
                    e[1] = ebml_uint(h)
        return change

    def block_overrun(tree):
        tree[1][2] = -1
        clusters = ebml_find(tree, SEGMENT, CLUSTER)
        for c in clusters:
            c[2] = -1
        blocks = [e for e in clusters[-1][1] if e[0] == SIMPLEBLOCK]
        blocks[-1][2] = 1 << 40

    def tracks_overrun(tree):
        tree[1][2] = -1
        ebml_find(tree, SEGMENT, TRACKS)[0][2] = 1 << 40

    def private_overrun(tree):
        tree[1][2] = -1
        for e in ebml_find(tree, SEGMENT, TRACKS, TRACK):
            for k in e[1]:
                if k[0] == 0x63A2:
                    k[2] = 1 << 40

    def set_private(track, change_private):
        def change(tree):
            for e in ebml_find(tree, SEGMENT, TRACKS, TRACK):
                if any(k[0] == 0xD7 and k[1] == bytes([track]) for k in e[1]):
                    for k in e[1]:
                        if k[0] == 0x63A2:
                            k[1] = change_private(k[1])
        return change

    # Codec data the audio decoder refuses: four Vorbis packets, lace sizes
    # past the end, an OpusHead of another channel count, one cut short.
    forge_webm(good, os.path.join(d, "vorbis_four_packets.webm"), set_private(2, lambda p: bytes([3]) + p[1:]))
    forge_webm(good, os.path.join(d, "vorbis_long_laces.webm"), set_private(2, lambda p: p[:1] + b"\xff" * 8 + p[9:]))
    opus = os.path.join(d, "vp9_opus.webm")
    forge_webm(opus, os.path.join(d, "opus_other_channels.webm"), set_private(2, lambda p: p[:9] + bytes([1]) + p[10:]))
    forge_webm(opus, os.path.join(d, "opus_short_head.webm"), set_private(2, lambda p: p[:12]))
    forge_webm(good, os.path.join(d, "wide.webm"), set_size(100000, 8))
    forge_webm(good, os.path.join(d, "other_size.webm"), set_size(66, 48))
    # Over the picture budget of files from outside the project, a track of
    # 16384 x 16384; key frames that state 16383 x 16383 in a 64 x 48 VP9
    # track (its one key frame) and in the 32 x 24 VP8 track of long.webm
    # (its first: the pictures from its second key frame at 0.367 s on
    # show); Vorbis tracks of 3 GHz, one past the mixer's fastest rate and
    # that rate.
    forge_webm(good, os.path.join(d, "track_16384.webm"), set_size(16384, 16384))
    forge_webm(os.path.join(d, "vp9_opus.webm"), os.path.join(d, "vp9_key_16383.webm"),
               set_key_sizes(1, set_vp9_key_size, 16383, 16383))
    forge_webm(os.path.join(d, "long.webm"), os.path.join(d, "vp8_key_16383.webm"),
               set_key_sizes(1, set_vp8_key_size, 16383, 16383, True))
    for rate in (3000000000, 524288, 524287):
        forge_webm(good, os.path.join(d, "vorbis_%d.webm" % rate), set_vorbis_rate(rate))
    forge_webm(good, os.path.join(d, "block_overrun.webm"), block_overrun)
    forge_webm(good, os.path.join(d, "tracks_overrun.webm"), tracks_overrun)
    forge_webm(good, os.path.join(d, "private_overrun.webm"), private_overrun)
    data = open(good, "rb").read()
    cuts = [c for c in (20, 200, 600, len(data) // 2, len(data) - 7) if c < len(data)]
    for cut in cuts:
        with open(os.path.join(d, "webm_cut%d.webm" % cut), "wb") as f:
            f.write(data[:cut])
    open(os.path.join(d, "empty.webm"), "wb").close()
    with open(os.path.join(d, "foreign.webm"), "wb") as f:
        f.write(b"RIFF" + bytes(60))
    with open(os.path.join(d, "manifest.txt"), "w") as f:
        for name, *_ in rows:
            f.write("file %s.webm\n" % name)
        for cut in cuts:
            f.write("cut webm_cut%d.webm\n" % cut)


VIDEO_MAKERS = {"theora": make_theora, "webm": make_webm, "yuv": make_yuv}


def video_seeds(d, kind):
    os.makedirs(d, exist_ok=True)
    made = []
    if kind == "theora":
        for pix_fmt in ("yuv420p", "yuv444p"):
            path = os.path.join(d, "tiny_%s.ogv" % pix_fmt[3:6])
            encode_video(path, 16, 16, 10, 3, THEORA + ["-pix_fmt", pix_fmt], [(1, 8000)], ["-c:a", "libvorbis"])
            made.append(path)
    else:
        for name, video, codec in (("vp8_vorbis", VP8, "libvorbis"), ("vp9_opus", VP9, "libopus")):
            path = os.path.join(d, "tiny_%s.webm" % name)
            encode_video(path, 16, 16, 10, 3, video + ["-pix_fmt", "yuv420p"], [(1, 8000 if codec == "libvorbis" else 48000)],
                         ["-c:a", codec])
            made.append(path)
    for path in made:
        data = open(path, "rb").read()
        stem, ext = os.path.splitext(os.path.basename(path))
        for cut in (len(data) // 3, len(data) * 2 // 3):
            with open(os.path.join(d, "%s_cut%d%s" % (stem, cut, ext)), "wb") as f:
                f.write(data[:cut])


def long_video(d, codec, seconds):
    """A 1280 x 720 30 fps clip of moving gradients and noise."""
    args = {"theora": THEORA, "vp8": VP8, "vp9": VP9}[codec]
    ext = "ogv" if codec == "theora" else "webm"
    path = os.path.join(d, "long_%s.%s" % (codec, ext))
    # Made by ffmpeg's own source: numpy frames of this size would be slow.
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=%s" % seconds, "-vf", "noise=alls=12:allf=t",
           *args, "-pix_fmt", "yuv420p", "-b:v", "2M", path)


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "make" and sys.argv[3] in VIDEO_MAKERS:
        VIDEO_MAKERS[sys.argv[3]](sys.argv[2])
    elif cmd == "make":
        make(sys.argv[2], sys.argv[3])
    elif cmd == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3], int(sys.argv[4])))
    elif cmd == "long" and sys.argv[3] in ("theora", "vp8", "vp9"):
        long_video(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    elif cmd == "long":
        long(sys.argv[2], sys.argv[3], sys.argv[4])
    elif cmd == "seeds" and sys.argv[3] in ("theora", "webm"):
        video_seeds(sys.argv[2], sys.argv[3])
    elif cmd == "seeds":
        seeds(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + cmd)
