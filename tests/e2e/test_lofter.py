"""lofter under Wine: the rest of its command line started unchanged, the exit code of a program that
ended within the wait (a GUI program: the system waits for it to become idle), 0 for a program that still
runs, "Parameter error", and a program that cannot start. The helper exitwith records its command line."""
import os
import re
import subprocess
import time
import unittest

from trmrepo import wine_path
from trmtest import env, run_batch, run_windows, scratch_dir


def helper(name):
    return wine_path(os.path.join(env("TRM_BUILD_DIR"), "tools", "lofter", name))


def read_when_written(path, timeout=120):
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise AssertionError(f"{path} was not written")
        time.sleep(0.05)
    # The helper writes its record in one write before anything else.
    while True:
        with open(path, "rb") as f:
            data = f.read()
        if data or time.monotonic() > deadline:
            return data.decode("utf-8")
        time.sleep(0.05)


class LofterTest(unittest.TestCase):
    def test_command_line_passes_unchanged_and_the_exit_code_comes_back(self):
        folder = scratch_dir(self)
        record = os.path.join(folder, "record.txt")
        rest = f'{helper("exitwith-gui.exe")} 7  "two  blanks" a"b  "C:\\dir\\" \t""'
        result = run_batch(self, [f'"{env("TRM_LOFTER_EXE")}"   {rest}'],
                           extra_env={"TRM_EXITWITH_RECORD": wine_path(record)})
        self.assertEqual(result.returncode, 7, result.stdout + result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(read_when_written(record), rest)

    def test_a_program_still_running_gives_0(self):
        folder = scratch_dir(self)
        record, stop, output = (os.path.join(folder, name) for name in ("record.txt", "stop", "output"))
        self.addCleanup(self.stop_helper, stop)
        # A console program has no input to become idle for: lofter returns at once, the program waits
        # for the stop file and only then ends with 5. Under Wine the program shares lofter's Unix
        # standard streams, so they go to a file here: a pipe would stay open until the program ends.
        with open(output, "wb") as out:
            result = subprocess.run(
                [env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), env("TRM_LOFTER_EXE"), helper("exitwith.exe"), "5"],
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, timeout=120,
                env=dict(os.environ, TRM_EXITWITH_RECORD=wine_path(record), TRM_EXITWITH_STOP=wine_path(stop)))
        self.assertEqual(result.returncode, 0)
        self.assertTrue(read_when_written(record).endswith("exitwith.exe 5"))
        with open(output, "rb") as f:
            self.assertEqual(f.read(), b"")

    def stop_helper(self, stop):
        """Creates the stop file and waits until the helper has seen it (it deletes the file)."""
        with open(stop, "wb"):
            pass
        deadline = time.monotonic() + 120
        while os.path.exists(stop):
            self.assertLess(time.monotonic(), deadline, "exitwith.exe did not stop")
            time.sleep(0.05)

    def test_nothing_to_start(self):
        result = run_windows(env("TRM_LOFTER_EXE"))
        self.assertEqual((result.returncode, result.stdout), (1, b"Parameter error\r\n"))

    def test_program_that_cannot_start(self):
        result = run_windows(env("TRM_LOFTER_EXE"), "Z:\\no\\such\\program.exe", "x")
        found = re.match(rb"Unable to create process - Error nr: (\d+) - [^\r\n]+\r\n\Z", result.stdout)
        self.assertTrue(found, result.stdout)
        self.assertIn(int(found.group(1)), (2, 3))
        self.assertEqual(result.returncode, int(found.group(1)))


if __name__ == "__main__":
    unittest.main()
