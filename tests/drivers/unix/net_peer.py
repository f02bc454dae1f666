"""Small loopback peers for the socket tests. Each listens on port 0 of the
loopback address of the family asked for, prints its port on the first line,
does one job and exits; every wait has a time limit, so a peer never outlives
a failed test by more than a few seconds.

    net_peer.py tcp_send_close 4|6 COUNT   accept one client, send COUNT bytes, close
    net_peer.py tcp_silent 4|6 SECONDS     accept one client, send and read nothing,
                                           close when it goes or SECONDS pass
    net_peer.py tcp_echo 4|6               accept one client, echo until it closes
    net_peer.py tcp_close 4|6              accept one client and close at once
    net_peer.py tcp_trickle 4|6 SECONDS HEX [HEAD]
                                           accept one client, send the bytes of HEAD (hex)
                                           at once, then those of HEX one at a time SECONDS
                                           apart (all at once for 0), then read nothing
                                           until the client goes
    net_peer.py tcp_drain 4|6 FIRST SECONDS BYTES
                                           accept one client on a small receive buffer;
                                           FIRST seconds after its first bytes come, and
                                           then every SECONDS, read at most BYTES, until
                                           it goes
    net_peer.py udp_echo 4|6               answer each datagram with its bytes reversed,
                                           and an empty datagram after the first; stop
                                           on b"stop", print what it saw
"""
import select
import socket
import sys
import time

LIMIT = 10.0


def pattern(count):
    return bytes(i % 251 for i in range(count))


def listener(family, kind):
    fam = socket.AF_INET if family == "4" else socket.AF_INET6
    host = "127.0.0.1" if family == "4" else "::1"
    s = socket.socket(fam, kind)
    s.settimeout(LIMIT)
    if kind == socket.SOCK_STREAM:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((host, 0))
    if kind == socket.SOCK_STREAM:
        s.listen(1)
    print(s.getsockname()[1], flush=True)
    return s


def accept_one(family, receive_buffer=0):
    s = listener(family, socket.SOCK_STREAM)
    if receive_buffer:
        # Set before the connection comes, so that it starts with this window.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    conn, _ = s.accept()
    conn.settimeout(LIMIT)
    s.close()
    return conn


def wait_for_close(conn, seconds):
    """Whether the client went within SECONDS; what it sent is left unread."""
    waiter = select.poll()
    waiter.register(conn, select.POLLRDHUP)
    return bool(waiter.poll(seconds * 1000))


def main():
    mode, family = sys.argv[1], sys.argv[2]
    if mode == "tcp_send_close":
        conn = accept_one(family)
        conn.sendall(pattern(int(sys.argv[3])))
        conn.shutdown(socket.SHUT_WR)
        # Let the client read everything before the socket goes.
        try:
            while conn.recv(4096):
                pass
        except OSError:
            pass
        conn.close()
    elif mode == "tcp_silent":
        # Reads nothing: waits until the client goes or the time is up.
        conn = accept_one(family)
        waiter = select.poll()
        waiter.register(conn, select.POLLRDHUP)
        waiter.poll(float(sys.argv[3]) * 1000)
        conn.close()
    elif mode == "tcp_echo":
        conn = accept_one(family)
        total = 0
        while True:
            data = conn.recv(65536)
            if not data:
                break
            total += len(data)
            conn.sendall(data)
        conn.close()
        print("echoed", total, flush=True)
    elif mode == "tcp_trickle":
        conn = accept_one(family)
        interval, data = float(sys.argv[3]), bytes.fromhex(sys.argv[4])
        head = bytes.fromhex(sys.argv[5]) if len(sys.argv) > 5 else b""
        try:
            conn.sendall(head)
            if interval <= 0:
                conn.sendall(data)
            else:
                for i in range(len(data)):
                    if i and wait_for_close(conn, interval):
                        break
                    conn.sendall(data[i:i + 1])
            wait_for_close(conn, LIMIT)
        except OSError:
            pass
        conn.close()
    elif mode == "tcp_drain":
        conn = accept_one(family, 16384)
        first, interval, count = float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
        end = time.monotonic() + LIMIT
        select.select([conn], [], [], LIMIT)
        time.sleep(first)
        try:
            while time.monotonic() < end and conn.recv(count):
                time.sleep(interval)
        except OSError:
            pass
        conn.close()
    elif mode == "tcp_close":
        conn = accept_one(family)
        conn.close()
    elif mode == "udp_echo":
        s = listener(family, socket.SOCK_DGRAM)
        seen = 0
        while True:
            data, addr = s.recvfrom(65536)
            if data == b"stop":
                break
            s.sendto(data[::-1], addr)
            if seen == 0:
                s.sendto(b"", addr)
            seen += 1
        print("seen", seen, flush=True)
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    try:
        main()
    except socket.timeout:
        sys.exit("timed out")
