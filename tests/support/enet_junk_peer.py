"""Junk peers for an ENet server on loopback: each one connects as a real
client does (the three-way handshake, with a client id as the connect data),
then sends reliable commands whose payloads are random bytes, one command a
datagram, at a steady rate, acknowledging what the server sends so that the
server keeps it connected. They never resend (what the server drops stays
dropped), and go on sending after the server has disconnected them. Written from ENet's wire format (big-endian fields), no library.

Usage: enet_junk_peer.py PORT PEERS RATE SECONDS [FIRST_ID [JOINING [gap]]]
  The peers ask to connect one after another over JOINING seconds (0, all at
  once, unless given; ids from FIRST_ID, 100000 unless given), each sending
  RATE datagrams a second from its connection on. After JOINING + SECONDS
  seconds it prints "connected N" (the peers the server took), "sent N" (the
  datagrams of junk) and "disconnected N" (the peers the server dropped).
  With "gap" each peer skips its first sequence number, as if that datagram
  were lost: the server can deliver none of what follows.
"""
import os
import random
import select
import socket
import struct
import sys
import time

MAX_PEER_ID = 0x0FFF
FLAG_SENT_TIME = 0x8000
FLAG_COMPRESSED = 0x4000
SESSION_SHIFT = 12
ACK_FLAG = 0x80
UNSEQUENCED_FLAG = 0x40

ACKNOWLEDGE, CONNECT, VERIFY_CONNECT, DISCONNECT, PING, SEND_RELIABLE = 1, 2, 3, 4, 5, 6
SEND_UNRELIABLE, SEND_FRAGMENT, SEND_UNSEQUENCED = 7, 8, 9
# Each command's size with its 4-byte header, by command number; the send
# commands are followed by their data, whose length the field at the given
# offset holds.
COMMAND_SIZES = [0, 8, 48, 44, 8, 4, 6, 8, 24, 8, 12, 16, 24]
DATA_LENGTH_AT = {6: 4, 7: 6, 8: 6, 9: 6, 12: 6}
ACKS_PER_DATAGRAM = 150


def now_ms():
    return int(time.monotonic() * 1000) & 0xFFFF


class Peer:
    def __init__(self, address, client_id):
        self.address = address
        self.id = client_id
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.setblocking(False)
        self.state = "connecting"
        self.peer_id = MAX_PEER_ID
        self.session = 0
        self.sequence = 0  # the last reliable sequence number sent on channel 1
        self.acks = []  # (channel, sequence, sent time) to acknowledge

    def header(self):
        word = self.peer_id | FLAG_SENT_TIME
        if self.peer_id < MAX_PEER_ID:
            word |= self.session << SESSION_SHIFT
        return struct.pack(">HH", word, now_ms())

    def send(self, commands):
        try:
            self.sock.sendto(self.header() + commands, self.address)
        except (BlockingIOError, ConnectionRefusedError):
            pass

    def connect(self):
        command = struct.pack(">BBH", CONNECT | ACK_FLAG, 0xFF, 1)
        command += struct.pack(">HBBIIIIIIIIII", 0, 0xFF, 0xFF, 1400, 65536, 3, 0, 0, 5000, 2, 2, random.getrandbits(32), self.id)
        self.send(command)

    def take_acks(self):
        # As many as a datagram of ENet's default MTU holds; the rest go next.
        taken, self.acks = self.acks[:ACKS_PER_DATAGRAM], self.acks[ACKS_PER_DATAGRAM:]
        return b"".join(struct.pack(">BBHHH", ACKNOWLEDGE, ch, seq, seq, sent) for ch, seq, sent in taken)

    def receive(self):
        while True:
            try:
                data = self.sock.recv(65536)
            except (BlockingIOError, ConnectionRefusedError):
                return
            self.read(data)

    def read(self, data):
        if len(data) < 2:
            return
        (word,) = struct.unpack_from(">H", data, 0)
        if word & FLAG_COMPRESSED:
            return
        at = 2
        sent = 0
        if word & FLAG_SENT_TIME:
            (sent,) = struct.unpack_from(">H", data, 2)
            at = 4
        while at + 4 <= len(data):
            command, channel, sequence = struct.unpack_from(">BBH", data, at)
            number = command & 0x0F
            if number >= len(COMMAND_SIZES) or COMMAND_SIZES[number] == 0:
                return
            size = COMMAND_SIZES[number]
            if at + size > len(data):
                return
            if number in DATA_LENGTH_AT:
                (length,) = struct.unpack_from(">H", data, at + DATA_LENGTH_AT[number])
                size += length
            if number == VERIFY_CONNECT and self.state == "connecting":
                outgoing_peer, _incoming_session, outgoing_session = struct.unpack_from(">HBB", data, at + 4)
                self.peer_id = outgoing_peer
                self.session = outgoing_session
                self.state = "connected"
            elif number == DISCONNECT:
                self.state = "gone"
            if command & ACK_FLAG:
                self.acks.append((channel, sequence, sent))
            at += size

    def junk(self, pool):
        self.sequence = (self.sequence + 1) & 0xFFFF
        length = random.randrange(1, 120)
        start = random.randrange(0, len(pool) - length)
        command = struct.pack(">BBHH", SEND_RELIABLE | ACK_FLAG, 1, self.sequence, length) + pool[start:start + length]
        self.send(self.take_acks() + command)


def main():
    port, count, rate, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    first_id = int(sys.argv[5]) if len(sys.argv) > 5 else 100000
    joining = float(sys.argv[6]) if len(sys.argv) > 6 else 0.0
    gap = len(sys.argv) > 7 and sys.argv[7] == "gap"
    address = ("127.0.0.1", port)
    peers = [Peer(address, first_id + i) for i in range(count)]
    for p in peers:
        p.sequence = 1 if gap else 0
    by_fd = {p.sock.fileno(): p for p in peers}
    poller = select.poll()
    for p in peers:
        poller.register(p.sock, select.POLLIN)
    pool = os.urandom(1 << 16)

    # Peer i asks to connect at i / count of the joining time (again each
    # second until it is answered, as ENet would), and sends junk at the
    # rate from its connection on, whatever the loop's pace.
    start = time.monotonic()
    end = start + joining + seconds
    asked = [None] * count
    since = [None] * count
    done = [0] * count
    sent = 0
    while True:
        now = time.monotonic()
        if now >= end:
            break
        for i, p in enumerate(peers):
            if p.state == "connecting":
                due = start + joining * i / count
                if now >= due and (asked[i] is None or now - asked[i] >= 1):
                    p.connect()
                    asked[i] = now
                continue
            if since[i] is None:
                since[i] = now
            target = int((now - since[i]) * rate) + 1
            while done[i] < target:
                p.junk(pool)
                done[i] += 1
                sent += 1
        for fd, _ in poller.poll(0):
            by_fd[fd].receive()
        for p in peers:
            while p.acks:
                p.send(p.take_acks())
        time.sleep(0.001)
    print("connected", sum(1 for t in since if t is not None), flush=True)
    print("sent", sent, flush=True)
    print("disconnected", sum(1 for p in peers if p.state == "gone"), flush=True)


if __name__ == "__main__":
    main()
