"""Python's http.server on 127.0.0.1 for the HTTP client tests: prints its
port, then serves HTTP/1.1 with kept-alive connections until a request for
/quit or 20 seconds pass.

    GET /hello     200 with Content-Length, "hello"
    GET /chunked   200 chunked: "Wiki", "pedia", then a trailer
    POST /echo     201 with the body sent back, and X-Seen-Length and
                   X-Seen-Host telling what the server received
    GET /no_code   the status line "HTTP/1.1" alone, then the close
    GET /short     Content-Length 10 and 5 bytes of body, then the close
    GET /quit      200, then the server stops
    HEAD /hello    the header of GET /hello (Content-Length 5), no body
    GET /not_modified  304 with the Content-Length of GET /hello, no body
    anything else  404
"""
import http.server
import threading
import time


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

    def do_GET(self):
        if self.path == "/hello":
            self.reply(200, b"hello")
        elif self.path == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.write(b"4\r\nWiki\r\n5\r\npedia\r\n0\r\nX-Trailer: done\r\n\r\n")
        elif self.path == "/no_code":
            self.wfile.write(b"HTTP/1.1\r\nContent-Length: 0\r\n\r\n")
            self.close_connection = True
        elif self.path == "/short":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello")
            self.wfile.flush()
            self.close_connection = True
        elif self.path == "/not_modified":
            self.send_response(304)
            self.send_header("Content-Length", "5")
            self.end_headers()
        elif self.path == "/quit":
            self.reply(200, b"bye")
            threading.Thread(target=self.server.shutdown).start()
        else:
            self.reply(404, b"no")

    def do_HEAD(self):
        self.send_response(200 if self.path == "/hello" else 404)
        self.send_header("Content-Length", "5" if self.path == "/hello" else "2")
        self.end_headers()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        self.reply(201, body, [("X-Seen-Length", str(length)), ("X-Seen-Host", self.headers.get("Host", ""))])


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    timer = threading.Timer(20.0, server.shutdown)
    timer.daemon = True
    timer.start()
    server.serve_forever(poll_interval=0.05)
    timer.cancel()


if __name__ == "__main__":
    main()
