"""pinlet under Wine: links read back through IShellLinkW::Load (helper readlink.exe), special-folder names,
/delete, and its command-line errors with their exit codes."""
import os
import re
import shutil
import unittest
import uuid

from trmrepo import unix_path, wine_path
from trmtest import env, run_batch, run_windows, scratch_dir

USAGE = (b'Usage: pinlet <linkName> <sourceFile> [-d "description"] [-a arg1 arg2 ... argN]\r\n'
         b"       pinlet <linkName> /delete\r\n")


def pinlet_line(*words):
    return " ".join([f'"{env("TRM_PINLET_EXE")}"', *words])


def own_errors(stderr):
    """Standard error without Wine's own notes (the link object reads the volume label of drive Z:)."""
    return b"".join(line for line in stderr.splitlines(keepends=True) if not line.startswith(b"wine: "))


def read_link(path):
    """{field: value} of a link file, read by the Windows shell's link object."""
    result = run_windows(os.path.join(env("TRM_BUILD_DIR"), "tools", "pinlet", "readlink.exe"), path)
    assert result.returncode == 0, f"readlink {path}: {result.returncode}"
    return dict(line.split("=", 1) for line in result.stdout.decode("utf-8").splitlines())


class PinletTest(unittest.TestCase):
    def test_link_with_description_and_arguments(self):
        root = wine_path(scratch_dir(self))
        link = root + "\\app.lnk"
        # Every item after -a is an argument, also ones that look like options; each is quoted.
        result = run_batch(self, [pinlet_line(f'"{link}"', f'"{root}\\bin dir\\app.exe"', '-d "My app"',
                                              '-a', 'one', '"two words"', '-v', '/s')])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout + own_errors(result.stderr), b"")
        self.assertEqual(read_link(link), {"target": root + "\\bin dir\\app.exe", "folder": root + "\\bin dir",
                                           "description": "My app",
                                           "arguments": '"one" "two words" "-v" "/s"'})

        result = run_windows(env("TRM_PINLET_EXE"), link, "/delete")
        self.assertEqual((result.returncode, result.stdout, own_errors(result.stderr)), (0, b"", b""))
        self.assertFalse(os.path.exists(unix_path(link, env("TRM_WINEPREFIX"))))
        # Deleting a link that is not there is no error.
        result = run_windows(env("TRM_PINLET_EXE"), link, "/delete")
        self.assertEqual(result.returncode, 0)

    def test_plain_link_has_no_description_or_arguments(self):
        root = wine_path(scratch_dir(self))
        result = run_windows(env("TRM_PINLET_EXE"), root + "\\tool.lnk", "tool.exe", cwd=scratch_dir(self))
        self.assertEqual(result.returncode, 0, result.stderr)
        link = read_link(root + "\\tool.lnk")
        # A name without a folder gives no working folder; the link object makes the target a full path.
        self.assertTrue(link.pop("target").endswith("\\tool.exe"))
        self.assertEqual(link, {"folder": "", "description": "", "arguments": ""})

    def test_special_folder_names(self):
        appdata = run_windows(env("TRM_KNOWPATH_EXE"), "#26\\").stdout.decode("ascii").strip()
        folder = "trm-pinlet-" + uuid.uuid4().hex
        unix_folder = unix_path(appdata + folder, env("TRM_WINEPREFIX"))
        os.makedirs(unix_folder)
        self.addCleanup(shutil.rmtree, unix_folder)
        result = run_windows(env("TRM_PINLET_EXE"), f"#26\\{folder}\\app.lnk", f"#26\\{folder}\\bin\\app.exe")
        self.assertEqual(result.returncode, 0, result.stderr)
        link = read_link(appdata + folder + "\\app.lnk")
        self.assertEqual((link["target"], link["folder"]),
                         (f"{appdata}{folder}\\bin\\app.exe", f"{appdata}{folder}\\bin"))

    def test_command_line_errors(self):
        cases = [
            ([], 1, b"Need more parameters\r\n", b""),
            (["x.lnk"], 1, b"Need more parameters\r\n", b""),
            (["x.lnk", "-d"], 1, b"Unexpected parameter\r\n", b""),
            (["x.lnk", "x.exe", "-d"], 1, b"Need more parameters\r\n", b""),
            (["x.lnk", "x.exe", "-d", "--a"], 1, b"Unexpected parameter\r\n", b""),
            (["x.lnk", "x.exe", "third"], 3, USAGE, b"Error: Invalid parameters"),
            (["x.lnk", "x.exe", "-x"], 3, USAGE, b"Error: Invalid parameters"),
            (["x.lnk", "x.exe", "--name"], 3, USAGE, b"Error: Invalid parameters"),
            (["x.lnk", "x.exe", "-ad"], 3, USAGE, b"Error: Invalid parameters"),
        ]
        folder = scratch_dir(self)
        for args, code, out, err in cases:
            result = run_windows(env("TRM_PINLET_EXE"), *args, cwd=folder)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (code, out, err), args)
        self.assertEqual(os.listdir(folder), [])

    def test_failed_save(self):
        link = wine_path(scratch_dir(self)) + "\\missing\\x.lnk"
        result = run_windows(env("TRM_PINLET_EXE"), link, "C:\\x.exe")
        self.assertEqual(result.returncode, 3)
        self.assertEqual(result.stdout, b"")
        self.assertRegex(own_errors(result.stderr).decode("ascii"), r'^Error: IPersistFile::Save\("' + re.escape(link) +
                         r'"\) failed, because:\r\nWindows Com\+ Exception: 0x8007[0-9A-F]{4} - ')


if __name__ == "__main__":
    unittest.main()
