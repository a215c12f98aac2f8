"""Ctrl+C, Ctrl+Break, closing the console, shutdown and logoff during a trmsetup run: the running script and
what it started end, the state stays as saved, the lock is free at once and the run ends with
"!Interrupted by ...". Wine delivers no console control event to a program here, so a test build of trmsetup
(trmsetup-ctrltest.exe) calls the installer's handler on a thread of its own, as the system does, once a named
file exists. The end of the session reaches trmsetup's hidden window, which Wine makes only on a display."""
import os
import shutil
import subprocess
import time
import unittest

from trmrepo import Package, bat, folder_source, installation_state, wine_path
from trmtest import env, run_windows, scratch_dir


def build_file(*parts):
    return os.path.join(env("TRM_BUILD_DIR"), *parts)


def ctrltest():
    return build_file("setup", "installer", "trmsetup-ctrltest.exe")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def wait_for_file(path, what):
    deadline = time.monotonic() + 120
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise AssertionError(what)
        time.sleep(0.05)


def slow_source(root, inst):
    """first (a quick script), then slow, whose script runs sleeper.exe until the file "go" exists (it marks its
    start with "started") and writes "after" when that ends."""
    marks = {name: os.path.join(root, name) for name in ("go", "started", "after")}
    script = bat(f'@echo off\n"%~dp0sleeper.exe" "{wine_path(marks["go"])}" "{wine_path(marks["started"])}"\n'
                 f'echo after> "{wine_path(marks["after"])}"')
    packages = [Package("first", "1.0", install="inst.bat", files={"inst.bat": bat("@exit /b 0")}),
                Package("slow", "1.0", install="inst.bat", depends=["first"],
                        files={"inst.bat": script, "sleeper.exe": read_bytes(
                            build_file("setup", "installer", "sleeper.exe"))})]
    with open(os.path.join(inst, "sources.inf"), "wb") as f:
        f.write(folder_source(os.path.join(root, "repo"), packages).encode() + b"\r\n")
    return marks


class ConsoleControl(unittest.TestCase):
    def setUp(self):
        self.root = scratch_dir(self)
        self.inst = os.path.join(self.root, "inst")
        os.makedirs(self.inst)

    def slow_source(self):
        return slow_source(self.root, self.inst)

    def test_a_stop_ends_the_running_script_and_what_it_started(self):
        marks = self.slow_source()
        for event, name in ((0, b"Ctrl+C"), (1, b"Ctrl+Break"), (2, b"closing the console")):
            with self.subTest(event=name):
                for path in [*marks.values(), os.path.join(self.inst, "packages.inf")]:
                    if os.path.exists(path):
                        os.remove(path)
                started = time.monotonic()
                result = run_windows(ctrltest(), "-T", wine_path(self.inst), "-i", "slow", extra_env={
                    "TRMTEST_CTRL_EVENT": str(event), "TRMTEST_CTRL_WHEN": wine_path(marks["started"])})
                self.assertEqual(result.returncode, 255, result.stdout + result.stderr)
                # The error that ended the command follows as the reason: the package that was interrupted.
                self.assertTrue(result.stdout.startswith(b"!Interrupted by " + name + b", because:"),
                                result.stdout)
                self.assertIn(b"'slow 1.0'", result.stdout)
                self.assertLess(time.monotonic() - started, 60)
                # The script's program was ended with the script: it never goes on, even when let go.
                with open(marks["go"], "wb"):
                    pass
                time.sleep(2)
                self.assertFalse(os.path.exists(marks["after"]))
                # What was installed before stays saved; the interrupted package is not recorded.
                self.assertEqual(installation_state(self.inst)[0], ["first 1.0"])

        # The lock is free at once: the next run installs the package (its program ends right away now).
        result = run_windows(env("TRM_TRMSETUP_EXE"), "-T", wine_path(self.inst), "-i", "slow")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(installation_state(self.inst)[0], ["first 1.0", "slow 1.0"])

    def test_a_stop_during_a_reinstall_keeps_the_marks_of_what_it_took_away(self):
        # top goes first; base's uninstall script then runs sleeper.exe until "go" exists.
        marks = {name: os.path.join(self.root, name) for name in ("go", "started")}
        sleeper = wine_path(build_file("setup", "installer", "sleeper.exe"))
        uninstall = bat(f'@"{sleeper}" "{wine_path(marks["go"])}" "{wine_path(marks["started"])}"')
        packages = [Package("base", "1.0", uninstall="u.bat", files={"u.bat": uninstall}),
                    Package("top", "1.0", depends=["base"])]
        with open(os.path.join(self.inst, "sources.inf"), "wb") as f:
            f.write(folder_source(os.path.join(self.root, "repo"), packages).encode() + b"\r\n")
        trmsetup = env("TRM_TRMSETUP_EXE")
        self.assertEqual(run_windows(trmsetup, "-T", wine_path(self.inst), "-i", "top").returncode, 0)
        for event, name in ((0, b"Ctrl+C"), (1, b"Ctrl+Break"), (2, b"closing the console")):
            with self.subTest(event=name):
                for path in marks.values():
                    if os.path.exists(path):
                        os.remove(path)
                result = run_windows(ctrltest(), "-T", wine_path(self.inst), "-r", extra_env={
                    "TRMTEST_CTRL_EVENT": str(event), "TRMTEST_CTRL_WHEN": wine_path(marks["started"])})
                self.assertEqual(result.returncode, 255, result.stdout + result.stderr)
                # As after a failing script or a kill: top's mark waits for its package.
                self.assertEqual(installation_state(self.inst)[:2], (["base 1.0"], ["top"]))
                self.assertTrue(result.stdout.startswith(
                    b"!Interrupted by " + name + b", because: The reinstall did not finish: run trmsetup -r "
                    b"again to bring back 'top', because: "), result.stdout)
                self.assertEqual(result.stdout.count(b"\n"), 1, result.stdout)

                # The next reinstall brings top back (base's script ends at once now).
                with open(marks["go"], "wb"):
                    pass
                result = run_windows(trmsetup, "-T", wine_path(self.inst), "-r")
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(installation_state(self.inst)[:2], (["base 1.0", "top 1.0"], ["top"]))

    def test_a_program_a_script_starts_to_break_away_runs_and_a_stop_lets_it_go(self):
        # The script starts a program with CREATE_BREAKAWAY_FROM_JOB (through breakaway.exe), as vendor setups
        # start an updater, then a program of its own that runs until the stop.
        marks = {name: os.path.join(self.root, name)
                 for name in ("go", "started", "after", "away-go", "away-started", "away-done")}
        sleeper = '"%~dp0sleeper.exe" ' + " ".join(f'"{wine_path(marks[name])}"' for name in ("go", "started"))
        away = '"%~dp0sleeper.exe" ' + " ".join(f'"{wine_path(marks[name])}"'
                                                 for name in ("away-go", "away-started", "away-done"))
        script = bat(f'@echo off\n"%~dp0breakaway.exe" {away}\n{sleeper}\necho after> "{wine_path(marks["after"])}"')
        files = {"inst.bat": script, "sleeper.exe": read_bytes(build_file("setup", "installer", "sleeper.exe")),
                 "breakaway.exe": read_bytes(build_file("framework", "platform", "breakaway.exe"))}
        with open(os.path.join(self.inst, "sources.inf"), "wb") as f:
            f.write(folder_source(os.path.join(self.root, "repo"), [
                Package("away", "1.0", install="inst.bat", files=files)]).encode() + b"\r\n")

        # Under Wine every program started below the run shares its Unix standard streams, and the one that
        # broke away outlives it: the run's output goes to files, which its end does not wait for.
        output = {name: os.path.join(self.root, name) for name in ("stdout", "stderr")}
        with open(output["stdout"], "wb") as out, open(output["stderr"], "wb") as err:
            code = subprocess.run(
                [env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), ctrltest(), "-T", wine_path(self.inst), "-i", "away"],
                stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=120,
                env=dict(os.environ, TRMTEST_CTRL_EVENT="0", TRMTEST_CTRL_WHEN=wine_path(marks["started"]))
            ).returncode
        stdout = read_bytes(output["stdout"])
        self.assertEqual(code, 255, stdout + read_bytes(output["stderr"]))
        self.assertTrue(stdout.startswith(b"!Interrupted by Ctrl+C, because:"), stdout)
        # The program that broke away was started and still runs: it sees its go file and says so.
        wait_for_file(marks["away-started"], "the program that breaks away did not start")
        with open(marks["away-go"], "wb"):
            pass
        wait_for_file(marks["away-done"], "the program that broke away was ended by the stop")
        self.assertEqual(installation_state(self.inst)[0], [])

    def test_a_stop_while_the_run_waits_for_the_lock_ends_it_at_once(self):
        # The main thread waits for the lock and does not come to the end of the run: the handler ends it
        # after its grace time, long before the lock wait would give up.
        with open(os.path.join(self.inst, "sources.inf"), "wb"):
            pass
        at_once = os.path.join(self.root, "now")
        with open(at_once, "wb"):
            pass
        holder = subprocess.Popen(
            [env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), build_file("setup", "installer", "lockholder.exe"),
             wine_path(self.inst), "stdin"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            stdin=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline().strip(), b"locked")
            started = time.monotonic()
            result = run_windows(ctrltest(), "-p", "-T", wine_path(self.inst), "-i", "x", extra_env={
                "TRMTEST_CTRL_EVENT": "0", "TRMTEST_CTRL_WHEN": wine_path(at_once)})
            self.assertEqual(result.returncode, 255, result.stdout + result.stderr)
            self.assertTrue(result.stdout.endswith(b"!Interrupted by Ctrl+C\r\n"), result.stdout)
            self.assertLess(time.monotonic() - started, 60)
        finally:
            holder.stdin.close()
            holder.wait(timeout=300)
            holder.stdout.close()


@unittest.skipUnless(shutil.which("xvfb-run"), "xvfb-run is not installed")
class SessionEnd(unittest.TestCase):
    """Shutdown through Wine's own end of the session (wineboot --end-session), logoff through endsession.exe,
    which sends the two messages as the system does. On a display of its own, in a prefix of its own (shared
    with the exception window's display test, one run at a time): the end of the session reaches every program
    of the prefix."""

    def test_the_end_of_the_session_stops_the_run_and_saves_the_state(self):
        script = (
            'exec 9>"$1.lock"; flock 9;'
            'export WINEPREFIX="$1" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=";'
            'if [ ! -f "$1/.initialised" ]; then wineboot --init >/dev/null 2>&1; wineserver -w;'
            ' touch "$1/.initialised"; fi;'
            'wine "$2" -T "$3" -i slow </dev/null >"$5/stdout" 2>"$5/stderr" & run=$!;'
            'n=0; while [ ! -e "$4" ] && [ $n -lt 1200 ]; do sleep 0.1; n=$((n+1)); done;'
            'if [ "$6" = shutdown ]; then wineboot --end-session; else wine "$7" "$8" logoff; fi;'
            'wait $run; code=$?; wineserver -k; echo "EXIT $code"')
        for kind in ("shutdown", "logoff"):
            with self.subTest(kind=kind):
                root = scratch_dir(self)
                inst = os.path.join(root, "inst")
                os.makedirs(inst)
                marks = slow_source(root, inst)
                # Wine without address randomisation, as cmake/wine-run starts it.
                result = subprocess.run(
                    ["xvfb-run", "-a", "setarch", "x86_64", "-R", "sh", "-c", script, "sh",
                     os.path.join(env("TRM_BUILD_DIR"), "wineprefix-xvfb"), env("TRM_TRMSETUP_EXE"),
                     wine_path(inst), marks["started"], root, kind, build_file("setup", "installer", "endsession.exe"),
                     "TrmSetup-Session-End"], capture_output=True, timeout=300, stdin=subprocess.DEVNULL)
                stdout = read_bytes(os.path.join(root, "stdout"))
                self.assertIn(b"EXIT 255\n", result.stdout,
                              (result.stdout, result.stderr, stdout, read_bytes(os.path.join(root, "stderr"))))
                # The main thread ended the run, after the script (waiting for "go" that never comes) had ended
                # with what it started: the interrupted package is the reason.
                self.assertTrue(stdout.startswith(b"!Interrupted by " + kind.encode() + b", because:"), stdout)
                self.assertIn(b"'slow 1.0'", stdout)
                self.assertEqual(stdout.count(b"\n"), 1, stdout)
                self.assertEqual(installation_state(inst)[0], ["first 1.0"])


if __name__ == "__main__":
    unittest.main()
