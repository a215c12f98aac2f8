"""Install, uninstall, clean-up, uninstall-all, update and reinstall requests of trmsetup end to end: one
small folder repository, batch scripts that write what ran into an event file outside the installation
folder, and the state file read back after every request."""
import os
import re
import signal
import subprocess
import time
import unittest

from trmrepo import Package, bat, folder_source, installation_state, wine_path
from trmtest import env, run_windows, scratch_dir


def installer(name="trmsetup.exe"):
    return os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", name)


class Pkg(Package):
    """A package whose scripts append "<kind> <name> <version>" to the event file; isgroup, conflicts and
    implements are written when given."""

    def __init__(self, name, version, events, uninstall_exit=0, group=False, conflicts=(), implements=(),
                 extra_files=None, install_lines="", uninstall_lines="", **kw):
        line = f'@echo %s {name} {version}>>"{wine_path(events)}"'
        files = {
            "i.bat": bat(line % "install" + "\n@echo INSTALLMODE=%INSTALLMODE%>>\"" + wine_path(events) +
                         f'.{name}.mode"\n' + install_lines),
            "u.bat": bat(uninstall_lines + "\n" + line % "uninstall" + f"\n@exit /b {uninstall_exit}"),
            "p.bat": bat(line % "pre"),
        }
        files.update(extra_files or {})
        super().__init__(name, version, files=files, install="i.bat", uninstall="u.bat", pre="p.bat", **kw)
        self.group = group
        self.conflicts = list(conflicts)
        self.implements = list(implements)

    def record(self, **kw):
        text = super().record(**kw)
        if self.group:
            text += ' "isgroup"={true}'
        for field, refs in (("conflicts", self.conflicts), ("implements", self.implements)):
            if refs:
                text += f' "{field}"={{[' + ", ".join(f'"{c}"' for c in refs) + "]}"
        return text


class RequestsTest(unittest.TestCase):
    def setUp(self):
        self.work = scratch_dir(self)
        self.events = os.path.join(self.work, "events.txt")
        self.inst = os.path.join(self.work, "inst")
        os.makedirs(self.inst)
        self.repo = os.path.join(self.work, "repo")

    def publish(self, packages):
        """The repository's archives and index; the installation's default source list names it."""
        location = folder_source(self.repo, packages)
        with open(os.path.join(self.inst, "sources.inf"), "wb") as f:
            f.write(location.encode() + b"\r\n")

    def run_request(self, *args, program="trmsetup.exe", extra_env=None):
        if os.path.exists(self.events):
            os.remove(self.events)
        result = run_windows(installer(program), "-T", wine_path(self.inst), *args, extra_env=extra_env,
                             timeout=300)
        return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")

    def request(self, *args, **kw):
        code, out, log = self.run_request(*args, **kw)
        self.assertEqual(code, 0, out + log)
        return out, log

    def ran(self):
        if not os.path.exists(self.events):
            return []
        with open(self.events, encoding="utf-8") as f:
            return [line.strip() for line in f.read().splitlines() if line.strip()]

    def state(self):
        """(installed "name version" list, manualPkgs, postponed) of the installation's packages.inf."""
        return installation_state(self.inst)

    def set_marks(self, manual=None, postponed=None):
        """Rewrites the state file's name sets, as the mark commands would."""
        path = os.path.join(self.inst, "packages.inf")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for name, values in (("manualPkgs", manual), ("postponed", postponed)):
            if values is not None:
                items = "[" + ",".join(f' "{v}"' for v in values) + "]"
                text = re.sub(r'"%s"=\{\[.*?\]\}' % name, lambda m: f'"{name}"={{{items}}}', text)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def catalogue(self):
        e = self.events
        # nest and perch need sixteen pieces, then chick or roost: a search that cannot reach them tries every
        # subset of the pieces. roost 1.0 conflicts with perch and roost 2.0 needs chick.
        pieces = [Pkg("piece%02d" % i, "1.0", e) for i in range(16)]
        names = [p.name for p in pieces]
        return pieces + [
            Pkg("nest", "1.0", e, depends=names + ["chick"]),
            Pkg("perch", "1.0", e, depends=names + ["roost"]),
            Pkg("roost", "1.0", e, conflicts=["perch"]),
            Pkg("roost", "2.0", e, depends=["chick"]),
            Pkg("lib", "1.0", e),
            Pkg("app", "1.0", e, depends=["lib"]),
            Pkg("tool", "1.0", e),
            Pkg("extra", "1.0", e),
            Pkg("grp", "1.0", e, group=True, depends=["tool", "extra"]),
            Pkg("solo", "1.0", e),
            Pkg("broken", "1.0", e, depends=["lib"], conflicts=["lib"]),
            Pkg("chick", "1.0", e, depends=["egg"]),
            Pkg("egg", "1.0", e, depends=["chick"]),
        ]

    def test_table_of_requests_on_one_installation(self):
        self.publish(self.catalogue())
        # (arguments, exit code, events in order (None: any), installed, manualPkgs, stdout check)
        table = [
            (["-i", "app"], 0, ["install lib 1.0", "install app 1.0"], ["app 1.0", "lib 1.0"], ["app"], None),
            # An unsolvable second name stops the request before anything runs.
            (["-i", "solo", "broken"], 255, [], ["app 1.0", "lib 1.0"], ["app"],
             "!Cannot install package 'broken' - there is no way how to solve dependencies\r\n"),
            # Packages that need each other can never come: the reason names them.
            (["-i", "chick"], 255, [], ["app 1.0", "lib 1.0"], ["app"],
             "!Cannot install package 'chick' - there is no way how to solve dependencies, because: "
             "'chick 1.0' and 'egg 1.0' need each other\r\n"),
            # So also below sixteen other requirements, at once instead of after a search through their subsets.
            (["-i", "nest"], 255, [], ["app 1.0", "lib 1.0"], ["app"],
             "!Cannot install package 'nest' - there is no way how to solve dependencies, because: "
             "'chick 1.0' and 'egg 1.0' need each other\r\n"),
            # A search that gives up names the packages that need each other in its reach.
            (["-i", "perch"], 255, [], ["app 1.0", "lib 1.0"], ["app"],
             "!Dependency search gave up after 20001 states without finding a plan, because: "
             "'chick 1.0' and 'egg 1.0' need each other\r\n"),
            (["-i", "app", "nosuch"], 255, [], ["app 1.0", "lib 1.0"], ["app"], "!Package 'nosuch' not found\r\n"),
            # Group members are installed before the group and count as installed on request.
            (["-i", "grp", "solo"], 0, lambda ran: ran.index("install grp 1.0") > max(
                ran.index("install tool 1.0"), ran.index("install extra 1.0")), ["app 1.0", "extra 1.0", "grp 1.0", "lib 1.0", "solo 1.0", "tool 1.0"],
             ["app", "extra", "grp", "solo", "tool"], None),
            # Uninstalling lib takes its dependent app along, dependents first; app leaves manualPkgs.
            (["-x", "lib"], 0, ["pre app 1.0", "pre lib 1.0", "uninstall app 1.0", "uninstall lib 1.0"],
             ["extra 1.0", "grp 1.0", "solo 1.0", "tool 1.0"], ["extra", "grp", "solo", "tool"], None),
            (["-c"], 0, [], ["extra 1.0", "grp 1.0", "solo 1.0", "tool 1.0"], ["extra", "grp", "solo", "tool"], None),
            ("unmark solo tool", None, None, None, None, None),
            # Clean-up removes what nothing manual needs: solo; tool stays as a member of grp.
            (["-c"], 0, ["pre solo 1.0", "uninstall solo 1.0"], ["extra 1.0", "grp 1.0", "tool 1.0"],
             ["extra", "grp"], None),
            # A name that is not installed needs no removal.
            (["-x", "nosuch"], 0, [], ["extra 1.0", "grp 1.0", "tool 1.0"], ["extra", "grp"], ""),
        ]
        for args, code, events, installed, manual, stdout in table:
            if args == "unmark solo tool":
                self.set_marks(manual=["extra", "grp"])
                continue
            with self.subTest(args=args):
                got, out, log = self.run_request(*args)
                self.assertEqual(got, code, out + log)
                if stdout is not None:
                    self.assertEqual(out, stdout)
                if callable(events):
                    self.assertTrue(events(self.ran()), self.ran())
                elif events is not None:
                    self.assertEqual(self.ran(), events)
                state = self.state()
                self.assertEqual(state[0], installed)
                self.assertEqual(state[1], manual)

        # Uninstall-all removes everything installed on request and the folder with its own files goes.
        out, log = self.request("-X")
        ran = self.ran()
        self.assertEqual(sorted(e for e in ran if e.startswith("uninstall")),
                         ["uninstall extra 1.0", "uninstall grp 1.0", "uninstall tool 1.0"])
        self.assertLess(ran.index("uninstall grp 1.0"), ran.index("uninstall tool 1.0"))
        self.assertFalse(os.path.exists(self.inst), os.listdir(self.inst) if os.path.exists(self.inst) else "")

    def test_an_implementer_among_packages_that_need_each_other_leaves_the_install_to_another(self):
        # user needs virt, which two packages implement: one of two that need each other, and p3. The install
        # takes p3 whatever the names of the two.
        for first, second in (("p1", "p2"), ("z1", "z2")):
            with self.subTest(first=first):
                e = self.events
                self.inst = os.path.join(self.work, "inst-" + first)
                self.repo = os.path.join(self.work, "repo-" + first)
                os.makedirs(self.inst)
                self.publish([Pkg("user", "1.0", e, depends=["virt"]),
                              Pkg(first, "1.0", e, depends=[second], implements=["virt"]),
                              Pkg(second, "1.0", e, depends=[first]),
                              Pkg("p3", "1.0", e, implements=["virt"])])
                self.request("-i", "user")
                self.assertEqual(self.ran(), ["install p3 1.0", "install user 1.0"])
                self.assertEqual(self.state(), (["p3 1.0", "user 1.0", "virt "], ["user"], []))

    def test_update_to_newest_solvable_with_scheduled_packages_then_reinstall(self):
        e = self.events
        lib, app1, solo, sched = Pkg("lib", "1.0", e), Pkg("app", "1.0", e, depends=["lib"]), Pkg("solo", "1.0", e), \
            Pkg("sched", "1.0", e)
        self.publish([lib, app1, solo, sched])
        self.request("-i", "app", "solo")
        self.assertEqual(self.state(), (["app 1.0", "lib 1.0", "solo 1.0"], ["app", "solo"], []))

        # app 3.0 cannot be installed beside lib, which it needs: 2.0 is the newest solvable version.
        app2 = Pkg("app", "2.0", e, depends=["lib"])
        app3 = Pkg("app", "3.0", e, depends=["lib"], conflicts=["lib"])
        self.publish([lib, app1, app2, app3, solo, sched])
        self.set_marks(postponed=["ghost", "sched"])
        out, log = self.request("-p", "-u")
        self.assertEqual(self.ran(), ["install app 2.0", "install sched 1.0"])
        # The scheduled package counts as installed on request; the name that no source offers stays scheduled.
        self.assertEqual(self.state(), (["app 2.0", "lib 1.0", "sched 1.0", "solo 1.0"], ["app", "sched", "solo"],
                                        ["ghost"]))
        self.assertEqual(out.split("\r\n")[-2:], ["M2", ""])
        for line in ("No updates for package: lib (> 1.0)", "No updates for package: solo (> 1.0)",
                     "Error to install scheduled: ghost"):
            self.assertIn(line, log)

        # Nothing newer that can be installed: an empty plan, reported as M0; app 3.0 is passed over silently.
        out, log = self.request("-p", "-u")
        self.assertEqual(self.ran(), [])
        self.assertEqual(out.split("\r\n")[-2:], ["M0", ""])
        self.assertNotIn("No updates for package: app", log)
        self.assertIn("No updates for package: sched (> 1.0)", log)

        # A later clean-up keeps the scheduled package.
        self.request("-c")
        self.assertEqual(self.ran(), [])

        # Reinstall removes everything, then installs what was installed on request, in reinstall mode.
        self.request("-r")
        ran = self.ran()
        self.assertEqual(sorted(e for e in ran if e.startswith("uninstall")),
                         ["uninstall app 2.0", "uninstall lib 1.0", "uninstall sched 1.0", "uninstall solo 1.0"])
        self.assertEqual(sorted(e for e in ran if e.startswith("install")),
                         ["install app 2.0", "install lib 1.0", "install sched 1.0", "install solo 1.0"])
        self.assertLess(max(i for i, e in enumerate(ran) if e.startswith("uninstall")),
                        min(i for i, e in enumerate(ran) if e.startswith("install")))
        self.assertLess(ran.index("install lib 1.0"), ran.index("install app 2.0"))
        for name in ("app", "lib", "sched", "solo"):
            with open(f"{self.events}.{name}.mode", encoding="utf-8") as f:
                self.assertEqual(f.read().splitlines()[-1], "INSTALLMODE=reinstall", name)
        self.assertEqual(self.state(), (["app 2.0", "lib 1.0", "sched 1.0", "solo 1.0"], ["app", "sched", "solo"],
                                        ["ghost"]))

    def test_update_tries_again_what_a_later_update_made_room_for(self):
        # zcli 2.0 needs lib 2.0, which adev 1.0 keeps out; adev's update, later in the update's order
        # (names descending), brings lib 2.0 along. One update brings all three to 2.0.
        e = self.events
        old = [Pkg("lib", "1.0", e), Pkg("adev", "1.0", e, depends=["lib (<= 1.0)"]),
               Pkg("zcli", "1.0", e, depends=["lib"])]
        self.publish(old)
        self.request("-i", "adev", "zcli")
        self.assertEqual(self.state(), (["adev 1.0", "lib 1.0", "zcli 1.0"], ["adev", "zcli"], []))
        self.publish(old + [Pkg("lib", "2.0", e), Pkg("adev", "2.0", e, depends=["lib (>= 2.0)"]),
                            Pkg("zcli", "2.0", e, depends=["lib (>= 2.0)"])])
        self.request("-u")
        self.assertEqual(self.state(), (["adev 2.0", "lib 2.0", "zcli 2.0"], ["adev", "zcli"], []))
        ran = self.ran()
        self.assertLess(ran.index("install lib 2.0"), ran.index("install zcli 2.0"))
        self.assertLess(ran.index("install adev 2.0"), ran.index("install zcli 2.0"))
        out, log = self.request("-p", "-u")
        self.assertEqual(self.ran(), [])
        self.assertEqual(out.split("\r\n")[-2:], ["M0", ""])

    def test_update_events_run_once_in_order_after_the_next_update(self):
        inst = wine_path(self.inst)
        register = "\n".join(f'@%nextupdate% "%~1\\{line}"' for line in
                             ("eventb.bat", "eventa.bat", "eventb.bat", "eventa.bat extra", "missing.bat"))
        self.publish([Pkg("ev", "1.0", self.events, install_lines=register)])
        log_to = wine_path(self.events)
        for name, text in (("eventa.bat", f'@echo event a %CD%>>"{log_to}"\n@%nextupdate% "%CD%\\eventc.bat"'),
                           ("eventb.bat", f'@echo event b>>"{log_to}"\n@exit /b 4'),
                           ("eventc.bat", f'@echo event c>>"{log_to}"')):
            with open(os.path.join(self.inst, name), "wb") as f:
                f.write(bat(text))
        schupdate = os.path.join(self.inst, "uninstall", "schupdate")

        self.request("-i", "ev")
        self.assertEqual(self.ran(), ["install ev 1.0"])
        with open(schupdate, "rb") as f:
            self.assertEqual(f.read(), "".join(f"{inst}\\{line}\r\n" for line in (
                "eventb.bat", "eventa.bat", "eventb.bat", "eventa.bat extra", "missing.bat")).encode())

        # Code-unit order, each program once, in the installation folder; eventa registers eventc for the next.
        out, log = self.request("-u")
        self.assertEqual(self.ran(), [f"event a {inst}", "event b"])
        self.assertIn(f"runUpdateEvent: '{inst}\\eventb.bat' exited with 4", log)
        with open(schupdate, "rb") as f:
            self.assertEqual(f.read(), f"{inst}\\eventc.bat\r\n".encode())

        self.request("-u")
        self.assertEqual(self.ran(), ["event c"])
        self.assertFalse(os.path.exists(schupdate))

        # Lines end with CR LF only: LF alone joins two paths into one line that names no file; a last
        # line without CR LF still counts.
        with open(schupdate, "wb") as f:
            f.write(f"{inst}\\eventc.bat\n{inst}\\eventc.bat\r\n{inst}\\eventc.bat".encode())
        self.request("-u")
        self.assertEqual(self.ran(), ["event c"])
        self.assertFalse(os.path.exists(schupdate))
        out, log = self.request("-u")
        self.assertEqual(self.ran(), [])
        self.assertIn("runUpdateEvent: ", log)

    def test_administration_tasks_run_after_the_uninstall_scripts(self):
        e = self.events
        line = bat(f'@echo admin ran>>"{wine_path(e)}"')
        adm = Pkg("adm", "1.0", e, extra_files={"adminline.txt": line},
                  install_lines='@copy /y adminline.txt "%~1\\adm-line.txt" >nul',
                  uninstall_lines='@type "%~1\\adm-line.txt">>"%~1\\adminInstall.bat"')
        self.publish([Pkg("keep", "1.0", e), adm])
        record = os.path.join(self.work, "runadmin.txt")
        admin_env = {"RUNADMIN_RECORD": wine_path(record)}
        for args in (["-x", "adm"], ["-c"], ["-X"]):
            with self.subTest(args=args):
                os.makedirs(self.inst, exist_ok=True)
                self.publish([Pkg("keep", "1.0", e), adm])
                self.request("-i", "keep", "adm", program="trmsetup-admintest.exe")
                if args == ["-c"]:
                    self.set_marks(manual=["keep"])
                if os.path.exists(record):
                    os.remove(record)
                self.request(*args, program="trmsetup-admintest.exe", extra_env=admin_env)
                ran = self.ran()
                self.assertIn("admin ran", ran)
                self.assertGreater(ran.index("admin ran"), ran.index("uninstall adm 1.0"))
                with open(record, encoding="utf-8") as f:
                    self.assertEqual(len(f.read().splitlines()), 1)
                self.assertFalse(os.path.exists(os.path.join(self.inst, "adminInstall.bat")))

    def test_failing_uninstall_script_stops_the_request_and_keeps_the_package(self):
        e = self.events
        self.publish([Pkg("dep", "1.0", e), Pkg("bad", "1.0", e, uninstall_exit=3, depends=["dep"]),
                      Pkg("ok", "1.0", e)])
        message = "Cannot install package 'bad 1.0' script 'uninstallScript' has exited with code 3\r\n"
        self.request("-i", "bad", "ok")
        # The plain uninstall, the clean-up and plan execution (reinstall) all stop at the failing script; the
        # reinstall had taken ok away already.
        unfinished = "The reinstall did not finish: run trmsetup -r again to bring back 'ok', because: "
        for args, marks, before in ((["-x", "bad"], None, ""), (["-c"], ["ok"], ""), (["-r"], None, unfinished)):
            with self.subTest(args=args):
                if marks:
                    self.set_marks(manual=marks)
                code, out, log = self.run_request(*args)
                self.assertEqual(code, 255, out + log)
                self.assertEqual(out, "!" + before + message)
                self.assertIn("uninstall bad 1.0", self.ran())
                installed, manual, _ = self.state()
                self.assertIn("bad 1.0", installed)
                self.assertIn("dep 1.0", installed)
                self.assertTrue(os.path.exists(os.path.join(self.inst, "uninstall", "bad_1_0.u.bat")))
                self.set_marks(manual=["bad", "ok"])

    def uninstall_folder(self):
        return sorted(os.listdir(os.path.join(self.inst, "uninstall")))

    def test_reinstall_removes_nothing_when_a_package_of_its_plan_cannot_be_fetched(self):
        e = self.events
        packages = [Pkg("keep", "1.0", e), Pkg("gone", "1.0", e), Pkg("lib", "1.0", e),
                    Pkg("app", "1.0", e, depends=["lib"])]
        self.publish(packages)
        self.request("-i", "keep", "gone", "app")
        with open(os.path.join(self.inst, "packages.inf"), "rb") as f:
            saved = f.read()
        scripts = self.uninstall_folder()
        os.remove(os.path.join(self.repo, "gone-1.0.zip"))
        archive = wine_path(os.path.join(self.repo, "gone-1.0.zip"))
        # (what was done to the repository, the error line's beginning, what it holds)
        table = [
            ("archive deleted", "!Cannot install package 'gone 1.0', because:", archive),
            ("folder indexed again", "!No source offers 'gone 1.0', which the plan installs; nothing was changed\r\n",
             ""),
        ]
        for label, start, holds in table:
            if label == "folder indexed again":
                indexed = run_windows(env("TRM_TRMSETUP_EXE"), "-P", wine_path(self.repo))
                self.assertEqual(indexed.returncode, 0, indexed.stdout + indexed.stderr)
            with self.subTest(label):
                code, out, log = self.run_request("-r")
                self.assertEqual(code, 255, out + log)
                self.assertTrue(out.startswith(start), out)
                self.assertIn(holds, out)
                self.assertEqual(self.ran(), [])
                with open(os.path.join(self.inst, "packages.inf"), "rb") as f:
                    self.assertEqual(f.read(), saved)
                self.assertEqual(self.uninstall_folder(), scripts)

    def test_marks_survive_a_failed_install_and_a_failed_or_killed_reinstall(self):
        e = self.events
        flag = os.path.join(self.work, "fail.flag")
        go, waiting = os.path.join(self.work, "go.flag"), os.path.join(self.work, "waiting.txt")
        base = Pkg("base", "1.0", e, uninstall_lines=(
            f'@if exist "{wine_path(flag)}" exit /b 3\n@if not exist "{wine_path(waiting)}" goto go\n'
            f'@echo waiting>"{wine_path(waiting)}.now"\n:wait\n@if not exist "{wine_path(go)}" goto wait\n'
            f'@del "{wine_path(go)}"\n:go'))
        self.publish([Pkg("ok1", "1.0", e), Pkg("zbad", "1.0", e, depends=["ok1"], install_lines="@exit /b 3"),
                      base, Pkg("top", "1.0", e, depends=["base"])])

        # ok1 is installed and recorded before zbad's script fails: it keeps its mark, and a clean-up keeps it.
        code, out, log = self.run_request("-i", "ok1", "zbad")
        self.assertEqual(code, 255, out + log)
        self.assertEqual(self.state()[:2], (["ok1 1.0"], ["ok1"]))
        self.request("-c")
        self.assertEqual(self.state()[:2], (["ok1 1.0"], ["ok1"]))

        # A reinstall whose removal phase fails after top went: top's mark stays, and the next one brings it back.
        self.request("-i", "top")
        with open(flag, "wb"):
            pass
        code, out, log = self.run_request("-r")
        self.assertEqual(code, 255, out + log)
        self.assertIn("uninstall top 1.0", self.ran())
        self.assertNotIn("uninstall base 1.0", self.ran())
        installed, manual, _ = self.state()
        self.assertIn("base 1.0", installed)
        self.assertNotIn("top 1.0", installed)
        self.assertEqual(manual, ["ok1", "top"])
        os.remove(flag)
        self.request("-r")
        self.assertEqual(self.state()[:2], (["base 1.0", "ok1 1.0", "top 1.0"], ["ok1", "top"]))

        # A reinstall killed while base's uninstall script runs: the saves before kept every mark.
        with open(waiting, "wb"):
            pass
        with open(os.path.join(self.work, "killed.out"), "wb") as out:
            run = subprocess.Popen([env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), installer(), "-T",
                                    wine_path(self.inst), "-r"], stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 240
        while not os.path.exists(waiting + ".now"):
            self.assertIsNone(run.poll(), "the reinstall ended before base's uninstall script waited")
            self.assertLess(time.monotonic(), deadline, "base's uninstall script did not start")
            time.sleep(0.05)
        run.send_signal(signal.SIGKILL)
        run.wait()
        # base's uninstall script ended with the killed run (the job that held it was closed with it): a
        # running script would take the go flag away at once.
        with open(go, "wb"):
            pass
        time.sleep(2)
        self.assertTrue(os.path.exists(go), "base's uninstall script outlived its run")
        os.remove(go)
        installed, manual, _ = self.state()
        self.assertIn("base 1.0", installed)
        self.assertNotIn("top 1.0", installed)
        self.assertEqual(manual, ["ok1", "top"])
        os.remove(waiting)
        self.request("-r")
        self.assertEqual(self.state()[:2], (["base 1.0", "ok1 1.0", "top 1.0"], ["ok1", "top"]))

    def test_marks_a_failed_reinstall_took_away_stay_until_the_packages_come_back(self):
        e = self.events
        flag = os.path.join(self.work, "fail.flag")
        self.publish([Pkg("base", "1.0", e), Pkg("top", "1.0", e, depends=["base"]), Pkg("solo", "1.0", e),
                      Pkg("zfail", "1.0", e, install_lines=f'@if exist "{wine_path(flag)}" exit /b 3')])
        self.request("-i", "solo", "top", "zfail")

        def failed_reinstall():
            """A reinstall whose last install, zfail's, fails: its one line says how to finish it."""
            with open(flag, "wb"):
                pass
            code, out, log = self.run_request("-r")
            os.remove(flag)
            self.assertEqual(code, 255, out + log)
            self.assertIn("install zfail 1.0", self.ran())
            self.assertTrue(out.startswith("!The reinstall did not finish: run trmsetup -r again to bring back "
                                           "'zfail', because: Cannot install package 'zfail 1.0', because: "), out)
            self.assertTrue(out.endswith("script 'i.bat' has exited with code 3\r\n"), out)
            self.assertEqual(out.count("\n"), 1, out)
            self.assertNotIn("zfail 1.0", self.state()[0])

        # (request, installed, manualPkgs after it; None: a failed reinstall): the marks commands, a clean-up
        # and the uninstall of other packages (of the last one too) keep zfail's mark and still remove what is
        # not needed; an update or a reinstall brings zfail back.
        table = [
            (None, None, None),
            (["--unset-manual", "solo"], ["base 1.0", "solo 1.0", "top 1.0"], ["top", "zfail"]),
            (["-c"], ["base 1.0", "top 1.0"], ["top", "zfail"]),
            (["-x", "top"], [], ["zfail"]),
            (["-u"], ["zfail 1.0"], ["zfail"]),
            (["-i", "top"], ["base 1.0", "top 1.0", "zfail 1.0"], ["top", "zfail"]),
            (None, None, None),
            (["-r"], ["base 1.0", "top 1.0", "zfail 1.0"], ["top", "zfail"]),
        ]
        for args, installed, manual in table:
            if args is None:
                failed_reinstall()
                continue
            with self.subTest(args=args):
                self.request(*args)
                self.assertEqual(self.state()[:2], (installed, manual))

        # Unmarked, or uninstalled (no error: it is not there), the name is let go: an update does not bring it.
        for args in (["--unset-manual", "zfail"], ["-x", "zfail"]):
            with self.subTest(args=args):
                failed_reinstall()
                self.request(*args)
                self.assertEqual(self.state()[:2], (["base 1.0", "top 1.0"], ["top"]))
                self.request("-u")
                self.assertEqual(self.state()[:2], (["base 1.0", "top 1.0"], ["top"]))
                self.request("-i", "zfail")

        # The uninstall of everything takes the waiting name along.
        failed_reinstall()
        self.request("-X")
        self.assertFalse(os.path.exists(self.inst))

    def test_marks_that_cannot_come_back_are_named_with_how_to_drop_them(self):
        e = self.events
        flag = os.path.join(self.work, "fail.flag")
        base, top = Pkg("base", "1.0", e), Pkg("top", "1.0", e, depends=["base"])
        self.publish([base, top, Pkg("zfail", "1.0", e, install_lines=f'@if exist "{wine_path(flag)}" exit /b 3')])
        self.request("-i", "top", "zfail")
        with open(flag, "wb"):
            pass
        code, out, log = self.run_request("-r")
        os.remove(flag)
        self.assertEqual(code, 255, out + log)
        self.assertEqual(self.state()[:2], (["base 1.0", "top 1.0"], ["top", "zfail"]))

        named = ("The marked package 'zfail' is not installed: trmsetup -u brings it back once it can be installed, "
                 "trmsetup --unset-manual zfail or trmsetup -x zfail drops its mark")
        # (the package zfail as the sources now offer it, the reason of the reinstall's failure)
        table = [
            (None, "Package 'zfail' not found"),
            (Pkg("zfail", "1.0", e, depends=["gone"]), "Package 'gone' not found"),
            (Pkg("zfail", "1.0", e, conflicts=["base"]),
             "Cannot install package 'zfail' - there is no way how to solve dependencies"),
        ]
        for offered, reason in table:
            with self.subTest(reason=reason):
                self.publish([base, top] + ([offered] if offered else []))
                # An update that ends well says so in a warning; a reinstall cannot finish and says why.
                out, log = self.request("-u")
                self.assertEqual(out, "")
                warnings = [line for line in log.splitlines() if named in line]
                self.assertEqual(len(warnings), 1, log)
                self.assertRegex(warnings[0], r"^\S+ \S+ W\d{3}: ")
                code, out, log = self.run_request("-r")
                self.assertEqual(code, 255, out + log)
                self.assertEqual(out, f"!{named}, because: {reason}\r\n")
                self.assertEqual(self.state()[:2], (["base 1.0", "top 1.0"], ["top", "zfail"]))
                self.assertNotIn("uninstall top 1.0", self.ran())
        self.request("--unset-manual", "zfail")
        out, log = self.request("-u")
        self.assertNotIn("is not installed", log)
        self.request("-r")
        self.assertEqual(self.state()[:2], (["base 1.0", "top 1.0"], ["top"]))

    def test_a_later_name_of_a_request_never_takes_away_what_an_earlier_one_brings(self):
        e = self.events
        self.publish([Pkg("base", "1.0", e), Pkg("top", "1.0", e, depends=["base"]),
                      Pkg("zfail", "1.0", e, conflicts=["base"]), Pkg("impl", "1.0", e, implements=["virt"])])
        # zfail cannot go with top: the install refuses before anything runs (it used to install top, then
        # take it away again for zfail, and end well).
        code, out, log = self.run_request("-i", "top", "zfail")
        self.assertEqual(code, 255, out + log)
        self.assertEqual(out, "!Cannot install package 'zfail' - there is no way how to solve dependencies\r\n")
        self.assertEqual(self.ran(), [])
        # A name that a package implements is kept through its metapackage.
        self.request("-i", "virt", "top")
        self.assertEqual(self.state()[0], ["base 1.0", "impl 1.0", "top 1.0", "virt "])

    def test_an_update_that_took_a_marked_package_away_and_failed_names_it(self):
        e = self.events
        flag = os.path.join(self.work, "fail.flag")
        old = [Pkg("a", "1.0", e), Pkg("d", "1.0", e)]
        self.publish(old)
        self.request("-i", "a", "d")
        # a 2.0 does not go with d 1.0, and d 2.0 needs a 2.0: the update removes d 1.0 first. a 2.0's install
        # fails while the flag is there.
        self.publish(old + [Pkg("a", "2.0", e, conflicts=["d (< 2.0)"],
                                install_lines=f'@if exist "{wine_path(flag)}" exit /b 3'),
                            Pkg("d", "2.0", e, depends=["a (>= 2.0)"])])
        with open(flag, "wb"):
            pass
        for attempt in range(2):
            with self.subTest(attempt=attempt):
                code, out, log = self.run_request("-u")
                self.assertEqual(code, 255, out + log)
                self.assertTrue(out.startswith(
                    "!The marked package 'd' is not installed: trmsetup -u brings it back once it can be "
                    "installed, trmsetup --unset-manual d or trmsetup -x d drops its mark, because: Cannot "
                    "install package 'a 2.0', because: "), out)
                self.assertEqual(out.count("\n"), 1, out)
                self.assertEqual(self.state()[:2], (["a 1.0"], ["a", "d"]))
        # Once a 2.0 installs, the next update brings d back.
        os.remove(flag)
        out, log = self.request("-u")
        self.assertNotIn("is not installed", log)
        self.assertEqual(self.state()[:2], (["a 2.0", "d 2.0"], ["a", "d"]))

    def test_with_nothing_installed_only_uninstall_all_removes_the_source_list(self):
        self.publish([Pkg("solo", "1.0", self.events)])
        sources = os.path.join(self.inst, "sources.inf")
        # A scheduled update twice before the first install, the uninstall of the last package, a clean-up.
        for args in (["-u"], ["-u"], ["-i", "solo"], ["-x", "solo"], ["-c"], ["-u"]):
            with self.subTest(args=args):
                self.request(*args)
                self.assertTrue(os.path.exists(sources), os.listdir(self.inst))
        self.request("-i", "solo")
        self.request("-X")
        self.assertFalse(os.path.exists(self.inst))

    def test_versions_and_install_with_update_of_manual_packages(self):
        e = self.events
        lib, app1, app2, solo = Pkg("lib", "1.0", e), Pkg("app", "1.0", e, depends=["lib"]), \
            Pkg("app", "2.0", e, depends=["lib"]), Pkg("solo", "1.0", e)
        self.publish([lib, app1, app2, solo])
        self.request("-i", "app (= 1.0)")
        self.assertEqual(self.state(), (["app 1.0", "lib 1.0"], ["app"], []))

        # -i with -u also updates what was installed on request; the e line names the package's extras.
        out, log = self.request("-p", "-i", "-u", "solo")
        self.assertEqual(sorted(self.ran()), ["install app 2.0", "install solo 1.0"])
        self.assertEqual(self.state(), (["app 2.0", "lib 1.0", "solo 1.0"], ["app", "solo"], []))
        self.assertIn("No updates for package: lib (> 1.0)", log)
        self.assertIn("\r\ne" + wine_path(self.repo) + "\\extra\\solo\r\n", out)

        # A bare name asks for the newest version.
        self.request("-x", "app")
        self.assertEqual(self.state(), (["solo 1.0"], ["solo"], []))
        self.request("-i", "app")
        self.assertEqual(self.ran(), ["install lib 1.0", "install app 2.0"])


if __name__ == "__main__":
    unittest.main()
