"""The source-list commands of trmsetup under Wine: -S merges a list (a file or an HTTP URL) into the
installation folder's sources.inf, -R appends paths to it, -M walks a tree of lists along their "$" lines."""
import ntpath
import os
import unittest

from trmrepo import HttpRepository, wine_path
from trmtest import env, read, run_windows, scratch_dir, write

BOM = b"\xef\xbb\xbf"


def trmsetup(*args):
    result = run_windows(env("TRM_TRMSETUP_EXE"), *args)
    return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")


class SourceListCommands(unittest.TestCase):
    def setUp(self):
        self.work = scratch_dir(self)
        self.inst = os.path.join(self.work, "inst")
        self.target = os.path.join(self.inst, "sources.inf")

    def given(self, data, name="given.inf"):
        path = os.path.join(self.work, name)
        write(path, data)
        return wine_path(path)

    def merge(self, given):
        code, out, log = trmsetup("-T", wine_path(self.inst), "-S", given)
        self.assertEqual((code, out), (0, ""), log)
        return log

    def test_merge_writes_new_lines_once_and_ignores_case_comments_and_the_byte_order_mark(self):
        write(self.target, BOM + b"C:\\Repo One\r\nhttp://Example.org/r\r\n")
        before = read(self.target)
        # Only lines that differ in letter case: nothing is written.
        self.merge(self.given(BOM + b"c:\\REPO ONE\r\n# comment\r\n\r\n \t \r\n  HTTP://EXAMPLE.ORG/R\r\n"))
        self.assertEqual(read(self.target), before)

        log = self.merge(self.given(BOM + b"c:\\repo one\r\n#C:\\commented\r\nD:\\new \r\n\tD:\\NEW \r\n"
                                    b"\\\\server\\share\r\nd:\\new \r\n"))
        self.assertEqual(read(self.target), before + b"D:\\new \r\n\\\\server\\share\r\n")
        self.assertNotIn("Unable to read source list", log)

    def test_appending_to_a_list_without_a_last_line_end_keeps_both_lines(self):
        for ending, expected in ((b"C:\\old", b"C:\\old\r\n"), (b"C:\\old\r", b"C:\\old\r\n"),
                                 (b"C:\\old\n", b"C:\\old\n"), (b"", b"")):
            for command in ("-S", "-R"):
                with self.subTest(ending=ending, command=command):
                    write(self.target, ending)
                    if command == "-S":
                        self.merge(self.given(b"C:\\new\r\n"))
                    else:
                        code, out, log = trmsetup("-T", wine_path(self.inst), "-R", "C:\\new")
                        self.assertEqual((code, out), (0, ""), log)
                    self.assertEqual(read(self.target), expected + b"C:\\new\r\n")
        # Nothing to append: the list is left as it was, without a line end added.
        write(self.target, b"C:\\old")
        self.merge(self.given(b"c:\\OLD\r\n"))
        self.assertEqual(read(self.target), b"C:\\old")

    def test_lines_ended_by_cr_alone_are_lines_of_both_lists(self):
        write(self.target, b"C:\\Two\rC:\\x\r")
        self.merge(self.given(b"C:\\one\rc:\\two\r# comment\rC:\\three"))
        self.assertEqual(read(self.target), b"C:\\Two\rC:\\x\r\nC:\\one\r\nC:\\three\r\n")

    def test_missing_target_is_reported_once_and_created_with_its_folders(self):
        self.inst = os.path.join(self.work, "a", "b", "inst")
        self.target = os.path.join(self.inst, "sources.inf")
        log = self.merge(self.given(b"C:\\one\r\nC:\\two\r\n"))
        self.assertEqual(log.count("Unable to read source list: "), 1, log)
        self.assertIn("TrmSetup::TrmSetup_t::mergeSourceList", log)
        self.assertEqual(read(self.target), b"C:\\one\r\nC:\\two\r\n")
        # Made as the installer makes an installation folder: only SYSTEM, the administrators and the owner
        # may change them. Wine keeps access lists as file modes: accounts outside them get no bits, where a
        # folder made with the default rights lets everybody read it (0755).
        for folder in (os.path.join(self.work, "a"), os.path.join(self.work, "a", "b"), self.inst):
            self.assertEqual(os.stat(folder).st_mode & 0o007, 0, folder)

    def test_merge_from_an_http_url(self):
        http = HttpRepository()
        self.addCleanup(http.stop)
        http.put("lists/team.inf", BOM + b"# team sources\r\nhttp://127.0.0.1/repo\r\nC:\\Team\r\n")
        write(self.target, b"c:\\team\r\n")
        self.merge(http.url("lists/team.inf"))
        self.assertEqual(read(self.target), b"c:\\team\r\nhttp://127.0.0.1/repo\r\n")

    def test_a_given_list_that_cannot_be_opened_fails_and_leaves_the_target(self):
        write(self.target, b"C:\\kept\r\n")
        http = HttpRepository()
        self.addCleanup(http.stop)
        for given in (wine_path(os.path.join(self.work, "no such list.inf")), http.url("missing.inf")):
            with self.subTest(given=given):
                code, out, log = trmsetup("-T", wine_path(self.inst), "-S", given)
                self.assertEqual(code, 255, out + log)
                self.assertTrue(out.startswith("!") and out.endswith("\r\n") and out.count("\r\n") == 1, out)
                self.assertEqual(read(self.target), b"C:\\kept\r\n")

    def test_add_paths_unchanged_with_dashes_and_an_empty_list_when_none_is_given(self):
        code, out, log = trmsetup("-T", wine_path(self.inst), "-R")
        self.assertEqual((code, out), (0, ""), log)
        self.assertEqual(read(self.target), b"")
        self.assertEqual(log.count("Unable to read source list: "), 1, log)
        self.assertIn("TrmSetup::TrmSetup_t::addPathToSourceList", log)

        # Every item after R is a path, written as given; "-X" and "c:\\A\\..\\B\\" differ only in case.
        code, out, log = trmsetup("-T", wine_path(self.inst), "-R", "-x", "C:\\a\\..\\b\\", "--schedule",
                                  "-X", "c:\\A\\..\\B\\", "\u00e9t\u00e9 repo", "-V")
        self.assertEqual((code, out), (0, ""), log)
        self.assertNotIn("Unable to read source list", log)
        self.assertEqual(read(self.target),
                         "-x\r\nC:\\a\\..\\b\\\r\n--schedule\r\n\u00e9t\u00e9 repo\r\n-V\r\n".encode())
        # The installer never ran.
        self.assertEqual(os.listdir(self.inst), ["sources.inf"])


class MoveRepository(unittest.TestCase):
    def setUp(self):
        self.work = scratch_dir(self)
        self.top = os.path.join(self.work, "top")
        self.to = wine_path(os.path.join(self.work, "moved"))

    def lists(self, tree):
        """Writes sources.inf files: folder (relative to top) -> content."""
        for folder, content in tree.items():
            write(os.path.join(self.top, folder, "sources.inf"), content)

    def snapshot(self):
        found = {}
        for root, _, files in os.walk(self.work):
            for name in files:
                path = os.path.join(root, name)
                found[path] = (read(path), os.stat(path).st_mtime_ns)
        return found

    def move(self):
        """Exit code and the move warnings; the walk changes no file and creates nothing."""
        before = self.snapshot()
        code, out, log = trmsetup("-M", wine_path(self.top), self.to)
        self.assertEqual(self.snapshot(), before)
        self.assertFalse(os.path.exists(os.path.join(self.work, "moved")))
        self.assertEqual(out, "", log)
        warnings = [line for line in log.splitlines() if "Exception during move: " in line]
        self.assertEqual(log.count("(TrmSetup::TrmSetup_t::moveRepository:"), len(warnings), log)
        return code, warnings

    def test_walk_reads_each_folder_once_and_goes_on_after_an_unreadable_one(self):
        top = wine_path(self.top)
        self.lists({
            "": BOM + b"$\\a\r\nC:\\plain\r\n# $\\commented\r\n$\\missing\r\n$\\c\r\n",
            "a": b"$\\..\\shared\r\n",
            "c": b"  $\\..\\SHARED\\\r\n$\\..\\missing\r\n",
            "shared": b"$\\gone\r\n",
        })
        code, warnings = self.move()
        self.assertEqual(code, 0)
        # Each unreadable list is logged once, on the first path that reaches its folder, in walk order.
        expected = [f"{top}\\a\\..\\shared\\gone\\sources.inf", f"{top}\\missing\\sources.inf"]
        self.assertEqual(len(warnings), len(expected), warnings)
        for line, path in zip(warnings, expected):
            self.assertIn(path, line)

    def test_lists_naming_one_folder_by_several_spellings_are_read_once_per_folder(self):
        # Twelve levels, each list naming the next folder three ways: once per folder is twelve reads,
        # once per path would be half a million.
        folder = ""
        for _ in range(12):
            self.lists({folder: b"$\\n\r\n$\\.\\N\r\n$\\n\\\r\n"})
            folder = os.path.join(folder, "n")
        self.lists({folder: b"$\\gone\r\n"})
        code, warnings = self.move()
        self.assertEqual(code, 0)
        self.assertEqual(len(warnings), 1, warnings[:3])
        self.assertIn(wine_path(self.top) + "\\n" * 12 + "\\gone\\sources.inf", warnings[0])

    def test_an_unreadable_top_list_exits_with_2(self):
        os.makedirs(self.top)
        code, warnings = self.move()
        self.assertEqual(code, 2)
        self.assertEqual(len(warnings), 1, warnings)
        self.assertIn(wine_path(self.top) + "\\sources.inf", warnings[0])

    def test_lists_that_name_their_own_folder_end_with_a_warning(self):
        self.lists({
            "": b"$\r\n$.\r\n$\\\r\n$\\SUB\\..\r\n$\\sub\r\n",
            "sub": b"$\\..\\SUB\r\n$\\..\r\n",
        })
        code, warnings = self.move()
        self.assertEqual(code, 0)
        self.assertEqual(len(warnings), 6, warnings)
        self.assertTrue(all("Source list names a folder above it: " in w for w in warnings), warnings)

    def test_a_folder_named_by_its_short_name_is_known_on_the_walk(self):
        long_leaf = "Sub Folder With A Long Name"
        self.lists({"": f"$\\{long_leaf}\r\n".encode(), long_leaf: b""})
        sub = wine_path(os.path.join(self.top, long_leaf))
        result = run_windows(os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", "shortpath.exe"), sub)
        self.assertEqual(result.returncode, 0, result.stderr)
        short_leaf = ntpath.basename(result.stdout.decode("utf-8"))
        self.assertNotEqual(short_leaf.lower(), long_leaf.lower())
        # The sub-list names its own folder by the short name, in another letter case.
        self.lists({long_leaf: f"$\\..\\{short_leaf.lower()}\r\n".encode()})
        code, warnings = self.move()
        self.assertEqual(code, 0)
        self.assertEqual(len(warnings), 1, warnings)
        self.assertIn(f"Source list names a folder above it: {sub}\\..\\{short_leaf.lower()}\\sources.inf",
                      warnings[0])

    def test_a_tree_deeper_than_the_limit_is_cut_there(self):
        # 80 nested folders, each list naming the next one.
        folder = ""
        for _ in range(80):
            self.lists({folder: b"$\\d\r\n"})
            folder = os.path.join(folder, "d")
        code, warnings = self.move()
        self.assertEqual(code, 0)
        self.assertEqual(len(warnings), 1, warnings)
        self.assertIn("Source lists nested too deep: ", warnings[0])
        self.assertIn(wine_path(self.top) + "\\d" * 64 + "\\sources.inf", warnings[0])


if __name__ == "__main__":
    unittest.main()
