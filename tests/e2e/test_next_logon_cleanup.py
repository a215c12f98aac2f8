"""What stays in use after an uninstall is removed later. An elevated run (Wine's runs are) has the system
remove its leftovers at the next restart (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT, kept in the machine's
PendingFileRenameOperations value) and registers no program that runs with administrative rights; where that
registration fails, the copied removal tool goes under the current user's RunOnce key. An elevated run also
removes the machine's RunOnce values that earlier versions registered.

These tests change what the whole machine shares (its registry, a restart with `wineboot -r`, which removes
the pending entries and runs the machine's RunOnce values): they run in a Wine prefix of their own."""
import hashlib
import ntpath
import os
import re
import shutil
import subprocess
import time
import unittest

from trmrepo import Package, bat, folder_source, unix_path, wine_path
from trmtest import PrivatePrefix, env, scratch_dir

RUNONCE = r"HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce"
USER_RUNONCE = r"HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce"
SESSION_MANAGER = r"SYSTEM\CurrentControlSet\Control\Session Manager"
LEFTOVER = re.compile(r"~~erase-(-?[0-9]+)-([0-9]+)-([0-9]+)\.\$\$\$\Z")
COPIED_TOOL = "{5B2D7F40-93C1-4E8A-B6D2-1F0C9A7E3D58}.exe"


def split_command_line(text):
    """The arguments of a Windows command line as a started program reads them."""
    args, current, quoted, i, started = [], [], False, 0, False
    while i < len(text):
        c = text[i]
        if c == "\\":
            n = 0
            while i < len(text) and text[i] == "\\":
                n += 1
                i += 1
            if i < len(text) and text[i] == '"':
                current.append("\\" * (n // 2))
                if n % 2:
                    current.append('"')
                    i += 1
            else:
                current.append("\\" * n)
            started = True
            continue
        if c == '"':
            quoted = not quoted
            started = True
        elif c in " \t" and not quoted:
            if started:
                args.append("".join(current))
            current, started = [], False
        else:
            current.append(c)
            started = True
        i += 1
    if started:
        args.append("".join(current))
    return args


def build_file(*parts):
    return os.path.join(env("TRM_BUILD_DIR"), *parts)


class NextRestartCleanupTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = PrivatePrefix()
        cls.addClassCleanup(cls.prefix.remove)

    def run_windows(self, *args, **kwargs):
        return self.prefix.run(*args, **kwargs)

    def values(self, key):
        result = self.run_windows("reg", "query", key)
        found = {}
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            value = re.match(r"^\s+(\S.*?)\s{4}REG_SZ\s{4}(.*)$", line)
            if value:
                found[value.group(1)] = value.group(2)
        return found

    def pending_removals(self):
        """The entries the system removes at the next restart (sources whose target is empty)."""
        result = self.run_windows("reg", "query", "HKLM\\" + SESSION_MANAGER, "/v", "PendingFileRenameOperations")
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            value = re.match(r"^\s+PendingFileRenameOperations\s{4}REG_MULTI_SZ\s{4}(.*)$", line)
            if value:
                items = value.group(1).split("\\0")
                return [items[i] for i in range(0, len(items), 2)
                        if items[i] and (i + 1 >= len(items) or not items[i + 1])]
        return []

    def restart(self):
        """What Wine does at a restart: the pending renames and removals, the machine's RunOnce values."""
        result = self.run_windows("wineboot.exe", "-r", timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def installation(self, work):
        """An installation folder with prog (a program that can be kept running) and base installed."""
        inst = os.path.join(work, "inst")
        os.makedirs(inst)
        with open(build_file("setup", "installer", "sleeper.exe"), "rb") as f:
            sleeper = f.read()
        prog = Package("prog", "1.0", files={
            "prog.exe": sleeper,
            "i.bat": bat('@mkdir "%installdir%\\prog"\n@copy /y prog.exe "%installdir%\\prog\\prog.exe" >nul'),
            "u.bat": bat('@%rm% "%installdir%\\prog"'),
        }, install="i.bat", uninstall="u.bat")
        base = Package("base", "1.0", files={"i.bat": bat("@echo base")}, install="i.bat")
        location = folder_source(os.path.join(work, "repo"), [prog, base])
        with open(os.path.join(inst, "sources.inf"), "wb") as f:
            f.write(location.encode() + b"\r\n")
        self.trmsetup(inst, "-i", "prog", "base")
        return inst

    def trmsetup(self, inst, *args, exe=None):
        result = self.run_windows(exe or env("TRM_TRMSETUP_EXE"), "-T", wine_path(inst), *args, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stderr.decode("utf-8", "replace")

    def start_program(self, exe, control):
        """Runs the installed program until the test ends or stops it."""
        stop, started = os.path.join(control, "stop"), os.path.join(control, "started")
        os.makedirs(control, exist_ok=True)
        program = subprocess.Popen([env("TRM_WINE_RUN"), self.prefix.path, exe, wine_path(stop),
                                    wine_path(started)], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)

        def stop_program():
            if program.poll() is None:
                open(stop, "wb").close()
                program.wait(timeout=60)
        self.addCleanup(stop_program)
        deadline = time.time() + 60
        while not os.path.exists(started):
            self.assertLess(time.time(), deadline, "the program did not start")
            time.sleep(0.05)
        return stop_program

    def test_an_elevated_run_has_what_stays_in_use_removed_at_the_next_restart(self):
        # The full build and the slim one, which carries no removal tool: neither needs one.
        for exe in (env("TRM_TRMSETUP_EXE"), build_file("setup", "installer", "trmsetup-slim.exe")):
            with self.subTest(os.path.basename(exe)):
                work = scratch_dir(self)
                inst = self.installation(work)
                program = os.path.join(inst, "prog", "prog.exe")
                stop_program = self.start_program(program, os.path.join(work, "control"))

                log = self.trmsetup(inst, "-x", "prog", exe=exe)
                # The script's --rm gave the running program a leftover name; the installation-folder
                # clean-up could not remove it either and said so.
                self.assertIn("Cannot remove file now (scheduled): " + wine_path(program), log)
                leftovers = os.listdir(os.path.join(inst, "prog"))
                self.assertEqual(len(leftovers), 1, leftovers)
                self.assertRegex(leftovers[0], LEFTOVER)
                leftover = os.path.join(inst, "prog", leftovers[0])
                self.assertIn(f"Leftovers of '{wine_path(inst)}' removed at the next restart: 1 (1 registered now)",
                              log)

                self.assertIn("\\??\\" + wine_path(leftover), self.pending_removals())
                # No program is registered to run at the next logon, for the machine or for the user, and no
                # copy of the removal tool is made.
                self.assertEqual(self.values(RUNONCE), {})
                self.assertEqual({n: d for n, d in self.values(USER_RUNONCE).items() if wine_path(inst) in d}, {})
                temp = unix_path("C:\\windows\\Temp", self.prefix.path)
                self.assertFalse(os.path.exists(os.path.join(temp, "TarmelInstall-cleanup")))
                user_temp = self.run_windows("cmd.exe", "/c", "echo %TEMP%").stdout.decode().strip()
                self.assertFalse(os.path.exists(os.path.join(unix_path(user_temp, self.prefix.path), COPIED_TOOL)))

                # At the restart the leftover goes; the installed package stays.
                stop_program()
                self.restart()
                self.assertEqual(os.listdir(os.path.join(inst, "prog")), [])
                self.assertNotIn("\\??\\" + wine_path(leftover), self.pending_removals())
                listed = self.run_windows(env("TRM_TRMSETUP_EXE"), "-T", wine_path(inst), "-s")
                self.assertIn(b"base", listed.stdout)

    def test_where_the_restart_registration_fails_the_users_runonce_runs_the_removal_tool(self):
        work = scratch_dir(self)
        inst = self.installation(work)
        program = os.path.join(inst, "prog", "prog.exe")
        stop_program = self.start_program(program, os.path.join(work, "control"))
        # Nobody may add values to the key that holds the pending removals (a policy, say).
        keyaccess = build_file("setup", "installer", "keyaccess.exe")
        result = self.run_windows(keyaccess, SESSION_MANAGER, "D:(D;;0x6;;;WD)(A;;KA;;;WD)")
        self.assertEqual(result.returncode, 0)
        self.addCleanup(self.run_windows, keyaccess, SESSION_MANAGER, "D:(A;;KA;;;WD)")

        log = self.trmsetup(inst, "-x", "prog")
        self.assertIn("for removal at the next restart: system error", log)
        self.assertIn("The clean-up of '" + wine_path(inst) + "' is registered for the current user", log)
        self.assertEqual(self.values(RUNONCE), {})
        added = {name: data for name, data in self.values(USER_RUNONCE).items() if wine_path(inst) in data}
        for name in added:
            self.addCleanup(self.run_windows, "reg", "delete", USER_RUNONCE, "/v", name, "/f")
        self.assertEqual(len(added), 1, added)
        ((name, command),) = added.items()
        self.assertEqual(name, "TarmelInstall-uninstall:" + hashlib.md5(command.encode("utf-16-le")).hexdigest())
        tool, option, folder = split_command_line(command)
        self.assertEqual((ntpath.basename(tool), option, folder), (COPIED_TOOL, "-c", wine_path(inst)))
        user_temp = self.run_windows("cmd.exe", "/c", "echo %TEMP%").stdout.decode().strip()
        self.assertEqual(ntpath.dirname(tool).lower(), user_temp.lower().rstrip("\\"))

        # Run by hand once the program has ended (Wine runs no RunOnce values at logon): the leftovers go.
        stop_program()
        runnable = os.path.join(work, "tool.exe")
        shutil.copyfile(unix_path(tool, self.prefix.path), runnable)
        result = self.run_windows(runnable, option, folder)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(os.listdir(os.path.join(inst, "prog")), [])

    def test_an_elevated_run_removes_the_machines_cleanups_of_earlier_versions(self):
        # Earlier versions registered for elevated runs a copy of the removal tool in a temporary folder,
        # which another account could replace before the next logon; a copy of purgex stands for it, and
        # clearing its folder's leftover shows that it ran.
        work = scratch_dir(self)
        temp = unix_path("C:\\windows\\Temp", self.prefix.path)
        planted, other = {}, {}
        for kind, folder in (("protected folder", "C:\\windows\\Temp\\TarmelInstall-cleanup"),
                             ("user's folder", "C:\\users\\Public"), ("other program", "C:\\windows\\Temp")):
            target = os.path.join(work, kind)
            os.makedirs(target)
            open(os.path.join(target, "~~erase-1-2-3.$$$"), "wb").close()
            tool = folder + "\\" + (COPIED_TOOL if kind != "other program" else "othertool.exe")
            os.makedirs(unix_path(folder, self.prefix.path), exist_ok=True)
            shutil.copyfile(build_file("tools", "purgex", "purgex.exe"), unix_path(tool, self.prefix.path))
            command = f'"{tool}" -c "{wine_path(target)}"'
            name = ("TarmelInstall-uninstall:" + hashlib.md5(command.encode("utf-16-le")).hexdigest()
                    if kind != "other program" else "TrmSetupTest-other")
            (other if kind == "other program" else planted)[name] = (command, target)
            result = self.run_windows("reg", "add", RUNONCE, "/v", name, "/d", command, "/f")
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.addCleanup(self.run_windows, "reg", "delete", RUNONCE, "/v", name, "/f")
        self.assertTrue(os.path.isdir(os.path.join(temp, "TarmelInstall-cleanup")))

        inst = os.path.join(work, "inst")
        os.makedirs(inst)
        log = self.trmsetup(inst, "-c")
        for name, (command, _) in planted.items():
            self.assertIn("Removed the next-logon clean-up that an earlier version registered for the machine: "
                          + command, log)
        self.assertEqual(self.values(RUNONCE), {name: command for name, (command, _) in other.items()})

        # At the restart only the other program's value runs.
        self.restart()
        for _, target in planted.values():
            self.assertTrue(os.path.exists(os.path.join(target, "~~erase-1-2-3.$$$")), target)
        for _, target in other.values():
            self.assertFalse(os.path.exists(os.path.join(target, "~~erase-1-2-3.$$$")), target)


if __name__ == "__main__":
    unittest.main()
