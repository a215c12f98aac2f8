"""Paths past the old limit of 260 characters under trmsetup: an install script that leaves a tree deeper
than that in its unpack folder, which the installer then removes; scripts of an installation folder too
long to be a program's working folder work in its short form and are given that form (argument, variables,
their own path, update events, the elevation launcher), and a folder without a short form that fits is
refused before anything is installed, with an error that names it."""
import os
import unittest

from trmrepo import Package, bat, folder_source, wine_path
from trmtest import env, run_windows, scratch_dir


def trmsetup(*args, **kwargs):
    return run_windows(env("TRM_TRMSETUP_EXE"), *args, **kwargs)


class LongPaths(unittest.TestCase):
    def setUp(self):
        self.root = scratch_dir(self)

    def install_folder(self, minimum_length, packages):
        inst = os.path.join(self.root, "inst")
        while len(wine_path(inst)) < minimum_length:
            inst = os.path.join(inst, "a folder of thirty characters")
        os.makedirs(inst)
        source = folder_source(os.path.join(self.root, "repo"), packages)
        with open(os.path.join(inst, "sources.inf"), "wb") as f:
            f.write(source.encode() + b"\r\n")
        return inst

    def test_install_script_that_leaves_a_tree_deeper_than_260_characters(self):
        # The script works in the unpack folder and leaves a tree there that the installer then removes.
        deep = "\\".join(["d" * 40] * 8)
        script = bat(f'@echo off\nmkdir "{deep}"\necho deep> "{deep}\\file.txt"\n'
                     f'type "{deep}\\file.txt" > "%~1\\copied.txt"')
        inst = self.install_folder(0, [Package("deep", "1.0", files={"inst.bat": script}, install="inst.bat")])
        result = trmsetup("-T", wine_path(inst), "-i", "deep")
        if b"is not available in this build" in result.stdout:
            self.skipTest("the install command has not landed in this build")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(os.path.join(inst, "copied.txt"), "rb") as f:
            self.assertEqual(f.read(), b"deep\r\n")
        with open(os.path.join(inst, "packages.inf"), "rb") as f:
            self.assertIn(b'"deep" "1.0"', f.read())

    def test_scripts_of_an_installation_folder_longer_than_a_working_folder(self):
        # Post-install and uninstall scripts work in the installation folder: past 258 characters in its
        # short form, and a folder without a short form that fits is refused before anything is done.
        ran = os.path.join(self.root, "ran.txt")
        post = bat(f'@echo post %CD%>> "{wine_path(ran)}"')
        uninstall = bat(f'@echo uninstall %CD%>> "{wine_path(ran)}"')
        late = Package("late", "1.0", files={"post.bat": post, "u.bat": uninstall}, post="post.bat",
                       uninstall="u.bat")
        inst = self.install_folder(270, [late])
        result = trmsetup("-T", wine_path(inst), "-i", "late")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        result = trmsetup("-T", wine_path(inst), "-x", "late")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        shortened = run_windows(os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", "shortpath.exe"),
                                wine_path(inst)).stdout.decode()
        self.assertLessEqual(len(shortened), 258)
        with open(ran, encoding="utf-8") as f:
            self.assertEqual(f.read().splitlines(), ["post " + shortened, "uninstall " + shortened])

        # Names that are their own short forms.
        os.remove(ran)
        deep = os.path.join(self.root, "eight")
        while len(deep) - len(self.root) < 270:
            deep = os.path.join(deep, "abcdefgh")
        os.makedirs(deep)
        with open(os.path.join(deep, "sources.inf"), "wb") as f:
            f.write(wine_path(os.path.join(self.root, "repo")).encode() + b"\r\n")
        result = trmsetup("-T", wine_path(deep), "-i", "late")
        self.assertEqual(result.returncode, 255, result.stdout + result.stderr)
        self.assertEqual(result.stdout.decode(), f"!Cannot install into '{wine_path(deep)}': package scripts cannot "
                         "work in it, as it is longer than the system allows for a working folder (258 characters) "
                         "and has no short form that fits\r\n")
        self.assertEqual(os.listdir(deep), ["sources.inf"])
        self.assertFalse(os.path.exists(ran))


    def test_every_child_gets_the_short_form_it_works_in(self):
        # Past 258 characters the folder reaches every child in the short form the scripts work in: the
        # argument, installdir, the schupdate path in nextupdate, a stored script's own path, the update
        # events and the elevation launcher. A copy into %1 or %installdir% arrives; in the long form the
        # interpreter answers "File name is too long" and the copy is lost with exit code 0.
        ran = os.path.join(self.root, "ran.txt")
        to = f'>>"{wine_path(ran)}"'
        install = bat(f"@echo install;%~1;%installdir%;%nextupdate%{to}\n"
                      '@copy /y payload.txt "%~1\\install-arg.txt"\n'
                      '@copy /y payload.txt "%installdir%\\install-var.txt"\n'
                      '@copy /y event.bat "%~1\\event.bat"\n'
                      '@copy /y admin.bat "%installdir%\\adminInstall.bat"\n'
                      '@%nextupdate% "%~1\\event.bat"')
        post = bat(f"@echo post;%~1;%installdir%;%CD%;%~dp0{to}\n"
                   '@copy /y "%~f0" "%~1\\post-arg.txt"\n'
                   '@copy /y "%~f0" "%installdir%\\post-var.txt"')
        uninstall = bat(f"@echo uninstall;%~1;%installdir%;%CD%;%~dp0{to}")
        files = {"i.bat": install, "p.bat": post, "u.bat": uninstall, "payload.txt": b"payload\r\n",
                 "event.bat": bat(f"@echo event;%installdir%;%CD%{to}"), "admin.bat": bat(f"@echo admin;%CD%{to}")}
        inst = self.install_folder(270, [Package("long", "1.0", files=files, install="i.bat", post="p.bat",
                                                 uninstall="u.bat")])
        record = os.path.join(self.root, "runadmin.txt")
        admintest = os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", "trmsetup-admintest.exe")
        result = run_windows(admintest, "-T", wine_path(inst), "-i", "long",
                             extra_env={"RUNADMIN_RECORD": wine_path(record)})
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn(b"too long", result.stderr)
        short = run_windows(os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", "shortpath.exe"),
                            wine_path(inst)).stdout.decode()
        self.assertLessEqual(len(short), 258)
        self.assertNotEqual(short, wine_path(inst))
        for name in ("install-arg.txt", "install-var.txt"):
            with open(os.path.join(inst, name), "rb") as f:
                self.assertEqual(f.read(), b"payload\r\n", name)
        for name in ("post-arg.txt", "post-var.txt"):
            with open(os.path.join(inst, name), "rb") as f:
                self.assertEqual(f.read(), post, name)
        with open(os.path.join(inst, "uninstall", "schupdate"), "rb") as f:
            self.assertEqual(f.read(), f"{short}\\event.bat\r\n".encode())
        with open(record, encoding="utf-8") as f:
            launched = f.read().splitlines()
        self.assertEqual(len(launched), 1, launched)
        self.assertTrue(launched[0].startswith(short + "|"), launched)
        self.assertTrue(launched[0].endswith(f' -o "{short}\\adminInstall.bat.log" "{short}\\adminInstall.bat"'),
                        launched)
        self.assertFalse(os.path.exists(os.path.join(inst, "adminInstall.bat")))

        for args in (["-u"], ["-x", "long"]):
            result = trmsetup("-T", wine_path(inst), *args)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(ran, encoding="utf-8") as f:
            lines = f.read().splitlines()
        installed = lines.pop(0).split(";")
        self.assertEqual(installed[:3], ["install", short, short])
        self.assertTrue(installed[3].endswith(f'" --appendLine "{short}\\uninstall\\schupdate"'), installed)
        stored = f"{short};{short};{short};{short}\\uninstall\\"
        self.assertEqual(lines, [f"post;{stored}", f"admin;{short}", f"event;{short};{short}", f"uninstall;{stored}"])


if __name__ == "__main__":
    unittest.main()
