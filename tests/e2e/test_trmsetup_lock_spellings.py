"""Two trmsetup runs at once on one installation folder, the second naming it in another spelling (a
trailing backslash, another letter case, its short name, another drive letter, a path through a link): the
second waits for the first's lock, and packages.inf keeps the packages of both. Runs that wait while the
folder is removed and made again keep waiting for one lock."""
import os
import re
import subprocess
import time
import unittest

from trmrepo import Package, bat, folder_source, wine_path
from trmtest import Started, env, run_windows, scratch_dir

STEP = re.compile(rb"\+([0-9.]+(?:[eE][-+]?[0-9]+)?)")


def start_trmsetup(*args):
    return subprocess.Popen([env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), env("TRM_TRMSETUP_EXE"), *args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)


def test_program(name):
    return os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", name + ".exe")


def waits_for_the_lock(run):
    """Reads the progress lines of a run started with -p up to the end of its lock wait: true when a step
    line of the wait comes after its first, that is when a wait of 1000 ms for the lock failed."""
    if run.stdout.readline().strip() != b"W":
        return False
    steps = 0
    for line in iter(run.stdout.readline, b""):
        if not STEP.fullmatch(line.strip()):
            return False
        steps += 1
        if steps >= 2:
            return True
    return False


class LockSpellings(unittest.TestCase):
    def setUp(self):
        root = scratch_dir(self)
        self.inst = os.path.join(root, "Installation Folder")
        os.makedirs(self.inst)
        self.started = os.path.join(root, "started")
        self.go = os.path.join(root, "go")
        # p1's install script holds the first run until the test lets it go (sleeper.exe ends when the go
        # file exists).
        hold = bat(f'@echo off\n"{wine_path(test_program("sleeper"))}" "{wine_path(self.go)}" '
                   f'"{wine_path(self.started)}"')
        packages = [Package("lib", "1.0"),
                    Package("p1", "1.0", files={"hold.bat": hold}, install="hold.bat", depends=["lib"]),
                    Package("p2", "1.0"), Package("p3", "1.0"), Package("p4", "1.0")]
        source = folder_source(os.path.join(root, "repo"), packages)
        with open(os.path.join(self.inst, "sources.inf"), "wb") as f:
            f.write(source.encode() + b"\r\n")

    def short_name(self, path):
        result = run_windows(test_program("shortpath"), path)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode("utf-8")

    def race(self, spelling):
        for flag in (self.started, self.go):
            if os.path.exists(flag):
                os.remove(flag)
        first = start_trmsetup("-T", wine_path(self.inst), "-i", "p1", "p2")
        second = None
        try:
            deadline = time.monotonic() + 120
            while not os.path.exists(self.started):
                if first.poll() is not None:
                    out, err = first.communicate()
                    if b"is not available in this build" in out:
                        self.skipTest("the install command has not landed in this build")
                    self.fail(out + err)
                self.assertLess(time.monotonic(), deadline, "p1's install script did not start")
                time.sleep(0.1)
            # The first run holds the lock (its install script runs); the second must wait for it.
            second = start_trmsetup("-p", "-T", spelling, "-i", "p3", "p4")
            waited = waits_for_the_lock(second)
        finally:
            with open(self.go, "wb"):
                pass
            out1, err1 = first.communicate(timeout=300)
            out2, err2 = second.communicate(timeout=300) if second else (b"", b"")
        self.assertTrue(waited, "the second run did not wait for the lock")
        self.assertEqual(first.returncode, 0, out1 + err1)
        self.assertEqual(second.returncode, 0, out2 + err2)
        with open(os.path.join(self.inst, "packages.inf"), "rb") as f:
            state = f.read()
        for name in (b"lib", b"p1", b"p2", b"p3", b"p4"):
            self.assertIn(b'"' + name + b'"', state)

    def test_trailing_backslash(self):
        self.race(wine_path(self.inst) + "\\")

    def test_other_letter_case(self):
        self.race(wine_path(self.inst).upper())

    def test_other_drive_letter(self):
        # A drive letter of the prefix for the folder above the installation folder (as subst makes one).
        devices = os.path.join(env("TRM_WINEPREFIX"), "dosdevices")
        free = [letter for letter in "tsrqponm" if not os.path.lexists(os.path.join(devices, letter + ":"))]
        self.assertTrue(free, "no free drive letter in the prefix")
        drive = os.path.join(devices, free[0] + ":")
        os.symlink(os.path.dirname(self.inst), drive)
        self.addCleanup(os.remove, drive)
        self.race(free[0].upper() + ":\\" + os.path.basename(self.inst))

    def test_path_through_a_link(self):
        link = os.path.join(os.path.dirname(self.inst), "link")
        os.symlink(os.path.dirname(self.inst), link)
        self.race(wine_path(os.path.join(link, os.path.basename(self.inst))))

    def test_short_name(self):
        short = self.short_name(wine_path(self.inst))
        self.assertNotEqual(short.lower(), wine_path(self.inst).lower())
        self.race(short)


def finished(run):
    """The run's CompletedProcess once it has ended (waited for once)."""
    if not hasattr(run, "result"):
        run.result = run.finish()
    return run.result


class LockWhileTheFolderIsMadeAgain(unittest.TestCase):
    def wait_for(self, path, *runs):
        deadline = time.monotonic() + 120
        while not os.path.exists(path):
            for run in runs:
                if run.process.poll() is not None:
                    result = finished(run)
                    self.fail(result.stdout + result.stderr)
            self.assertLess(time.monotonic(), deadline, f"{os.path.basename(path)} did not appear")
            time.sleep(0.1)

    def test_three_runs_while_the_folder_is_removed_and_made_again(self):
        """Run 1 (-X) holds the lock and removes the folder at its end; run 2, an install started meanwhile,
        waits, takes the lock and makes the folder again; run 3, started while run 2 holds the lock, waits
        for run 2. The old folder's inode stays taken by a descriptor of the test, so the new folder has
        another identity, as on NTFS, which never gives a new folder an old one's file reference."""
        root = scratch_dir(self)
        inst = os.path.join(root, "Installation Folder")
        marks = {name: wine_path(os.path.join(root, name)) for name in ("started1", "go1", "started2", "go2")}

        def hold(n):
            return bat(f'@echo off\n"{wine_path(test_program("sleeper"))}" "{marks["go" + n]}" '
                       f'"{marks["started" + n]}"')

        packages = [Package("p0", "1.0", files={"hold.bat": hold("1")}, uninstall="hold.bat"),
                    Package("p2", "1.0", files={"hold.bat": hold("2")}, install="hold.bat"),
                    Package("p3", "1.0")]
        # The source list lies outside the folder, which run 1 removes with everything in it.
        sources = os.path.join(root, "sources.inf")
        with open(sources, "wb") as f:
            f.write(folder_source(os.path.join(root, "repo"), packages).encode() + b"\r\n")
        install = ("-T", wine_path(inst), "-f", wine_path(sources), "-i")
        made = run_windows(env("TRM_TRMSETUP_EXE"), *install, "p0", timeout=300)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        old = os.open(inst, os.O_RDONLY)
        self.addCleanup(os.close, old)

        runs = []
        try:
            runs.append(Started(env("TRM_TRMSETUP_EXE"), "-T", wine_path(inst), "-X"))
            self.wait_for(os.path.join(root, "started1"), *runs)
            runs.append(Started(env("TRM_TRMSETUP_EXE"), "-p", *install, "p2"))
            self.assertTrue(waits_for_the_lock(runs[1].process), "run 2 did not wait for run 1")
            open(os.path.join(root, "go1"), "wb").close()
            self.wait_for(os.path.join(root, "started2"), *runs[1:])
            self.assertEqual(os.fstat(old).st_nlink, 0, "run 1 did not remove the folder")
            self.assertNotEqual(os.stat(inst).st_ino, os.fstat(old).st_ino)
            runs.append(Started(env("TRM_TRMSETUP_EXE"), "-p", *install, "p3"))
            self.assertTrue(waits_for_the_lock(runs[2].process), "run 3 did not wait for run 2")
        finally:
            for n in ("1", "2"):
                open(os.path.join(root, "go" + n), "wb").close()
            results = [finished(run) for run in runs]
        for n, result in enumerate(results, 1):
            self.assertEqual(result.returncode, 0, f"run {n}: " + repr(result.stdout + result.stderr))
        with open(os.path.join(inst, "packages.inf"), "rb") as f:
            state = f.read()
        self.assertIn(b'"p2"', state)
        self.assertIn(b'"p3"', state)
        self.assertNotIn(b'"p0"', state)


if __name__ == "__main__":
    unittest.main()
