"""trmsetup and trmsetup-slim carry their tools as INSTALLTOOLS resources."""
import os
import struct
import unittest

from trmtest import env, run_windows

ALL_TOOLS = {"UNZIP.EXE", "REG.EXE", "PURGEX.EXE", "FERROX.EXE", "PINLET.EXE", "LOFTER.EXE", "KNOWPATH.EXE"}
WINE_REG = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/reg.exe"


def install_tools(path):
    """{resource name: bytes} of the INSTALLTOOLS resources of a PE file."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", path
    sections_count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    optional = pe + 24
    magic, = struct.unpack_from("<H", data, optional)
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)
    sections = []
    for i in range(sections_count):
        vsize, va, raw_size, raw = struct.unpack_from("<IIII", data, optional + optional_size + 40 * i + 8)
        sections.append((va, max(vsize, raw_size), raw))

    def offset(rva):
        for va, size, raw in sections:
            if va <= rva < va + size:
                return rva - va + raw
        raise AssertionError(f"rva {rva:#x} outside the sections of {path}")

    if resource_rva == 0:
        return {}
    base = offset(resource_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", data, base + directory + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
            if name & 0x80000000:
                at = base + (name & 0x7FFFFFFF)
                length, = struct.unpack_from("<H", data, at)
                name = data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            yield name, target & 0x7FFFFFFF

    tools = {}
    for type_name, names in entries(0):
        if type_name != "INSTALLTOOLS":
            continue
        for name, languages in entries(names):
            for _, leaf in entries(languages):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                tools[name] = data[offset(rva):offset(rva) + size]
    return tools


class EmbeddedToolsTest(unittest.TestCase):
    def slim(self):
        return os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", "trmsetup-slim.exe")

    def check_common(self, tools):
        with open(env("TRM_UNZIP_EXE"), "rb") as f:
            self.assertEqual(tools["UNZIP.EXE"], f.read())
        self.assertEqual(tools["REG.EXE"][:2], b"MZ")
        if os.path.exists(WINE_REG):
            with open(WINE_REG, "rb") as f:
                self.assertEqual(tools["REG.EXE"], f.read())

    def test_slim_build_carries_only_reg_and_unzip(self):
        tools = install_tools(self.slim())
        self.assertEqual(set(tools), {"REG.EXE", "UNZIP.EXE"})
        self.check_common(tools)

    def test_full_build_carries_every_built_tool(self):
        tools = install_tools(env("TRM_TRMSETUP_EXE"))
        self.assertLessEqual({"REG.EXE", "UNZIP.EXE", "KNOWPATH.EXE"}, set(tools))
        self.assertLessEqual(set(tools), ALL_TOOLS)
        self.check_common(tools)
        with open(env("TRM_KNOWPATH_EXE"), "rb") as f:
            self.assertEqual(tools["KNOWPATH.EXE"], f.read())

    def test_slim_build_runs(self):
        result = run_windows(self.slim(), "-V")
        self.assertEqual(result.returncode, 0, (result.stdout, result.stderr))
        self.assertEqual(result.stdout, b"1.2.4\r\n")


if __name__ == "__main__":
    unittest.main()
