"""trmsetup end to end: administration batches handed once per plan to the elevation launcher (the test
build trmsetup-admintest carries a stand-in, the real build carries none), reconfigure scripts of
triggered packages, and option d (a plan downloaded into a folder that then serves as a folder source)."""
import hashlib
import os
import unittest

import trmrepo
from trmrepo import Package, bat, folder_source, wine_path
from trmtest import env, run_windows, scratch_dir


def program(name):
    return os.path.join(env("TRM_BUILD_DIR"), "setup", "installer", name)


def admin_package(name, version="1.0"):
    """Its install script appends one line to the installation folder's administration batch."""
    part = bat(f'@echo admin {name}>>"%~dp0admin-ran.txt"')
    install = bat(r'type admin-part.txt>>"%~1\adminInstall.bat"')
    return Package(name, version, files={"i.bat": install, "admin-part.txt": part}, install="i.bat")


def lines(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


class TrmsetupTest(unittest.TestCase):
    def setUp(self):
        self.work = scratch_dir(self)
        self.inst = os.path.join(self.work, "inst")
        os.makedirs(self.inst)
        self.record = os.path.join(self.work, "launcher.txt")

    def sources(self, *locations):
        path = os.path.join(self.work, "sources.inf")
        with open(path, "wb") as f:
            f.write("".join(loc + "\r\n" for loc in locations).encode())
        return wine_path(path)

    def trmsetup(self, exe, *args, extra=None, folder=None):
        extra_env = {"RUNADMIN_RECORD": wine_path(self.record)}
        extra_env.update(extra or {})
        result = run_windows(exe, "-T", wine_path(folder or self.inst), *args, extra_env=extra_env, timeout=300)
        return (result.returncode, result.stdout.decode("utf-8", "replace"),
                result.stderr.decode("utf-8", "replace"))

    def installed(self):
        with open(os.path.join(self.inst, "packages.inf"), encoding="utf-8") as f:
            return f.read()

    def test_batch_runs_once_per_plan_and_a_stale_batch_never_runs(self):
        repo = folder_source(os.path.join(self.work, "repo"),
                             [admin_package("one"), admin_package("two"), admin_package("three")])
        sources = self.sources(repo)
        batch = os.path.join(self.inst, "adminInstall.bat")
        ran = os.path.join(self.inst, "admin-ran.txt")
        # Left by an earlier run: deleted when the plan starts, never run.
        with open(batch, "wb") as f:
            f.write(bat('@echo stale>>"%~dp0admin-ran.txt"'))
        with open(batch + ".log", "wb") as f:
            f.write(b"old log\r\n")

        code, out, log = self.trmsetup(program("trmsetup-admintest.exe"), "-f", sources, "-i", "one", "two")
        self.assertEqual(code, 0, out + log)
        self.assertEqual(lines(ran), ["admin one", "admin two"])
        self.assertFalse(os.path.exists(batch), "a successful batch is removed")
        self.assertTrue(os.path.exists(batch + ".log"))
        self.assertNotIn("old log", "\n".join(lines(batch + ".log")))
        started = lines(self.record)
        self.assertEqual(len(started), 1)
        folder, _, command_line = started[0].partition("|")
        self.assertEqual(folder.rstrip("\\"), wine_path(self.inst))
        self.assertIn(f'-o "{wine_path(batch)}.log" "{wine_path(batch)}"', command_line)

        # The launcher fails: logged, the batch stays, the run still ends 0.
        code, out, log = self.trmsetup(program("trmsetup-admintest.exe"), "-f", sources, "-i", "three",
                                       extra={"RUNADMIN_EXIT": "5"})
        self.assertEqual(code, 0, out + log)
        self.assertEqual(log.count("Failed to execute administration tasks - error code '5'"), 1, log)
        self.assertTrue(os.path.exists(batch))
        self.assertEqual(lines(ran), ["admin one", "admin two", "admin three"])
        self.assertEqual(len(lines(self.record)), 2)

        # A run with nothing to do leaves that batch alone: it was not written by this run.
        code, out, log = self.trmsetup(program("trmsetup-admintest.exe"), "-f", sources, "-i", "three")
        self.assertEqual(code, 0, out + log)
        self.assertEqual(len(lines(self.record)), 2)
        self.assertTrue(os.path.exists(batch))
        self.assertEqual(lines(ran), ["admin one", "admin two", "admin three"])

    def test_real_build_without_launcher_logs_the_start_failure_and_keeps_the_batch(self):
        repo = folder_source(os.path.join(self.work, "repo"), [admin_package("one")])
        code, out, log = self.trmsetup(env("TRM_TRMSETUP_EXE"), "-f", self.sources(repo), "-i", "one")
        self.assertEqual(code, 0, out + log)
        batch = os.path.join(self.inst, "adminInstall.bat")
        self.assertTrue(os.path.exists(batch))
        self.assertEqual(log.count("(TrmSetup::Installer_t::runAdminScripts:"), 1, log)
        failure = log[log.index("Unable to start process '"):log.index("(TrmSetup::Installer_t::runAdminScripts:")]
        self.assertIn(" E002: ", log[log.rindex("\n", 0, log.index("Unable to start process")):])
        self.assertIn("Unable to start process '" + wine_path(batch) + "'", failure)
        self.assertEqual(lines(self.record), [])
        self.assertIn('"one" "1.0"', self.installed())

    def test_triggered_installed_package_reconfigures_once(self):
        order = r'"%installdir%\order.txt"'
        host = Package("host", "1.0", files={"re.bat": bat(f"@echo reconfigure host>>{order}")},
                       reconfigure="re.bat")
        plain = Package("plain", "1.0", files={"re.bat": bat(f"@echo reconfigure plain>>{order}")})
        plugin = Package("plugin", "1.0", triggers=["host", "plain"],
                         files={"i.bat": bat(f"@echo install plugin>>{order}")}, install="i.bat")
        sources = self.sources(folder_source(os.path.join(self.work, "repo"), [host, plain, plugin]))
        code, out, log = self.trmsetup(env("TRM_TRMSETUP_EXE"), "-f", sources, "-i", "host", "plain")
        self.assertEqual(code, 0, out + log)
        self.assertEqual(lines(os.path.join(self.inst, "order.txt")), [])

        code, out, log = self.trmsetup(env("TRM_TRMSETUP_EXE"), "-f", sources, "-i", "plugin")
        self.assertEqual(code, 0, out + log)
        self.assertEqual(lines(os.path.join(self.inst, "order.txt")), ["install plugin", "reconfigure host"])
        self.assertEqual(log.count("Scheduled for reconfigure: host 1.0"), 1, log)
        self.assertNotIn("Scheduled for reconfigure: plain", log)
        # The first pass asks for the triggers of plugin before it is installed.
        warnings = [line for line in log.splitlines() if "Exception: " in line and "prepareReconfigure" in line]
        self.assertEqual(len(warnings), 1, log)


class DownloadCommandTest(unittest.TestCase):
    def setUp(self):
        self.work = scratch_dir(self)
        self.http = trmrepo.HttpRepository()
        self.addCleanup(self.http.stop)

    def sources(self, name, *locations):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write("".join(loc + "\r\n" for loc in locations).encode())
        return wine_path(path)

    def run_trmsetup(self, folder, *args):
        result = run_windows(env("TRM_TRMSETUP_EXE"), "-T", wine_path(folder), *args, timeout=300)
        return (result.returncode, result.stdout.decode("utf-8", "replace"),
                result.stderr.decode("utf-8", "replace"))

    def test_plan_downloaded_into_a_folder_serves_as_a_folder_source(self):
        extra = os.urandom(3000)
        order = r'"%installdir%\order.txt"'
        alpha = Package("alpha", "1.0", files={"i.bat": bat(f"@echo alpha>>{order}")}, install="i.bat")
        gamma = Package("gamma", "1.5", depends=["alpha"], location="pkg.zip",
                        files={"i.bat": bat(f'@echo gamma>>{order}\r\ncopy /y x.dat "%~1\\x.dat"')},
                        install="i.bat", downloads=[(self.http.url("files/x.dat"), "x.dat", extra)])
        delta = Package("delta", "3.0", location="pkg.zip", files={"i.bat": bat(f"@echo delta>>{order}")},
                        install="i.bat")
        self.http.put("files/x.dat", extra)
        folder = folder_source(os.path.join(self.work, "repo"), [alpha])
        one = self.http.add("one", [gamma])
        two = self.http.add("two", [delta])

        download = os.path.join(self.work, "download")
        code, out, log = self.run_trmsetup(download, "-f", self.sources("remote.inf", folder, one, two),
                                           "-d", "gamma", "delta")
        self.assertEqual(code, 0, out + log)
        files = sorted(os.listdir(download))
        # Both pkg.zip archives are there; the second under its identity's name.
        self.assertIn("alpha-1.0.zip", files)
        self.assertIn("pkg.zip", files)
        self.assertIn("gamma_1_5.x.dat", files)
        zips = [f for f in files if f.endswith(".zip")]
        self.assertEqual(len(zips), 3, files)
        with open(os.path.join(download, "gamma_1_5.x.dat"), "rb") as f:
            self.assertEqual(f.read(), extra)
        with open(os.path.join(download, "packages.inf"), encoding="utf-8") as f:
            index = f.read()
        for head in ('"alpha" "1.0"', '"gamma" "1.5"', '"delta" "3.0"'):
            self.assertIn(head, index)
        for archive in (alpha, gamma, delta):
            self.assertIn(hashlib.md5(archive.archive).hexdigest(), index)

        # The folder now serves the archives; extra files still come from their own URLs.
        served = len(self.http.requests_of("one/pkg.zip")) + len(self.http.requests_of("two/pkg.zip"))
        inst = os.path.join(self.work, "inst")
        code, out, log = self.run_trmsetup(inst, "-f", self.sources("local.inf", wine_path(download)),
                                           "-i", "gamma", "delta")
        self.assertEqual(code, 0, out + log)
        self.assertEqual(sorted(lines(os.path.join(inst, "order.txt"))), ["alpha", "delta", "gamma"])
        self.assertEqual(len(self.http.requests_of("one/pkg.zip")) + len(self.http.requests_of("two/pkg.zip")), served)
        with open(os.path.join(inst, "x.dat"), "rb") as f:
            self.assertEqual(f.read(), extra)

        # An installation is never overwritten with an index.
        with open(os.path.join(inst, "packages.inf"), "rb") as f:
            state = f.read()
        code, out, log = self.run_trmsetup(inst, "-f", self.sources("local.inf", wine_path(download)),
                                           "-d", "alpha")
        self.assertEqual(code, 255, out + log)
        self.assertIn("holds installed packages", out)
        with open(os.path.join(inst, "packages.inf"), "rb") as f:
            self.assertEqual(f.read(), state)
        self.assertFalse(os.path.exists(os.path.join(inst, "alpha-1.0.zip")))

    def test_look_alike_packages_keep_downloads_of_their_own(self):
        # Identities whose file-name forms meet in a folder that ignores case, from three sources, each with its
        # archive at pkg.zip and an extra stored as data.txt: each package gets its own files, in the download
        # folder of an install and in a folder that command d fills, which then serves as a source.
        names = ["my-tool", "my_tool", "My.Tool"]
        packages, sources, data = [], [], []
        for n, name in enumerate(names):
            data.append(f"data of {name}\r\n".encode())
            self.http.put(f"files/{n}/data.txt", data[n])
            script = bat(f'@echo off\ncopy /y data.txt "%~1\\{n}.txt" >nul\necho {name}> "%~1\\{n}.name"')
            packages.append(Package(name, "1.0", location="pkg.zip", files={"i.bat": script}, install="i.bat",
                                    downloads=[(self.http.url(f"files/{n}/data.txt"), "data.txt", data[n])]))
            sources.append(self.http.add(f"s{n}", [packages[n]]))
        remote = self.sources("remote.inf", *sources)

        def installed_right(folder):
            for n, name in enumerate(names):
                with open(os.path.join(folder, f"{n}.txt"), "rb") as f:
                    self.assertEqual(f.read(), data[n], name)
                self.assertEqual(lines(os.path.join(folder, f"{n}.name")), [name])

        inst = os.path.join(self.work, "inst")
        code, out, log = self.run_trmsetup(inst, "-f", remote, "-i", *names)
        self.assertEqual(code, 0, out + log)
        installed_right(inst)

        download = os.path.join(self.work, "download")
        code, out, log = self.run_trmsetup(download, "-f", remote, "-d", *names)
        self.assertEqual(code, 0, out + log)
        files = sorted(os.listdir(download))
        self.assertEqual(len([f for f in files if f.endswith(".zip")]), 3, files)
        extras = [f for f in files if f.endswith(".data.txt")]
        stored = []
        for f in extras:
            with open(os.path.join(download, f), "rb") as extra:
                stored.append(extra.read())
        self.assertEqual(sorted(stored), sorted(data), files)
        mirrored = os.path.join(self.work, "mirrored")
        code, out, log = self.run_trmsetup(mirrored, "-f", self.sources("local.inf", wine_path(download)),
                                           "-i", *names)
        self.assertEqual(code, 0, out + log)
        installed_right(mirrored)

    def test_archive_named_like_a_file_of_the_folder_never_replaces_it(self):
        odd = Package("odd", "1.0", location="sources.inf", files={"i.bat": bat("@rem")}, install="i.bat")
        one = self.http.add("one", [odd])
        download = os.path.join(self.work, "download")
        os.makedirs(download)
        # Without -f the folder's own sources.inf is the source list.
        source_list = (one + "\r\n").encode()
        with open(os.path.join(download, "sources.inf"), "wb") as f:
            f.write(source_list)
        code, out, log = self.run_trmsetup(download, "-d", "odd")
        self.assertEqual(code, 0, out + log)
        with open(os.path.join(download, "sources.inf"), "rb") as f:
            self.assertEqual(f.read(), source_list)
        with open(os.path.join(download, odd.file_id() + ".sources.inf"), "rb") as f:
            self.assertEqual(f.read(), odd.archive)

    def test_progress_lines_of_a_plan(self):
        extra = os.urandom(5000)
        alpha = Package("alpha", "1.0", files={"i.bat": bat("@rem"), "p.bat": bat("@rem")}, install="i.bat",
                        post="p.bat")
        gamma = Package("gamma", "1.5", depends=["alpha"], files={"i.bat": bat("@rem")}, install="i.bat",
                        downloads=[(self.http.url("files/tool.dll"), "tool.dll", extra)])
        self.http.put("files/tool.dll", extra)
        # A password in a source's URL stays out of the progress lines (the e line names the source).
        one = self.http.add("one", [gamma]).replace("http://", "http://user:hush-hush@")
        sources = self.sources("s.inf", folder_source(os.path.join(self.work, "repo"), [alpha]), one)
        inst = os.path.join(self.work, "inst")
        code, out, log = self.run_trmsetup(inst, "-p", "-f", sources, "-i", "gamma")
        self.assertEqual(code, 0, out + log)
        self.assertNotIn("hush-hush", out)
        states = [line for line in out.splitlines() if not line.startswith("+")]
        self.assertTrue(any(line.startswith("ehttp://") and line.endswith("/one/extra/gamma") for line in states),
                        states)
        for expected in ("Dgamma", "D/tool.dll", "Ialpha", "Igamma", "Palpha"):
            self.assertIn(expected, states)
        self.assertLess(states.index("Dgamma"), states.index("Ialpha"))
        self.assertLess(states.index("Igamma"), states.index("Palpha"))
        fractions = [float(line[1:]) for line in out.splitlines() if line.startswith("+")]
        self.assertTrue(fractions)
        self.assertTrue(all(0 <= f <= 1 for f in fractions), fractions)


if __name__ == "__main__":
    unittest.main()
