#!/usr/bin/env python3
"""A stand-in editor for the remote debugger tests, written from the protocol
alone: it listens on loopback, prints its port, takes the game's one
connection and answers it as a scenario (a JSON file) says. Every value is a
4-byte little-endian length and the value in the engine's binary encoding; a
message is its name, a count and that many values. When the game closes the
connection, it prints one line per message received: the name, a space and
the values as JSON (reals rounded to 6 digits, dictionaries as
{"dict": [[key, value], ...]}, images as {"image": [format, mipmaps, width,
height, bytes]}), then "END".

Scenario keys: "send" (commands sent at once), "on" (message name to commands
sent when it first arrives, after "answer_delay" seconds), "close_on" (message name after which the editor
hangs up), "summary" (print only message counts by name and the output lines'
count). A command is a JSON value sent as the engine's value (int, real,
string, bool, list as Array, null), or {"raw": hex} for a packet of raw bytes.
"""
import json
import socket
import struct
import sys
import time

NIL, BOOL, INT, REAL, STRING = 0, 1, 2, 3, 4
IMAGE, DICTIONARY, ARRAY = 15, 20, 21


class Undecodable(Exception):
    pass


def pad4(n):
    return (4 - n % 4) % 4


def decode(buf, pos=0):
    if pos + 4 > len(buf):
        raise Undecodable("short")
    (word,) = struct.unpack_from("<I", buf, pos)
    pos += 4
    kind = word & 0xFF
    if kind == NIL:
        return None, pos
    if kind == BOOL:
        return struct.unpack_from("<I", buf, pos)[0] != 0, pos + 4
    if kind == INT:
        return struct.unpack_from("<i", buf, pos)[0], pos + 4
    if kind == REAL:
        return {"real": float("%.6g" % struct.unpack_from("<f", buf, pos)[0])}, pos + 4
    if kind == STRING:
        (n,) = struct.unpack_from("<I", buf, pos)
        pos += 4
        text = buf[pos:pos + n].split(b"\0")[0].decode("utf-8")
        return text, pos + n + pad4(n)
    if kind == IMAGE:
        fmt, mips, w, h, n = struct.unpack_from("<5I", buf, pos)
        pos += 20
        return {"image": [fmt, mips, w, h, n]}, pos + n + pad4(n)
    if kind == DICTIONARY:
        (n,) = struct.unpack_from("<I", buf, pos)
        pos += 4
        items = []
        for _ in range(n & 0x7FFFFFFF):
            k, pos = decode(buf, pos)
            v, pos = decode(buf, pos)
            items.append([k, v])
        items.sort(key=lambda kv: json.dumps(kv[0]))
        return {"dict": items}, pos
    if kind == ARRAY:
        (n,) = struct.unpack_from("<I", buf, pos)
        pos += 4
        out = []
        for _ in range(n & 0x7FFFFFFF):
            v, pos = decode(buf, pos)
            out.append(v)
        return out, pos
    raise Undecodable("type %d" % kind)


def encode(value):
    if value is None:
        return struct.pack("<I", NIL)
    if isinstance(value, bool):
        return struct.pack("<II", BOOL, 1 if value else 0)
    if isinstance(value, int):
        return struct.pack("<Ii", INT, value)
    if isinstance(value, float):
        return struct.pack("<If", REAL, value)
    if isinstance(value, str):
        data = value.encode("utf-8")
        return struct.pack("<II", STRING, len(data)) + data + b"\0" * pad4(len(data))
    if isinstance(value, list):
        return struct.pack("<II", ARRAY, len(value)) + b"".join(encode(v) for v in value)
    raise ValueError(value)


def packet(command):
    if isinstance(command, dict) and "raw" in command:
        body = bytes.fromhex(command["raw"])
    else:
        body = encode(command)
    return struct.pack("<I", len(body)) + body


class Reader:
    def __init__(self, sock):
        self.sock = sock
        self.data = b""

    def value(self):
        """The next value, or raises EOFError when the game has hung up."""
        while True:
            if len(self.data) >= 4:
                (n,) = struct.unpack_from("<I", self.data, 0)
                if len(self.data) >= 4 + n:
                    body = self.data[4:4 + n]
                    self.data = self.data[4 + n:]
                    return decode(body)[0]
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError
            self.data += chunk


def main():
    with open(sys.argv[1]) as f:
        scenario = json.load(f)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(20)
    print(listener.getsockname()[1], flush=True)
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        print("TIMEOUT")
        return 1
    conn.settimeout(30)
    # A batch goes in one write, so that the game finds it whole at one poll.
    conn.sendall(b"".join(packet(c) for c in scenario.get("send", [])))
    pending = dict(scenario.get("on", {}))
    close_on = scenario.get("close_on")
    reader = Reader(conn)
    lines, counts, output_lines = [], {}, 0
    try:
        while True:
            name = reader.value()
            count = reader.value()
            if not isinstance(name, str) or not isinstance(count, int):
                lines.append("BAD HEADER %r %r" % (name, count))
                break
            values = [reader.value() for _ in range(count)]
            counts[name] = counts.get(name, 0) + 1
            if name == "output":
                output_lines += count
            if not scenario.get("summary"):
                lines.append(name + " " + json.dumps(values, sort_keys=True))
            answer = pending.pop(name, [])
            if answer:
                time.sleep(scenario.get("answer_delay", 0))
            if answer:
                conn.sendall(b"".join(packet(c) for c in answer))
            if name == close_on:
                break
    except EOFError:
        pass
    except (socket.timeout, Undecodable) as e:
        lines.append("FAILED %s" % e)
    conn.close()
    if scenario.get("summary"):
        for name in sorted(counts):
            lines.append("%s %d" % (name, counts[name]))
        lines.append("output lines %d" % output_lines)
    print("\n".join(lines + ["END"]), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
