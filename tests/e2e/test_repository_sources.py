"""The remote repository loads from two folder sources and one HTTP source on a local server; failing
sources (HTTP errors, index bodies that end early) are logged and skipped, never merged in part.

Driven by setup/packages/tests/programs/loadsources.cpp: one line per package, "name|version|source|appname";
the log on standard error."""
import os
import unittest

import httpfault
from trmtest import env, run_windows, scratch_dir


def program():
    return os.path.join(env("TRM_BUILD_DIR"), "setup", "packages", "loadsources.exe")


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def index(packages):
    """An index text: (name, version, appname) per package, in map order."""
    items = ", ".join(f'"{n}" "{v}" "appname"={{ "{a}"}}' for n, v, a in packages)
    return f' "packages"={{[ {items}]}}'.encode()


class _RepoHandler(httpfault._Handler):
    """httpfault's modes plus indexes from server.files: /repo/<name>/... whole, /repoShort/... announcing
    the whole length and sending half, /repoCut/... chunked and cut, /repoEof/... without a length, half."""

    def _file(self, args):
        return self.server.files.get("/".join(args))

    def _mode_repo(self, request, args, query):
        body = self._file(args)
        if body is None:
            self._answer(404, b"missing\n")
        else:
            self._answer(200, body)

    def _mode_repoShort(self, request, args, query):
        body = self._file(args)
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body[: len(body) // 2])
        self.wfile.flush()
        self.close_connection = True

    def _mode_repoCut(self, request, args, query):
        body = self._file(args)
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(b"%x\r\n" % len(body) + body[: len(body) // 2])
        self.wfile.flush()
        self.close_connection = True

    def _mode_repoEof(self, request, args, query):
        body = self._file(args)
        self.send_response(200)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body[: len(body) // 2])
        self.wfile.flush()
        self.close_connection = True


class RepositorySourcesTest(unittest.TestCase):
    def setUp(self):
        self.work = scratch_dir(self)
        self.server = httpfault.FaultServer()
        self.addCleanup(self.server.stop)
        self.server._server.RequestHandlerClass = _RepoHandler
        self.server._server.files = {}

    def folder_source(self, name, packages, beta=None):
        path = os.path.join(self.work, name)
        os.makedirs(path)
        with open(os.path.join(path, "packages.inf"), "wb") as f:
            f.write(index(packages))
        if beta is not None:
            os.makedirs(os.path.join(path, "beta"))
            with open(os.path.join(path, "beta", "packages.inf"), "wb") as f:
                f.write(index(beta))
        return wine_path(path)

    def load(self, lines, *options, line_end="\r\n", last_line_end=True):
        listing = os.path.join(self.work, "sources list.inf")
        text = line_end.join(lines) + (line_end if last_line_end else "")
        with open(listing, "wb") as f:
            f.write(text.encode())
        result = run_windows(program(), *options, wine_path(listing))
        out = result.stdout.decode("utf-8", "replace").splitlines()
        log = result.stderr.decode("utf-8", "replace")
        return result.returncode, out, log

    def failures(self, log):
        return [line for line in log.splitlines() if "Failed to load packages from: " in line]

    def test_two_folders_and_an_http_source_merge_first_source_first(self):
        one = self.folder_source("one", [("a", "1.0", "one"), ("b", "2.0", "one")])
        two = self.folder_source("two", [("b", "2.0", "two"), ("d", "1.0", "two")])
        self.server._server.files["h/packages.inf"] = index([("b", "2.0", "http"), ("c", "3.0", "http")])
        http = self.server.url("/repo/h")
        code, out, log = self.load(["# remote and local", "", one, "  " + http, two], line_end="\n",
                                   last_line_end=False)
        self.assertEqual(code, 0, log)
        self.assertEqual(out, [f"a|1.0|{one}|one", f"b|2.0|{one}|one", f"c|3.0|{http}|http", f"d|1.0|{two}|two"])
        self.assertEqual(self.failures(log), [])
        self.assertEqual([r.path for r in self.server.requests], ["/repo/h/packages.inf"])

    def test_failing_and_cut_http_sources_are_logged_and_merge_nothing(self):
        one = self.folder_source("one", [("a", "1.0", "one")])
        two = self.folder_source("two", [("z", "1.0", "two")])
        self.server._server.files["h/packages.inf"] = index(
            [("b", "2.0", "cut"), ("c", "3.0", "cut"), ("e", "1.0", "cut")])
        failing = [self.server.url("/status/404"), self.server.url("/status/500"), self.server.url("/repoShort/h"),
                   self.server.url("/repoCut/h"), self.server.url("/repoEof/h"), "http://127.0.0.1:1/none"]
        secret = "http://user:hush-hush@127.0.0.1:1/private"
        code, out, log = self.load([one] + failing + [secret, two])
        self.assertEqual(code, 0, log)
        self.assertEqual(out, [f"a|1.0|{one}|one", f"z|1.0|{two}|two"])
        lines = self.failures(log)
        self.assertEqual(len(lines), len(failing) + 1, log)
        for line, source in zip(lines, failing):
            self.assertIn(f"Failed to load packages from: {source} (", line)
            self.assertIn(" E0", line)
        # A password in a source never reaches the log.
        self.assertIn("127.0.0.1:1/private", lines[-1])
        self.assertNotIn("hush-hush", log)

    def test_beta_folders_and_the_program_folder(self):
        one = self.folder_source("one", [("a", "1.0", "one")], beta=[("a", "1.1", "beta")])
        self.server._server.files["h/packages.inf"] = index([("c", "3.0", "http")])
        self.server._server.files["h/beta/packages.inf"] = index([("c", "3.1", "http beta")])
        http = self.server.url("/repo/h")
        two = self.folder_source("two", [("d", "1.0", "two")])
        code, out, log = self.load([one, http, two, "$\\no such repo"], "-b")
        self.assertEqual(code, 0, log)
        self.assertEqual(out, [f"a|1.1|{one}\\beta|beta", f"a|1.0|{one}|one", f"c|3.1|{http}/beta|http beta",
                               f"c|3.0|{http}|http", f"d|1.0|{two}|two"])
        no_beta = [line for line in log.splitlines() if "No beta repository available: " in line]
        self.assertEqual(len(no_beta), 1, log)
        self.assertIn("two\\beta\\packages.inf", no_beta[0])
        failed = self.failures(log)
        self.assertEqual(len(failed), 1, log)
        self.assertIn("\\setup\\packages\\no such repo (", failed[0])

    def test_network_share_sources_load_like_folders(self):
        # Wine reaches \\server\share through <prefix>/dosdevices/unc/<server>/<share>.
        host = os.path.join(env("TRM_WINEPREFIX"), "dosdevices", "unc", "trmhost")
        os.makedirs(host, exist_ok=True)
        share = f"share{os.getpid()}"
        os.symlink(self.work, os.path.join(host, share))
        self.addCleanup(os.remove, os.path.join(host, share))
        self.folder_source("net", [("n", "1.0", "net")], beta=[("n", "1.1", "net beta")])
        unc = f"\\\\trmhost\\{share}\\net"
        missing = f"\\\\trmhost\\{share}\\gone"
        code, out, log = self.load([missing, unc + "\\"], "-b")
        self.assertEqual(code, 0, log)
        self.assertEqual(out, [f"n|1.1|{unc}\\\\beta|net beta", f"n|1.0|{unc}\\|net"])
        failed = self.failures(log)
        self.assertEqual(len(failed), 1, log)
        self.assertIn(f"Failed to load packages from: {missing} (", failed[0])


if __name__ == "__main__":
    unittest.main()
