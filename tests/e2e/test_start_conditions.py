"""trmsetup started where Windows is less forgiving than a plain run: a wininet.dll planted beside the
program, and a start without standard input, without standard error or without any standard stream (with
or without a console)."""
import os
import shutil
import unittest

from trmrepo import HttpRepository, Package, bat, folder_source, wine_path
from trmtest import env, run_windows, scratch_dir


def platform_file(name):
    return os.path.join(env("TRM_BUILD_DIR"), "framework", "platform", name)


def package(name):
    """A package whose install script copies its payload into the installation folder as <name>.txt."""
    return Package(name, "1.0", install="inst.bat",
                   files={"payload.txt": f"{name} payload\r\n".encode(),
                          "inst.bat": bat(f'@echo off\ncopy /y payload.txt "%~1\\{name}.txt" >nul')})


class StartConditions(unittest.TestCase):
    def setUp(self):
        self.root = scratch_dir(self)
        self.inst = os.path.join(self.root, "inst")
        os.makedirs(self.inst)

    def use_source(self, location):
        with open(os.path.join(self.inst, "sources.inf"), "wb") as f:
            f.write(location.encode() + b"\r\n")

    def installed(self, name):
        with open(os.path.join(self.inst, name + ".txt"), "rb") as f:
            return f.read()

    def test_planted_wininet_is_never_loaded(self):
        http = HttpRepository()
        self.addCleanup(http.stop)
        self.use_source(http.add("web", [package("web")]))
        app = os.path.join(self.root, "downloads")
        os.makedirs(app)
        exe = shutil.copy(env("TRM_TRMSETUP_EXE"), app)
        shutil.copy(platform_file("planted.dll"), os.path.join(app, "wininet.dll"))
        # Wine prefers its own wininet.dll; Windows takes the one beside the program first.
        result = run_windows(exe, "-T", wine_path(self.inst), "-i", "web",
                             extra_env={"WINEDLLOVERRIDES": "mscoree,mshtml=;wininet=n,b"})
        # The library marks its loading with "<its file name>.loaded", in the case the loader gave it.
        self.assertEqual([n for n in os.listdir(app) if n.lower().endswith(".loaded")], [],
                         "the planted library was loaded")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(self.installed("web"), b"web payload\r\n")

    def test_install_without_standard_input(self):
        self.use_source(folder_source(os.path.join(self.root, "repo"), [package("one"), package("two")]))
        for name, mode in (("one", []), ("two", ["-detach"])):
            with self.subTest(mode=mode):
                result = run_windows(platform_file("nostdin.exe"), *mode, wine_path(env("TRM_TRMSETUP_EXE")),
                                     "-p", "-T", wine_path(self.inst), "-i", name)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(self.installed(name), f"{name} payload\r\n".encode())
                self.assertIn(b"\r\nI" + name.encode() + b"\r\n", result.stdout)

    def test_install_with_missing_standard_streams(self):
        # A missing stream is the NUL device, for trmsetup (its log goes to standard error) and for the
        # script, which writes to both streams and reads its input.
        script = bat('@echo off\necho to output\necho to error 1>&2\nset /p line=\n'
                     'copy /y payload.txt "%~1\\{0}.txt" >nul')
        cases = (("three", ["-noerr"]), ("four", ["-detach", "-noerr"]), ("five", ["-noerr", "-noout"]),
                 ("six", ["-detach", "-noerr", "-noout"]))
        packages = [Package(name, "1.0", install="inst.bat",
                            files={"payload.txt": f"{name} payload\r\n".encode(),
                                   "inst.bat": script.replace(b"{0}", name.encode())}) for name, _ in cases]
        self.use_source(folder_source(os.path.join(self.root, "repo"), packages))
        for name, mode in cases:
            with self.subTest(mode=mode):
                result = run_windows(platform_file("nostdin.exe"), *mode, wine_path(env("TRM_TRMSETUP_EXE")),
                                     "-p", "-T", wine_path(self.inst), "-i", name)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(self.installed(name), f"{name} payload\r\n".encode())
                # Wine's own notes may still reach the stream it was given; the log does not.
                self.assertNotIn(b"[main]", result.stderr)
                self.assertNotIn(b"to error", result.stderr)
                if "-noout" in mode:
                    self.assertEqual(result.stdout, b"")
                else:
                    self.assertIn(b"\r\nI" + name.encode() + b"\r\n", result.stdout)


if __name__ == "__main__":
    unittest.main()
