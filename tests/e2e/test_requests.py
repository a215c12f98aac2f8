"""Install, uninstall, clean-up, uninstall-all, update and reinstall requests of trmsetup end to end: one
small folder repository, batch scripts that write what ran into an event file outside the installation
folder, and the state file read back after every request."""
import os
import re
import unittest

from trmrepo import Package, bat, folder_source, wine_path
from trmtest import env, run_windows, scratch_dir


def installer(name="trmsetup.exe"):
    return os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", name)


class Pkg(Package):
    """A package whose scripts append "<kind> <name> <version>" to the event file; isgroup and conflicts
    are written when given."""

    def __init__(self, name, version, events, uninstall_exit=0, group=False, conflicts=(), extra_files=None,
                 install_lines="", uninstall_lines="", **kw):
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

    def record(self, **kw):
        text = super().record(**kw)
        if self.group:
            text += ' "isgroup"={true}'
        if self.conflicts:
            text += ' "conflicts"={[' + ", ".join(f'"{c}"' for c in self.conflicts) + "]}"
        return text


def section(text, name):
    found = re.search(r'"%s"=\{\[(.*?)\]\}' % name, text)
    return re.findall(r'"([^"]*)"', found.group(1)) if found else []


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
        with open(os.path.join(self.inst, "packages.inf"), encoding="utf-8") as f:
            text = f.read()
        installed = [f"{n} {v}" for n, v in re.findall(r'"([^"]*)" "([^"]*)" "instver"=', text)]
        return installed, section(text, "manualPkgs"), section(text, "postponed")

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
        return [
            Pkg("lib", "1.0", e),
            Pkg("app", "1.0", e, depends=["lib"]),
            Pkg("tool", "1.0", e),
            Pkg("extra", "1.0", e),
            Pkg("grp", "1.0", e, group=True, depends=["tool", "extra"]),
            Pkg("solo", "1.0", e),
        ]

    def test_table_of_requests_on_one_installation(self):
        self.publish(self.catalogue())
        # (arguments, exit code, events in order (None: any), installed, manualPkgs, stdout check)
        table = [
            (["-i", "app"], 0, ["install lib 1.0", "install app 1.0"], ["app 1.0", "lib 1.0"], ["app"], None),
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


if __name__ == "__main__":
    unittest.main()
