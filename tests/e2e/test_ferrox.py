"""ferrox under Wine: its usage and exit codes, wildcard patterns, a target held by a running program
(moved aside, the leftover cleared later by purgex -c), the user's file put back when the second copy
fails, and non-ASCII names."""
import os
import re
import subprocess
import time
import unittest

from test_purgex import RunningProgram
from trmrepo import wine_path
from trmtest import env, read, run_windows, scratch_dir, write

LEFTOVER = re.compile(r"~~erase~[0-9]+~[0-9]+~[0-9]+\.\$\$\$\Z")


def ferrox(*args, **kwargs):
    return run_windows(env("TRM_FERROX_EXE"), *args, **kwargs)


def lines(data):
    text = data.decode("cp1252")
    return text.split("\r\n")[:-1] if text.endswith("\r\n") else text.split("\r\n")


class HeldFile:
    """A file kept open without sharing by the test helper holdfile.exe until stop()."""

    def __init__(self, test, path):
        control = scratch_dir(test)
        self.stop_file = os.path.join(control, "stop")
        started = os.path.join(control, "started")
        helper = os.path.join(env("TRM_BUILD_DIR"), "tools", "ferrox", "holdfile.exe")
        self.process = subprocess.Popen(
            [env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), helper, wine_path(path), wine_path(self.stop_file),
             wine_path(started)], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        test.addCleanup(self.stop)
        deadline = time.monotonic() + 120
        while not os.path.exists(started):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise AssertionError("holdfile.exe did not start")
            time.sleep(0.05)

    def stop(self):
        if self.process.poll() is None:
            write(self.stop_file, b"")
            self.process.wait(timeout=120)


class FerroxTest(unittest.TestCase):
    def test_usage_and_exit_codes(self):
        result = ferrox()
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, rb"^Usage: \S*ferrox\.exe file\(s\)\.\.\. targetdir\r\n$")
        self.assertEqual(result.stdout, b"")
        result = ferrox("only-one")
        self.assertEqual((result.returncode, result.stderr), (2, b"Error: need atleast two parameters\r\n"))
        result = ferrox("a.txt", "")
        self.assertEqual((result.returncode, result.stderr), (3, b"Error: Empty target\r\n"))

    def test_patterns_copy_matching_files_only(self):
        root = scratch_dir(self)
        src, dst = os.path.join(root, "src"), os.path.join(root, "dst")
        for name in ("a.txt", "b.txt", "c.dat", os.path.join("sub", "d.txt")):
            write(os.path.join(src, name), name.encode())
        os.makedirs(dst)
        # A pattern with forward slashes takes its files from its own folder, not from the current one.
        write(os.path.join(root, "cwd", "c.dat"), b"not this one")
        result = ferrox(wine_path(src) + "\\*.txt", wine_path(src) + "\\nothing*.x", wine_path(root) + "\\none\\*",
                        wine_path(src).replace("\\", "/") + "/*.dat", wine_path(dst), cwd=os.path.join(root, "cwd"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        s, d = wine_path(src), wine_path(dst) + "\\"
        expected = [f"Copying file: {s}\\{n} => {d}{n}" for n in ("a.txt", "b.txt")]
        expected.append(f"Copying file: {s.replace(chr(92), '/')}/c.dat => {d}c.dat")
        got = lines(result.stdout)
        self.assertEqual(sorted(got[:2]), expected[:2])
        self.assertEqual(got[2:], expected[2:])
        self.assertEqual(sorted(os.listdir(dst)), ["a.txt", "b.txt", "c.dat"])
        self.assertEqual(read(os.path.join(dst, "c.dat")), b"c.dat")

    def test_target_held_by_a_running_program_is_moved_aside(self):
        root = scratch_dir(self)
        src, dst = os.path.join(root, "src"), os.path.join(root, "dst")
        write(os.path.join(src, "prog.exe"), b"new build")
        program = RunningProgram(self, os.path.join(dst, "prog.exe"), os.path.join(root, "control"))
        result = ferrox(wine_path(os.path.join(src, "prog.exe")), wine_path(dst))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read(os.path.join(dst, "prog.exe")), b"new build")
        (leftover,) = [n for n in os.listdir(dst) if n != "prog.exe"]
        self.assertRegex(leftover, LEFTOVER)
        s, t, l = wine_path(os.path.join(src, "prog.exe")), wine_path(dst) + "\\prog.exe", wine_path(dst) + "\\" + leftover
        self.assertEqual(lines(result.stdout), [f"Copying file: {s} => {t}", f"Renaming file: {t} => {l}",
                                                f"Copying file: {s} => {t}", f"Deleting temp file: {l}"])
        # The leftover stays while the program runs; the remover's leftovers-only run clears it afterwards.
        program.stop()
        result = run_windows(os.path.join(env("TRM_BUILD_DIR"), "tools", "purgex", "purgex.exe"), "-c",
                             wine_path(dst))
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(os.listdir(dst), ["prog.exe"])

    def test_target_is_put_back_when_the_second_copy_fails(self):
        root = scratch_dir(self)
        source, dst = os.path.join(root, "src", "data.bin"), os.path.join(root, "dst")
        write(source, b"new data")
        write(os.path.join(dst, "data.bin"), b"the user's data")
        # Nobody can read the source: both copies fail, the existing target was moved aside in between.
        HeldFile(self, source)
        result = ferrox(wine_path(source), wine_path(dst))
        self.assertEqual(result.returncode, 3, result.stdout)
        target = wine_path(dst) + "\\data.bin"
        self.assertTrue(result.stderr.startswith(f"Error: Unable to copy file :{target} - Error nr: 32 - ".encode()),
                        result.stderr)
        self.assertNotIn(b"because", result.stderr)
        self.assertEqual(lines(result.stdout)[1].split(" => ")[0], "Renaming file: " + target)
        self.assertEqual(os.listdir(dst), ["data.bin"])
        self.assertEqual(read(os.path.join(dst, "data.bin")), b"the user's data")

    def test_non_ascii_names_copy_intact(self):
        root = scratch_dir(self)
        src, dst = os.path.join(root, "Grüße Жук"), os.path.join(root, "Ziel Ω")
        write(os.path.join(src, "Übung ж.txt"), "Inhalt ж".encode("utf-8"))
        os.makedirs(dst)
        result = ferrox(wine_path(src) + "\\*ж.txt", wine_path(dst))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(dst), ["Übung ж.txt"])
        self.assertEqual(read(os.path.join(dst, "Übung ж.txt")), "Inhalt ж".encode("utf-8"))


if __name__ == "__main__":
    unittest.main()
