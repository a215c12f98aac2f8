"""The programs start under Wine and answer on their standard streams."""
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

from trmtest import env, run_windows


class ProgramTest(unittest.TestCase):
    def test_trmsetup_prints_its_version(self):
        result = run_windows(env("TRM_TRMSETUP_EXE"), "-V")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, env("TRM_VERSION").encode() + b"\r\n")

    def test_knowpath_starts(self):
        result = run_windows(env("TRM_KNOWPATH_EXE"))
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_programs_import_only_known_system_dlls(self):
        # Windows loads these from the system folder whatever lies beside a program (its known DLLs);
        # any other library, WinInet among them, is bound at run time from the system folder.
        allowed = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll", "shell32.dll",
                   "ws2_32.dll", "gdi32.dll", "ole32.dll", "shlwapi.dll"}
        build = env("TRM_BUILD_DIR")
        programs = [env("TRM_TRMSETUP_EXE"), env("TRM_KNOWPATH_EXE")]
        for folder in ("framework", "setup", "tools"):
            for top, _, files in os.walk(os.path.join(build, folder)):
                programs += [os.path.join(top, name) for name in files if name.endswith(".exe")]
        for exe in programs:
            dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe],
                                  capture_output=True, text=True, check=True).stdout
            dlls = {line.split(":", 1)[1].strip().lower()
                    for line in dump.splitlines() if "DLL Name:" in line}
            self.assertTrue(dlls, exe)
            self.assertLessEqual(dlls, allowed, exe)

    def test_programs_restrict_their_library_search_first(self):
        # Wine's call trace of each program's start: the program's first call (after looking the function
        # up) restricts the library search to the system folder (0x800), before the C runtime runs its
        # static constructors and main.
        build = env("TRM_BUILD_DIR")
        programs = [env("TRM_TRMSETUP_EXE"), os.path.join(build, "setup", "installer", "trmsetup-slim.exe"),
                    os.path.join(build, "tools", "purgex", "purgex.exe")]
        programs += [env(f"TRM_{name}_EXE") for name in ("KNOWPATH", "FERROX", "PINLET", "LOFTER")]
        for exe in programs:
            with self.subTest(program=os.path.basename(exe)):
                dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe],
                                      capture_output=True, text=True, check=True).stdout
                size = int(re.search(r"^SizeOfImage\s+([0-9a-fA-F]+)", dump, re.M).group(1), 16)
                trace = run_windows(exe, extra_env={"WINEDEBUG": "+relay,+loaddll"}).stderr.decode(
                    "utf-8", "replace")
                name = re.escape(os.path.basename(exe))
                loaded = re.search(r"^([0-9a-f]+):trace:loaddll:\S+ Loaded L\"[^\"]*\\\\" + name +
                                   r"\" at ([0-9A-Fa-f]+)", trace, re.M | re.I)
                self.assertTrue(loaded, trace[:2000])
                thread, base = loaded.group(1), int(loaded.group(2), 16)
                own = [(m.group(1), m.group(2)) for m in re.finditer(
                    r"^" + thread + r":Call ([\w.]+)\(([^)]*)\).* ret=([0-9a-f]+)$", trace, re.M)
                    if base <= int(m.group(3), 16) < base + size]
                lookups = ("KERNEL32.GetModuleHandleW", "KERNEL32.GetProcAddress")
                first = next((call for call in own if call[0] not in lookups), None)
                self.assertEqual(first, ("KERNEL32.SetDefaultDllDirectories", "00000800"), own[:5])

    def test_wine_processes_start_without_address_randomisation(self):
        # With it, Wine's start-up fails now and then (cmake/wine-run): the runner turns it off for the
        # program and for what the program starts. The kernel shows a process's setting in
        # /proc/self/personality (0x0040000: no randomisation), read here by a second cmd.exe.
        result = run_windows("cmd.exe", "/d", "/c", "cmd.exe /d /c type Z:\\proc\\self\\personality")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(int(result.stdout.strip(), 16) & 0x0040000, result.stdout)

    def test_test_runs_end_only_wines_own_leftovers_that_hold_their_output(self):
        # A program ended inside CreateProcessW can leave behind a start of Wine's loader that never runs,
        # or a console host without clients, each holding the streams for good; the runner ends them once
        # the program ended. What the program left running otherwise is waited for, as it holds output
        # still to come. A stand-in for Wine leaves a process under each name.
        with tempfile.TemporaryDirectory() as bin_dir:
            with open(os.path.join(bin_dir, "wine"), "w") as wine:
                wine.write("#!/bin/bash\nbash -c 'exec -a \"$0\" sleep 300' \"$LEFT_AS\" &\n"
                           "echo \"left $!\"\nexit 3\n")
            os.chmod(os.path.join(bin_dir, "wine"), 0o755)
            command = [env("TRM_WINE_RUN"), "--test", env("TRM_WINEPREFIX"), "program.exe"]
            for left_as, ended in (("/usr/lib/wine/wine64", True), ("wine64-preloader", True),
                                   ("C:\\windows\\system32\\conhost.exe", True),
                                   ("Z:\\bin\\program.exe", False)):
                with self.subTest(left_as):
                    child_env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"],
                                     LEFT_AS=left_as)
                    runner = subprocess.Popen(command, env=child_env, stdin=subprocess.DEVNULL,
                                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    left = int(runner.stdout.readline().split()[1])
                    try:
                        if not ended:
                            with self.assertRaises(subprocess.TimeoutExpired):
                                runner.wait(timeout=12)
                            os.kill(left, signal.SIGKILL)
                        out, err = runner.communicate(timeout=60)
                    finally:
                        runner.kill()
                        try:
                            os.kill(left, signal.SIGKILL)
                        except OSError:
                            pass
                    self.assertEqual(runner.returncode, 3, err)
                    said = f"wine-run: ended {left} ({left_as} 300)".encode()
                    self.assertEqual(said in err, ended, err)
                    if ended:
                        time.sleep(0.5)
                        self.assertFalse(os.path.exists(f"/proc/{left}/cmdline") and
                                         open(f"/proc/{left}/cmdline", "rb").read(), "still running")


if __name__ == "__main__":
    unittest.main()
