"""Plan execution end to end: real ZIP archives from folder and HTTP sources, batch install scripts with
CR LF line ends, downloads with size and MD5 checks and retries, the state saved after every package,
administration tasks through the stand-in launcher, reconfigure scripts, and kills at random points.

Driven by setup/installer/tests/programs/planrun.cpp (the installer's operations without the command
layer); the log is its standard error."""
import hashlib
import ntpath
import os
import random
import re
import signal
import subprocess
import threading
import time
import unittest

import trmrepo
from trmrepo import Package, bat, folder_source, wine_path
from trmtest import Started, env, run_windows, scratch_dir


def program(name):
    return os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", name)


# An install script that records what it sees: the environment, its argument and its folder.
RECORD = bat(r"""
@echo off
echo start %~n0 %PKG%>>"%~1\order.txt"
if exist "%~1\packages.inf" copy /y "%~1\packages.inf" "%~1\state-before-%PKG%.txt" >nul
set "ARG=%~1"
set "HERE=%CD%"
set installdir>"%~1\env-%PKG%.txt"
set INSTALLMODE>>"%~1\env-%PKG%.txt"
set PATH>>"%~1\env-%PKG%.txt"
set rm>>"%~1\env-%PKG%.txt"
set nextupdate>>"%~1\env-%PKG%.txt"
set ARG>>"%~1\env-%PKG%.txt"
set HERE>>"%~1\env-%PKG%.txt"
unzip -v >nul 2>nul && set UNZIP=found
set UNZIP>>"%~1\env-%PKG%.txt"
if exist payload.txt copy /y payload.txt "%~1\payload-%PKG%.txt" >nul
if exist tool.dll copy /y tool.dll "%~1\tool-%PKG%.dll" >nul
exit /b %FAIL%
""")


def script(pkg, text):
    """A batch script that first sets PKG (and FAIL=0)."""
    return b"@set PKG=" + pkg.encode() + b"\r\n@set FAIL=0\r\n" + text


def post_script(pkg):
    return bat(f'@echo post {pkg}>>"%~1\\order.txt"')


def read_env(folder, pkg):
    values = {}
    with open(os.path.join(folder, f"env-{pkg}.txt"), encoding="utf-8", errors="replace") as f:
        for line in f.read().splitlines():
            key, _, value = line.partition("=")
            values[key] = value
    return values


class PlanExecutionTest(unittest.TestCase):
    def setUp(self):
        self.work = scratch_dir(self)
        self.http = trmrepo.HttpRepository()
        self.addCleanup(self.http.stop)
        self.prefix = env("TRM_WINEPREFIX")

    def install_folder(self, name="inst R&D (x)!"):
        path = os.path.join(self.work, name)
        os.makedirs(path, exist_ok=True)
        return path

    def sources(self, *locations):
        path = os.path.join(self.work, "sources.inf")
        with open(path, "wb") as f:
            f.write("".join(loc + "\r\n" for loc in locations).encode())
        return wine_path(path)

    def run_plan(self, folder, sources, *names, extra_env=None, timeout=300):
        result = run_windows(program("planrun.exe"), wine_path(folder), sources, *names, extra_env=extra_env,
                             timeout=timeout)
        out = result.stdout.decode("utf-8", "replace")
        log = result.stderr.decode("utf-8", "replace")
        return result.returncode, out, log

    def installed(self, folder):
        result = run_windows(program("planrun.exe"), wine_path(folder), "--list")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn(b"refused", result.stderr)
        lines = result.stdout.decode("utf-8").splitlines()
        return [line.split()[0] for line in lines if line and not line.startswith("tools ")]

    def tools_gone(self, out):
        tools = re.search(r"^tools (.*)$", out, re.M)
        self.assertTrue(tools, out)
        self.assertFalse(os.path.exists(trmrepo.unix_path(tools.group(1).strip(), self.prefix)))

    def test_three_sources_install_with_environment_order_state_and_script_copies(self):
        extra = b"extra tool bytes " * 100
        # D.bat would run if the folder "...R&D..." split the script's command line in two.
        alpha = Package("alpha", "1.0", files={"INST.BAT": script("alpha", RECORD), "payload.txt": b"alpha data",
                                                "post.cmd": post_script("alpha"),
                                                "D.bat": bat('@echo split>"%installdir%\\canary.txt"')},
                        install="INST.BAT", post="post.cmd")
        beta = Package("beta", "2.0", depends=["alpha"], files={"Setup.Cmd": script("beta", RECORD),
                                                                "payload.txt": b"beta data"},
                       install="Setup.Cmd")
        gamma = Package("gamma", "1.5", depends=["beta"], location="pkg.zip",
                        files={"install.bat": script("gamma", RECORD), "payload.txt": b"gamma data",
                               "tool.dll": b"shipped in the archive", "post.bat": post_script("gamma")},
                        install="install.bat", post="post.bat",
                        downloads=[(self.http.url("files/tools/tool.dll"), "tool.dll", extra)])
        delta = Package("delta", "3.0", location="pkg.zip",
                        files={"install.bat": script("delta", RECORD), "payload.txt": b"delta data"},
                        install="install.bat")
        self.http.put("files/tools/tool.dll", extra)
        folder = folder_source(os.path.join(self.work, "folder repo"), [alpha, beta])
        one = self.http.add("one", [gamma])
        two = self.http.add("two", [delta])
        inst = self.install_folder()

        code, out, log = self.run_plan(inst, self.sources(folder, one, two), "gamma", "delta")
        self.assertEqual(code, 0, out + log)
        self.assertEqual(self.installed(inst), ["alpha", "beta", "delta", "gamma"])

        with open(os.path.join(inst, "order.txt")) as f:
            order = [line.split()[0] + " " + line.split()[-1] for line in f.read().splitlines()]
        installs = [o for o in order if o.startswith("start")]
        posts = [o for o in order if o.startswith("post")]
        self.assertEqual(len(installs), 4)
        self.assertEqual(installs[:2], ["start alpha", "start beta"])
        self.assertEqual(sorted(posts), ["post alpha", "post gamma"])
        self.assertEqual(order[4:], posts, "post-install scripts run after every install")

        # Archives of the same file name from two HTTP sources: each package got its own.
        for pkg in ("alpha", "beta", "gamma", "delta"):
            with open(os.path.join(inst, f"payload-{pkg}.txt"), "rb") as f:
                self.assertEqual(f.read(), f"{pkg} data".encode())
        # The extra download replaced the file the archive shipped.
        with open(os.path.join(inst, "tool-gamma.dll"), "rb") as f:
            self.assertEqual(f.read(), extra)

        program_path = None
        for pkg in ("alpha", "beta", "gamma", "delta"):
            seen = read_env(inst, pkg)
            self.assertEqual(seen["installdir"], wine_path(inst))
            self.assertEqual(seen["ARG"], wine_path(inst))
            self.assertEqual(seen["INSTALLMODE"], "normal")
            tools = seen["PATH"].split(";")[0]
            self.assertRegex(tools, r"\\~[0-9A-F]{8}\.[0-9A-F]{8}\.trmpkg$")
            self.assertEqual(seen.get("UNZIP"), "found")
            self.assertRegex(seen["HERE"], r"\\~[0-9A-F]{8}\.[0-9A-F]{8}\.trmpkg$")
            self.assertNotEqual(seen["HERE"], tools)
            # An elevated run (Wine's are) makes both in the Windows folder's Temp, not the user's own.
            for made in (tools, seen["HERE"]):
                self.assertEqual(ntpath.dirname(made).lower(), "c:\\windows\\temp", made)
            self.assertFalse(os.path.exists(trmrepo.unix_path(seen["HERE"], self.prefix)), "unpack folder removed")
            self.assertFalse(os.path.exists(trmrepo.unix_path(tools, self.prefix)), "tools folder removed")
            rm = re.fullmatch(r'"(.*planrun\.exe)" --rm ', seen["rm"], re.I)
            self.assertTrue(rm, seen["rm"])
            program_path = rm.group(1)
            self.assertEqual(seen["nextupdate"],
                             f'"{program_path}" --appendLine "{wine_path(inst)}\\uninstall\\schupdate"')

        # The state was saved after each package: each script saw the packages before it.
        self.assertFalse(os.path.exists(os.path.join(inst, "state-before-alpha.txt")))
        with open(os.path.join(inst, "state-before-beta.txt"), encoding="utf-8") as f:
            before_beta = f.read()
        self.assertIn('"alpha" "1.0"', before_beta)
        self.assertNotIn('"beta"', before_beta)
        with open(os.path.join(inst, "state-before-gamma.txt"), encoding="utf-8") as f:
            self.assertIn('"beta" "2.0"', f.read())

        uninstall = sorted(os.listdir(os.path.join(inst, "uninstall")))
        self.assertEqual(uninstall, ["alpha_1_0.INST.BAT", "alpha_1_0.post.cmd", "beta_2_0.Setup.Cmd",
                                     "delta_3_0.install.bat", "gamma_1_5.install.bat", "gamma_1_5.post.bat"])
        self.assertIn("Downloading file: " + self.http.url("files/tools/tool.dll"), log)
        self.assertFalse(os.path.exists(os.path.join(inst, "canary.txt")))
        self.tools_gone(out)

    def chain(self):
        """alpha and beta from a folder source, gamma (needing beta) from an HTTP source."""
        alpha = Package("alpha", "1.0", files={"i.bat": script("alpha", RECORD)}, install="i.bat")
        beta = Package("beta", "2.0", depends=["alpha"], files={"i.bat": script("beta", RECORD)}, install="i.bat")
        gamma = Package("gamma", "1.5", depends=["beta"], location="pkg.zip",
                        files={"i.bat": script("gamma", RECORD), "payload.bin": os.urandom(20000)}, install="i.bat")
        return alpha, beta, gamma

    def test_download_faults_retry_three_times_with_waits_then_fail_before_any_install(self):
        alpha, beta, gamma = self.chain()
        folder = folder_source(os.path.join(self.work, "folder"), [alpha, beta])
        one = self.http.add("one", [gamma])
        url = self.http.url("one/pkg.zip")
        cases = [
            ("404", "HTTP unexpected status: 404 while trying to download: " + url, None),
            ("short", "Package size mismatch (probably not downloaded complete): " + url,
             f"Package size not match: expected: {len(gamma.archive)} downloaded {len(gamma.archive) - 1}"),
            ("flip", "Package integrity mismatch (probably has been changed): " + url,
             "Package hash not match: expected: " + hashlib.md5(gamma.archive).hexdigest() + " downloaded "),
        ]
        for mode, message, record in cases:
            with self.subTest(mode):
                self.http.fault("one/pkg.zip", mode)
                before = len(self.http.requests_of("one/pkg.zip"))
                inst = self.install_folder("inst " + mode)
                code, out, log = self.run_plan(inst, self.sources(folder, one), "gamma")
                self.assertEqual(code, 255, out + log)
                # One line: the package and the URL of the download, then the error.
                self.assertEqual(out.splitlines()[-1],
                                 f"!Package 'gamma 1.5': download from '{url}' failed, because: " + message)
                self.assertEqual(out.count("!"), 1, out)
                times = self.http.requests_of("one/pkg.zip")[before:]
                self.assertEqual(len(times), 3)
                self.assertGreaterEqual(times[1] - times[0], 0.95)
                self.assertLess(times[1] - times[0], 6)
                self.assertGreaterEqual(times[2] - times[1], 5.95)
                self.assertLess(times[2] - times[1], 15)
                self.assertEqual(log.count("Downloading file: " + url), 1)
                self.assertEqual(log.count("Download exception (2) : "), 1)
                self.assertEqual(log.count("Download exception (1) : "), 1)
                if record:
                    self.assertEqual(log.count(record), 3, log)
                # Downloads come before every install: nothing was installed, nothing is left behind.
                self.assertEqual(self.installed(inst), [])
                self.assertFalse(os.path.exists(os.path.join(inst, "order.txt")))
                self.tools_gone(out)

    def test_failing_install_script_stops_the_plan_after_the_packages_before_it(self):
        alpha, beta, gamma = self.chain()
        beta = Package("beta", "2.0", depends=["alpha"],
                       files={"Setup.Cmd": script("beta", RECORD).replace(b"@set FAIL=0", b"@set FAIL=3")},
                       install="Setup.Cmd")
        folder = folder_source(os.path.join(self.work, "folder"), [alpha, beta])
        one = self.http.add("one", [gamma])
        inst = self.install_folder()
        code, out, log = self.run_plan(inst, self.sources(folder, one), "gamma")
        self.assertEqual(code, 255, out + log)
        self.assertIn("!Cannot install package 'beta 2.0', because:", out)
        self.assertIn("Cannot install package 'beta 2.0' script 'Setup.Cmd' has exited with code 3", out)
        self.assertEqual(self.installed(inst), ["alpha"])
        with open(os.path.join(inst, "order.txt")) as f:
            self.assertEqual([line.split()[-1] for line in f.read().splitlines()], ["alpha", "beta"])
        # The failed package's unpack folder and the tools folder are gone.
        self.assertFalse(os.path.exists(trmrepo.unix_path(read_env(inst, "beta")["HERE"], self.prefix)))
        self.tools_gone(out)
        self.assertEqual(os.listdir(os.path.join(inst, "uninstall")), ["alpha_1_0.i.bat"])

    def test_killed_at_random_points_the_state_lists_exactly_the_finished_packages(self):
        names = [f"p{i}" for i in range(10)]
        body = bat(r"""
@echo off
echo start %PKG%>>"%~1\order.txt"
copy /y payload.bin "%~1\%PKG%.bin" >nul
""")
        packages = [Package(n, "1.0", files={"i.bat": script(n, body), "payload.bin": os.urandom(50000)},
                            install="i.bat") for n in names]
        sources = self.sources(folder_source(os.path.join(self.work, "repo"), packages))
        # One whole run first: it gives the time of one package.
        inst = self.install_folder("kill whole")
        start = time.monotonic()
        code, out, log = self.run_plan(inst, sources, *names)
        each = (time.monotonic() - start) / len(names)
        self.assertEqual(code, 0, out + log)
        self.assertEqual(self.installed(inst), names)
        rng = random.Random()
        midway = 0
        for attempt in range(5):
            inst = self.install_folder(f"kill {attempt}")
            command = [env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), program("planrun.exe"), wine_path(inst), sources,
                       *names]
            child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     stdin=subprocess.DEVNULL)
            # The kill lands at a random point of a random package from the second to the ninth: once its
            # script has started (whatever the machine's load), within about one package's time.
            self.wait_for_starts(inst, child, rng.randint(2, len(names) - 1))
            time.sleep(rng.uniform(0, each))
            killed = child.poll() is None
            child.send_signal(signal.SIGKILL)
            child.wait()
            time.sleep(2)  # scripts and unzip runs started before the kill end on their own
            started = []
            if os.path.exists(os.path.join(inst, "order.txt")):
                with open(os.path.join(inst, "order.txt")) as f:
                    started = [line.split()[-1] for line in f.read().splitlines()]
            self.assertEqual(started, names[:len(started)])
            listed = self.installed(inst) if os.path.exists(os.path.join(inst, "packages.inf")) else []
            # Package k's script starts only after packages 0..k-1 were saved; k itself may or may not be.
            self.assertEqual(listed, names[:len(listed)])
            self.assertIn(len(listed), (max(len(started) - 1, 0), len(started)), (started, listed))
            if killed and 0 < len(listed) < len(names):
                midway += 1
            for name in listed:
                self.assertTrue(os.path.exists(os.path.join(inst, "uninstall", f"{name}_1_0.i.bat")))
        self.assertGreater(midway, 0, "no kill landed in the middle of the install")

    def wait_for_starts(self, inst, child, count):
        """Waits until count package scripts have started in inst, or the child has ended."""
        order = os.path.join(inst, "order.txt")
        deadline = time.monotonic() + 240
        while child.poll() is None and time.monotonic() < deadline:
            if os.path.exists(order):
                with open(order) as f:
                    if len(f.read().splitlines()) >= count:
                        return
            time.sleep(0.02)

    def test_folder_archives_are_checked_and_unsafe_names_never_leave_the_folders(self):
        body = bat('@echo ran>>"%~1\\order.txt"')
        cases = [
            ("md5", {"md5": "0" * 32}, "Package integrity mismatch (probably has been changed): "),
            ("size", {"size": 1}, "Package size mismatch (probably not downloaded complete): "),
        ]
        for label, override, message in cases:
            with self.subTest(label):
                pkg = Package("solo", "1.0", files={"i.bat": body}, install="i.bat")
                repo = os.path.join(self.work, "repo " + label)
                folder = folder_source(repo, [pkg], overrides={"solo": override})
                inst = self.install_folder("inst " + label)
                code, out, log = self.run_plan(inst, self.sources(folder), "solo")
                self.assertEqual(code, 255, out + log)
                self.assertIn("!Cannot install package 'solo 1.0', because:", out)
                self.assertIn(message + wine_path(os.path.join(repo, pkg.location)), out)
                self.assertEqual(self.installed(inst), [])
                self.assertFalse(os.path.exists(os.path.join(inst, "order.txt")))
                self.tools_gone(out)

        with self.subTest("unsafe names"):
            extra = b"escaped"
            self.http.put("x/escape.dll", extra)
            pkg = Package("bad", "1.0", files={"i.bat": body}, install="i.bat",
                          downloads=[(self.http.url("x/escape.dll"), "..\\..\\escape.dll", extra)])
            inst = self.install_folder("inst unsafe")
            code, out, log = self.run_plan(inst, self.sources(folder_source(os.path.join(self.work, "repo bad"),
                                                                            [pkg])), "bad")
            self.assertNotEqual(code, 0, out + log)
            temp = os.path.dirname(trmrepo.unix_path(re.search(r"^tools (.*)$", out, re.M).group(1).strip(),
                                                     self.prefix))
            for folder in (temp, os.path.dirname(temp), inst, self.work):
                self.assertFalse(os.path.exists(os.path.join(folder, "escape.dll")), folder)
            self.assertEqual(self.installed(inst), [])

        with self.subTest("archive members"):
            # Members that climb out of the unpack folder land inside it or nowhere.
            members = {"i.bat": body, "../../slip.txt": b"out", "..\\..\\slip2.txt": b"out"}
            pkg = Package("slip", "1.0", files=members, install="i.bat")
            inst = self.install_folder("inst slip")
            code, out, log = self.run_plan(inst, self.sources(folder_source(os.path.join(self.work, "repo slip"),
                                                                            [pkg])), "slip")
            temp = os.path.dirname(trmrepo.unix_path(re.search(r"^tools (.*)$", out, re.M).group(1).strip(),
                                                     self.prefix))
            for folder in (temp, os.path.dirname(temp), self.work, inst):
                for name in ("slip.txt", "slip2.txt"):
                    self.assertFalse(os.path.exists(os.path.join(folder, name)), (folder, name, out + log))

    def test_program_install_script_starts_by_its_full_path_from_the_unpacked_folder(self):
        # The stand-in launcher as a package's "setup.exe": it records its folder and command line, and
        # exits with 87 for arguments that are not its own.
        with open(program("runadmin.exe"), "rb") as f:
            setup = f.read()
        pkg = Package("tool", "1.0", files={"setup.exe": setup}, install="setup.exe")
        record = os.path.join(self.work, "started.txt")
        inst = self.install_folder()
        code, out, log = self.run_plan(inst, self.sources(folder_source(os.path.join(self.work, "repo"), [pkg])),
                                       "tool", extra_env={"RUNADMIN_RECORD": wine_path(record)})
        self.assertEqual(code, 255, out + log)
        self.assertIn("script 'setup.exe' has exited with code 87", out)
        with open(record, encoding="utf-8") as f:
            folder, _, command_line = f.read().splitlines()[0].partition("|")
        self.assertRegex(folder, r"\\~[0-9A-F]{8}\.[0-9A-F]{8}\.trmpkg\\?$")
        self.assertTrue(command_line.startswith(folder.rstrip("\\") + "\\setup.exe"), command_line)
        self.assertIn(wine_path(inst), command_line)
        self.assertEqual(self.installed(inst), [])

    def test_uninstall_followed_by_install_of_the_same_name_runs_both_scripts_in_reinstall_mode(self):
        mode = r'@echo %~n0 %INSTALLMODE%>>"%~1\\modes.txt"'
        old = Package("foo", "1.0", files={"install.bat": bat(mode), "uninstall.bat": bat(mode)},
                      install="install.bat", uninstall="uninstall.bat")
        new = Package("foo", "2.0", files={"install.bat": bat(mode)}, install="install.bat")
        other = Package("bar", "1.0", files={"install.bat": bat(mode)}, install="install.bat")
        inst = self.install_folder()
        code, out, log = self.run_plan(inst, self.sources(folder_source(os.path.join(self.work, "one"), [old])),
                                       "foo")
        self.assertEqual(code, 0, out + log)
        code, out, log = self.run_plan(inst, self.sources(folder_source(os.path.join(self.work, "two"),
                                                                        [new, other])),
                                       "~foo", "bar", "foo (= 2.0)")
        self.assertEqual(code, 0, out + log)
        self.assertIn("plan uninstall foo 1.0", out)
        # bar installs between the two and keeps the mode the uninstall left.
        with open(os.path.join(inst, "modes.txt")) as f:
            self.assertEqual(f.read().split("\n")[:4], ["install normal", "foo_1_0.uninstall reinstall", "install reinstall",
                                                       "install reinstall"])
        self.assertEqual(self.installed(inst), ["bar", "foo"])
        self.assertFalse(os.path.exists(os.path.join(inst, "uninstall", "foo_1_0.uninstall.bat")))
        self.assertTrue(os.path.exists(os.path.join(inst, "uninstall", "foo_2_0.install.bat")))

    def test_names_another_program_takes_ahead_of_the_clock_do_not_stop_the_next_unpack(self):
        # Every account may make entries in the Windows folder's Temp, where an elevated run keeps its folders.
        # Another account's program sees the run's tools folder there and takes, from then on, the names that
        # the next ticks of the clock would give the run's next folders (here a thread of the test, which
        # makes them as files from the Linux side: through Wine they cannot keep up with the clock). The second
        # package's unpack folder is made all the same.
        marks = {name: os.path.join(self.work, name) for name in ("go", "started")}
        hold = f'@"{wine_path(program("sleeper.exe"))}" "{wine_path(marks["go"])}" "{wine_path(marks["started"])}"'
        first = Package("first", "1.0", files={"i.bat": bat(hold)}, install="i.bat")
        second = Package("second", "1.0", depends=["first"], files={"i.bat": script("second", RECORD)},
                         install="i.bat")
        inst = self.install_folder()
        run = Started(program("planrun.exe"), wine_path(inst),
                      self.sources(folder_source(os.path.join(self.work, "repo"), [first, second])), "second")
        self.assertTrue(run.wait_for_lines(1), run.out)
        tools = re.match(r"tools (.*?)\r?\n", run.out.decode("utf-8")).group(1)
        self.assertEqual(ntpath.dirname(tools).lower(), "c:\\windows\\temp", tools)
        process_id = re.fullmatch(r"~[0-9A-F]{8}\.([0-9A-F]{8})\.trmpkg", ntpath.basename(tools)).group(1)
        temp = os.path.dirname(trmrepo.unix_path(tools, self.prefix))

        # Wine's tick count is the monotonic clock in milliseconds; the offset is read within the time a
        # program takes to start.
        def now():
            return int(time.clock_gettime(time.CLOCK_MONOTONIC) * 1000)
        before = now()
        ticks = run_windows(program("tickcount.exe"))
        after = now()
        self.assertEqual(ticks.returncode, 0, ticks.stderr)
        tick = int(ticks.stdout)
        low, high = tick - after, tick - before
        self.assertLess(high - low, 60000)

        taken, stop = [], threading.Event()

        def take_names():
            upcoming = now() + low - 100
            while not stop.is_set():
                for t in range(upcoming, now() + high + 2000):
                    path = os.path.join(temp, "~%08X.%s.trmpkg" % (t & 0xFFFFFFFF, process_id))
                    try:
                        os.close(os.open(path, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
                        taken.append(path)
                    except FileExistsError:
                        pass
                    upcoming = t + 1
                time.sleep(0.005)
        taker = threading.Thread(target=take_names)
        taker.start()
        try:
            deadline = time.time() + 120
            while not os.path.exists(marks["started"]) or len(taken) < 2000:
                self.assertLess(time.time(), deadline, "the first script did not start")
                time.sleep(0.05)
            open(marks["go"], "wb").close()
            result = run.finish()
        finally:
            stop.set()
            taker.join()
            for path in taken:
                os.remove(path)
        out, log = result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")
        self.assertEqual(result.returncode, 0, out + log)
        self.assertEqual(self.installed(inst), ["first", "second"])
        here = read_env(inst, "second")["HERE"]
        self.assertEqual(ntpath.dirname(here).lower(), "c:\\windows\\temp", here)
        self.assertTrue(here.endswith("." + process_id + ".trmpkg"), here)

if __name__ == "__main__":
    unittest.main()
