"""trmsetup started where Windows is less forgiving than a plain run: a wininet.dll planted beside the
program, and a start without standard input (with or without a console)."""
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


if __name__ == "__main__":
    unittest.main()
