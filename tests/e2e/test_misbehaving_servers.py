"""trmsetup against HTTP repositories that misbehave: servers that stop sending halfway, trickle or never
end (run with trmsetup-shortwait, the same program with a 3-second time-out and rate window instead of
60 s and a 1 MiB index limit instead of 512 MiB), redirect loops, and connections cut during a download. Every failure ends its attempt, the download's retries and the
source list's "Failed to load packages from" apply, and the error names what failed."""
import os
import re
import time
import unittest

import trmrepo
from trmrepo import Package, bat, wine_path
from trmtest import env, run_windows, scratch_dir


def shortwait():
    return os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", "trmsetup-shortwait.exe")


def package(name):
    return Package(name, "1.0", files={"inst.bat": bat(f'@echo {name}>"%~1\\{name}.txt"')}, install="inst.bat")


class MisbehavingServers(unittest.TestCase):
    def setUp(self):
        self.root = scratch_dir(self)
        self.inst = os.path.join(self.root, "inst")
        os.makedirs(self.inst)
        self.http = trmrepo.HttpRepository()
        self.addCleanup(self.http.stop)

    def sources(self, *urls):
        with open(os.path.join(self.inst, "sources.inf"), "wb") as f:
            f.write(b"".join(url.encode() + b"\r\n" for url in urls))

    def install(self, program, name):
        begun = time.monotonic()
        result = run_windows(program, "-T", wine_path(self.inst), "-i", name, timeout=150)
        return result, time.monotonic() - begun

    def installed(self):
        path = os.path.join(self.inst, "packages.inf")
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    def assert_failed_download(self, result, error, url):
        """Exit code -1; the one "!" line names the package and the URL first, then the stream's own
        error."""
        self.assertEqual(result.returncode, 255, result.stdout + result.stderr)
        out = result.stdout.decode("utf-8", "replace")
        self.assertTrue(out.startswith(f"!Package 'p 1.0': download from '{url}' failed, because: " + error), out)
        self.assertTrue(out.endswith("\r\n"), out)
        self.assertEqual(out.count("\n"), 1, out)
        # System errors read their meaning, the network's too (timed out, connection aborted).
        self.assertNotIn("<n/a>", out)
        log = result.stderr.decode("utf-8", "replace")
        self.assertEqual(log.count("Download exception ("), 2, log)
        self.assertNotIn(b'"p" "1.0"', self.installed())
        self.assertFalse(os.path.exists(os.path.join(self.inst, "p.txt")))

    def test_a_server_that_stops_sending_ends_each_attempt_after_the_time_out(self):
        self.sources(self.http.add("one", [package("p")]))
        self.http.fault("one/p-1.0.zip", "stall")
        result, took = self.install(shortwait(), "p")
        self.assert_failed_download(result, "Read failed: Error nr: ", self.http.url("one/p-1.0.zip"))
        self.assertEqual(len(self.http.requests_of("one/p-1.0.zip")), 3)
        # Three attempts of about 3 s each and the pauses of 1 s and 6 s: far less than one 60 s wait.
        self.assertLess(took, 60, result.stderr)

    def test_an_index_that_stalls_is_skipped_and_the_next_source_loads(self):
        stalled = self.http.add("one", [package("other")])
        self.http.fault("one/packages.inf", "stall")
        self.sources(stalled, self.http.add("two", [package("p")]))
        result, took = self.install(shortwait(), "p")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        log = result.stderr.decode("utf-8", "replace")
        self.assertIn(f"Failed to load packages from: {stalled} (Read failed: Error nr: ", log)
        self.assertIn(b'"p" "1.0"', self.installed())
        self.assertLess(took, 60, log)

    def test_indexes_that_never_end_are_stopped_and_the_next_source_loads(self):
        # One index streams blanks as fast as it can, one trickles them: neither ever ends.
        endless = self.http.add("one", [package("other")])
        self.http.fault("one/packages.inf", "endless")
        trickle = self.http.add("two", [package("other")])
        self.http.fault("two/packages.inf", "trickle")
        self.sources(endless, trickle, self.http.add("three", [package("p")]))
        result, took = self.install(shortwait(), "p")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr[-3000:])
        log = result.stderr.decode("utf-8", "replace")
        self.assertIn(f"Failed to load packages from: {endless} (Stopped reading '{endless}/packages.inf': it "
                      "sent more than 1048576 bytes)", log)
        self.assertRegex(log, re.escape(f"Failed to load packages from: {trickle} (Stopped reading "
                                        f"'{trickle}/packages.inf': it sent ") +
                         r"\d+ bytes in \d+ s, less than 1024 bytes a second\)")
        self.assertIn(b'"p" "1.0"', self.installed())
        self.assertLess(took, 60, log)

    def test_a_download_that_trickles_is_stopped_at_each_attempt(self):
        self.sources(self.http.add("one", [package("p")]))
        self.http.fault("one/p-1.0.zip", "trickle")
        result, took = self.install(shortwait(), "p")
        url = self.http.url("one/p-1.0.zip")
        self.assert_failed_download(result, f"Stopped reading '{url}': it sent ", url)
        self.assertIn(" bytes a second", result.stdout.decode())
        self.assertEqual(len(self.http.requests_of("one/p-1.0.zip")), 3)
        # Three attempts of about 3 s each and the pauses of 1 s and 6 s.
        self.assertLess(took, 60, result.stderr)

    def test_redirect_loops_end_as_failures_of_their_source_and_download(self):
        # The index of the first source and the archive of the second answer with their own location.
        looping = self.http.add("one", [package("other")])
        self.http.fault("one/packages.inf", "loop")
        self.sources(looping, self.http.add("two", [package("p")]))
        self.http.fault("two/p-1.0.zip", "loop")
        result, _ = self.install(env("TRM_TRMSETUP_EXE"), "p")
        url = self.http.url("two/p-1.0.zip")
        self.assert_failed_download(result, f"HTTP unexpected status: 302 while trying to download: {url}", url)
        self.assertIn("Stopped after 10 redirects", result.stdout.decode())
        log = result.stderr.decode("utf-8", "replace")
        self.assertIn(f"Failed to load packages from: {looping} (HTTP unexpected status: 302 while trying to "
                      f"download: {looping}/packages.inf)", log)
        self.assertEqual(len(self.http.requests_of("one/packages.inf")), 11)
        self.assertEqual(len(self.http.requests_of("two/p-1.0.zip")), 3 * 11)

    def test_a_connection_cut_during_a_download_names_the_package_and_the_url(self):
        self.sources(self.http.add("one", [package("p")]))
        self.http.fault("one/p-1.0.zip", "reset")
        result, _ = self.install(env("TRM_TRMSETUP_EXE"), "p")
        out = result.stdout.decode("utf-8", "replace")
        # A reset may reach the client while it still reads the reply's head: the request itself fails.
        first = "SendRequest failed: " if "because: SendRequest failed: " in out else "Read failed: "
        self.assert_failed_download(result, first, self.http.url("one/p-1.0.zip"))


if __name__ == "__main__":
    unittest.main()
