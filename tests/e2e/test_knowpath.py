"""knowpath under Wine: plain words and ignored options, special-folder references, the errors that end
it with exit code 3, and paths with non-ASCII letters: read by a batch script's "for /f", written in the
console's code page when redirected and as UTF-16 text on a console (a pseudo terminal)."""
import os
import pty
import re
import select
import subprocess
import tempfile
import time
import unittest

from trmrepo import unix_path, wine_path
from trmtest import env, run_batch, run_windows, scratch_dir

SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
# The user's special folder number 6 (favourites), used by no other test of the prefix.
FAVORITES = 6
NON_ASCII = "Grüße"


def knowpath():
    return env("TRM_KNOWPATH_EXE")


def lines(data):
    return data.decode("ascii").split("\r\n")


def run_on_console(*args, timeout=120):
    """Runs a Windows program with a pseudo terminal as its standard streams, so Wine gives it a console;
    returns (exit code, the bytes that reached the terminal)."""
    master, slave = pty.openpty()
    process = subprocess.Popen([env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), *args],
                               stdin=slave, stdout=slave, stderr=slave, close_fds=True)
    os.close(slave)
    output = b""
    deadline = time.monotonic() + timeout
    try:
        while True:
            ready, _, _ = select.select([master], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                raise AssertionError("the console output did not end in time")
            try:
                chunk = os.read(master, 4096)
            except OSError:  # every holder of the terminal has closed it
                break
            if not chunk:
                break
            output += chunk
        return process.wait(timeout=timeout), output
    finally:
        os.close(master)
        if process.poll() is None:
            process.kill()


class KnowPathTest(unittest.TestCase):
    def test_no_words_no_output(self):
        result = run_windows(knowpath())
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))

    def test_words_options_and_special_folders(self):
        result = run_batch(self, ['echo %APPDATA%',
                                  f'"{knowpath()}" -v --help plain "a b" a"b - "#5\\" "#26\\Vendor\\app.ini"'])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        appdata, *printed, last = lines(result.stdout)
        self.assertEqual(last, "")
        self.assertEqual(printed[:3], ["plain", "a b", 'a"b'])
        documents, app_ini = printed[3:]
        self.assertRegex(documents, r"^C:\\users\\[^\\]+\\Documents\\$")
        self.assertTrue(os.path.isdir(unix_path(documents, env("TRM_WINEPREFIX"))), documents)
        self.assertEqual(app_ini, appdata + "\\Vendor\\app.ini")

    def test_errors_end_the_run_with_exit_code_3(self):
        cases = [('"#26"', "Error: invalid string position"),
                 ('"#999\\x"', "Error: unknown special folder 999")]
        for word, error in cases:
            result = run_batch(self, [f'"{knowpath()}" before {word} after'])
            self.assertEqual(result.returncode, 3, word)
            # The words before it were printed; no line end after the error, nothing after it.
            self.assertEqual(result.stdout, b"before\r\n", word)
            self.assertEqual(result.stderr, error.encode("ascii"), word)


class NonAsciiFolderTest(unittest.TestCase):
    """The special folder 6 is redirected (the user's "User Shell Folders" key) to a folder "Grüße"."""

    @classmethod
    def setUpClass(cls):
        root = tempfile.TemporaryDirectory(prefix="trm e2e ")
        cls.addClassCleanup(root.cleanup)
        cls.folder = os.path.join(root.name, NON_ASCII)
        os.makedirs(cls.folder)
        with open(os.path.join(cls.folder, "marker.txt"), "wb") as f:
            f.write(b"marker-content\r\n")
        query = run_windows("reg.exe", "query", SHELL_FOLDERS, "/v", "Favorites")
        found = re.search(rb"Favorites\s+(REG_\w+)\s+([^\r\n]*)", query.stdout)
        cls.previous = (found.group(1).decode(), found.group(2).decode()) if found else None
        cls.set_folder("REG_EXPAND_SZ", wine_path(cls.folder))

    @classmethod
    def tearDownClass(cls):
        if cls.previous:
            cls.set_folder(*cls.previous)
        else:
            run_windows("reg.exe", "delete", SHELL_FOLDERS, "/v", "Favorites", "/f")

    @classmethod
    def set_folder(cls, kind, value):
        result = run_windows("reg.exe", "add", SHELL_FOLDERS, "/v", "Favorites", "/t", kind, "/d", value, "/f")
        assert result.returncode == 0, result.stdout + result.stderr

    def expected(self, name):
        return wine_path(os.path.join(self.folder, name))

    def test_for_f_in_a_batch_script_reads_the_path_unchanged(self):
        # Without a console both sides take the ANSI code page: knowpath to write, cmd to read.
        result = run_batch(self, [f"set PATH={wine_path(os.path.dirname(knowpath()))};%PATH%",
                                  f"for /f \"delims=\" %%a in ('knowpath \"#{FAVORITES}\\marker.txt\"') "
                                  'do type "%%a"'])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, b"marker-content\r\n", result.stderr)

    def test_redirected_output_is_in_the_consoles_code_page(self):
        out = scratch_dir(self)
        code, screen = run_on_console(
            "cmd.exe", "/c", wine_path(self.batch(out, [
                f'"{knowpath()}" "#{FAVORITES}\\x" > "{wine_path(os.path.join(out, "default.txt"))}"',
                "chcp 65001 > nul",
                f'"{knowpath()}" "#{FAVORITES}\\x" > "{wine_path(os.path.join(out, "utf8.txt"))}"'])))
        self.assertEqual(code, 0, screen)
        line = self.expected("x") + "\r\n"
        with open(os.path.join(out, "default.txt"), "rb") as f:
            # Wine's console starts with the OEM code page 437, as a Windows console of that locale.
            self.assertEqual(f.read(), line.encode("cp437"))
        with open(os.path.join(out, "utf8.txt"), "rb") as f:
            self.assertEqual(f.read(), line.encode("utf-8"))

    def test_console_output_is_utf16_text(self):
        # "Жук" has no place in the console's code page: only UTF-16 text reaches the terminal intact.
        code, screen = run_on_console(knowpath(), f"#{FAVORITES}\\x", "Жук")
        self.assertEqual(code, 0, screen)
        text = screen.decode("utf-8")
        self.assertIn(self.expected("x"), text)
        self.assertIn("Жук", text)

    def batch(self, folder, lines):
        path = os.path.join(folder, "console.bat")
        with open(path, "wb") as f:
            f.write(("\r\n".join(["@echo off", *lines]) + "\r\n").encode("ascii"))
        return path


if __name__ == "__main__":
    unittest.main()
