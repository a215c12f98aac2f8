"""Shared helpers of the end-to-end tests: run the Windows programs under Wine."""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest


def env(name):
    value = os.environ.get(name)
    if not value:
        raise unittest.SkipTest(f"{name} is not set (run through ctest)")
    return value


def run_windows(exe, *args, cwd=None, timeout=120, extra_env=None, prefix=None):
    """Runs a Windows program (in the tests' prefix unless another is given); returns the CompletedProcess
    (bytes output)."""
    command = [env("TRM_WINE_RUN"), prefix or env("TRM_WINEPREFIX"), exe, *args]
    child_env = dict(os.environ)
    if extra_env:
        child_env.update(extra_env)
    result = subprocess.run(command, cwd=cwd, capture_output=True, timeout=timeout,
                            env=child_env, stdin=subprocess.DEVNULL)
    if result.returncode == 1 and not result.stdout and not result.stderr:
        # Seen once under a loaded Wine: exit code 1 and not a byte of output, from a program that
        # never ends that way. Such a run is repeated once, and the repeat says so.
        sys.stderr.write(f"{os.path.basename(exe)}: exit code 1 without output, run again\n")
        result = subprocess.run(command, cwd=cwd, capture_output=True, timeout=timeout,
                                env=child_env, stdin=subprocess.DEVNULL)
    return result


class Started:
    """A Windows program running in the background. Lines of its standard output can be awaited while
    it runs; standard error is collected on the side, so neither pipe fills up."""

    def __init__(self, exe, *args, cwd=None, extra_env=None):
        child_env = dict(os.environ)
        if extra_env:
            child_env.update(extra_env)
        self.args = [env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), exe, *args]
        self.process = subprocess.Popen(self.args, cwd=cwd, env=child_env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = b""
        self.err = []
        self.err_reader = threading.Thread(target=lambda: self.err.append(self.process.stderr.read()))
        self.err_reader.start()

    def wait_for_lines(self, count):
        """Reads standard output until it holds count lines; false when the program ended before."""
        while self.out.count(b"\n") < count:
            line = self.process.stdout.readline()
            if not line:
                return False
            self.out += line
        return True

    def finish(self, timeout=300):
        """Waits for the end; the CompletedProcess with everything the program printed."""
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise
        finally:
            self.out += self.process.stdout.read()
            self.err_reader.join()
            self.process.stdout.close()
            self.process.stderr.close()
        return subprocess.CompletedProcess(self.args, self.process.returncode, self.out, b"".join(self.err))


class PrivatePrefix:
    """A Wine prefix of its own, made fresh and removed at the end, for tests that change what the whole
    machine shares (the machine's registry, a restart), which the tests running beside them in the common
    prefix must not see. Its server and desktop are started as for the common prefix."""

    def __init__(self):
        runner = env("TRM_WINE_RUN")
        self.base = tempfile.mkdtemp(prefix="trm-prefix-", dir=os.path.dirname(env("TRM_WINEPREFIX")))
        self.path = os.path.join(self.base, "prefix")
        holder = os.path.join(env("TRM_BUILD_DIR"), "tests", "deskhold.exe")
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            subprocess.run([runner, "--start", self.path, holder], check=True, timeout=600, **quiet)
        except BaseException:
            self.remove()
            raise

    def run(self, exe, *args, **kwargs):
        return run_windows(exe, *args, prefix=self.path, **kwargs)

    def remove(self):
        subprocess.run([env("TRM_WINE_RUN"), "--stop", self.path], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        shutil.rmtree(self.base, ignore_errors=True)


def write(path, data):
    """Writes the bytes to the file, making its folders."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    """The file's bytes."""
    with open(path, "rb") as f:
        return f.read()


def scratch_dir(test):
    """A temporary folder removed when the test ends."""
    folder = tempfile.TemporaryDirectory(prefix="trm e2e ")
    test.addCleanup(folder.cleanup)
    return folder.name


def run_batch(test, lines, cwd=None, extra_env=None, timeout=120):
    """Runs batch lines (ASCII, written with CR LF) through cmd.exe; command lines reach the programs as
    written there, untouched by the quoting of Linux arguments."""
    folder = scratch_dir(test)
    path = os.path.join(folder, "run.bat")
    with open(path, "wb") as f:
        f.write(("\r\n".join(["@echo off", *lines]) + "\r\n").encode("ascii"))
    return run_windows("cmd.exe", "/c", "Z:" + path.replace("/", "\\"), cwd=cwd, extra_env=extra_env,
                       timeout=timeout)
