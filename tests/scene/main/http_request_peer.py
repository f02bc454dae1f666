"""Two Python http.server instances on 127.0.0.1 for the HTTPRequest tests:
prints "PORT OTHER_PORT", then serves HTTP/1.1 on both until a request for
/quit or 30 seconds pass. Both serve the same paths:

    /len         200 "hello world" with Content-Length
    /chunked     200 chunked "Wiki", "pedia"
    /empty       200 with Content-Length 0
    /r301        301 to /r302, which is a 302 to /len
    /r303 /r307  303 and 307 to /len, each with a body of its own
    /nolocation  301 without a Location line, body "none"
    /ten /eleven 200 with 10 and 11 bytes announced and sent
    /chunk10 /chunk11  the same chunked
    /chunk16m1   200 chunked, one chunk of 16 MiB and a byte (byte i is i % 251)
    /big         200 with 20000 bytes (byte i is i % 251)
    /chain/N     302 to /chain/N-1; /chain/0 is 200 "end"
    /badloc      302 to "httpx://127.0.0.1/len" (starts with "http", no scheme)
    /badport     302 to "http://127.0.0.1:70000/len"
    /badhost     302 to "http://bad host/len" (a host no request line can carry)
    /dir/rel     302 to "../len" (relative to /dir/rel: /len)
    /dir/dots    302 to "./x/../../len" (relative to /dir/dots: /len)
    /schemerel   302 to "//127.0.0.1:P/len", P this server's port
    /caps        302 to "HTTP://127.0.0.1:P/len"
    /ftp         302 to "ftp://127.0.0.1/len" (a scheme HTTPRequest does not speak)
    /relcred     302 to /headers on the same server
    /abscred/P   302 to http://127.0.0.1:P/headers (the other server)
    /headers     200, the body being the request's header lines as received
    /echo        200, the body being the method, a space and the request body
    /close       200 announcing 100 bytes, sending 10, then closing
    /notmod      304 with the Content-Length of /len, no body
    /quit        200, then both servers stop
"""
import http.server
import threading

BIG = bytes(i % 251 for i in range(20000))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body, extra=()):
        self.send_response(code)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def chunked(self, pieces):
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for p in pieces:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(p), p))
        self.wfile.write(b"0\r\n\r\n")

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0"))
        data = self.rfile.read(length) if length else b""
        p = self.path
        if p == "/len":
            self.reply(200, b"hello world")
        elif p == "/chunked":
            self.chunked([b"Wiki", b"pedia"])
        elif p == "/empty":
            self.reply(200, b"")
        elif p == "/r301":
            self.reply(301, b"moved", [("Location", "/r302")])
        elif p == "/r302":
            self.reply(302, b"found", [("Location", "/len")])
        elif p == "/r303":
            self.reply(303, b"see", [("Location", "/len")])
        elif p == "/r307":
            self.reply(307, b"tmp", [("Location", "/len")])
        elif p == "/nolocation":
            self.reply(301, b"none")
        elif p == "/ten":
            self.reply(200, b"0123456789")
        elif p == "/eleven":
            self.reply(200, b"0123456789A")
        elif p == "/chunk10":
            self.chunked([b"01234", b"56789"])
        elif p == "/chunk11":
            self.chunked([b"01234", b"56789A"])
        elif p == "/chunk16m1":
            size = 16 * 1024 * 1024 + 1
            self.chunked([(bytes(range(251)) * (size // 251 + 1))[:size]])
        elif p == "/big":
            self.reply(200, BIG)
        elif p.startswith("/chain/"):
            n = int(p[7:])
            if n == 0:
                self.reply(200, b"end")
            else:
                self.reply(302, b"", [("Location", "/chain/%d" % (n - 1))])
        elif p == "/badloc":
            self.reply(302, b"", [("Location", "httpx://127.0.0.1/len")])
        elif p == "/badport":
            self.reply(302, b"", [("Location", "http://127.0.0.1:70000/len")])
        elif p == "/badhost":
            self.reply(302, b"", [("Location", "http://bad host/len")])
        elif p == "/dir/rel":
            self.reply(302, b"", [("Location", "../len")])
        elif p == "/dir/dots":
            self.reply(302, b"", [("Location", "./x/../../len")])
        elif p == "/schemerel":
            self.reply(302, b"", [("Location", "//127.0.0.1:%d/len" % self.server.server_address[1])])
        elif p == "/caps":
            self.reply(302, b"", [("Location", "HTTP://127.0.0.1:%d/len" % self.server.server_address[1])])
        elif p == "/ftp":
            self.reply(302, b"", [("Location", "ftp://127.0.0.1/len")])
        elif p == "/relcred":
            self.reply(302, b"", [("Location", "/headers")])
        elif p.startswith("/abscred/"):
            self.reply(302, b"", [("Location", "http://127.0.0.1:%s/headers" % p[9:])])
        elif p == "/headers":
            lines = "".join("%s: %s\n" % (k, v) for k, v in self.headers.items())
            self.reply(200, lines.encode())
        elif p == "/echo":
            self.reply(200, self.command.encode() + b" " + data)
        elif p == "/notmod":
            self.send_response(304)
            self.send_header("Content-Length", "11")
            self.end_headers()
        elif p == "/close":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
        elif p == "/quit":
            self.reply(200, b"bye")
            for s in SERVERS:
                threading.Thread(target=s.shutdown).start()
        else:
            self.reply(404, b"no")

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = handle_any


SERVERS = []


def main():
    for _ in range(2):
        s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        s.daemon_threads = True
        SERVERS.append(s)
    print(SERVERS[0].server_address[1], SERVERS[1].server_address[1], flush=True)
    threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.05}) for s in SERVERS]
    for t in threads:
        t.start()
    timer = threading.Timer(30.0, lambda: [s.shutdown() for s in SERVERS])
    timer.daemon = True
    timer.start()
    for t in threads:
        t.join()
    timer.cancel()


if __name__ == "__main__":
    main()
