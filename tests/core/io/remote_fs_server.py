"""A remote file-system server for the client's tests and benchmarks, written
from the wire tables alone: a u32 password length and the password, answered
by a u32 (0 accepts); then requests of (id u32, command u32, fields) and
replies of (id u32, kind u32, fields), every integer little-endian.

    remote_fs_server.py ROOT PASSWORD FAULT
Serves the files below ROOT on 127.0.0.1 (an ephemeral port, printed on the
first line of the standard output), one connection at a time, until the
standard input closes or 120 s pass. "res://" paths name files below ROOT.
FAULT scripts a misbehaviour:
  none         answer every request
  stall        accept the handshake, then never answer
  close_mid    close the connection halfway through the first data reply
  huge_len     answer the first block read with a length of 2^32 - 1
  wrong_id     answer the first open with an id nobody has
  kind9        answer the first exists query with a reply of kind 9
  no_accept    listen but never accept (the handshake gets no answer)
A connection that starts with "GET " speaks no protocol of the engine's:
each line "GET NAME" is answered with the file's length (u64) and its bytes,
the plain socket peer of the benchmarks.
"""
import os
import socket
import socketserver
import struct
import sys
import threading

ROOT, PASSWORD, FAULT = sys.argv[1], sys.argv[2].encode(), sys.argv[3]

OPEN, READ_BLOCK, CLOSE, FILE_EXISTS, GET_MODIFIED_TIME = range(5)
REPLY_OPEN, REPLY_DATA, REPLY_FILE_EXISTS, REPLY_MODIFIED_TIME = range(4)
ERR_FILE_CANT_OPEN = 12


def local(path):
    if path.startswith("res://"):
        path = path[len("res://"):]
    path = os.path.normpath("/" + path).lstrip("/")
    return os.path.join(ROOT, path)


class Handler(socketserver.BaseRequestHandler):
    def setup(self):
        self.incoming = self.request.makefile("rb")

    def recv_exact(self, n):
        data = self.incoming.read(n)
        if len(data) < n:
            raise EOFError
        return data

    def u32(self):
        return struct.unpack("<I", self.recv_exact(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.recv_exact(8))[0]

    def send(self, *parts):
        if len(parts) == 1 or len(parts[1]) < 4096:
            self.request.sendall(b"".join(parts))
            return
        sent = self.request.sendmsg(parts)  # no copy of a large block
        rest = b"".join(parts)[sent:] if sent < sum(map(len, parts)) else b""
        if rest:
            self.request.sendall(rest)

    def handle(self):
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            head = self.recv_exact(4)
            if head == b"GET ":
                self.serve_plain()
            else:
                self.serve(struct.unpack("<I", head)[0])
        except (EOFError, ConnectionError, OSError):
            pass

    def serve_plain(self):
        stream = self.incoming
        first = True
        while True:
            line = stream.readline()
            if not line:
                return
            name = line.strip().decode()
            if not first:
                name = name[len("GET "):]
            first = False
            with open(local(name), "rb") as f:
                size = os.fstat(f.fileno()).st_size
                self.request.sendall(struct.pack("<Q", size))
                while True:
                    chunk = f.read(1 << 20)
                    if not chunk:
                        break
                    self.request.sendall(chunk)

    def serve(self, password_length):
        password = self.recv_exact(password_length)
        self.send(struct.pack("<I", 0 if password == PASSWORD else 1))
        if password != PASSWORD:
            return
        files = {}
        first = {"open": True, "block": True, "exists": True}
        while True:
            fid, cmd = self.u32(), self.u32()
            if FAULT == "stall":
                continue
            if cmd in (OPEN, FILE_EXISTS, GET_MODIFIED_TIME):
                path = self.recv_exact(self.u32()).decode()
                target = local(path)
            if cmd == OPEN:
                try:
                    f = open(target, "rb")
                    files[fid] = f
                    size = os.fstat(f.fileno()).st_size
                    reply_id = fid + 1000 if FAULT == "wrong_id" and first["open"] else fid
                    first["open"] = False
                    self.send(struct.pack("<IIIQ", reply_id, REPLY_OPEN, 0, size))
                except OSError:
                    self.send(struct.pack("<III", fid, REPLY_OPEN, ERR_FILE_CANT_OPEN))
            elif cmd == READ_BLOCK:
                offset, length = self.u64(), self.u32()
                f = files.get(fid)
                data = os.pread(f.fileno(), length, offset) if f else b""
                if FAULT == "huge_len" and first["block"]:
                    first["block"] = False
                    self.send(struct.pack("<IIQI", fid, REPLY_DATA, offset, 0xFFFFFFFF), data)
                    continue
                if FAULT == "close_mid" and first["block"]:
                    self.send(struct.pack("<IIQI", fid, REPLY_DATA, offset, len(data)), data[:len(data) // 2])
                    self.request.shutdown(socket.SHUT_RDWR)
                    return
                self.send(struct.pack("<IIQI", fid, REPLY_DATA, offset, len(data)), data)
            elif cmd == CLOSE:
                f = files.pop(fid, None)
                if f:
                    f.close()
            elif cmd == FILE_EXISTS:
                if FAULT == "kind9" and first["exists"]:
                    first["exists"] = False
                    self.send(struct.pack("<II", fid, 9))
                    continue
                self.send(struct.pack("<III", fid, REPLY_FILE_EXISTS, 1 if os.path.isfile(target) else 0))
            elif cmd == GET_MODIFIED_TIME:
                mtime = int(os.stat(target).st_mtime) if os.path.exists(target) else 0
                self.send(struct.pack("<IIQ", fid, REPLY_MODIFIED_TIME, mtime))
            else:
                return


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    if FAULT == "no_accept":
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        s.listen(1)
        print(s.getsockname()[1], flush=True)
        sys.stdin.read()
        return
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # Ends when the test closes our standard input, or after 120 s at most.
    done = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
    done.wait(120)
    server.shutdown()


if __name__ == "__main__":
    main()
