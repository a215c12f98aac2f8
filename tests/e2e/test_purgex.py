"""purgex and trmsetup's --rm / --appendLine under Wine: a folder tree holding a running program, leftover
names, the second run in leftovers-only mode, links that are never followed, refused paths, exit codes."""
import os
import re
import subprocess
import time
import unittest

from trmtest import env, run_windows, scratch_dir

HELP = ("Removes files and folders even if they are in use\n\nusage: purgex.exe [-c] files/folders...\n\n"
        "Program trues to remove specified file or folder. Folder\ndon't need to be empty (it removes inside files "
        "before)\nIf file is in use, it is renamed and program returns 1 as exit code \n\nIn this case, you can run "
        "program again later with switch -c, \nwhich process specified folder and searches folders for renamed\n"
        "files, and tries to remove them while returning 1 if unsuccessful\n\nInstaller can use program to remove "
        "installed files for uninstall\nAfter uninstallation is complete, installer can clean renamed files\nand "
        "register this program to RunOnce into registry to perform\ncleanup after reboot\n")
LEFTOVER = re.compile(r"~~erase-(-?[0-9]+)-([0-9]+)-([0-9]+)\.\$\$\$\Z")


def win(path):
    """The Windows name of a Linux path (Wine maps Z: to the root)."""
    return "Z:" + path.replace("/", "\\")


def purgex():
    return os.path.join(env("TRM_BUILD_DIR"), "tools", "purgex", "purgex.exe")


def trmsetup():
    return env("TRM_TRMSETUP_EXE")


def lines(data):
    text = data.decode("utf-8")
    return text.split("\r\n")[:-1] if text.endswith("\r\n") else text.split("\r\n")


def write(path, data=b"x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class RunningProgram:
    """A copy of the test helper sleeper.exe, started at exe; it runs until stop()."""

    def __init__(self, test, exe, control):
        sleeper = os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", "sleeper.exe")
        os.makedirs(os.path.dirname(exe), exist_ok=True)
        os.makedirs(control, exist_ok=True)
        with open(sleeper, "rb") as src, open(exe, "wb") as dst:
            dst.write(src.read())
        self.stop_file = os.path.join(control, "stop")
        started = os.path.join(control, "started")
        self.process = subprocess.Popen(
            [env("TRM_WINE_RUN"), env("TRM_WINEPREFIX"), exe, win(self.stop_file), win(started)],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        test.addCleanup(self.stop)
        deadline = time.time() + 60
        while not os.path.exists(started):
            if time.time() > deadline or self.process.poll() is not None:
                raise AssertionError("the helper program did not start")
            time.sleep(0.05)

    def stop(self):
        if self.process.poll() is None:
            write(self.stop_file, b"")
            self.process.wait(timeout=60)


class RemoverTest(unittest.TestCase):
    def tree_with_running_program(self):
        root = scratch_dir(self)
        top = os.path.join(root, "inst")
        write(os.path.join(top, "a.txt"))
        write(os.path.join(top, "bin", "lib", "x.dll"))
        write(os.path.join(top, "doc", "readme.txt"))
        program = RunningProgram(self, os.path.join(top, "bin", "prog.exe"), os.path.join(root, "control"))
        return root, top, program

    def check_first_run(self, out, top):
        got = lines(out)
        t = win(top)
        for line in ("Removed file " + t + "\\a.txt", "Removed file " + t + "\\bin\\lib\\x.dll",
                     "Removed file " + t + "\\doc\\readme.txt", "Removed directory: " + t + "\\bin\\lib",
                     "Removed directory: " + t + "\\doc",
                     "Cannot remove file now (scheduled): " + t + "\\bin\\prog.exe",
                     "Cannot remove directory now (scheduled): " + t + "\\bin"):
            self.assertIn(line, got)
        self.assertEqual(len(got), 7, got)
        # The top folder stays; the program and its folder got leftover names.
        (folder,) = os.listdir(top)
        self.assertRegex(folder, LEFTOVER)
        (exe,) = os.listdir(os.path.join(top, folder))
        match = LEFTOVER.match(exe)
        self.assertTrue(match, exe)
        self.assertLess(int(match.group(3)), 100000)

    def test_purgex_running_program_then_leftovers_only(self):
        root, top, program = self.tree_with_running_program()
        result = run_windows(purgex(), win(top))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.check_first_run(result.stdout, top)

        program.stop()
        (folder,) = os.listdir(top)
        (exe,) = os.listdir(os.path.join(top, folder))
        result = run_windows(purgex(), "-c", win(top))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(lines(result.stdout), ["Removed file " + win(os.path.join(top, folder, exe)),
                                                "Removed directory: " + win(os.path.join(top, folder))])
        self.assertEqual(os.listdir(top), [])

    def test_trmsetup_rm_running_program(self):
        root, top, program = self.tree_with_running_program()
        result = run_windows(trmsetup(), "--rm", win(top))
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(result.stdout, b"")
        # The remover's lines go to standard error, among the log's lines.
        remover = [line for line in lines(result.stderr) if not re.match(r"\d{4}/\d\d/\d\d ", line)]
        self.check_first_run(("\r\n".join(remover) + "\r\n").encode("utf-8"), top)

    def test_purgex_exit_codes_and_modes(self):
        root = scratch_dir(self)
        write(os.path.join(root, "one", "sub", "f.txt"))
        write(os.path.join(root, "two.txt"))
        write(os.path.join(root, "kept", "plain.txt"))
        write(os.path.join(root, "kept", "~~erase-1-2-3.$$$"))
        # Paths before -c are removed whole, paths after it lose only their leftovers.
        result = run_windows(purgex(), win(os.path.join(root, "one")), win(os.path.join(root, "two.txt")), "-c",
                             win(os.path.join(root, "kept")))
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(sorted(os.listdir(root)), ["kept"])
        self.assertEqual(os.listdir(os.path.join(root, "kept")), ["plain.txt"])
        self.assertEqual(lines(result.stdout)[-1], "Removed file " + win(os.path.join(root, "kept", "~~erase-1-2-3.$$$")))

        # A path that does not exist: one line, nothing left behind, exit 0.
        result = run_windows(purgex(), win(os.path.join(root, "missing")))
        self.assertEqual(result.returncode, 0)
        (line,) = lines(result.stdout)
        self.assertTrue(line.startswith("Can't remove: " + win(os.path.join(root, "missing")) + " - exception: "), line)

    def test_purgex_help(self):
        result = run_windows(purgex())
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, HELP.replace("\n", "\r\n").encode("ascii"))

    def test_refused_paths(self):
        root = scratch_dir(self)
        write(os.path.join(root, "stays.txt"))
        # sub\.. resolves to the current folder itself.
        for path in ("", ".", ".\\", "C:\\", "Z:", "sub\\.."):
            result = run_windows(trmsetup(), "--rm", path, cwd=root)
            self.assertEqual(result.returncode, 255, path)
            (line,) = lines(result.stdout)
            self.assertEqual(line, "!Refusing to remove '" + path +
                             "': an empty path, a drive root or the current folder is never removed")
            result = run_windows(purgex(), path, cwd=root)
            self.assertEqual(result.returncode, 255, path)
            self.assertEqual(result.stdout, b"")
            errors = lines(result.stderr)
            self.assertEqual(len(errors), 3, errors)
            self.assertEqual(errors[0], "Exception: Refusing to remove '" + path +
                             "': an empty path, a drive root or the current folder is never removed")
            self.assertTrue(errors[1].startswith("Argument 0: ") and errors[1].endswith("purgex.exe"), errors[1])
            self.assertEqual(errors[2], "Argument 1: " + path)
        self.assertEqual(os.listdir(root), ["stays.txt"])

    def test_links_are_never_followed(self):
        root = scratch_dir(self)
        target = os.path.join(root, "target")
        write(os.path.join(target, "keep.txt"))
        write(os.path.join(target, "~~erase-7-7-7.$$$"))
        write(os.path.join(target, "deep", "keep2.txt"))
        top = os.path.join(root, "top")
        write(os.path.join(top, "sub", "f.txt"))
        os.symlink(target, os.path.join(top, "sub", "link"))
        os.symlink(target, os.path.join(top, "~~erase-1-1-1.$$$"))
        # Leftovers only: nothing below the links is touched.
        result = run_windows(purgex(), "-c", win(top))
        self.assertTrue(os.path.exists(os.path.join(target, "~~erase-7-7-7.$$$")), result.stdout)
        # Full removal: the links stay or go as links; their target keeps all of its content.
        run_windows(purgex(), win(top))
        self.assertEqual(sorted(os.listdir(target)), ["deep", "keep.txt", "~~erase-7-7-7.$$$"])
        self.assertEqual(os.listdir(os.path.join(target, "deep")), ["keep2.txt"])
        self.assertFalse(os.path.exists(os.path.join(top, "sub", "f.txt")))


    def test_given_names_are_made_full_as_windows_does_and_read_only_leftovers_go(self):
        root = scratch_dir(self)
        tree = os.path.join(root, "tree")
        for name in ("a.", "a", "c ", "c"):
            write(os.path.join(tree, name), name.encode())
        # The extended form names the entry as it is; a plain name loses its trailing dots and blanks.
        result = run_windows(purgex(), "\\\\?\\" + win(os.path.join(tree, "a.")), win(os.path.join(tree, "c ")))
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(sorted(os.listdir(tree)), ["a", "c "])
        for name in ("~~erase-1-2-3.$$$", os.path.join("sub", "~~erase-4-5-6.$$$")):
            write(os.path.join(tree, name))
            os.chmod(os.path.join(tree, name), 0o444)
        result = run_windows(purgex(), "-c", win(tree))
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(sorted(os.listdir(tree)), ["a", "c ", "sub"])
        self.assertEqual(os.listdir(os.path.join(tree, "sub")), [])


class AppendLineTest(unittest.TestCase):
    def test_lines_are_appended(self):
        root = scratch_dir(self)
        file = os.path.join(root, "schupdate")
        for line in ("call x.bat", "call x.bat", "", "grüße"):
            result = run_windows(trmsetup(), "--appendLine", win(file), line)
            self.assertEqual(result.returncode, 0, result.stdout)
            self.assertEqual(result.stdout, b"")
        with open(file, "rb") as f:
            self.assertEqual(f.read(), "call x.bat\r\ncall x.bat\r\n\r\ngrüße\r\n".encode("utf-8"))

    def test_missing_folder(self):
        root = scratch_dir(self)
        file = os.path.join(root, "no", "schupdate")
        result = run_windows(trmsetup(), "--appendLine", win(file), "x")
        self.assertEqual(result.returncode, 255)
        (line,) = lines(result.stdout)
        self.assertTrue(line.startswith("!Failed to open file: '" + win(file) + "'"), line)
        self.assertFalse(os.path.exists(os.path.dirname(file)))

    def test_missing_values(self):
        for args in (["--appendLine", "Z:\\tmp\\f"], ["--rm"]):
            result = run_windows(trmsetup(), *args)
            self.assertEqual(result.returncode, 255)
            self.assertTrue(result.stdout.startswith(b"!Iterator has no more objects"), result.stdout)


if __name__ == "__main__":
    unittest.main()
