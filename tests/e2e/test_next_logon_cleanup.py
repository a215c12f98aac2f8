"""After an uninstall whose script removes a running program with %rm%, the installer registers the
copied removal tool under the RunOnce key: the machine's, as the run is elevated (Wine's runs are), not the
current user's, with the copy in a folder of the Windows folder's Temp that other accounts may not change.
Wine runs no RunOnce values at logon, so the test reads the value with the registry tool and runs its command
by hand once the program has ended."""
import hashlib
import ntpath
import os
import re
import shutil
import stat
import subprocess
import time
import unittest

from trmrepo import Package, bat, folder_source, unix_path, wine_path
from trmtest import env, run_windows, scratch_dir

RUNONCE = r"HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce"
USER_RUNONCE = r"HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce"
LEFTOVER = re.compile(r"~~erase-(-?[0-9]+)-([0-9]+)-([0-9]+)\.\$\$\$\Z")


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


def runonce_values(key=RUNONCE):
    result = run_windows("reg", "query", key)
    values = {}
    for line in result.stdout.decode("utf-8", "replace").splitlines():
        found = re.match(r"^\s+(\S.*?)\s{4}REG_SZ\s{4}(.*)$", line)
        if found:
            values[found.group(1)] = found.group(2)
    return values


class NextLogonCleanupTest(unittest.TestCase):
    def test_uninstall_leaving_a_running_program_registers_the_removal_tool(self):
        work = scratch_dir(self)
        inst = os.path.join(work, "inst")
        os.makedirs(inst)
        control = os.path.join(work, "control")
        os.makedirs(control)
        with open(os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", "sleeper.exe"), "rb") as f:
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

        def trmsetup(*args):
            result = run_windows(env("TRM_TRMSETUP_EXE"), "-T", wine_path(inst), *args, timeout=300)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            return result.stderr.decode("utf-8", "replace")

        trmsetup("-i", "prog", "base")
        exe = os.path.join(inst, "prog", "prog.exe")
        self.assertTrue(os.path.exists(exe))
        before = runonce_values()
        user_before = runonce_values(USER_RUNONCE)

        stop, started = os.path.join(control, "stop"), os.path.join(control, "started")
        program = subprocess.Popen([env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), exe, wine_path(stop),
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

        log = trmsetup("-x", "prog")
        # The script's --rm gave the running program a leftover name; the installation-folder clean-up
        # could not remove it either and said so.
        self.assertIn("Cannot remove file now (scheduled): " + wine_path(exe), log)
        leftovers = os.listdir(os.path.join(inst, "prog"))
        self.assertEqual(len(leftovers), 1, leftovers)
        self.assertRegex(leftovers[0], LEFTOVER)

        # Other tests may register their own folders meanwhile: only values naming this folder count.
        added = {name: data for name, data in runonce_values().items()
                 if name not in before and wine_path(inst) in data}
        for name in added:
            self.addCleanup(run_windows, "reg", "delete", RUNONCE, "/v", name, "/f")
        self.assertEqual(len(added), 1, added)
        self.assertEqual({name: data for name, data in runonce_values(USER_RUNONCE).items()
                          if name not in user_before and wine_path(inst) in data}, {})
        ((name, command),) = added.items()
        digest = hashlib.md5(command.encode("utf-16-le")).hexdigest()
        self.assertEqual(name, "TarmelInstall-uninstall:" + digest)
        tool, option, folder = split_command_line(command)
        self.assertEqual(option, "-c")
        self.assertEqual(folder, wine_path(inst))
        # The copy lies in a folder of its own under the Windows folder's Temp, not in the user's temporary
        # folder; neither that folder nor a parent lets other accounts change it (Wine's lists follow the file
        # modes: no write bit for others).
        self.assertEqual(ntpath.basename(tool), "{5B2D7F40-93C1-4E8A-B6D2-1F0C9A7E3D58}.exe")
        self.assertEqual(ntpath.dirname(tool).lower(), "c:\\windows\\temp\\tarmelinstall-cleanup", tool)
        user_temp = run_windows("cmd.exe", "/c", "echo %TEMP%").stdout.decode().strip()
        self.assertFalse(tool.lower().startswith(user_temp.lower().rstrip("\\") + "\\"), (tool, user_temp))
        prefix = env("TRM_WINEPREFIX")
        place = unix_path(tool, prefix)
        self.assertTrue(os.path.isfile(place), place)
        drive = os.path.join(prefix, "drive_c")
        folder_on_disk = os.path.dirname(place)
        while True:
            self.assertFalse(os.stat(folder_on_disk).st_mode & stat.S_IWOTH, folder_on_disk)
            if os.path.samefile(folder_on_disk, drive):
                break
            folder_on_disk = os.path.dirname(folder_on_disk)

        # Run by hand once the program has ended: the leftovers go, the installed package stays. A copy of
        # the tool runs: other programs may replace the registered one meanwhile, and one that runs cannot be.
        stop_program()
        runnable = os.path.join(work, "tool.exe")
        shutil.copyfile(place, runnable)
        result = run_windows(runnable, option, folder)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(os.listdir(os.path.join(inst, "prog")), [])
        for _, dirs, files in os.walk(inst):
            self.assertFalse([n for n in dirs + files if LEFTOVER.match(n)])
        self.assertTrue(os.path.exists(os.path.join(inst, "packages.inf")))


if __name__ == "__main__":
    unittest.main()
