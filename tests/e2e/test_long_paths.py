"""Paths past the old limit of 260 characters under trmsetup: an install script that leaves a tree deeper
than that in its unpack folder, which the installer then removes; an installation folder too long to be a
program's working folder makes a script fail with an error that names the folder, instead of the script
running elsewhere."""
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

    def test_script_in_an_installation_folder_too_long_to_work_in(self):
        post = bat('@echo off\necho ran> "%TEMP%\\trm-long-folder-script-ran.txt"')
        inst = self.install_folder(270, [Package("late", "1.0", files={"post.bat": post}, post="post.bat")])
        result = trmsetup("-T", wine_path(inst), "-i", "late")
        if b"is not available in this build" in result.stdout:
            self.skipTest("the install command has not landed in this build")
        self.assertEqual(result.returncode, 255, result.stdout + result.stderr)
        self.assertIn(("The working folder '" + wine_path(inst) + "' is longer than the system allows").encode(),
                      result.stdout)


if __name__ == "__main__":
    unittest.main()
