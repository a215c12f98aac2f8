"""The sample repository that the build zips (samples/repo): trmsetup indexes it and installs from it."""
import os
import resource
import shutil
import signal
import subprocess
import time
import unittest

from trmrepo import zip_bytes
from trmtest import env, run_windows, scratch_dir


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def trmsetup(*args):
    return run_windows(env("TRM_TRMSETUP_EXE"), *args)


class SampleRepository(unittest.TestCase):
    def repository(self):
        built = os.path.join(env("TRM_BUILD_DIR"), "samples", "repo")
        repo = os.path.join(scratch_dir(self), "repo")
        os.makedirs(repo)
        for name in sorted(os.listdir(built)):
            if name.endswith(".zip"):
                shutil.copy(os.path.join(built, name), repo)
        return repo

    def test_index_lists_every_archive_once_and_is_stable(self):
        repo = self.repository()
        self.assertEqual(sorted(os.listdir(repo)), ["greetlib-1.0.zip", "hello-1.0.zip", "notes-2.0.zip"])
        first = trmsetup("-P", win(repo))
        self.assertEqual(first.returncode, 0, first.stdout + first.stderr)
        for archive in ("greetlib-1.0.zip", "hello-1.0.zip", "notes-2.0.zip"):
            self.assertIn(f"Package: {archive} size: ".encode(), first.stdout)
        with open(os.path.join(repo, "packages.inf"), "rb") as f:
            index = f.read()
        self.assertIn(b'"hello" "1.0"', index)
        self.assertIn(b'"greetlib (>= 1.0)"', index)
        second = trmsetup("-P", win(repo))
        self.assertEqual(second.returncode, 0)
        with open(os.path.join(repo, "packages.inf"), "rb") as f:
            self.assertEqual(f.read(), index)

    def test_folder_without_archives_gets_an_empty_index(self):
        repo = os.path.join(scratch_dir(self), "empty")
        os.makedirs(repo)
        with open(os.path.join(repo, "readme.zip.bak"), "wb") as f:
            f.write(b"not an archive")
        result = trmsetup("-P", win(repo))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(b"Package: ", result.stdout)
        self.assertTrue(os.path.exists(os.path.join(repo, "packages.inf")))

    def test_install_from_the_sample_repository(self):
        repo = self.repository()
        self.assertEqual(trmsetup("-P", win(repo)).returncode, 0)
        inst = os.path.join(scratch_dir(self), "inst")
        os.makedirs(inst)
        with open(os.path.join(inst, "sources.inf"), "wb") as f:
            f.write(win(repo).encode() + b"\r\n")
        result = trmsetup("-p", "-T", win(inst), "-i", "hello", "notes")
        if b"is not available in this build" in result.stdout:
            self.skipTest("the install command has not landed in this build")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        lines = result.stdout.split(b"\r\n")
        self.assertEqual(lines[0], b"W")
        for name in (b"greetlib", b"hello", b"notes"):
            self.assertIn(b"I" + name, lines)
        with open(os.path.join(inst, "bin", "hello.cmd"), "rb") as f:
            self.assertIn(b"greeting.txt", f.read())
        with open(os.path.join(inst, "lib", "greeting.txt"), "rb") as f:
            self.assertEqual(f.read(), b"Hello from the trmsetup sample repository!\r\n")
        with open(os.path.join(inst, "doc", "installed.log"), "rb") as f:
            self.assertEqual(f.read(), b"notes installed\r\n")
        with open(os.path.join(inst, "packages.inf"), "rb") as f:
            state = f.read()
        for package in (b'"greetlib" "1.0"', b'"hello" "1.0"', b'"notes" "2.0"'):
            self.assertIn(package, state)

    def test_a_manifest_of_megabytes_is_read_in_one_pass(self):
        # Read a byte per file access, 8 MiB took minutes; buffered, the whole command takes seconds.
        repo = os.path.join(scratch_dir(self), "big")
        os.makedirs(repo)
        name = "x" * (8 << 20)
        manifest = f"[package]\r\nname=big\r\nversion=1.0\r\nappName={name}\r\n"
        with open(os.path.join(repo, "big-1.0.zip"), "wb") as f:
            f.write(zip_bytes({"control.ini": manifest.encode()}))
        begun = time.monotonic()
        result = run_windows(env("TRM_TRMSETUP_EXE"), "-P", win(repo), timeout=100)
        took = time.monotonic() - begun
        self.assertEqual(result.returncode, 0, result.stdout[-2000:] + result.stderr[-2000:])
        self.assertLess(took, 60)
        with open(os.path.join(repo, "packages.inf"), "rb") as f:
            self.assertIn(b'"appname"={ "' + name.encode() + b'"}', f.read())

    def test_an_index_write_that_fails_keeps_the_old_index(self):
        repo = self.repository()
        self.assertEqual(trmsetup("-P", win(repo)).returncode, 0)
        index = os.path.join(repo, "packages.inf")
        with open(index, "rb") as f:
            old = f.read()
        # An archive whose record makes an index of more than 704 KiB: the index doubles each backslash.
        manifest = "[package]\r\nname=big\r\nversion=1.0\r\nappName=" + "\\" * (360 * 1024) + "\r\n"
        with open(os.path.join(repo, "big-1.0.zip"), "wb") as f:
            f.write(zip_bytes({"control.ini": manifest.encode()}))

        def limit_file_size():
            # Writes beyond 704 KiB fail (EFBIG) instead of ending the process; the slim build's tools
            # (REG.EXE: 641 KiB) and the extracted manifest stay below the limit, the new index does not.
            resource.setrlimit(resource.RLIMIT_FSIZE, (704 * 1024, 704 * 1024))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        slim = os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", "trmsetup-slim.exe")
        result = subprocess.run([env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), slim, "-P", win(repo)],
                                capture_output=True, timeout=300, stdin=subprocess.DEVNULL,
                                preexec_fn=limit_file_size)
        self.assertEqual(result.returncode, 255, result.stdout[-2000:] + result.stderr[-2000:])
        self.assertIn(b"Package: big-1.0.zip size: ", result.stdout)
        with open(index, "rb") as f:
            self.assertEqual(f.read(), old)
        self.assertIn(b"\r\n!Exception has been thrown inside of section 'packages', because: "
                      b"Unable to perform I/O operation on file: '", result.stdout)
        self.assertIn(b"packages.inf.$$$'", result.stdout)
        self.assertEqual(sorted(n for n in os.listdir(repo) if n.startswith("packages")), ["packages.inf"])


if __name__ == "__main__":
    unittest.main()
