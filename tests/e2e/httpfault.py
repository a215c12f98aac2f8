"""A scripted HTTP(S) server on 127.0.0.1 for end-to-end tests (standard library only).

    with FaultServer() as server:                  # binds port 0; server.port, server.url("/data/10")
        ...                                        # server.requests: what arrived, in order
    FaultServer(tls=(certfile, keyfile))           # the same over TLS ("https://127.0.0.1:<port>")

Each request is recorded (method, target, path, headers, body, proxied) and answered by the first path
segment; "n" counts bytes, "ms" milliseconds, and every wait is bounded (the server stops itself):

    /data/<n>                 200, n bytes of data(n) with their Content-Length
    /status/<code>            that status; body "status <code>\\n"
    /short/<n>/<m>            200 announcing n bytes, sends m < n of them, then closes
    /cut/<m>                  200 chunked, m bytes, then closes without the final chunk
    /reset/<n>/<m>            200 announcing n bytes, sends m < n of them, then resets the connection
    /slow/<n>/<ms>            200, n bytes in 1 KiB pieces with ms between pieces
    /stall/<m>                200 announcing m + 1000 bytes, sends m, then goes silent (until stop, <= 60 s)
    /length?<value>           200 with "Content-Length: <value>" (the query, unquoted, as it is), body "hello\\n"
    /hang                     reads the request and never answers (until stop, <= 60 s)
    /redirect/<code>/<path>   that status with Location: /<path>
    /loop/<code>              that status with Location: itself
    /goto/<code>?<url>        that status with Location: <url> (the whole query, as it is)
    /chain/<k>                302 with Location: /chain/<k-1> (absolute path); /chain/0 is 200 "chain end\\n"
    /chainrel/<k>/x           302 with Location: ../<k-1>/x (relative); /chainrel/0/x is 200 "chain end\\n"
    /echo                     200, body = the request as JSON {method, target, headers, body}
    /headers?Name=Value&...   200 with those reply headers (a repeated name repeated), body "headers\\n"
    /counter                  200, body "count <k>\\n" (k = requests so far to /counter), cacheable headers
    /auth/<user>/<password>   200 "welcome\\n" with that Basic authorisation, else 401 with a challenge

Proxy: a request whose target is absolute ("GET http://made.up.invalid/data/5") is answered as for its
path and recorded with proxied = True and host = the target's host, so a made-up host name works.
data(n) is deterministic (a fixed pseudo-random 1 MiB block repeated); md5_of_data(n) is its digest.
"""
import base64
import hashlib
import json
import random
import socket
import ssl
import struct
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

_BLOCK = random.Random(20261214).randbytes(1 << 20)
_LIMIT_SECONDS = 60


def data(n, offset=0):
    """Bytes offset..offset+n of the served data stream."""
    out = bytearray()
    while n > 0:
        start = offset % len(_BLOCK)
        piece = _BLOCK[start:start + n]
        out += piece
        n -= len(piece)
        offset += len(piece)
    return bytes(out)


def md5_of_data(n):
    digest = hashlib.md5()
    for offset in range(0, n, len(_BLOCK)):
        digest.update(data(min(len(_BLOCK), n - offset), offset))
    return digest.hexdigest()


class Request:
    def __init__(self, method, target, headers, body):
        self.method = method
        self.target = target
        parsed = urllib.parse.urlsplit(target)
        self.proxied = bool(parsed.scheme)
        self.host = parsed.hostname if self.proxied else None
        self.path = parsed.path + ("?" + parsed.query if parsed.query else "")
        self.headers = headers
        self.body = body

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def __repr__(self):
        return f"Request({self.method} {self.target})"


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _record(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        request = Request(self.command, self.path, list(self.headers.items()), body)
        with self.server.lock:
            self.server.requests.append(request)
        return request

    def _answer(self, status, body=b"", headers=(), length=None):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD" and body:
            self.wfile.write(body)
        self.close_connection = True

    def _wait_for_stop(self):
        self.server.stopping.wait(_LIMIT_SECONDS)

    def _handle(self):
        request = self._record()
        parsed = urllib.parse.urlsplit(request.path)
        parts = [urllib.parse.unquote(p) for p in parsed.path.split("/")[1:]]
        mode = parts[0] if parts else ""
        try:
            getattr(self, "_mode_" + mode, self._mode_missing)(request, parts[1:], parsed.query)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = _handle

    def _mode_missing(self, request, args, query):
        self._answer(404, b"no such mode\n")

    def _mode_data(self, request, args, query):
        n = int(args[0])
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(n))
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            sent = 0
            while sent < n:
                piece = min(len(_BLOCK), n - sent)
                self.wfile.write(data(piece, sent))
                sent += piece
        self.close_connection = True

    def _mode_status(self, request, args, query):
        code = int(args[0])
        self._answer(code, f"status {code}\n".encode())

    def _mode_short(self, request, args, query):
        n, m = int(args[0]), int(args[1])
        self.send_response(200)
        self.send_header("Content-Length", str(n))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data(m))
        self.wfile.flush()
        self.close_connection = True

    def _mode_cut(self, request, args, query):
        m = int(args[0])
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        payload = data(m)
        self.wfile.write(b"%x\r\n" % (m + 1000) + payload)
        self.wfile.flush()
        self.close_connection = True

    def _mode_reset(self, request, args, query):
        n, m = int(args[0]), int(args[1])
        self.send_response(200)
        self.send_header("Content-Length", str(n))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data(m))
        self.wfile.flush()
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True

    def _mode_slow(self, request, args, query):
        n, pause = int(args[0]), int(args[1]) / 1000.0
        self.send_response(200)
        self.send_header("Content-Length", str(n))
        self.send_header("Connection", "close")
        self.end_headers()
        for offset in range(0, n, 1024):
            self.wfile.write(data(min(1024, n - offset), offset))
            self.wfile.flush()
            if self.server.stopping.wait(pause):
                break
        self.close_connection = True

    def _mode_stall(self, request, args, query):
        m = int(args[0])
        self.send_response(200)
        self.send_header("Content-Length", str(m + 1000))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data(m))
        self.wfile.flush()
        self._wait_for_stop()
        self.close_connection = True

    def _mode_length(self, request, args, query):
        self.send_response(200)
        self.send_header("Content-Length", urllib.parse.unquote(query))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(b"hello\n")
        self.close_connection = True

    def _mode_hang(self, request, args, query):
        self._wait_for_stop()
        self.close_connection = True

    def _mode_redirect(self, request, args, query):
        code = int(args[0])
        self._answer(code, b"moved\n", [("Location", "/" + "/".join(args[1:]))])

    def _mode_loop(self, request, args, query):
        self._answer(int(args[0]), b"moved\n", [("Location", request.path)])

    def _mode_goto(self, request, args, query):
        self._answer(int(args[0]), b"moved\n", [("Location", query)])

    def _chain_link(self, k, location):
        if k == 0:
            self._answer(200, b"chain end\n")
        else:
            self._answer(302, b"moved\n", [("Location", location)])

    def _mode_chain(self, request, args, query):
        k = int(args[0])
        self._chain_link(k, f"/chain/{k - 1}")

    def _mode_chainrel(self, request, args, query):
        k = int(args[0])
        self._chain_link(k, f"../{k - 1}/{args[1]}")

    def _mode_echo(self, request, args, query):
        text = json.dumps({"method": request.method, "target": request.target,
                           "headers": request.headers, "body": request.body.decode("latin-1")})
        self._answer(200, text.encode())

    def _mode_headers(self, request, args, query):
        pairs = urllib.parse.parse_qsl(query, keep_blank_values=True)
        self._answer(200, b"headers\n", pairs)

    def _mode_counter(self, request, args, query):
        with self.server.lock:
            self.server.counter += 1
            count = self.server.counter
        self._answer(200, f"count {count}\n".encode(),
                     [("Cache-Control", "public, max-age=3600"), ("Expires", "Thu, 01 Jan 2099 00:00:00 GMT"),
                      ("Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"), ("ETag", '"fixed"')])

    def _mode_auth(self, request, args, query):
        expected = "Basic " + base64.b64encode(f"{args[0]}:{args[1]}".encode()).decode()
        if request.header("Authorization") == expected:
            self._answer(200, b"welcome\n")
        else:
            self._answer(401, b"who are you\n", [("WWW-Authenticate", 'Basic realm="test"')])


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, tls):
        super().__init__(("127.0.0.1", 0), _Handler)
        self.lock = threading.Lock()
        self.requests = []
        self.counter = 0
        self.stopping = threading.Event()
        self.tls = None
        if tls:
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls.load_cert_chain(*tls)

    def get_request(self):
        sock, address = super().get_request()
        if self.tls:
            sock.settimeout(_LIMIT_SECONDS)
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        pass


class FaultServer:
    """The server in a background thread; stop() (or leaving the with block) ends it and every open answer."""

    def __init__(self, tls=None):
        self._server = _Server(tls)
        self.port = self._server.server_address[1]
        self.scheme = "https" if tls else "http"
        self._thread = threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.1},
                                        daemon=True)
        self._thread.start()

    def url(self, path, host="127.0.0.1"):
        return f"{self.scheme}://{host}:{self.port}{path}"

    @property
    def requests(self):
        with self._server.lock:
            return list(self._server.requests)

    def stop(self):
        self._server.stopping.set()
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


if __name__ == "__main__":
    # A manual run: serve until interrupted (or 10 minutes), printing the port.
    with FaultServer() as server:
        print(server.url("/"), flush=True)
        try:
            time.sleep(600)
        except KeyboardInterrupt:
            pass
