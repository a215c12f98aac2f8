"""An error that leaves a program's start: exit code -1 and the exception window's text.

Headless (the usual test session) the text goes to standard error at once; under a virtual display
(xvfb-run) the window shows it and closes when its OK button is pressed."""
import os
import shutil
import subprocess
import threading
import unittest

from trmtest import env, run_windows


def program(name):
    return os.path.join(env("TRM_BUILD_DIR"), "framework", "platform", name + ".exe")


class HeadlessTest(unittest.TestCase):
    def test_error_in_start_exits_minus_one_with_the_message(self):
        result = run_windows(program("failingapp"), "framework", timeout=120)
        self.assertEqual(result.returncode, 255, result.stderr)
        self.assertIn(b"Broken on purpose\r\n\r\n-----\r\nFailingApp::start(", result.stderr)
        self.assertIn(b"(class Corvane::ErrorMessageException, FailingApp::start)", result.stderr)

    def test_failing_error_handler_does_not_hang(self):
        result = run_windows(program("failingapp"), "onexception", timeout=120)
        self.assertEqual(result.returncode, 255, result.stderr)
        self.assertIn(b"The handler failed too\r\n\r\n-----\r\n", result.stderr)


def desktop_processes(prefix):
    """The process ids of the prefix's desktop (Wine's explorer.exe /desktop)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"explorer.exe" not in f.read():
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if f"WINEPREFIX={prefix}".encode() not in f.read().split(b"\0"):
                    continue
        except OSError:
            continue
        found.append(pid)
    return found


class DesktopTest(unittest.TestCase):
    """Wine starts the desktop on the first window call, with the caller's standard streams. A test
    program that started it would keep its output open, and its runner waiting, while any program
    used the desktop; the test fixture starts it on none."""

    def test_the_desktop_holds_no_pipe(self):
        pids = desktop_processes(env("TRM_WINEPREFIX"))
        self.assertTrue(pids, "the fixture did not start the desktop")
        for pid in pids:
            for fd in (0, 1, 2):
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
                self.assertFalse(target.startswith("pipe:"), (pid, fd, target))

    def test_output_of_a_program_reaching_the_window_closes_when_it_exits(self):
        process = subprocess.Popen([env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), program("failingapp"),
                                    "onexception"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   stdin=subprocess.DEVNULL)
        err = []
        readers = [threading.Thread(target=lambda: err.append(process.stderr.read())),
                   threading.Thread(target=process.stdout.read)]
        for reader in readers:
            reader.start()
        process.wait(timeout=120)
        for reader in readers:
            reader.join(timeout=30)
            self.assertFalse(reader.is_alive(), "the program's output stayed open after it ended")
        self.assertEqual(process.returncode, 255, err)


@unittest.skipUnless(shutil.which("xvfb-run"), "xvfb-run is not installed")
class DisplayTest(unittest.TestCase):
    def test_window_shows_the_text_and_closes_on_ok(self):
        prefix = os.path.join(env("TRM_BUILD_DIR"), "wineprefix-xvfb")
        # One run at a time in the prefix of this test (its wine server is stopped at the end).
        script = (
            'exec 9>"$1.lock"; flock 9;'
            'export WINEPREFIX="$1" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=";'
            'if [ ! -f "$1/.initialised" ]; then wineboot --init >/dev/null 2>&1; wineserver -w;'
            ' touch "$1/.initialised"; fi;'
            'wine "$2"; code=$?; wineserver -k; echo "EXIT $code"; exit $code')
        # Wine without address randomisation, as cmake/wine-run starts it (a start can fail otherwise).
        result = subprocess.run(["xvfb-run", "-a", "setarch", "x86_64", "-R", "sh", "-c", script, "sh", prefix,
                                 program("windowapp")],
                                capture_output=True, timeout=300, stdin=subprocess.DEVNULL)
        # The program's exit code, as the script saw it: xvfb-run replaces it with 5 when removing its own
        # temporary folder fails on a loaded machine, which is not what this test is about.
        self.assertTrue(result.stdout.endswith(b"EXIT 255\n"), (result.stdout, result.stderr))
        if result.returncode != 255:
            self.assertEqual(result.returncode, 5, (result.stdout, result.stderr))
            self.assertIn(b"problem while cleaning up temporary directory", result.stderr)
        self.assertIn(b"TITLE ", result.stdout)
        self.assertIn(b"windowapp.exe\n", result.stdout)
        self.assertIn(b"TEXT Shown in a window\r\n\r\n-----\r\nWindowApp::start(", result.stdout)
        self.assertIn(b"(class Corvane::ErrorMessageException, WindowApp::start)\nEND\n", result.stdout)


if __name__ == "__main__":
    unittest.main()
