"""Files as Windows users have them, end to end: a repository's index and archive held open by another
program while trmsetup reads them, one source list appended to by several runs at once, archive members
with the read-only attribute, names ending in a dot or a blank, and the folders of ended runs in a
temporary folder where others may make folders and links."""
import io
import ntpath
import os
import re
import shutil
import stat
import subprocess
import threading
import time
import unittest
import zipfile

from trmrepo import Package, bat, folder_source, installation_state, wine_path
from trmtest import Started, env, read, run_batch, run_windows, scratch_dir, write


def helper(name):
    return os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", name)


def trmsetup(*args):
    result = run_windows(env("TRM_TRMSETUP_EXE"), *args, timeout=300)
    return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")


def start_trmsetup(*args):
    return Started(env("TRM_TRMSETUP_EXE"), *args)


class Run:
    """trmsetup running in the background; logged is set once it has logged its command line."""

    def __init__(self, *args):
        self.process = subprocess.Popen([env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), env("TRM_TRMSETUP_EXE"),
                                         *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.log = []
        self.out = []
        self.logged = threading.Event()
        self.readers = [threading.Thread(target=self._read_log), threading.Thread(target=self._read_out)]
        for reader in self.readers:
            reader.start()

    def _read_log(self):
        for line in self.process.stderr:
            self.log.append(line)
            if b"CommandLine:" in line:
                self.logged.set()
        self.logged.set()

    def _read_out(self):
        self.out.append(self.process.stdout.read())

    def finish(self):
        """(exit code, standard output, log) once it has ended."""
        self.process.wait(timeout=300)
        for reader in self.readers:
            reader.join()
        self.process.stdout.close()
        self.process.stderr.close()
        return self.process.returncode, b"".join(self.out), b"".join(self.log)


def read_only_zip(files):
    """A ZIP whose members carry the MS-DOS read-only attribute, as archives of checked-out files do."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in files.items():
            member = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            member.create_system = 0
            member.external_attr = 0x21  # read-only, archive
            member.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(member, data)
    return buffer.getvalue()


def read_only(path):
    return not os.stat(path).st_mode & stat.S_IWUSR


class Holder:
    """fileholder.exe keeping files open for reading (mode "read": others may only read them, "readwrite":
    others may read and write them) until stop()."""

    def __init__(self, test, mode, *paths):
        self.stop_file = os.path.join(scratch_dir(test), "stop")
        self.process = Started(helper("fileholder.exe"), wine_path(self.stop_file), mode,
                               *[wine_path(p) for p in paths])
        self.result = None
        test.addCleanup(self.stop)
        held = self.process.wait_for_lines(1)
        test.assertTrue(held and self.process.out.startswith(b"held"), self.process.out)

    def stop(self):
        if self.result is None:
            write(self.stop_file, b"")
            self.result = self.process.finish(timeout=60)
        return self.result


class SharedFiles(unittest.TestCase):
    def setUp(self):
        self.work = scratch_dir(self)
        self.inst = os.path.join(self.work, "inst")
        os.makedirs(self.inst)
        self.repo = os.path.join(self.work, "repo")
        self.list = os.path.join(self.inst, "sources.inf")

    def publish(self, packages):
        location = folder_source(self.repo, packages)
        write(self.list, location.encode() + b"\r\n")

    def test_install_while_another_program_reads_the_index_and_the_archive(self):
        app = Package("app", "1.0", files={"i.bat": bat('@echo off\necho ran> "%~1\\ran.txt"')}, install="i.bat")
        self.publish([app])
        holder = Holder(self, "read", os.path.join(self.repo, "packages.inf"),
                        os.path.join(self.repo, app.location), self.list)
        code, out, log = trmsetup("-T", wine_path(self.inst), "-i", "app")
        self.assertEqual(code, 0, out + log)
        self.assertNotIn("Sharing violation", log)
        self.assertEqual(installation_state(self.inst)[0], ["app 1.0"])
        self.assertTrue(os.path.exists(os.path.join(self.inst, "ran.txt")))
        self.assertEqual(holder.stop().returncode, 0)

    def test_appends_wait_for_a_reader_that_keeps_writers_out(self):
        write(self.list, b"C:\\old\r\n")
        # A reader that lets others write (a run loading its sources) keeps no append waiting.
        holder = Holder(self, "readwrite", self.list)
        code, out, log = trmsetup("-T", wine_path(self.inst), "-R", "C:\\one")
        self.assertEqual((code, out), (0, ""), log)
        holder.stop()
        # A reader that lets others only read: the append waits for it and then lands.
        holder = Holder(self, "read", self.list)
        appending = start_trmsetup("-T", wine_path(self.inst), "-R", "C:\\two")
        time.sleep(2)
        self.assertIsNone(appending.process.poll(), "the append did not wait")
        holder.stop()
        result = appending.finish()
        self.assertEqual((result.returncode, result.stdout), (0, b""), result.stderr)
        self.assertEqual(read(self.list), b"C:\\old\r\nC:\\one\r\nC:\\two\r\n")

    def test_runs_appending_at_once_all_land_once(self):
        write(self.list, b"C:\\old\r\n")
        given = os.path.join(self.work, "given.inf")
        write(given, b"C:\\merged 1\r\nC:\\merged 2\r\nc:\\OLD\r\n")
        # The runs start while a reader keeps writers out: each reads the list as it is now and waits to
        # append; whichever appends later must see what the others appended meanwhile.
        holder = Holder(self, "read", self.list)
        runs = [Run("-T", wine_path(self.inst), "-R", *[f"C:\\run {n} path {p}" for p in range(3)])
                for n in range(6)]
        runs += [Run("-T", wine_path(self.inst), "-S", wine_path(given)) for _ in range(2)]
        for run in runs:
            run.logged.wait(timeout=120)
        # Each reads the list right after its first log lines.
        time.sleep(1)
        holder.stop()
        for run in runs:
            code, out, log = run.finish()
            self.assertEqual((code, out), (0, b""), log)
        lines = read(self.list).decode().split("\r\n")
        expected = ["C:\\old", "C:\\merged 1", "C:\\merged 2"] + [f"C:\\run {n} path {p}" for n in range(6)
                                                                for p in range(3)]
        self.assertEqual(lines[-1], "")
        self.assertEqual(sorted(lines[:-1]), sorted(expected))


class HeldStateFile(unittest.TestCase):
    """packages.inf held by another program that lets nobody else open it (a backup agent, a scanner): only
    a state file that is not there is a first run."""

    def setUp(self):
        self.work = scratch_dir(self)
        self.repo = os.path.join(self.work, "repo")
        self.events = os.path.join(self.work, "events.txt")

        def pkg(name):
            line = f'@echo %s {name}>>"{wine_path(self.events)}"'
            return Package(name, "1.0", files={"i.bat": bat(line % "install"), "u.bat": bat(line % "uninstall")},
                           install="i.bat", uninstall="u.bat")

        self.location = folder_source(self.repo, [pkg("a"), pkg("b"), pkg("c")])

    def installation(self, name):
        """A folder with a and b installed (c offered); the events file emptied."""
        inst = os.path.join(self.work, name)
        os.makedirs(inst)
        write(os.path.join(inst, "sources.inf"), self.location.encode() + b"\r\n")
        code, out, log = trmsetup("-T", wine_path(inst), "-i", "a", "b")
        self.assertEqual((code, out), (0, ""), log)
        os.remove(self.events)
        return inst

    def events_seen(self):
        return read(self.events).decode().split() if os.path.exists(self.events) else []

    def test_a_state_file_held_for_a_while_is_waited_for(self):
        inst = self.installation("inst")
        holder = Holder(self, "none", os.path.join(inst, "packages.inf"))
        run = Run("-T", wine_path(inst), "-i", "c")
        time.sleep(3)
        self.assertIsNone(run.process.poll(), "the install did not wait for the state file")
        holder.stop()
        code, out, log = run.finish()
        self.assertEqual((code, out), (0, b""), log)
        self.assertIn(f"Another program holds '{wine_path(os.path.join(inst, 'packages.inf'))}': waiting for it"
                      .encode(), log)
        self.assertEqual(installation_state(inst)[:2], (["a 1.0", "b 1.0", "c 1.0"], ["a", "b", "c"]))
        self.assertEqual(len(os.listdir(os.path.join(inst, "uninstall"))), 6)

    def test_a_state_file_held_for_the_whole_run_ends_every_command_with_nothing_changed(self):
        # One folder per command, all held at once by one program: the commands wait side by side.
        commands = [["-i", "c"], ["-x", "a"], ["-X"], ["-s"], ["-u"], ["-c"]]
        folders = [self.installation(f"inst{n}") for n in range(len(commands))]
        before = [read(os.path.join(f, "packages.inf")) for f in folders]
        holder = Holder(self, "none", *[os.path.join(f, "packages.inf") for f in folders])
        runs = [Run("-T", wine_path(f), *args) for f, args in zip(folders, commands)]
        results = [run.finish() for run in runs]
        holder.stop()
        for folder, args, state, (code, out, log) in zip(folders, commands, before, results):
            with self.subTest(args=args):
                path = wine_path(os.path.join(folder, "packages.inf"))
                text = out.decode("utf-8", "replace")
                self.assertEqual(code, 255, text + log.decode("utf-8", "replace"))
                self.assertTrue(text.startswith(f"!Reading the state file '{path}', because: Another program "
                                                "holds the file and keeps others from reading it: nothing "
                                                "was changed, try again once it has let it go, because: "), text)
                self.assertEqual(text.count("\n"), 1, text)
                self.assertNotIn(b"Cannot open local repository", log)
                self.assertEqual(read(os.path.join(folder, "packages.inf")), state)
                self.assertFalse(os.path.exists(os.path.join(folder, "packages.inf.$$$")))
                self.assertEqual(len(os.listdir(os.path.join(folder, "uninstall"))), 4)
        self.assertEqual(self.events_seen(), [])

    def test_a_state_file_that_cannot_be_opened_is_no_first_run(self):
        inst = os.path.join(self.work, "inst")
        os.makedirs(os.path.join(inst, "packages.inf"))
        write(os.path.join(inst, "sources.inf"), self.location.encode() + b"\r\n")
        for args in (["-i", "c"], ["-s"], ["-X"]):
            with self.subTest(args=args):
                code, out, log = trmsetup("-T", wine_path(inst), *args)
                path = wine_path(os.path.join(inst, "packages.inf"))
                self.assertEqual(code, 255, out + log)
                self.assertTrue(out.startswith(f"!Reading the state file '{path}', because: Failed to open file: "
                                               f"'{path}', because: "), out)
                self.assertEqual(out.count("\n"), 1, out)
                self.assertEqual(sorted(os.listdir(inst)), ["packages.inf", "sources.inf"])
                self.assertEqual(self.events_seen(), [])
        # Not there at all: a first run, as always.
        os.rmdir(os.path.join(inst, "packages.inf"))
        code, out, log = trmsetup("-T", wine_path(inst), "-i", "c")
        self.assertEqual((code, out), (0, ""), log)
        self.assertIn("Cannot open local repository", log)
        self.assertEqual(installation_state(inst)[0], ["c 1.0"])


class ReadOnlyAndOddNames(unittest.TestCase):
    def setUp(self):
        self.work = scratch_dir(self)
        self.inst = os.path.join(self.work, "inst")
        os.makedirs(self.inst)

    def test_read_only_members_install_and_uninstall_without_traces(self):
        scripts = {"ro.txt": b"read only\r\n",
                   "i.bat": bat('@echo off\ncopy /y ro.txt "%~1\\ro.txt" >nul\necho ran> "%~1\\ran.txt"'),
                   "u.bat": bat('@echo off\nattrib -r "%~1\\ro.txt"\ndel "%~1\\ro.txt"\ndel "%~1\\ran.txt"')}
        app = Package("app", "1.0", files=scripts, install="i.bat", uninstall="u.bat")
        app.archive = read_only_zip(app.files)
        location = folder_source(os.path.join(self.work, "repo"), [app])
        write(os.path.join(self.inst, "sources.inf"), location.encode() + b"\r\n")
        temp = os.path.join(self.work, "temp")
        os.makedirs(temp)

        def run(*args):
            result = run_batch(self, [f'set "TMP={wine_path(temp)}"', f'set "TEMP={wine_path(temp)}"',
                                      f'"{wine_path(env("TRM_TRMSETUP_EXE"))}" -T "{wine_path(self.inst)}" '
                                      + " ".join(args)], timeout=300)
            log = result.stderr.decode("utf-8", "replace")
            self.assertEqual(result.returncode, 0, result.stdout.decode() + log)
            # The run also clears the folders of other tests' ended runs in the temporary folder that elevated
            # runs share, where a program one of them left running may hold a file: only its own work counts.
            own = [line for line in log.splitlines() if "removeFoldersOfEndedRuns" not in line]
            self.assertFalse([line for line in own if "cannot be deleted" in line], log)
            return log

        run("-i", "app")
        self.assertEqual(installation_state(self.inst)[0], ["app 1.0"])
        # The members were unpacked read-only, and the script copies went so too.
        self.assertTrue(read_only(os.path.join(self.inst, "ro.txt")))
        uninstall = os.path.join(self.inst, "uninstall")
        self.assertTrue(all(read_only(os.path.join(uninstall, n)) for n in os.listdir(uninstall)))
        # Neither the unpack folder nor the tools folder stays behind.
        self.assertEqual(os.listdir(temp), [])
        run("-x", "app")
        # The read-only copies of the scripts went with the package; only the source list stays.
        self.assertEqual(os.listdir(self.inst), ["sources.inf"])
        self.assertEqual(os.listdir(temp), [])

    def test_rm_takes_names_ending_in_a_dot_or_blank_and_read_only_entries(self):
        tree = os.path.join(self.work, "tree")
        for name in ("a.", "a", "c ", "ro.txt", os.path.join("sub", "b.."), os.path.join("sub", "b.", "x.txt"),
                     os.path.join("ro", "y.txt")):
            write(os.path.join(tree, name), name.encode())
        for name in ("ro.txt", os.path.join("ro", "y.txt")):
            os.chmod(os.path.join(tree, name), 0o444)
        code, out, log = trmsetup("--rm", wine_path(tree))
        self.assertEqual(code, 0, out + log)
        self.assertFalse(os.path.exists(tree), sorted(os.listdir(tree)) if os.path.exists(tree) else "")
        removed = [line for line in log.split("\r\n") if line.startswith("Removed file ")]
        self.assertIn("Removed file " + wine_path(os.path.join(tree, "a.")), removed)
        self.assertIn("Removed file " + wine_path(os.path.join(tree, "sub", "b..")), removed)
        self.assertIn("Removed directory: " + wine_path(os.path.join(tree, "sub", "b.")), log.split("\r\n"))
        self.assertNotIn("Cannot remove", log)


class FoldersOfEndedRuns(unittest.TestCase):
    """Folders named like the tools folder of a run whose process is gone, in the temporary folder where an
    elevated run (Wine's are) makes them, the Windows folder's Temp, where anybody may make folders: they go
    without any link in them being followed, and only when they belong to the current account."""

    def test_links_are_never_followed_and_other_accounts_folders_stay(self):
        work = scratch_dir(self)
        temp = os.path.join(env("TRM_WINEPREFIX"), "drive_c", "windows", "temp")
        outside = os.path.join(work, "outside")
        write(os.path.join(outside, "keep.txt"), b"keep")
        os.makedirs(os.path.join(outside, "empty"))
        # Process ids are multiples of four: FFFFFFF3 belongs to no running process. Other runs may clear
        # these folders too, with the same result.
        linked = os.path.join(temp, "~0000E2E1.FFFFFFF3.trmpkg")
        write(os.path.join(linked, "tool.exe"), b"MZ")
        write(os.path.join(linked, "download", "ro.zip"), b"PK")
        os.chmod(os.path.join(linked, "download", "ro.zip"), 0o444)
        os.symlink(outside, os.path.join(linked, "download", "folder link"))
        os.symlink(os.path.join(outside, "empty"), os.path.join(linked, "empty link"))
        plain = os.path.join(temp, "~0000E2E2.FFFFFFF3.trmpkg")
        write(os.path.join(plain, "sub", "ro.txt"), b"ro")
        os.chmod(os.path.join(plain, "sub", "ro.txt"), 0o444)
        foreign = os.path.join(temp, "~0000E2E3.FFFFFFF3.trmpkg")
        for folder in (linked, plain, foreign):
            self.addCleanup(shutil.rmtree, folder, True)
        write(os.path.join(foreign, "theirs.txt"), b"theirs")
        owned_by_other = os.geteuid() == 0
        if owned_by_other:
            os.chown(foreign, 65534, 65534)
        repo = os.path.join(work, "repo")
        os.makedirs(repo)

        result = run_windows(env("TRM_TRMSETUP_EXE"), "-P", wine_path(repo))
        log = result.stderr.decode("utf-8", "replace")
        self.assertEqual(result.returncode, 0, result.stdout.decode() + log)

        self.assertEqual(read(os.path.join(outside, "keep.txt")), b"keep", log)
        self.assertTrue(os.path.isdir(os.path.join(outside, "empty")), log)
        self.assertFalse(os.path.exists(plain), log)
        # Everything but the links went; a system that cannot delete a link as a link (Wine) keeps them. (Wine
        # shows a link to a file as the file itself, so a tree holding one is not a case it can show.)
        left = set()
        for folder, folders, files in os.walk(linked):
            left.update(os.path.relpath(os.path.join(folder, n), linked) for n in folders + files
                        if not os.path.isdir(os.path.join(folder, n)) or os.path.islink(os.path.join(folder, n)))
        self.assertLessEqual(left, {os.path.join("download", "folder link"), "empty link"}, log)
        if owned_by_other:
            self.assertEqual(read(os.path.join(foreign, "theirs.txt")), b"theirs")
            self.assertIn("left the folder of another account: c:\\windows\\temp\\" + os.path.basename(foreign).lower(),
                          log.lower())


if __name__ == "__main__":
    unittest.main()
