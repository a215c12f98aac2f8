"""Errors whose own text names no file: the "!" line of trmsetup says first what was being done (the
archive and the key of a manifest, the state file, the source list), then the error itself."""
import os
import re
import unittest
import zipfile

from trmrepo import wine_path
from trmtest import Started, env, run_windows, scratch_dir, write


def trmsetup(*args):
    return run_windows(env("TRM_TRMSETUP_EXE"), *args)


class ErrorReasons(unittest.TestCase):
    def setUp(self):
        self.root = scratch_dir(self)

    def assertFatal(self, result, lines):
        """Exit code -1 and a "!" message (after the unzip program's lines, if any) holding the given texts
        in order, on one line: the last of the output."""
        self.assertEqual(result.returncode, 255, result.stdout + result.stderr)
        out = result.stdout.decode("utf-8", "replace")
        bang = re.search(r"(?m)^!", out)
        self.assertTrue(bang, out)
        self.assertTrue(out.endswith("\r\n"), out)
        self.assertEqual(out[bang.start():-2].count("\n") + out[bang.start():-2].count("\r"), 0, out)
        position = bang.start()
        for line in lines:
            found = out.find(line, position)
            self.assertGreaterEqual(found, 0, (line, out))
            position = found + len(line)

    def test_manifests_that_cannot_be_read_name_the_archive_and_the_key(self):
        cases = [(b"\xef\xbb\xbf[package]\r\nname=p\r\nversion=1.0\r\n", ["expecting "]),
                 (b"[package]\r\nname=p\r\nversion=1.0\r\ninstall=\xe9.bat\r\n",
                  ["Cannot read item: install, because: Invalid UTF-8 character / sequence: "]),
                 (b"[package]\r\nname=p\r\nversion=1.0\r\nisLib=maybe\r\n",
                  ["Cannot read item: isLib, because: ", "maybe"])]
        for number, (manifest, lines) in enumerate(cases):
            with self.subTest(manifest=manifest):
                folder = os.path.join(self.root, f"repo{number}")
                os.makedirs(folder)
                with zipfile.ZipFile(os.path.join(folder, "p-1.0.zip"), "w") as z:
                    z.writestr("control.ini", manifest)
                result = trmsetup("-P", wine_path(folder))
                self.assertFatal(result, ["!Invalid manifest in package archive: p-1.0.zip, because: "] + lines)
                self.assertFalse(os.path.exists(os.path.join(folder, "packages.inf")))

    def test_a_state_file_that_cannot_be_replaced_is_named(self):
        inst = os.path.join(self.root, "inst")
        os.makedirs(inst)
        self.assertEqual(trmsetup("-T", wine_path(inst)).returncode, 0)
        # Another program reads the state file and lets others only read it: the run reads it too, but
        # cannot put the new one in its place.
        stop = os.path.join(self.root, "stop")
        holder = Started(os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", "fileholder.exe"),
                         wine_path(stop), "read", wine_path(os.path.join(inst, "packages.inf")))
        try:
            self.assertTrue(holder.wait_for_lines(1) and holder.out.startswith(b"held"), holder.out)
            result = trmsetup("-T", wine_path(inst))
        finally:
            write(stop, b"")
            holder.finish(timeout=60)
        state = wine_path(os.path.join(inst, "packages.inf"))
        self.assertFatal(result, [f"!Replacing '{state}' with '{state}.$$$', because: "
                                  "Cannot create/overwrite file: Error nr: 5 - "])
        # The log keeps the whole text; the system's text of the error brings no line break into it.
        self.assertRegex(result.stderr.decode("utf-8", "replace"),
                         r"Exception: Cannot create/overwrite file: Error nr: 5 - [^\r\n]+ "
                         r"\(class Corvane::FileMsgException")

    def test_a_missing_installation_folder_names_the_state_file(self):
        inst = os.path.join(self.root, "no such folder", "inst")
        result = trmsetup("-T", wine_path(inst))
        state = wine_path(os.path.join(inst, "packages.inf"))
        self.assertFatal(result, [f"!Failed to open file: '{state}', because: Error nr: 3 - "])
        self.assertNotIn(b"$$$", result.stdout)
        self.assertFalse(os.path.exists(inst))

    def test_a_state_record_the_installer_refuses_ends_the_run_naming_it(self):
        # Written by another tool: dropped, the record would be lost at the next save.
        inst = os.path.join(self.root, "inst")
        os.makedirs(inst)
        state = (b' "repository"={ "packages"={[ "ok" "1" "uninstall"={ "ok_1.u.bat"},'
                 b' "odd" "1:0." "location"={ "odd.zip"}, "bad" "2" "uninstall"={ "..\\\\x.bat"}]}}'
                 b' "manualPkgs"={[ "bad", "ok"]} "postponed"={[]}')
        with open(os.path.join(inst, "packages.inf"), "wb") as f:
            f.write(state)
        for args in ([], ["-s"], ["-x", "ok"]):
            with self.subTest(args=args):
                result = trmsetup("-T", wine_path(inst), *args)
                path = wine_path(os.path.join(inst, "packages.inf"))
                self.assertFatal(result, [f"!Reading the state file '{path}', because: ",
                                          "Package 'bad 2' refused: uninstall '..\\x.bat' is not a plain file name"])
                with open(os.path.join(inst, "packages.inf"), "rb") as f:
                    self.assertEqual(f.read(), state)

    def test_an_empty_state_file_ends_every_command_and_nothing_is_removed(self):
        # Cut to nothing by a full disk or a tool: read as an empty installation, the end of an install-type
        # command would remove packages.inf and the uninstall folder, the marks' save would make it valid.
        inst = os.path.join(self.root, "inst")
        os.makedirs(os.path.join(inst, "uninstall"))
        script = os.path.join(inst, "uninstall", "ok_1.u.bat")
        with open(script, "wb") as f:
            f.write(b"@exit /b 0\r\n")
        with open(os.path.join(inst, "sources.inf"), "wb"):
            pass
        path = os.path.join(inst, "packages.inf")
        for text in (b"", b" \r\n"):
            for args in ([], ["-u"], ["-c"], ["-r"], ["-X"], ["-x", "ok"], ["-s"], ["--set-manual", "ok"],
                         ["-d", "ok"]):
                with self.subTest(text=text, args=args):
                    with open(path, "wb") as f:
                        f.write(text)
                    result = trmsetup("-T", wine_path(inst), *args)
                    self.assertFatal(result, [f"!Reading the state file '{wine_path(path)}', because: "
                                              "The file is empty\r\n"])
                    self.assertEqual(result.stdout.count(b"!"), 1, result.stdout)
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), text)
                    self.assertEqual(sorted(os.listdir(inst)), ["packages.inf", "sources.inf", "uninstall"])
                    self.assertTrue(os.path.exists(script))

    def test_a_source_list_in_utf16_is_named(self):
        inst = os.path.join(self.root, "inst")
        os.makedirs(inst)
        with open(os.path.join(inst, "sources.inf"), "wb") as f:
            f.write("Z:\\repo\r\n".encode("utf-16"))
        result = trmsetup("-T", wine_path(inst), "-i", "p")
        self.assertFatal(result, [f"!Reading the source list '{wine_path(os.path.join(inst, 'sources.inf'))}', "
                                  "because: Invalid UTF-8 character / sequence: 0xFF"])


if __name__ == "__main__":
    unittest.main()
