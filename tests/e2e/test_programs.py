"""The programs start under Wine and answer on their standard streams."""
import os
import re
import subprocess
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


if __name__ == "__main__":
    unittest.main()
