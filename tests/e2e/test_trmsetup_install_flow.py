"""trmsetup's set-up around real installs under Wine: the lock held by a slow install script, progress
lines of a two-package install, the update-manual flag of -i with -u, the installation folder after the
last package is gone, a program that an install script leaves running, a percent sign in the
installation folder's name, source lists with CR line ends, digests in capitals and odd package names."""
import hashlib
import os
import re
import signal
import subprocess
import time
import unittest

from trmrepo import HttpRepository, Package, bat, folder_source, unix_path, wine_path
from trmtest import Started, env, run_windows, scratch_dir

STEP = re.compile(rb"\+([0-9.]+(?:[eE][-+]?[0-9]+)?)")


def trmsetup(*args, **kwargs):
    return run_windows(env("TRM_TRMSETUP_EXE"), *args, **kwargs)


def start_trmsetup(*args):
    return subprocess.Popen([env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), env("TRM_TRMSETUP_EXE"), *args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)


def read_file(path):
    """The file's bytes; none while it does not exist."""
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


def command_lines():
    """The command lines of the machine's processes (Wine's programs among them)."""
    lines = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                lines.append(f.read())
        except OSError:
            pass  # ended meanwhile
    return lines


def copying(name, target):
    """A package whose install script copies one file into the installation folder and whose uninstall
    script deletes it again."""
    return dict(files={target: f"{name} payload\r\n".encode(),
                       "inst.bat": bat(f'@echo off\ncopy /y {target} "%~1\\{target}" >nul'),
                       "uninst.bat": bat(f'@echo off\ndel "%~1\\{target}"')},
                install="inst.bat", uninstall="uninst.bat")


class InstallFlow(unittest.TestCase):
    def setUp(self):
        self.root = scratch_dir(self)
        self.inst = os.path.join(self.root, "inst")
        os.makedirs(self.inst)

    def use_source(self, packages, name="repo"):
        source = folder_source(os.path.join(self.root, name), packages)
        with open(os.path.join(self.inst, "sources.inf"), "wb") as f:
            f.write(source.encode() + b"\r\n")
        return source

    def state(self):
        with open(os.path.join(self.inst, "packages.inf"), "rb") as f:
            return f.read()

    def require_install(self, result):
        if b"is not available in this build" in result.stdout:
            self.skipTest("the install command has not landed in this build")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def start_waiting_install(self):
        """Starts trmsetup on a package whose install script writes its folder (the unpack folder) into
        started.txt and then waits until go.flag exists (and deletes it); returns once the script runs.
        The script gives up when started.txt is gone (a test that failed half-way)."""
        wait = bat('@echo off\necho %CD%> "%~1\\started.txt"\n:wait\nif exist "%~1\\go.flag" goto done\n'
                   'if not exist "%~1\\started.txt" exit /b 1\ngoto wait\n:done\ndel "%~1\\go.flag"')
        self.use_source([Package("slow", "1.0", files={"slow.bat": wait}, install="slow.bat")])
        started = os.path.join(self.inst, "started.txt")
        first = start_trmsetup("-T", wine_path(self.inst), "-i", "slow")
        deadline = time.monotonic() + 240
        while not read_file(started).endswith(b"\r\n"):
            if first.poll() is not None:
                out, err = first.communicate()
                if b"is not available in this build" in out:
                    self.skipTest("the install command has not landed in this build")
                self.fail(out + err)
            if time.monotonic() > deadline:
                first.kill()
                first.communicate()
                self.fail("the install script did not start")
            time.sleep(0.1)
        return first

    def test_second_run_waits_while_a_slow_install_holds_the_lock(self):
        first = self.start_waiting_install()
        second = None
        try:
            second = Started(env("TRM_TRMSETUP_EXE"), "-p", "-T", wine_path(self.inst))
            # The "W" line and one step line: the second run has failed to get the lock once.
            waited = second.wait_for_lines(2)
            with open(os.path.join(self.inst, "go.flag"), "wb"):
                pass
            out1, err1 = first.communicate(timeout=300)
            self.assertEqual(first.returncode, 0, out1 + err1)
            result = second.finish()
            self.assertTrue(waited, result.stdout + result.stderr)
            out2, err2 = result.stdout, result.stderr
        finally:
            for p in (first, second.process if second else None):
                if p and p.poll() is None:
                    p.kill()
        self.assertEqual(result.returncode, 0, err2)
        lines = out2.split(b"\r\n")[:-1]
        self.assertEqual(lines[0], b"W")
        fractions = [float(STEP.fullmatch(line).group(1)) for line in lines[1:]]
        self.assertGreaterEqual(len(fractions), 2, lines)
        for i, fraction in enumerate(fractions, start=1):
            self.assertAlmostEqual(fraction, 0.01 * i, places=6)
        self.assertIn(b'"slow" "1.0"', self.state())

    def test_progress_lines_of_a_two_package_install(self):
        source = self.use_source([Package("lib", "1.0", **copying("lib", "lib.txt")),
                                  Package("app", "2.0", depends=["lib (>= 1.0)"], **copying("app", "app.txt"))])
        result = trmsetup("-p", "-T", wine_path(self.inst), "-i", "app")
        self.require_install(result)
        lines = result.stdout.split(b"\r\n")
        self.assertEqual(lines[-1], b"")
        lines = lines[:-1]
        self.assertEqual(lines[0], b"W")
        states = []
        for line in lines:
            step = STEP.fullmatch(line)
            if step:
                self.assertTrue(0.0 <= float(step.group(1)) <= 1.0, line)
            else:
                self.assertRegex(line, rb"^[WeDIXPRM]")
                states.append(line)
        expected = [b"W", b"e" + source.encode() + b"\\extra\\app", b"Ilib", b"Iapp"]
        position = 0
        for line in states:
            if position < len(expected) and line == expected[position]:
                position += 1
        self.assertEqual(position, len(expected), states)
        self.assertNotIn(b"Xlib", states)
        for name in ("lib.txt", "app.txt"):
            self.assertTrue(os.path.exists(os.path.join(self.inst, name)))

        # A run without a command locks, loads and saves the state without changing it.
        before = self.state()
        again = trmsetup("-T", wine_path(self.inst))
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(again.stdout, b"")
        self.assertEqual(self.state(), before)

    def test_install_with_u_also_updates_the_packages_installed_on_request(self):
        app1 = Package("app", "1.0", **copying("app", "app.txt"))
        tool = Package("tool", "1.0", **copying("tool", "tool.txt"))
        self.use_source([app1, tool])
        self.require_install(trmsetup("-T", wine_path(self.inst), "-i", "app"))
        self.use_source([Package("app", "2.0", **copying("app", "app.txt")), app1, tool], name="repo2")
        for args, app_version in ((["-i", "tool"], b'"app" "1.0"'), (["-u", "-i", "tool"], b'"app" "2.0"')):
            with self.subTest(args=args):
                result = trmsetup("-T", wine_path(self.inst), *args)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn(app_version, self.state())
                self.assertIn(b'"tool" "1.0"', self.state())

    def test_after_the_last_package_only_the_installers_own_files_go(self):
        for user_file in (False, True):
            with self.subTest(user_file=user_file):
                self.setUp()
                self.use_source([Package("app", "1.0", **copying("app", "app.txt"))])
                self.require_install(trmsetup("-T", wine_path(self.inst), "-i", "app"))
                self.assertTrue(os.path.isdir(os.path.join(self.inst, "uninstall")))
                if user_file:
                    with open(os.path.join(self.inst, "mine.txt"), "wb") as f:
                        f.write(b"mine")
                result = trmsetup("-T", wine_path(self.inst), "-X")
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                if user_file:
                    self.assertEqual(sorted(os.listdir(self.inst)), ["mine.txt"])
                else:
                    self.assertFalse(os.path.exists(self.inst))

    def test_a_source_list_whose_lines_end_with_cr_alone(self):
        # Two sources on lines ended by CR alone: the package of the second one installs.
        first = folder_source(os.path.join(self.root, "first"), [Package("other", "1.0")])
        second = folder_source(os.path.join(self.root, "second"), [Package("app", "1.0", **copying("app", "a.txt"))])
        with open(os.path.join(self.inst, "sources.inf"), "wb") as f:
            f.write(f"# sources\r{first}\r{second}\r".encode())
        result = trmsetup("-T", wine_path(self.inst), "-i", "app")
        self.require_install(result)
        self.assertIn(b'"app" "1.0"', self.state())
        self.assertNotIn("Failed to load packages from", result.stderr.decode("utf-8", "replace"))

    def test_digests_written_in_capitals_match(self):
        # Indexes written by other tools may give the MD5 digests of archives and extras in capitals.
        http = HttpRepository()
        self.addCleanup(http.stop)
        extra = b"extra payload\r\n"
        http.put("files/tool.dat", extra)
        web = Package("web", "1.0", downloads=[(http.url("files/tool.dat"), "tool.dat", len(extra),
                                                 hashlib.md5(extra).hexdigest().upper())],
                      **copying("web", "web.txt"))
        disk = Package("disk", "1.0", **copying("disk", "disk.txt"))
        capitals = {p.name: {"md5": hashlib.md5(p.archive).hexdigest().upper()} for p in (web, disk)}
        sources = [http.add("one", [web], capitals), folder_source(os.path.join(self.root, "two"), [disk], capitals)]
        with open(os.path.join(self.inst, "sources.inf"), "wb") as f:
            f.write(b"".join(source.encode() + b"\r\n" for source in sources))
        result = trmsetup("-T", wine_path(self.inst), "-i", "web", "disk")
        self.require_install(result)
        self.assertEqual(read_file(os.path.join(self.inst, "web.txt")), b"web payload\r\n")
        self.assertEqual(read_file(os.path.join(self.inst, "disk.txt")), b"disk payload\r\n")

    def test_odd_names_are_indexed_and_installed_and_an_unsafe_archive_is_refused_alone(self):
        # A colon or a last dot in a version and a device name as a package name are safe in the
        # file-name form of an identity; a comma in a name would forge package list lines.
        odd = [Package("p", "1:2.0", location="p-colon.zip", **copying("p", "p.txt")),
               Package("q", "1.0.", location="q-dot.zip", **copying("q", "q.txt")),
               Package("aux", "1", location="device-aux.zip", **copying("aux", "device.txt"))]
        # A blank in a name: a name alone is read as a reference up to its first blank, so no command names it.
        unsafe = [Package("a,b", "1", location="comma.zip"), Package("two words", "1", location="blank.zip")]
        repo = os.path.join(self.root, "repo")
        os.makedirs(repo)
        for package in odd + unsafe:
            with open(os.path.join(repo, package.location), "wb") as f:
                f.write(package.archive)
        indexed = trmsetup("-P", wine_path(repo))
        self.assertEqual(indexed.returncode, 0, indexed.stdout + indexed.stderr)
        self.assertIn(b"Package refused: comma.zip: Package 'a,b 1' refused: name 'a,b' holds a comma or a line "
                      b"break\r\n", indexed.stdout)
        self.assertIn(b"Package refused: blank.zip: Package 'two words 1' refused: name 'two words' holds a "
                      b"blank\r\n", indexed.stdout)
        self.assertEqual(indexed.stdout.count(b"Package: "), 3, indexed.stdout)
        with open(os.path.join(repo, "packages.inf"), "rb") as f:
            index = f.read()
        self.assertNotIn(b"a,b", index)
        self.assertNotIn(b"two words", index)

        with open(os.path.join(self.inst, "sources.inf"), "wb") as f:
            f.write(wine_path(repo).encode() + b"\r\n")
        self.require_install(trmsetup("-T", wine_path(self.inst), "-i", "p", "q", "aux"))
        for name, file in (("p", "p.txt"), ("q", "q.txt"), ("aux", "device.txt")):
            self.assertEqual(read_file(os.path.join(self.inst, file)), f"{name} payload\r\n".encode())
        for identity in (b'"p" "1:2.0"', b'"q" "1.0."', b'"aux" "1"'):
            self.assertIn(identity, self.state())
        # The state loads again: the packages are listed and their uninstall scripts run.
        listed = trmsetup("-T", wine_path(self.inst), "-s")
        self.assertEqual(listed.returncode, 0, listed.stdout + listed.stderr)
        self.assertEqual(sorted(line.split(b",")[:2] for line in listed.stdout.splitlines()),
                         [[b"*aux", b"1"], [b"*p", b"1:2.0"], [b"*q", b"1.0."]])
        removed = trmsetup("-T", wine_path(self.inst), "-x", "p", "aux")
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.inst, "p.txt")))
        self.assertFalse(os.path.exists(os.path.join(self.inst, "device.txt")))
        self.assertEqual(read_file(os.path.join(self.inst, "q.txt")), b"q payload\r\n")

    def test_package_with_non_ascii_names_from_an_index_the_installer_wrote(self):
        # The script's name and a data file's name in UTF-8 (flagged so in the archive, as archivers
        # write them); the index comes from the index command, which reads the manifest itself.
        data = "donn\u00e9es_\u65e5\u672c.txt"
        script = bat('@echo off\ncopy /y donn*.txt "%~1\\" >nul\necho ran> "%~1\\ran.txt"')
        package = Package("accents", "1.0", files={data: b"payload\r\n", "\u00efnstall.bat": script},
                          install="\u00efnstall.bat")
        repo = os.path.join(self.root, "repo")
        os.makedirs(repo)
        with open(os.path.join(repo, package.location), "wb") as f:
            f.write(package.archive)
        indexed = trmsetup("-P", wine_path(repo))
        self.assertEqual(indexed.returncode, 0, indexed.stdout + indexed.stderr)
        with open(os.path.join(self.inst, "sources.inf"), "wb") as f:
            f.write(wine_path(repo).encode() + b"\r\n")
        result = trmsetup("-T", wine_path(self.inst), "-i", "accents")
        self.require_install(result)
        with open(os.path.join(self.inst, data), "rb") as f:
            self.assertEqual(f.read(), b"payload\r\n")
        self.assertTrue(os.path.exists(os.path.join(self.inst, "ran.txt")))
        self.assertIn('"install"={ "accents_1_0.\u00efnstall.bat"}'.encode(), self.state())

    def test_look_alike_identities_keep_scripts_of_their_own(self):
        # Identities whose file-name forms meet in a folder that ignores case: each package's scripts are
        # stored, run and removed as its own, installed in one run or one after the other.
        pairs = [("my-tool", "my_tool", False), ("App", "app", True), ("\u00c4pfel", "\u00e4pfel", False)]
        for first, second, apart in pairs:
            with self.subTest(first=first, second=second):
                self.setUp()
                packages = [Package(name, "1.0", location=f"{n}.zip", **copying(name, f"{n}.txt"))
                            for n, name in enumerate((first, second))]
                self.use_source(packages)
                for names in ([first], [second]) if apart else ([first, second],):
                    self.require_install(trmsetup("-T", wine_path(self.inst), "-i", *names))
                self.assertEqual(len(os.listdir(os.path.join(self.inst, "uninstall"))), 4)
                removed = trmsetup("-T", wine_path(self.inst), "-x", first)
                self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.inst, "0.txt")))
                self.assertEqual(read_file(os.path.join(self.inst, "1.txt")), f"{second} payload\r\n".encode())
                self.assertNotIn(f'"{first}" "1.0"'.encode(), self.state())
                self.assertIn(f'"{second}" "1.0"'.encode(), self.state())
                removed = trmsetup("-T", wine_path(self.inst), "-x", second)
                self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.inst, "1.txt")))
                # Nothing is installed any more: the state file went with the installer's own files.
                self.assertEqual(os.listdir(self.inst), ["sources.inf"])

    def test_a_copy_that_an_older_state_shares_goes_with_the_last_record_naming_it(self):
        # States saved before copies got names of their own may give look-alike identities one copy: the
        # uninstall or the update of one keeps it while the other's record still names it.
        for last in (["-x", "my-tool"], ["-u"]):
            with self.subTest(last=last):
                self.setUp()
                # Which package's script the shared copy holds is the older state's matter: both scripts
                # take away whatever payload is there.
                scripts = {"u.bat": bat('@echo off\nfor %%f in ("%~1\\*.txt") do del "%%f"\nexit /b 0')}
                packages = [Package(name, "1.0", location=f"{n}.zip", files=scripts, uninstall="u.bat")
                            for n, name in enumerate(("my-tool", "my_tool"))]
                self.use_source(packages)
                self.require_install(trmsetup("-T", wine_path(self.inst), "-i", "my-tool", "my_tool"))
                uninstall = os.path.join(self.inst, "uninstall")
                numbered = sorted(n for n in os.listdir(uninstall) if "-2." in n)
                self.assertEqual(len(numbered), 1, os.listdir(uninstall))
                for name in numbered:
                    os.remove(os.path.join(uninstall, name))
                state = self.state().replace(b"_1_0-2.", b"_1_0.")
                with open(os.path.join(self.inst, "packages.inf"), "wb") as f:
                    f.write(state)
                if last == ["-u"]:
                    self.use_source(packages + [Package("my-tool", "2.0", location="2.zip", files=scripts,
                                                        uninstall="u.bat")])
                done = trmsetup("-T", wine_path(self.inst), *last)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertEqual(len(os.listdir(uninstall)), 1 if last == ["-x", "my-tool"] else 2)
                # The other record's scripts run from the copy, and the copy goes with the last record.
                for name in ("my_tool", "my-tool") if last == ["-u"] else ("my_tool",):
                    removed = trmsetup("-T", wine_path(self.inst), "-x", name)
                    self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
                self.assertEqual(os.listdir(self.inst), ["sources.inf"])

    def test_the_folders_of_a_killed_run_go_at_the_next_start(self):
        # The unpack folder is named as the tools folder, with the same process id; the run is killed while
        # the script waits.
        first = self.start_waiting_install()
        try:
            unpacked = read_file(os.path.join(self.inst, "started.txt")).decode().strip()
            folder, _, _ = unpacked.rpartition("\\")
            temp = unix_path(folder, env("TRM_WINEPREFIX"))
            process = unpacked[-15:-7]
            left = [n for n in os.listdir(temp) if re.fullmatch(rf"~[0-9A-F]{{8}}\.{process}\.trmpkg", n)]
            self.assertGreaterEqual(len(left), 2, left)  # the tools folder and the unpack folder
        finally:
            # The waiting script holds the pipes open: they are closed, not read to their end.
            first.send_signal(signal.SIGKILL)
            first.wait()
            first.stdout.close()
            first.stderr.close()
        # The script ended with the killed run (the job that held it was closed with it): a running script
        # would take the flag away within a tenth of a second.
        flag = os.path.join(self.inst, "go.flag")
        with open(flag, "wb"):
            pass
        time.sleep(2)
        self.assertTrue(os.path.exists(flag), "the install script outlived its run")

        other = os.path.join(self.root, "other")
        os.makedirs(other)
        result = trmsetup("-T", wine_path(other))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        log = result.stderr.decode("utf-8", "replace")
        for name in left:
            self.assertFalse(os.path.exists(os.path.join(temp, name)), name)
        # Runs of other tests share the temporary folder and may have come first; this run names what it took.
        removed = re.findall(r"Removed the tools folder of an ended run: (.*) \(", log)
        for path in removed:
            self.assertTrue(path.startswith(folder + "\\~"), removed)

    def test_a_program_left_running_in_the_unpack_folder_fails_nothing(self):
        # The install script starts a program from the unpack folder in the background (its current folder
        # too); the folder stays until it ends, the install goes on, and a later run removes the folder.
        with open(os.path.join(env("TRM_BUILD_DIR"), "tools", "lofter", "exitwith.exe"), "rb") as f:
            program = f.read()
        started, stop = os.path.join(self.root, "started.txt"), os.path.join(self.root, "stop")
        script = bat('@lofter "%CD%\\bg.exe" 0\n@echo done> "%~1\\bg.txt"')
        self.use_source([Package("bg", "1.0", files={"bg.bat": script, "bg.exe": program}, install="bg.bat"),
                         Package("after", "1.0", depends=["bg"], **copying("after", "after.txt"))])

        def stop_program():
            """Once the program has started: the stop file, which it deletes when it ends."""
            if not os.path.exists(started) or os.path.exists(stop + ".sent"):
                return
            with open(stop + ".sent", "wb"), open(stop, "wb"):
                pass
            deadline = time.monotonic() + 150
            while os.path.exists(stop):
                self.assertLess(time.monotonic(), deadline, "the program did not end")
                time.sleep(0.05)
        # The program keeps the run's output open: it goes to files, not pipes.
        output = os.path.join(self.root, "output.txt")
        with open(output, "wb") as out:
            run = subprocess.run([env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), env("TRM_TRMSETUP_EXE"), "-T",
                                  wine_path(self.inst), "-i", "after"], stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=subprocess.STDOUT, timeout=300,
                                 env=dict(os.environ, TRM_EXITWITH_STOP=wine_path(stop),
                                          TRM_EXITWITH_RECORD=wine_path(started)))
        self.addCleanup(stop_program)
        log = read_file(output).decode("utf-8", "replace")
        self.assertEqual(run.returncode, 0, log)
        self.assertTrue(os.path.exists(started), log)
        self.assertIn(b'"bg" "1.0"', self.state())
        self.assertIn(b'"after" "1.0"', self.state())
        self.assertTrue(os.path.exists(os.path.join(self.inst, "after.txt")))
        left = re.search(r"The temporary folder '(.*)' cannot be removed now; the clean-up of ended runs "
                         r"removes it later: ", log)
        self.assertTrue(left, log)

        stop_program()
        # The program has seen the stop file; the later run is started once its process is gone.
        folder = left.group(1).rpartition("\\")[2]
        deadline = time.monotonic() + 60
        while any(folder.encode() in command for command in command_lines()):
            self.assertLess(time.monotonic(), deadline, "the program did not end")
            time.sleep(0.05)
        other = os.path.join(self.root, "other")
        os.makedirs(other)
        result = trmsetup("-T", wine_path(other))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertFalse(os.path.exists(unix_path(left.group(1), env("TRM_WINEPREFIX"))))

    def test_a_percent_sign_in_the_folder_name_refuses_packages_with_batch_scripts(self):
        # A script that writes %installdir% would write another folder, or nothing, when the interpreter
        # expands the percent signs of its value.
        written = os.path.join(self.root, "installdir.txt")
        scripted = Package("scripted", "1.0", files={"i.bat": bat(f'@echo %installdir%> "{wine_path(written)}"')},
                           install="i.bat")
        plain = Package("plain", "1.0")
        for name in ("a%b", "50% off", "%USERNAME%"):
            with self.subTest(name):
                self.inst = os.path.join(self.root, name)
                os.makedirs(self.inst)
                self.use_source([scripted, plain], name="repo " + name.replace("%", "p"))
                result = trmsetup("-T", wine_path(self.inst), "-i", "plain", "scripted")
                self.assertEqual(result.returncode, 255, result.stdout + result.stderr)
                self.assertEqual(result.stdout.decode(), f"!Cannot install into '{wine_path(self.inst)}': package "
                                 "scripts cannot be given the folder safely, as the command interpreter expands "
                                 "the percent sign in its name\r\n")
                self.assertFalse(os.path.exists(written))
                self.assertEqual(os.listdir(self.inst), ["sources.inf"])
                # A package without scripts hands the folder to no interpreter.
                result = trmsetup("-T", wine_path(self.inst), "-i", "plain")
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn(b'"plain" "1.0"', self.state())


if __name__ == "__main__":
    unittest.main()
