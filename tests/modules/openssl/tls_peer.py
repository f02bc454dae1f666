"""Certificates and servers for the TLS tests, all on loopback.

    tls_peer.py mint DIR          make a test CA, a second CA and one leaf
                                  certificate per case (DIR/NAME.crt and
                                  DIR/NAME.key), signed with the openssl tool
    tls_peer.py sni DIR COUNT     serve DIR/san.crt on 127.0.0.1 for COUNT
                                  handshakes; print the port, then for each
                                  handshake "SNI <name>" or "SNI -" when the
                                  client sent no server name
    tls_peer.py drip DIR SECONDS COUNT
                                  serve DIR/san.crt on 127.0.0.1 for one client;
                                  print the port; after the handshake send one
                                  record of COUNT bytes a byte at a time,
                                  SECONDS apart, then wait for the client to go

    tls_peer.py cut DIR           serve DIR/san.crt on 127.0.0.1 for one client;
                                  print the port; read one HTTP request, answer
                                  with a 200 announcing 100 bytes of body and
                                  send 10 of them, then close the connection

Every wait has a time limit, so a server never outlives a failed test by more
than a few seconds.
"""
import os
import select
import socket
import ssl
import subprocess
import sys

LIMIT = 10.0


def run(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def der_len(n):
    if n < 128:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def san_with_nul(name):
    """A subjectAltName holding one dNSName whose bytes include a NUL."""
    dns = b"\x82" + der_len(len(name)) + name
    return (b"\x30" + der_len(len(dns)) + dns).hex()


# name: (subject, extension lines or None, signing CA, days)
CASES = {
    "san": ("/CN=other.tarvo.test", ["subjectAltName=DNS:localhost,DNS:sni.tarvo.test"], "ca", 30),
    "san_mismatch_cn_match": ("/CN=localhost", ["subjectAltName=DNS:other.tarvo.test"], "ca", 30),
    "cn_only": ("/CN=localhost", None, "ca", 30),
    "wildcard": ("/CN=wildcard", ["subjectAltName=DNS:*.tarvo.test"], "ca", 30),
    "wrong_ca": ("/CN=localhost", ["subjectAltName=DNS:localhost"], "other_ca", 30),
    "expired": ("/CN=localhost", ["subjectAltName=DNS:localhost"], "ca", -1),
    "nul_san": ("/CN=localhost", ["subjectAltName=DER:" + san_with_nul(b"localhost\x00.evil.test")], "ca", 30),
    "ip_only_san": ("/CN=127.0.0.1", ["subjectAltName=IP:127.0.0.1"], "ca", 30),
    "ip_and_dns_san": ("/CN=tarvo.test", ["subjectAltName=DNS:localhost,IP:127.0.0.2,IP:::1"], "ca", 30),
}


def mint(directory):
    os.makedirs(directory, exist_ok=True)
    for ca in ("ca", "other_ca"):
        run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-sha256", "-days", "30",
            "-subj", "/CN=Tarvo Test " + ca, "-keyout", f"{directory}/{ca}.key", "-out", f"{directory}/{ca}.crt")
    for serial, (name, (subject, ext, ca, days)) in enumerate(CASES.items(), start=2):
        key, csr, crt = (f"{directory}/{name}.{x}" for x in ("key", "csr", "crt"))
        run("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", subject, "-keyout", key, "-out", csr)
        args = ["x509", "-req", "-in", csr, "-CA", f"{directory}/{ca}.crt", "-CAkey", f"{directory}/{ca}.key",
                "-set_serial", str(serial), "-sha256", "-days", str(days), "-out", crt]
        if ext:
            ext_path = f"{directory}/{name}.ext"
            with open(ext_path, "w") as f:
                f.write("\n".join(ext) + "\n")
            args += ["-extfile", ext_path]
        run(*args)
    print("minted", flush=True)


def sni(directory, count):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(f"{directory}/san.crt", f"{directory}/san.key")
    seen = []
    context.sni_callback = lambda sock, name, ctx: seen.append(name)
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.settimeout(LIMIT)
    s.bind(("127.0.0.1", 0))
    s.listen(4)
    print(s.getsockname()[1], flush=True)
    for _ in range(count):
        conn, _ = s.accept()
        conn.settimeout(LIMIT)
        seen.clear()
        try:
            with context.wrap_socket(conn, server_side=True) as tls:
                tls.sendall(b"ok")
                tls.recv(16)
        except (ssl.SSLError, OSError):
            pass
        name = seen[0] if seen and seen[0] else "-"
        print("SNI", name, flush=True)
    s.close()


def one_client():
    """Listens on 127.0.0.1, prints the port and gives the first client's
    connection; the port is closed then."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(LIMIT)
    s.bind(("127.0.0.1", 0))
    s.listen(1)
    print(s.getsockname()[1], flush=True)
    conn, _ = s.accept()
    conn.settimeout(LIMIT)
    s.close()
    return conn


def drip(directory, interval, count):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(f"{directory}/san.crt", f"{directory}/san.key")
    context.num_tickets = 0  # nothing after the handshake but the one record
    conn = one_client()
    # The library works on memory, so that the record's bytes are ours to pace.
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_side=True)
    try:
        while True:
            try:
                tls.do_handshake()
                break
            except ssl.SSLWantReadError:
                conn.sendall(outgoing.read())
                data = conn.recv(65536)
                if not data:
                    return
                incoming.write(data)
        conn.sendall(outgoing.read())
        tls.write(b"x" * count)
        record = outgoing.read()
        waiter = select.poll()
        waiter.register(conn, select.POLLRDHUP)
        for i in range(len(record)):
            if i and waiter.poll(interval * 1000):
                break  # the client went
            conn.sendall(record[i:i + 1])
        waiter.poll(LIMIT * 1000)
    except (ssl.SSLError, OSError):
        pass
    conn.close()


def cut(directory):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(f"{directory}/san.crt", f"{directory}/san.key")
    conn = one_client()
    try:
        with context.wrap_socket(conn, server_side=True) as tls:
            asked = b""
            while b"\r\n\r\n" not in asked:
                data = tls.recv(4096)
                if not data:
                    return
                asked += data
            tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")
    except (ssl.SSLError, OSError):
        pass


def main():
    if sys.argv[1] == "mint":
        mint(sys.argv[2])
    elif sys.argv[1] == "sni":
        sni(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "drip":
        drip(sys.argv[2], float(sys.argv[3]), int(sys.argv[4]))
    elif sys.argv[1] == "cut":
        cut(sys.argv[2])


if __name__ == "__main__":
    main()
