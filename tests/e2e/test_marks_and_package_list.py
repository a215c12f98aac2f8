"""The manual and scheduled marks (--set-manual, --unset-manual, --schedule, --unschedule) and the package
list (-s) of trmsetup under Wine, on real installations from a folder repository; both wait for the
installation lock like the install commands."""
import os
import time
import unittest

from trmrepo import Package, bat, folder_source, installation_state, q, wine_path
from trmtest import Started, env, run_windows, scratch_dir


def trmsetup_exe():
    return env("TRM_TRMSETUP_EXE")


class Pkg(Package):
    """A package without scripts unless given; islib, isgroup and appname are written when set."""

    def __init__(self, name, version, lib=False, group=False, appname="", **kw):
        super().__init__(name, version, **kw)
        self.lib, self.group, self.appname = lib, group, appname

    def record(self, **kw):
        text = super().record(**kw)
        if self.lib:
            text += ' "islib"={true}'
        if self.group:
            text += ' "isgroup"={true}'
        if self.appname:
            text += f' "appname"={{ {q(self.appname)}}}'
        return text


class Installation(unittest.TestCase):
    def setUp(self):
        self.work = scratch_dir(self)
        self.inst = os.path.join(self.work, "inst")
        os.makedirs(self.inst)
        self.state_path = os.path.join(self.inst, "packages.inf")

    def publish(self, packages, folder="repo", overrides=None):
        self.repo = folder_source(os.path.join(self.work, folder), packages, overrides)
        with open(os.path.join(self.inst, "sources.inf"), "wb") as f:
            f.write(self.repo.encode() + b"\r\n")

    def run_trm(self, *args):
        result = run_windows(trmsetup_exe(), "-T", wine_path(self.inst), *args, timeout=300)
        return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")

    def request(self, *args):
        code, out, log = self.run_trm(*args)
        self.assertEqual(code, 0, out + log)
        return out, log

    def state(self):
        return installation_state(self.inst)


class PackageList(Installation):
    def test_installed_and_offered_lines(self):
        # The repository folder's name holds a comma: the fields are written as they are.
        v1 = [Pkg("foo", "1.0", appname="Foo App"), Pkg("grp", "1.0", group=True, depends=["m"]),
              Pkg("m", "1.0", lib=True), Pkg("old", "1.0")]
        self.publish(v1, folder="re,po")
        self.request("-i", "foo", "grp", "old")
        foo1, grp1, m1, old1 = v1

        zero = "0" * 32
        big = Pkg("big", "1.0", downloads=[("http://127.0.0.1:1/x", "x.bin", 100, zero)])
        sized = Pkg("sized", "1.0", downloads=[("http://127.0.0.1:1/a", "a.bin", 100, zero),
                                               ("http://127.0.0.1:1/b", "b.bin", 250, zero)])
        foo2, grp2 = Pkg("foo", "2.0", appname="Foo App"), Pkg("grp", "2.0", group=True, depends=["m"])
        self.publish([foo1, foo2, grp1, grp2, m1, big, sized], folder="re,po",
                     overrides={"sized": {"size": 1000}, "big": {"size": 5 * 2 ** 30}})
        out, log = self.request("-s")
        r = self.repo
        self.assertEqual(out.split("\r\n"), [
            f"*foo,1.0,app,{len(foo1.archive)},{r},{r}\\extra\\foo,Foo App",
            f"*grp,1.0,lib,{len(grp1.archive)},{r},{r}\\extra\\grp,",
            f"*m,1.0,lib,{len(m1.archive)},{r},{r}\\extra\\m,",
            # No source offers it any more: no source location, and the extra location made from none.
            f"*old,1.0,app,{len(old1.archive)},,\\extra\\old,",
            f".big,1.0,app,{5 * 2 ** 30 + 100},{r},{r}\\extra\\big,",
            f".foo,2.0,app,{len(foo2.archive)},{r},{r}\\extra\\foo,Foo App",
            f".grp,2.0,app,{len(grp2.archive)},{r},{r}\\extra\\grp,",
            f".sized,1.0,app,1350,{r},{r}\\extra\\sized,",
            "",
        ])
        self.assertNotIn("Cannot open local repository", log)

    def test_nothing_installed_and_no_sources_prints_nothing(self):
        with open(os.path.join(self.inst, "sources.inf"), "wb"):
            pass
        code, out, log = self.run_trm("-s")
        self.assertEqual((code, out), (0, ""), log)
        # The list saves nothing.
        self.assertEqual(os.listdir(self.inst), ["sources.inf"])

    def test_without_a_source_list_the_list_fails(self):
        code, out, log = self.run_trm("-s")
        self.assertEqual(code, 255, log)
        self.assertTrue(out.startswith("!Failed to open file: '") and "sources.inf" in out, out)


class Marks(Installation):
    def test_marks_change_only_their_sets_and_never_read_the_sources(self):
        self.publish([Pkg("foo", "1.0"), Pkg("bar", "2.1"), Pkg("baz", "1.0"), Pkg("qux", "1.0")])
        self.request("-i", "foo", "bar")
        self.assertEqual(self.state(), (["bar 2.1", "foo 1.0"], ["bar", "foo"], []))
        sources = os.path.join(self.inst, "sources.inf")
        os.rename(sources, sources + ".away")

        # (arguments, manualPkgs, postponed) after each run.
        table = [
            (["--unset-manual", "Foo"], ["bar", "foo"], []),
            (["--unset-manual", "foo", "never"], ["bar"], []),
            # foo 1.0 does not match the reference: nothing is added.
            (["--set-manual", "foo (>= 2.0)"], ["bar"], []),
            # bar 2.1 matches: the text is added, and the save drops it, as no package bears that name.
            (["--unset-manual", "bar"], [], []),
            (["--set-manual", "bar (>= 2.0)"], [], []),
            (["--set-manual", "foo", "nosuch"], ["foo"], []),
            (["--schedule", "baz", "any text (", "foo", "qux"], ["foo"], ["any text (", "baz", "foo", "qux"]),
            (["--unschedule", "never", "foo", "Baz"], ["foo"], ["any text (", "baz", "qux"]),
        ]
        for args, manual, postponed in table:
            with self.subTest(args=args):
                before = os.stat(self.state_path).st_ino
                out, log = self.request(*args)
                self.assertEqual(out, "")
                self.assertEqual(self.state(), (["bar 2.1", "foo 1.0"], manual, postponed))
                # Every mark command writes the state file anew, changed or not.
                self.assertNotEqual(os.stat(self.state_path).st_ino, before)
                self.assertNotIn("sources.inf", log)

        # A name that is no reference fails before anything is saved.
        with open(self.state_path, "rb") as f:
            saved = f.read()
        before = os.stat(self.state_path).st_ino
        code, out, log = self.run_trm("--set-manual", "bar", "foo (>= ")
        self.assertEqual(code, 255, log)
        self.assertTrue(out.startswith("!") and out.count("\r\n") == 1, out)
        with open(self.state_path, "rb") as f:
            self.assertEqual(f.read(), saved)
        self.assertEqual(os.stat(self.state_path).st_ino, before)

        # An install of a scheduled package takes its name out of postponed.
        os.rename(sources + ".away", sources)
        self.request("-i", "qux")
        self.assertEqual(self.state()[2], ["any text (", "baz"])

        # The update installs the scheduled package and passes over the text that is no reference.
        self.request("--set-manual", "bar")
        out, log = self.request("-u")
        self.assertEqual(self.state(), (["bar 2.1", "baz 1.0", "foo 1.0", "qux 1.0"],
                                        ["bar", "baz", "foo", "qux"], ["any text ("]))
        self.assertIn("Invalid scheduled reference: any text ( (", log)


class Lock(Installation):
    def test_list_and_marks_wait_for_a_running_install(self):
        # Waits for go.flag; gives up when the test's folder is gone (a test that failed half-way).
        slow = bat('@echo off\necho started> "%~1\\started.flag"\n:wait\n'
                   'if exist "%~1\\go.flag" goto done\nif not exist "%~1\\started.flag" exit /b 1\n'
                   'goto wait\n:done\ndel "%~1\\go.flag"')
        self.publish([Pkg("slow", "1.0", files={"slow.bat": slow}, install="slow.bat")])
        folder = wine_path(self.inst)
        started = [Started(trmsetup_exe(), "-T", folder, "-i", "slow")]
        try:
            deadline = time.monotonic() + 240
            while not os.path.exists(os.path.join(self.inst, "started.flag")):
                if started[0].process.poll() is not None:
                    self.fail(started[0].finish())
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.1)
            # With -p each prints W and a step line when it begins to wait for the lock.
            started.append(Started(trmsetup_exe(), "-p", "-T", folder, "-s"))
            started.append(Started(trmsetup_exe(), "-p", "-T", folder, "--schedule", "later"))
            waited = [run.wait_for_lines(2) for run in started[1:]]
            with open(os.path.join(self.inst, "go.flag"), "wb"):
                pass
            results = [run.finish() for run in started]
        finally:
            for run in started:
                if run.process.poll() is None:
                    run.process.kill()
        for result in results:
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(waited, [True, True], [r.stdout for r in results])
        for result in results[1:]:
            self.assertRegex(result.stdout, rb"^W\r\n\+[0-9.eE+-]+\r\n")
        listed = [line for line in results[1].stdout.split(b"\r\n") if line[:1] in (b"*", b".")]
        self.assertEqual(len(listed), 1, results[1].stdout)
        self.assertTrue(listed[0].startswith(b"*slow,1.0,app,"), listed)
        self.assertEqual(self.state(), (["slow 1.0"], ["slow"], ["later"]))


if __name__ == "__main__":
    unittest.main()
