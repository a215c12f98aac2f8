"""The UnZip build unpacks real archives under Wine."""
import io
import os
import struct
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

    def test_entry_names_land_as_the_archive_spells_them(self):
        # (name in the archive: text or raw bytes, flag bits, creating system, the name on disk): UTF-8
        # names flagged so (as current archivers write them), names of a FAT host in its OEM code page
        # (437 here: 0x82 is e acute), names of a Unix host without the flag in the ANSI code page (1252).
        cases = [("donn\u00e9es_\u65e5\u672c.txt", 0x800, 3, "donn\u00e9es_\u65e5\u672c.txt"),
                 ("dir/\u00efnstall.bat", 0x800, 3, os.path.join("dir", "\u00efnstall.bat")),
                 ("\u0416\u0443\u043a/\u00e9t\u00e9.txt", 0x800, 0,
                  os.path.join("\u0416\u0443\u043a", "\u00e9t\u00e9.txt")),
                 (b"caf\x82.txt", 0, 0, "caf\u00e9.txt"),
                 (b"na\xefve.txt", 0, 3, "na\u00efve.txt"),
                 ("plain.txt", 0, 3, "plain.txt")]
        archive = os.path.join(self.work, "names.zip")
        with open(archive, "wb") as f:
            f.write(raw_names_zip([(name, flags, system) for name, flags, system, _ in cases]))
        target = os.path.join(self.work, "names")
        result = run_windows(env("TRM_UNZIP_EXE"), "-d", target, "-o", archive)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        for index, (_, _, _, on_disk) in enumerate(cases):
            with open(os.path.join(target, on_disk), "rb") as f:
                self.assertEqual(f.read(), b"entry %d" % index, on_disk)
        found = sorted(os.path.relpath(os.path.join(d, n), target) for d, _, names in os.walk(target)
                       for n in names)
        self.assertEqual(found, sorted(on_disk for *_, on_disk in cases))

    def test_a_flagged_name_that_is_no_utf8_fails(self):
        archive = os.path.join(self.work, "bad.zip")
        with open(archive, "wb") as f:
            f.write(raw_names_zip([(b"bad\xff.txt", 0x800, 3), ("good.txt", 0x800, 3)]))
        target = os.path.join(self.work, "bad")
        result = run_windows(env("TRM_UNZIP_EXE"), "-d", target, "-o", archive)
        self.assertNotEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(b"Unicode filename corrupt", result.stdout + result.stderr)
        self.assertEqual(set(os.listdir(target)) - {"good.txt"} if os.path.exists(target) else set(), set())


def raw_names_zip(entries):
    """An archive of (name, flag bits, creating system) entries holding b"entry <index>" each. A name
    given as bytes stands in both headers as it is, whatever the flags say."""
    buffer = io.BytesIO()
    placeholders = []
    infos = []
    with zipfile.ZipFile(buffer, "w") as z:
        for index, (name, flags, system) in enumerate(entries):
            if isinstance(name, bytes):
                placeholders.append((("~%0*d" % (len(name) - 1, index)).encode(), name))
                name = placeholders[-1][0].decode()
            info = zipfile.ZipInfo(name)
            info.create_system = system
            z.writestr(info, b"entry %d" % index)
            # The writer sets the flags itself: the central header takes these, the local one below.
            info.flag_bits |= flags
            infos.append(info)
    raw = bytearray(buffer.getvalue())
    for info in infos:
        offset = info.header_offset + 6
        raw[offset:offset + 2] = struct.pack("<H", struct.unpack_from("<H", raw, offset)[0] | info.flag_bits)
    raw = bytes(raw)
    for placeholder, name in placeholders:
        assert raw.count(placeholder) == 2
        raw = raw.replace(placeholder, name)
    return raw

if __name__ == "__main__":
    unittest.main()
