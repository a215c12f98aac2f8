"""trmsetup -A: the request it sends to a local TCP server and the reply it relays, against Python servers
on the address the client picks (::1, since IPv6 sockets work here)."""
import os
import re
import socket
import threading
import unittest

from trmtest import env, run_windows

# The framework's long message of an exception: "<function>(<line>): Exception: <message> (<class>, ...)".
ERROR_LINE = re.compile(rb"^\S+\(\d+\): Exception: .+$")


def trmsetup(*args, **kwargs):
    return run_windows(env("TRM_TRMSETUP_EXE"), *args, **kwargs)


def error_lines(stderr):
    """The lines of standard error that are not log records."""
    return [line for line in stderr.split(b"\n") if ERROR_LINE.match(line.rstrip(b"\r"))]


class OneShotServer:
    """Accepts one connection on ::1, reads the request up to its empty line, answers and closes."""

    def __init__(self, reply=b""):
        self.reply = reply
        self.listener = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        self.listener.bind(("::1", 0))
        self.listener.listen(4)
        # Accepts in short turns, so that stop() ends a server that nobody called.
        self.listener.settimeout(0.1)
        self.port = self.listener.getsockname()[1]
        self.request = None
        self.connections = 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
                break
            except socket.timeout:
                if self.stopping.is_set():
                    return
        self.connections += 1
        connection.settimeout(300)
        with connection:
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = connection.recv(4096)
                if not chunk:
                    break
                data += chunk
            self.request = data
            connection.sendall(self.reply)

    def stop(self):
        """Ends the server; a connection that came in before is still served."""
        self.stopping.set()
        self.thread.join(timeout=300)
        self.listener.close()


class RelayTest(unittest.TestCase):
    def server(self, reply=b""):
        server = OneShotServer(reply)
        self.addCleanup(server.stop)
        return server

    def test_request_is_the_environment_then_the_command_line_and_the_reply_comes_back_unchanged(self):
        reply = bytes(range(256)) + b"\x00\xff\xfe not UTF-8 \xc3\x28 end\r\n"
        server = self.server(reply)
        extra = {"TRM_RELAY_b": "second", "trm_relay_A": "first value", "TRM_RELAY_C": "x=y"}
        result = trmsetup("-A", str(server.port), "prog", "an argument", "plain", 'say "hi"', "",
                          extra_env=extra)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, reply)
        self.assertEqual(error_lines(result.stderr), [])

        request = server.request
        self.assertTrue(request.endswith(b"\r\n\r\n"), request)
        lines = request[:-4].split(b"\r\n")
        self.assertEqual(lines[-1], b'prog "an argument" plain "say \\"hi\\"" ""')
        env_lines = lines[:-1]
        self.assertTrue(all(line.startswith(b"set ") and b"=" in line for line in env_lines), env_lines)
        names = [line[4:].split(b"=", 1)[0] for line in env_lines]
        folded = [name.upper() for name in names]  # a-z folded to A-Z, as the order of names does
        self.assertEqual(folded, sorted(folded))
        mine = [line for line in env_lines if line[4:].upper().startswith(b"TRM_RELAY_")]
        self.assertEqual(mine, [b"set trm_relay_A=first value", b"set TRM_RELAY_b=second",
                                b"set TRM_RELAY_C=x=y"])

    def test_every_item_after_the_letter_belongs_to_the_relay(self):
        server = self.server(b"ok")
        result = trmsetup("-A", str(server.port), "-x", "--rm", "-V")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"ok")
        self.assertTrue(server.request.endswith(b"\r\n-x --rm -V\r\n\r\n"), server.request)

    def test_no_server_is_one_error_line_and_exit_code_1(self):
        probe = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        probe.bind(("::1", 0))
        port = probe.getsockname()[1]
        probe.close()
        result = trmsetup("-A", str(port), "prog")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout, b"")
        errors = error_lines(result.stderr)
        self.assertEqual(len(errors), 1, result.stderr)
        self.assertIn(b"Network I/O error: unable connect - Error nr: 10061 - ", errors[0])

    def test_missing_items_are_one_error_line_and_exit_code_1(self):
        server = self.server()
        for args in (["-A"], ["-A", str(server.port)]):
            with self.subTest(args=args):
                result = trmsetup(*args)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stdout, b"")
                errors = error_lines(result.stderr)
                self.assertEqual(len(errors), 1, result.stderr)
                self.assertIn(b"Iterator has no more objects of given type: 'class Corvane::ConstStringT<wchar_t>'",
                              errors[0])
        # The port alone: the connection was made and closed without a request.
        server.stop()
        self.assertEqual(server.connections, 1)
        self.assertEqual(server.request, b"")

    def test_an_item_with_a_line_break_is_refused_before_connecting(self):
        server = self.server()
        for item in ("a\r\nset PATH=C:\\evil", "b\nc"):
            with self.subTest(item=item):
                result = trmsetup("-A", str(server.port), "prog", item)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stdout, b"")
                errors = error_lines(result.stderr)
                self.assertEqual(len(errors), 1, result.stderr)
                self.assertIn(b"Invalid parameter 3: '", errors[0])
        server.stop()
        self.assertEqual(server.connections, 0)

    def test_an_environment_value_with_a_line_break_is_refused_before_connecting(self):
        # Such a value would end the request early and add lines of its own; the error names the variable.
        server = self.server()
        for value in ("a\r\nset PATH=C:\\evil", "b\nc", "d\re"):
            with self.subTest(value=value):
                # Without the refusal the request would reach the server, which serves one connection only.
                result = trmsetup("-A", str(server.port), "prog", extra_env={"TRM_RELAY_BROKEN": value},
                                  timeout=60)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stdout, b"")
                errors = error_lines(result.stderr)
                self.assertEqual(len(errors), 1, result.stderr)
                self.assertIn(b"Environment variable 'TRM_RELAY_BROKEN' holds a line break", errors[0])
        server.stop()
        self.assertEqual(server.connections, 0)

    def test_a_port_is_1_to_65535_in_plain_digits(self):
        # The resolver would take a sign, blanks or a number beyond 65535 (cut to 16 bits) as well.
        server = self.server(b"ok")
        for port in (str(server.port + 65536), "+" + str(server.port), " " + str(server.port),
                     str(server.port) + " ", "0", "65536", "", "0x50", "http"):
            with self.subTest(port=port):
                result = trmsetup("-A", port, "prog", timeout=60)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stdout, b"")
                errors = error_lines(result.stderr)
                self.assertEqual(len(errors), 1, result.stderr)
                self.assertIn(f"Invalid parameter 1: '{port}'".encode(), errors[0])
        self.assertEqual(server.connections, 0)
        result = trmsetup("-A", str(server.port), "prog")
        self.assertEqual((result.returncode, result.stdout), (0, b"ok"), result.stderr)


if __name__ == "__main__":
    unittest.main()
