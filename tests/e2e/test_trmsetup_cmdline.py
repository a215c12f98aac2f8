"""trmsetup's command line under Wine: version, option errors, command selection, the installation lock,
progress lines and the fatal-error line, in real folders."""
import os
import re
import subprocess
import time
import unittest

from trmtest import Started, env, run_windows, scratch_dir

ITERATOR_END = b"!Iterator has no more objects of given type: 'class Corvane::ConstStringT<wchar_t>'\r\n"
STEP = re.compile(rb"\+([0-9.]+(?:[eE][-+]?[0-9]+)?)")


def trmsetup(*args, **kwargs):
    return run_windows(env("TRM_TRMSETUP_EXE"), *args, **kwargs)


def windows_path(path):
    """The path as Wine's programs see it (drive Z: is the Linux root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def lines(output):
    assert output.endswith(b"\r\n") or output == b"", output
    return output.split(b"\r\n")[:-1] if output else []


def lockholder():
    return os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", "lockholder.exe")


class LockHolder:
    """A second process holding the installation lock of a folder until release() or the end of the
    with block."""

    def __init__(self, folder_text):
        self.process = subprocess.Popen(
            [env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), lockholder(), folder_text, "stdin"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.PIPE)

    def __enter__(self):
        first = self.process.stdout.readline()
        if first.strip() != b"locked":
            self.release()
            raise AssertionError(f"lock holder did not start: {first!r}")
        return self

    def release(self):
        if not self.process.stdin.closed:
            self.process.stdin.close()

    def __exit__(self, *exc):
        self.release()
        self.process.wait(timeout=300)
        self.process.stdout.close()


def run_while_locked(holder, *args, cwd=None):
    """Runs trmsetup while the holder has the lock, and lets the lock go once trmsetup has reported a
    failed wait (the "W" line and one step line), however long the machine took to get there."""
    run = Started(env("TRM_TRMSETUP_EXE"), *args, cwd=cwd)
    try:
        run.wait_for_lines(2)
    finally:
        holder.release()
    return run.finish()


class InstallFolder(unittest.TestCase):
    def folder(self, sources=True):
        folder = os.path.join(scratch_dir(self), "inst")
        os.makedirs(folder)
        if sources:
            with open(os.path.join(folder, "sources.inf"), "wb"):
                pass
        return folder


class VersionAndOptions(InstallFolder):
    def test_version_ends_the_run_before_later_options(self):
        for args in (["-V"], ["-V", "-T", "x"], ["-b", "-q", "-V", "-i"], ["-bV"]):
            with self.subTest(args=args):
                result = trmsetup(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, env("TRM_VERSION").encode() + b"\r\n")
                self.assertIn(b"Versopm: " + env("TRM_VERSION").encode(), result.stderr)

    def test_value_missing_at_the_end_is_one_error_line(self):
        for args in (["-T"], ["-f"], ["-P"], ["-S"], ["-M", "a"], ["--rm"], ["--appendLine", "f"], ["-pT"]):
            with self.subTest(args=args):
                result = trmsetup(*args)
                self.assertEqual(result.returncode, 255)
                self.assertEqual(result.stdout, ITERATOR_END)
                self.assertIn(b"Fatal error: ", result.stderr)

    def test_last_command_wins(self):
        # Without a source list only the commands that read it (install, update, reinstall, download)
        # fail with its open error; the others never mention it.
        cases = [
            (["-x", "-i", "a"], True),
            (["-i", "-x", "a"], False),
            (["-u", "-i", "a"], True),
            (["-i", "-u", "-c"], False),
            (["-c", "-u"], True),
            (["-X", "-d", "a"], True),
            (["-r", "--schedule", "a"], False),
            (["--schedule", "a", "-r"], True),
            (["-ci", "x"], True),
            (["-ic", "x"], False),
            (["--foo", "bar", "-d"], True),
            (["-d", "--foo", "bar"], True),
            (["-d", "--unset-manual", "bar"], False),
        ]
        for args, reads_sources in cases:
            with self.subTest(args=args):
                folder = self.folder(sources=False)
                result = trmsetup("-T", folder, *args)
                if reads_sources:
                    self.assertEqual(result.returncode, 255)
                    self.assertTrue(result.stdout.startswith(b"!Failed to open file: '"), result.stdout)
                    self.assertTrue(result.stdout.endswith(b"sources.inf', because: Error nr: 2 - File not found.\r\n"),
                                    result.stdout)
                else:
                    self.assertNotIn(b"sources.inf", result.stdout)

    def test_immediate_commands_end_the_run_at_once(self):
        cases = [(["-P", "dir"], "-P (repository index)"), (["-A", "1", "prog"], "-A (local-server relay)"),
                 (["-S", "list"], "-S (merge source list)"), (["-R", "p"], "-R (add to source list)"),
                 (["-M", "a", "b"], "-M (move repository)"), (["--rm", "nothing-here"], "--rm"),
                 (["--appendLine", "f", "l"], "--appendLine")]
        for args, command in cases:
            with self.subTest(args=args):
                folder = self.folder(sources=False)
                result = trmsetup("-T", folder, "-i", *args, "-x", cwd=folder)
                # The installer never ran: no lock, no state file.
                self.assertFalse(os.path.exists(os.path.join(folder, "packages.inf")), result.stdout)
                if result.stdout.startswith(b"!Command "):
                    self.assertEqual(result.stdout,
                                     f"!Command {command} is not available in this build\r\n".encode())

    def test_unknown_letters_and_long_options_are_ignored(self):
        folder = self.folder(sources=False)
        result = trmsetup("-qZ", "--foo", "-T", folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertTrue(os.path.exists(os.path.join(folder, "packages.inf")))

    def test_credentials_in_the_command_line_stay_out_of_the_log(self):
        result = trmsetup("-f", "http://user:secret@example.invalid/sources.inf", "-V")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"CommandLine: ", result.stderr)
        self.assertIn(b"example.invalid/sources.inf", result.stderr)
        self.assertNotIn(b"secret", result.stderr)


class LocalState(InstallFolder):
    def test_run_without_command_keeps_the_state_file(self):
        folder = self.folder(sources=False)
        first = trmsetup("-T", folder)
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertIn(b"Cannot open local repository: ", first.stderr)
        state = os.path.join(folder, "packages.inf")
        with open(state, "rb") as f:
            before = f.read()
        self.assertTrue(before)
        second = trmsetup("-T", folder)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertNotIn(b"Cannot open local repository", second.stderr)
        with open(state, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(sorted(os.listdir(folder)), ["packages.inf"])

    def test_only_the_uninstall_of_everything_leaves_no_state_file_where_nothing_is_installed(self):
        # (runs on a folder with an empty source list, what the folder holds after them; None: it is gone)
        table = [
            ([["-c"]], ["packages.inf", "sources.inf"]),
            ([["-x", "app"]], ["packages.inf", "sources.inf"]),
            ([["-X"]], ["sources.inf"]),
            # A state file of an empty installation goes with the installer's own files, and so does the folder.
            ([["-c"], ["-X"]], None),
        ]
        for runs, left in table:
            with self.subTest(runs=runs):
                folder = self.folder()
                for args in runs:
                    result = trmsetup("-T", folder, *args)
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(sorted(os.listdir(folder)) if os.path.exists(folder) else None, left)

    def test_install_without_source_list_fails_with_the_open_error(self):
        folder = self.folder(sources=False)
        result = trmsetup("-T", folder, "-i", "app")
        self.assertEqual(result.returncode, 255)
        self.assertEqual(len(lines(result.stdout)), 1, result.stdout)
        self.assertTrue(result.stdout.startswith(b"!Failed to open file: '"), result.stdout)
        self.assertIn(b"sources.inf", result.stdout)

    def test_commands_that_can_install_make_the_hidden_uninstall_folder(self):
        for letter in ("i", "u", "r"):
            with self.subTest(letter=letter):
                folder = self.folder()
                trmsetup("-T", folder, "-" + letter, "app")
                self.assertTrue(os.path.isdir(os.path.join(folder, "uninstall")), letter)


class LockAndProgress(InstallFolder):
    def test_progress_then_exactly_one_error_line(self):
        folder = self.folder()
        result = trmsetup("-T", folder, "-pi", "name")
        self.assertEqual(result.returncode, 255)
        out = lines(result.stdout)
        self.assertEqual(out[0], b"W")
        self.assertTrue(all(STEP.fullmatch(line) for line in out[1:-1]), out)
        self.assertTrue(out[-1].startswith(b"!"), out)
        self.assertEqual(sum(1 for line in out if line.startswith(b"!")), 1)

    def test_without_p_no_progress_lines(self):
        folder = self.folder()
        result = trmsetup("-T", folder)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, b"")

    def steps(self, result):
        """The fractions of the step lines after the W line of the lock."""
        self.assertEqual(result.returncode, 0, result.stderr)
        out = lines(result.stdout)
        self.assertEqual(out[0], b"W")
        fractions = [float(STEP.fullmatch(line).group(1)) for line in out[1:]]
        for i, fraction in enumerate(fractions, start=1):
            self.assertAlmostEqual(fraction, 0.01 * i, places=6)
        return fractions

    def test_second_run_waits_for_the_lock_with_a_step_line_per_second(self):
        folder = self.folder()
        with LockHolder(windows_path(folder)) as holder:
            begun = time.monotonic()
            result = run_while_locked(holder, "-p", "-T", windows_path(folder))
            waited = time.monotonic() - begun
        self.assertGreaterEqual(waited, 1.0)
        # One step line per failed wait of 1000 ms, and the last one when the lock is taken.
        fractions = self.steps(result)
        self.assertGreaterEqual(len(fractions), 2, result.stdout)
        self.assertLessEqual(len(fractions), waited + 2, result.stdout)
        self.assertTrue(os.path.exists(os.path.join(folder, "packages.inf")))

    def test_free_lock_is_taken_at_once(self):
        folder = self.folder()
        self.assertEqual(len(self.steps(trmsetup("-p", "-T", windows_path(folder)))), 1)

    def test_relative_folder_is_made_absolute_before_the_lock(self):
        root = scratch_dir(self)
        os.makedirs(os.path.join(root, "inst"))
        with LockHolder(windows_path(os.path.join(root, "inst"))) as holder:
            result = run_while_locked(holder, "-p", "-T", "inst", cwd=root)
        self.assertGreaterEqual(len(self.steps(result)), 2, result.stdout)
        self.assertTrue(os.path.exists(os.path.join(root, "inst", "packages.inf")))

    def test_other_spellings_of_the_folder_wait_for_the_same_lock(self):
        folder = self.folder()
        for spelling in (windows_path(folder) + "\\", windows_path(folder).upper(),
                         windows_path(folder).replace("\\", "/")):
            with self.subTest(spelling=spelling):
                with LockHolder(windows_path(folder)) as holder:
                    result = run_while_locked(holder, "-p", "-T", spelling)
                self.assertGreaterEqual(len(self.steps(result)), 2, result.stdout)


if __name__ == "__main__":
    unittest.main()
