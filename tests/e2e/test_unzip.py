"""The UnZip build unpacks real archives under Wine."""
import os
import unittest
import zipfile

from trmtest import env, run_windows, scratch_dir


class UnzipTest(unittest.TestCase):
    def setUp(self):
        self.work = scratch_dir(self)
        self.archive = os.path.join(self.work, "pkg archive.zip")
        with zipfile.ZipFile(self.archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("control.ini", "[package]\r\nname=demo\r\n")
            z.writestr("bin/tool.txt", "x" * 5000)

    def unzip(self, target, *members):
        return run_windows(env("TRM_UNZIP_EXE"), "-d", target, "-o", self.archive, *members)

    def test_unpacks_into_folder_with_blanks(self):
        target = os.path.join(self.work, "target with blanks")
        result = self.unzip(target)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(os.path.join(target, "control.ini"), "rb") as f:
            self.assertEqual(f.read(), b"[package]\r\nname=demo\r\n")
        with open(os.path.join(target, "bin", "tool.txt"), "rb") as f:
            self.assertEqual(f.read(), b"x" * 5000)

    def test_extracts_one_member(self):
        target = os.path.join(self.work, "one")
        result = self.unzip(target, "control.ini")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(os.listdir(target), ["control.ini"])

    def test_missing_member_fails(self):
        target = os.path.join(self.work, "none")
        result = self.unzip(target, "missing.txt")
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(target, "control.ini")))


if __name__ == "__main__":
    unittest.main()
