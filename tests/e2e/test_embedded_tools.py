"""trmsetup and trmsetup-slim carry their tools as INSTALLTOOLS resources; the programs users get are
stripped, with their debug information beside them; package scripts find the tools on their PATH, and the
system's own registry tool where the system has one."""
import os
import struct
import time
import unittest

from test_pinlet import read_link
from trmrepo import Package, bat, folder_source, wine_path
from trmtest import env, run_windows, scratch_dir

ALL_TOOLS = {"UNZIP.EXE", "REG.EXE", "PURGEX.EXE", "FERROX.EXE", "PINLET.EXE", "LOFTER.EXE", "KNOWPATH.EXE"}
WINE_REG = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/reg.exe"


def sections(path):
    """{section name: bytes} of a PE file; long names are looked up in the string table."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count, = struct.unpack_from("<H", data, pe + 6)
    symbols, symbol_count = struct.unpack_from("<II", data, pe + 12)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    result = {}
    for i in range(count):
        header = pe + 24 + optional_size + 40 * i
        name = data[header:header + 8].rstrip(b"\0").decode("ascii")
        if name.startswith("/"):
            at = symbols + 18 * symbol_count + int(name[1:])
            name = data[at:data.index(b"\0", at)].decode("ascii")
        raw_size, raw = struct.unpack_from("<II", data, header + 16)
        result[name] = data[raw:raw + raw_size]
    return result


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

    def built_tools(self):
        """{resource name: path} of the tools this build makes."""
        tools = {"PURGEX.EXE": os.path.join(env("TRM_BUILD_DIR"), "tools", "purgex", "purgex.exe")}
        for name in ("FERROX", "PINLET", "LOFTER", "KNOWPATH"):
            tools[name + ".EXE"] = env(f"TRM_{name}_EXE")
        return tools

    def test_full_build_carries_every_tool(self):
        tools = install_tools(env("TRM_TRMSETUP_EXE"))
        self.assertEqual(set(tools), ALL_TOOLS)
        self.check_common(tools)
        for name, path in self.built_tools().items():
            with open(path, "rb") as f:
                self.assertEqual(tools[name], f.read(), name)

    def test_programs_are_stripped_with_debug_files_beside_them(self):
        programs = [env("TRM_TRMSETUP_EXE"), self.slim(), *self.built_tools().values()]
        for program in programs:
            found = sections(program)
            self.assertEqual([n for n in found if n.startswith(".debug")], [], program)
            # The debug link: the debug file's name, padding, a CRC-32 of that file.
            link = found[".gnu_debuglink"]
            self.assertEqual(link[:link.index(b"\0")].decode(), os.path.basename(program) + ".debug")
            self.assertIn(".debug_info", sections(program + ".debug"), program)
        self.assertLess(os.path.getsize(env("TRM_TRMSETUP_EXE")), 10 * 1024 * 1024)

    def test_package_scripts_find_the_tools_on_their_path(self):
        root = scratch_dir(self)
        inst = os.path.join(root, "inst")
        os.makedirs(inst)
        script = bat('''
@echo off
ferrox payload.txt "%~1"
if errorlevel 1 exit /b 1
for /f "delims=" %%a in ('knowpath "#26\\Vendor\\app.ini"') do echo %%a> "%~1\\knowpath.txt"
pinlet "%~1\\payload.lnk" "%~1\\payload.txt" -d "Payload file" -a one
if errorlevel 1 exit /b 1
for /f "delims=;" %%t in ("%PATH%") do dir /b "%%t" > "%~1\\tools.txt"
for %%r in (reg.exe) do echo %%~$PATH:r> "%~1\\reg.txt"
reg query "HKCU\\Software" >nul
if errorlevel 1 exit /b 1
cd /d "%~1"
lofter cmd /c "echo lofted> lofted.txt"
''')
        package = Package("tooluser", "1.0", files={"inst.bat": script, "payload.txt": b"payload\r\n"},
                          install="inst.bat")
        with open(os.path.join(inst, "sources.inf"), "wb") as f:
            f.write(folder_source(os.path.join(root, "repo"), [package]).encode() + b"\r\n")
        result = run_windows(env("TRM_TRMSETUP_EXE"), "-T", wine_path(inst), "-i", "tooluser")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        with open(os.path.join(inst, "payload.txt"), "rb") as f:
            self.assertEqual(f.read(), b"payload\r\n")
        appdata = run_windows(env("TRM_KNOWPATH_EXE"), "#26\\").stdout.decode("ascii").strip()
        with open(os.path.join(inst, "knowpath.txt"), "rb") as f:
            self.assertEqual(f.read().decode("ascii"), appdata + "Vendor\\app.ini\r\n")
        link = read_link(wine_path(inst) + "\\payload.lnk")
        self.assertEqual(link, {"target": wine_path(inst) + "\\payload.txt", "folder": wine_path(inst),
                                "description": "Payload file", "arguments": '"one"'})
        # The system folder has its own registry tool (Wine's has one): the tools folder, first on the PATH,
        # holds every other tool but no REG.EXE, and scripts find the system's.
        with open(os.path.join(inst, "tools.txt"), "rb") as f:
            tools = {name.upper() for name in f.read().decode("ascii").split()}
        self.assertEqual(tools & ALL_TOOLS, ALL_TOOLS - {"REG.EXE"})
        with open(os.path.join(inst, "reg.txt"), "rb") as f:
            self.assertEqual(f.read().decode("ascii").strip().lower(), "c:\\windows\\system32\\reg.exe")
        # The program lofter started runs on its own; its file comes when it is done.
        lofted = os.path.join(inst, "lofted.txt")
        deadline = time.monotonic() + 120
        while not os.path.exists(lofted) or os.path.getsize(lofted) == 0:
            self.assertLess(time.monotonic(), deadline, "the program lofter started left no file")
            time.sleep(0.1)
        with open(lofted, "rb") as f:
            self.assertEqual(f.read(), b"lofted\r\n")

    def test_slim_build_runs(self):
        result = run_windows(self.slim(), "-V")
        self.assertEqual(result.returncode, 0, (result.stdout, result.stderr))
        self.assertEqual(result.stdout, env("TRM_VERSION").encode() + b"\r\n")


if __name__ == "__main__":
    unittest.main()
