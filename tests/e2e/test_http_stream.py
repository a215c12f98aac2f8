"""HTTP and HTTPS streams of the file service against local servers (httpfault.py), driven by httpclient.exe.

Every server binds a free port on 127.0.0.1 and stops itself; the program's actions are listed in
framework/platform/tests/programs/httpclient.cpp."""
import json
import os
import socket
import subprocess
import sys
import unittest
import urllib.parse

import httpfault
from trmtest import env

CERTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "certs")


def program():
    return os.path.join(env("TRM_BUILD_DIR"), "framework", "platform", "httpclient.exe")


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


# The client runs of the current test, shown with the server's requests when it fails.
runs = []


def client(*actions):
    """Runs the actions; returns (exit code, output lines). Proxies of the caller's environment stay out."""
    command = [env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), program(), *actions]
    child_env = {name: value for name, value in os.environ.items() if not name.lower().endswith("_proxy")}
    result = subprocess.run(command, capture_output=True, timeout=180, env=child_env, stdin=subprocess.DEVNULL)
    lines = result.stdout.decode("utf-8", "replace").splitlines()
    runs.append((actions, result.returncode, lines, result.stderr.decode("utf-8", "replace")))
    return result.returncode, lines


def field(lines, key):
    for line in lines:
        if line.startswith(key + " "):
            return line[len(key) + 1:]
    return None


def shown(data):
    """The program's escaping of bytes."""
    out = []
    for b in data:
        if b == 13:
            out.append("\\r")
        elif b == 10:
            out.append("\\n")
        elif b == 92:
            out.append("\\\\")
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\x%02X" % b)
    return "".join(out)


class HttpStreamTest(unittest.TestCase):
    def setUp(self):
        self.server = httpfault.FaultServer()
        self.addCleanup(self.server.stop)
        runs.clear()

    def run(self, result=None):
        # A failing test shows what each client run printed and what the server was asked.
        before = len(result.failures) + len(result.errors) if result else 0
        outcome = super().run(result)
        if result and len(result.failures) + len(result.errors) > before:
            for actions, code, lines, errors in runs:
                sys.stderr.write(f"client {' '.join(actions)}: exit code {code}\n")
                sys.stderr.write("".join(f"  | {line}\n" for line in lines + errors.splitlines()))
            for request in self.server.requests:
                sent = "with" if request.header("Authorization") else "without"
                sys.stderr.write(f"server asked: {request.method} {request.path} ({sent} authorisation)\n")
        return outcome

    def url(self, path):
        return self.server.url(path)

    @staticmethod
    def hasError(lines, kind, text):
        error = field(lines, "error")
        return error is not None and error.startswith(kind + "|") and text in error

    def assertError(self, lines, kind, text):
        error = field(lines, "error")
        self.assertIsNotNone(error, lines)
        self.assertTrue(error.startswith(kind + "|"), error)
        self.assertIn(text, error)
        return error

    def test_get_delivers_a_large_body_intact_and_then_the_end(self):
        size = 10 * 1024 * 1024
        code, lines = client("open:" + self.url(f"/data/{size}"), "md5", "read:10")
        self.assertEqual(code, 0, lines)
        self.assertEqual(field(lines, "size"), str(size))
        self.assertEqual(field(lines, "md5"), httpfault.md5_of_data(size))
        self.assertEqual(field(lines, "read"), "0 ")
        (request,) = self.server.requests
        self.assertEqual((request.method, request.path), ("GET", f"/data/{size}"))

    def test_peek_then_reads_serve_the_peeked_bytes_first(self):
        data = httpfault.data(100)
        code, lines = client("open:" + self.url("/data/100"), "peek:10", "read:4", "read:10", "read:200", "read:5")
        self.assertEqual(code, 0, lines)
        self.assertEqual(lines[:5], ["peek 10 " + shown(data[:10]), "read 4 " + shown(data[:4]),
                                     "read 6 " + shown(data[4:10]), "read 90 " + shown(data[10:]), "read 0 "])
        # The peek buffer holds 256 bytes.
        code, lines = client("open:" + self.url("/data/1000"), "peek:256", "peek:257")
        self.assertEqual(code, 1, lines)
        self.assertEqual(field(lines, "peek"), "256 " + shown(httpfault.data(256)))
        self.assertError(lines, "class Corvane::AllocatorLimitException", "")

    def test_written_bytes_make_a_post_also_when_only_the_release_sends_them(self):
        code, lines = client("open:" + self.url("/echo"), "write:abc", "body",
                             "open:" + self.url("/echo"), "write:late", "close")
        self.assertEqual(code, 0, lines)
        echoed = json.loads(field(lines, "body").replace("\\\\", "\\"))
        self.assertEqual((echoed["method"], echoed["body"]), ("POST", "abc"))
        first, second = self.server.requests
        self.assertEqual((first.method, first.body), ("POST", b"abc"))
        self.assertEqual((second.method, second.body), ("POST", b"late"))

    def test_status_at_or_above_300_raises_unless_the_check_is_off(self):
        for status in (404, 500):
            url = self.url(f"/status/{status}")
            code, lines = client("open:" + url, "body")
            self.assertEqual(code, 1, lines)
            self.assertEqual(field(lines, "error"), "class Corvane::HttpStatusException|"
                             f"HTTP unexpected status: {status} while trying to download: {url}")
        code, lines = client("open:" + self.url("/status/404"), "nostatus", "status", "body")
        self.assertEqual(code, 0, lines)
        self.assertEqual(field(lines, "status"), "404")
        self.assertEqual(field(lines, "body"), "status 404\\n")

    def test_redirects_are_followed_unless_switched_off(self):
        code, lines = client("open:" + self.url("/redirect/302/data/5"), "body",
                             "open:" + self.url("/redirect/301/data/6"), "noredirect", "nostatus", "status",
                             "get:Location", "open:" + self.url("/redirect/302/data/7"), "noredirect", "body")
        self.assertEqual(code, 1, lines)
        self.assertEqual(field(lines, "body"), shown(httpfault.data(5)))
        self.assertEqual(field(lines, "status"), "301")
        self.assertEqual(field(lines, "get"), "Location=/data/6")
        self.assertError(lines, "class Corvane::HttpStatusException", "HTTP unexpected status: 302")
        self.assertEqual([r.path for r in self.server.requests],
                         ["/redirect/302/data/5", "/data/5", "/redirect/301/data/6", "/redirect/302/data/7"])

    def test_request_headers_are_added_and_replaced(self):
        code, lines = client("open:" + self.url("/echo"), "agent:first-agent", "header:X-One:1",
                             "header:x-ONE:2", "header:X-Two:b", "header:User-Agent:replaced", "body")
        self.assertEqual(code, 0, lines)
        (request,) = self.server.requests
        names = [name.lower() for name, _ in request.headers]
        self.assertEqual(names.count("x-one"), 1, request.headers)
        self.assertEqual(names.count("user-agent"), 1, request.headers)
        self.assertIn(("X-One", "2"), request.headers)
        self.assertIn(("X-Two", "b"), request.headers)
        self.assertEqual(request.header("User-Agent"), "replaced")

    def test_reply_headers_raw_and_one_by_one(self):
        code, lines = client("open:" + self.url("/headers?X-Alpha=one&x-beta=two%20words&X-Dup=1&X-Dup=2"),
                             "rawheaders", "get:X-BETA", "get:x-dup", "get:X-None", "enum")
        self.assertEqual(code, 0, lines)
        raw = field(lines, "raw")
        self.assertTrue(raw.startswith("HTTP/1.1 200 OK\\r\\n"), raw)
        self.assertIn("X-Alpha: one\\r\\n", raw)
        self.assertTrue(raw.endswith("\\r\\n"), raw)
        self.assertEqual([line for line in lines if line.startswith("get ")],
                         ["get X-BETA=two words", "get x-dup=2", "get X-None="])
        enumerated = [line for line in lines if line.startswith("enum ")]
        self.assertIn("enum X-Alpha=one", enumerated)
        self.assertIn("enum Content-Length=8", enumerated)
        self.assertFalse(any(line.startswith("enum HTTP/") for line in enumerated), enumerated)

    def test_long_reply_headers_grow_the_query_buffer(self):
        value = "v" * 3000
        code, lines = client("open:" + self.url(f"/headers?X-Big={value}&X-After=1"), "get:X-Big", "get:X-After")
        self.assertEqual(code, 0, lines)
        self.assertEqual([line for line in lines if line.startswith("get ")],
                         [f"get X-Big={value}", "get X-After=1"])

    def test_head_has_no_body_and_disconnect_ends_the_reading(self):
        code, lines = client("open:" + self.url("/data/5000"), "method:HEAD", "start", "status", "get:Content-Length",
                             "body", "open:" + self.url("/data/100000"), "read:10", "disconnect", "read:10")
        self.assertEqual(code, 1, lines)
        self.assertEqual(field(lines, "status"), "200")
        self.assertEqual(field(lines, "get"), "Content-Length=5000")
        self.assertEqual(field(lines, "body"), "")
        self.assertEqual(field(lines, "read"), "10 " + shown(httpfault.data(10)))
        self.assertError(lines, "class Corvane::FileMsgException", "Read failed")
        self.assertEqual([r.method for r in self.server.requests], ["HEAD", "GET"])

    def test_refused_connection_and_bad_urls_raise(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            closed_port = probe.getsockname()[1]
        code, lines = client(f"open:http://127.0.0.1:{closed_port}/x", "body")
        self.assertEqual(code, 1, lines)
        self.assertError(lines, "class Corvane::FileMsgException", "SendRequest failed: Error nr: ")

        code, lines = client("direct:ftp://127.0.0.1/x", "body")
        self.assertError(lines, "class Corvane::FileOpenError", "Error nr: 1168")
        # Another scheme with a port goes out as plain HTTP.
        code, lines = client(f"direct:other://127.0.0.1:{self.server.port}/data/3", "body")
        self.assertEqual(code, 0, lines)
        self.assertEqual(field(lines, "body"), shown(httpfault.data(3)))

        code, lines = client(f"open:http://user@127.0.0.1:{self.server.port}/data/3", "body")
        self.assertError(lines, "class Corvane::FileMsgException", "Invalid identification field in the url")
        self.assertEqual(len(self.server.requests), 1)

    def test_credentials_reach_the_server_and_no_message_shows_the_password(self):
        port = self.server.port
        code, lines = client(f"open:http://bob:Pw0rd42@127.0.0.1:{port}/auth/bob/Pw0rd42", "body",
                             f"open:http://bob:Pw0rd42@127.0.0.1:{port}/status/404", "body")
        self.assertEqual(field(lines, "body"), "welcome\\n")
        error = self.assertError(lines, "class Corvane::HttpStatusException", "HTTP unexpected status: 404")
        self.assertNotIn("Pw0rd42", "\n".join(lines))
        self.assertIn(f"@127.0.0.1:{port}/status/404", error)

    def test_ten_redirects_are_followed_and_the_eleventh_fails_naming_the_url(self):
        for path in ("/chain/10", "/chainrel/10/x"):
            code, lines = client("open:" + self.url(path), "body")
            self.assertEqual(code, 0, (path, lines))
            self.assertEqual(field(lines, "body"), "chain end\\n", path)
        self.assertEqual([r.path for r in self.server.requests if r.path.startswith("/chainrel/")],
                         [f"/chainrel/{k}/x" for k in range(10, -1, -1)])
        # A loop (a location naming itself) and a chain one too long: eleven requests, then the status.
        for path, status in (("/loop/301", 301), ("/chain/11", 302)):
            before = len(self.server.requests)
            code, lines = client("open:" + self.url(path), "body")
            self.assertEqual(code, 1, (path, lines))
            self.assertError(lines, "class Corvane::HttpStatusException",
                             f"HTTP unexpected status: {status} while trying to download: {self.url(path)}")
            self.assertIn("Stopped after 10 redirects", "\n".join(lines))
            self.assertEqual(len(self.server.requests) - before, 11, path)

    def test_short_or_cut_bodies_raise_the_read_error(self):
        # A reset can reach the client while it still reads the reply's head: then
        # the request itself fails, which is as much an error as a failed read.
        for path, texts in (("/short/100000/40000", ("Read failed: Error nr: ",)),
                            ("/reset/100000/40000", ("Read failed: Error nr: ", "SendRequest failed: Error nr: "))):
            code, lines = client("open:" + self.url(path), "md5")
            self.assertEqual(code, 1, (path, lines))
            self.assertTrue(any(self.hasError(lines, "class Corvane::FileMsgException", text) for text in texts),
                            (path, lines))
            self.assertIsNone(field(lines, "size"))

    def test_a_content_length_that_is_no_byte_count_is_refused(self):
        # Not a number, negative, beyond 64 bits, too long for any buffer, another radix: the request fails
        # naming the value (cut after 40 characters), rather than reading a body of a made-up length.
        for value, named in (("abc", "abc"), ("-5", "-5"), ("18446744073709551616", "18446744073709551616"),
                             ("7" * 45, "7" * 40 + "..."), ("0x10", "0x10"), ("6 bytes", "6 bytes")):
            code, lines = client("open:" + self.url("/length?" + urllib.parse.quote(value)), "body")
            self.assertEqual(code, 1, (value, lines))
            error = self.assertError(lines, "class Corvane::FileMsgException",
                                     f'Content-Length "{named}" of the reply is not a number of bytes: Error nr: 12152')
            self.assertIsNone(field(lines, "body"), error)
        # A byte count, blanks around it or not, is read as before.
        for value in ("6", " 6 ", "006"):
            code, lines = client("open:" + self.url("/length?" + urllib.parse.quote(value)), "body")
            self.assertEqual(code, 0, (value, lines))
            self.assertEqual(field(lines, "body"), "hello\\n", value)

    def test_a_server_that_stops_answering_fails_after_the_timeout(self):
        cases = [("/stall/1000", ["timeout:2000", "md5"], "Read failed"),
                 ("/hang", ["timeout:2000", "md5"], "SendRequest failed")]
        for path, actions, text in cases:
            code, lines = client("open:" + self.url(path), *actions)
            self.assertEqual(code, 1, (path, lines))
            self.assertError(lines, "class Corvane::FileMsgException", text)
            elapsed = int(field(lines, "elapsed"))
            self.assertGreaterEqual(elapsed, 1500, (path, lines))
            self.assertLess(elapsed, 15000, (path, lines))
        # The scheme's default timeout reaches a new stream.
        code, lines = client("deftimeout:http:1500", "open:" + self.url("/stall/10"), "md5")
        self.assertError(lines, "class Corvane::FileMsgException", "Read failed")
        self.assertLess(int(field(lines, "elapsed")), 15000, lines)

    def test_a_slow_server_within_the_timeout_delivers_everything(self):
        # The timeout limits the wait for each next byte: the second body takes twice the timeout in all,
        # more than one 64 KiB read of the client would.
        for size, pause in ((8192, 200), (24576, 250)):
            code, lines = client("open:" + self.url(f"/slow/{size}/{pause}"), "timeout:3000", "md5")
            self.assertEqual(code, 0, lines)
            self.assertEqual(field(lines, "md5"), httpfault.md5_of_data(size))

    def test_proxy_settings_reach_the_request(self):
        port = self.server.port
        code, lines = client(f"defproxy:http:127.0.0.1:{port}", "open:http://made.up.invalid/data/5", "body",
                             "open:http://other.made.up.invalid/data/6", f"proxy:127.0.0.1:{port}", "body")
        self.assertEqual(code, 0, lines)
        self.assertEqual([line for line in lines if line.startswith("body ")],
                         ["body " + shown(httpfault.data(5)), "body " + shown(httpfault.data(6))])
        self.assertEqual([(r.proxied, r.host, r.path) for r in self.server.requests],
                         [(True, "made.up.invalid", "/data/5"), (True, "other.made.up.invalid", "/data/6")])

    def test_requests_bypass_the_cache(self):
        code, lines = client("open:" + self.url("/counter"), "body", "open:" + self.url("/counter"), "body")
        self.assertEqual(code, 0, lines)
        self.assertEqual([line for line in lines if line.startswith("body ")],
                         ["body count 1\\n", "body count 2\\n"])
        for request in self.server.requests:
            self.assertIsNone(request.header("If-None-Match"))
            self.assertIsNone(request.header("If-Modified-Since"))


class HttpsStreamTest(unittest.TestCase):
    def serve(self, name):
        server = httpfault.FaultServer(tls=(os.path.join(CERTS, name + ".pem"), os.path.join(CERTS, name + ".key")))
        self.addCleanup(server.stop)
        return server

    def test_trusted_test_authority_gives_an_intact_body(self):
        # The certificate authority goes into the test prefix's trusted roots (of the current user).
        server = self.serve("server")
        code, lines = client("trustca:" + wine_path(os.path.join(CERTS, "ca.der")),
                             "open:" + server.url("/data/300000"), "md5",
                             "open:" + server.url("/status/404"), "nostatus", "status")
        self.assertEqual(code, 0, lines)
        self.assertEqual(field(lines, "md5"), httpfault.md5_of_data(300000))
        self.assertEqual(field(lines, "status"), "404")

    def test_redirects_go_up_to_https_but_never_down_to_plain_http(self):
        secure = self.serve("server")
        plain = httpfault.FaultServer()
        self.addCleanup(plain.stop)
        code, lines = client("trustca:" + wine_path(os.path.join(CERTS, "ca.der")),
                             "open:" + plain.url("/goto/302?" + secure.url("/data/5")), "body",
                             "open:" + secure.url("/goto/302?" + plain.url("/data/6")), "body")
        self.assertEqual(code, 1, lines)
        self.assertEqual(field(lines, "body"), shown(httpfault.data(5)))
        error = field(lines, "error")
        self.assertTrue(error.startswith("class Corvane::FileMsgException|SendRequest failed: Error nr: 12040"),
                        error)
        self.assertEqual([r.path for r in plain.requests], ["/goto/302?" + secure.url("/data/5")])

    def test_untrusted_certificate_fails_with_the_send_error(self):
        server = self.serve("untrusted")
        code, lines = client("open:" + server.url("/data/10"), "body")
        self.assertEqual(code, 1, lines)
        error = field(lines, "error")
        self.assertTrue(error.startswith("class Corvane::FileMsgException|SendRequest failed: Error nr: "), error)
        self.assertEqual(server.requests, [])


if __name__ == "__main__":
    unittest.main()
