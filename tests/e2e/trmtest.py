"""Shared helpers of the end-to-end tests: run the Windows programs under Wine."""
import os
import subprocess
import sys
import tempfile
import unittest


def env(name):
    value = os.environ.get(name)
    if not value:
        raise unittest.SkipTest(f"{name} is not set (run through ctest)")
    return value


def run_windows(exe, *args, cwd=None, timeout=120, extra_env=None):
    """Runs a Windows program; returns the CompletedProcess (bytes output)."""
    command = [env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), exe, *args]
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
