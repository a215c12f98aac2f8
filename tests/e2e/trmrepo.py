"""Builders for end-to-end installer tests: package archives (real ZIP files), batch scripts with CR LF
line ends, repository indexes (packages.inf), folder sources, and an HTTP source served by httpfault's
server with per-file fault modes.

    pkg = Package("alpha", "1.0", files={"INST.BAT": bat("echo hi")}, install="INST.BAT")
    folder_source(path, [pkg])                     # writes <location> archives and packages.inf
    http = HttpRepository(); http.add("one", [pkg]); http.url("one") ...; http.fault("one/x.zip", "404")
"""
import hashlib
import io
import os
import re
import socket
import struct
import threading
import time
import zipfile

import httpfault


def bat(text):
    """A batch script's bytes: the lines of text with CR LF line ends."""
    lines = text.strip("\n").split("\n")
    return ("\r\n".join(line.rstrip("\r") for line in lines) + "\r\n").encode()


def zip_bytes(files):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in files.items():
            archive.writestr(name, data)
    return buffer.getvalue()


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def unix_path(path, prefix):
    """A Windows path of the test prefix as a Linux path (Z: and C: drives). Below C: each existing name is
    spelt as on disk: Windows names ignore case ("C:\\windows\\Temp" is drive_c/windows/temp)."""
    drive, rest = path[:2].upper(), path[2:].replace("\\", "/")
    if drive == "Z:":
        return rest
    if drive == "C:":
        found = os.path.join(prefix, "drive_c")
        for name in rest.split("/"):
            if not name:
                continue
            names = {n.lower(): n for n in os.listdir(found)} if os.path.isdir(found) else {}
            found = os.path.join(found, names.get(name.lower(), name))
        return found + ("/" if rest.endswith("/") else "")
    raise ValueError(path)


def q(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def refs(items):
    return "[" + ", ".join(q(r) for r in items) + "]"


class Package:
    def __init__(self, name, version, files=None, install="", uninstall="", post="", pre="", reconfigure="",
                 depends=(), triggers=(), replaces=(), downloads=(), location=None):
        self.name = name
        self.version = version
        self.files = dict(files or {})
        self.scripts = {"install": install, "uninstall": uninstall, "postInstall": post, "preUninstall": pre,
                        "reconfigure": reconfigure}
        self.depends = list(depends)
        self.triggers = list(triggers)
        self.replaces = list(replaces)
        self.downloads = list(downloads)  # (url, target, bytes) or (url, target, size, md5)
        self.location = location or f"{name}-{version}.zip"
        if "control.ini" not in self.files:
            self.files["control.ini"] = self.manifest()
        self.archive = zip_bytes(self.files)

    def manifest(self):
        """control.ini: what the repository index command reads from the archive."""
        lines = ["[package]", f"name={self.name}", f"version={self.version}"]
        lines += [f"depends={r}" for r in self.depends] + [f"triggers={r}" for r in self.triggers]
        lines += [f"replaces={r}" for r in self.replaces]
        lines += [f"{kind}={name}" for kind, name in self.scripts.items() if name]
        for d in self.downloads:
            url, target = d[0], d[1]
            size, md5 = (len(d[2]), hashlib.md5(d[2]).hexdigest()) if len(d) == 3 else (d[2], d[3])
            lines.append(f"download={url} {target} ({size}, {md5})")
        return ("\r\n".join(lines) + "\r\n").encode()

    def file_id(self):
        return "".join(c if c.isalnum() else "_" for c in f"{self.name} {self.version}")

    def record(self, size=None, md5=None):
        downloads = []
        for d in self.downloads:
            if len(d) == 3:
                url, target, data = d
                d = (url, target, len(data), hashlib.md5(data).hexdigest())
            url, target, dsize, dmd5 = d
            downloads.append(f' "url"={{ {q(url)}}} "target"={{ {q(target)}}} "size"={{{dsize}}} "md5"={{ {q(dmd5)}}}')
        sections = [
            f' "depends"={{{refs(self.depends)}}}',
            f' "replaces"={{{refs(self.replaces)}}}',
            f' "triggers"={{{refs(self.triggers)}}}',
        ]
        sections += [f' {q(kind)}={{ {q(name)}}}' for kind, name in self.scripts.items()]
        sections += [
            f' "md5"={{ {q(md5 if md5 is not None else hashlib.md5(self.archive).hexdigest())}}}',
            f' "size"={{{size if size is not None else len(self.archive)}}}',
            f' "location"={{ {q(self.location)}}}',
            f' "downloads"={{[{",".join(downloads)}]}}',
        ]
        return f" {q(self.name)} {q(self.version)}" + "".join(sections)


def index(packages, overrides=None):
    """packages.inf of a repository; overrides maps a package name to record(...) keyword arguments."""
    overrides = overrides or {}
    items = ",".join(p.record(**overrides.get(p.name, {})) for p in packages)
    return f' "packages"={{[{items}]}}'.encode()


def folder_source(path, packages, overrides=None):
    os.makedirs(path, exist_ok=True)
    for p in packages:
        with open(os.path.join(path, p.location), "wb") as f:
            f.write(p.archive)
    with open(os.path.join(path, "packages.inf"), "wb") as f:
        f.write(index(packages, overrides))
    return wine_path(path)


def section(text, name):
    """The texts of a name set ("manualPkgs", "postponed") of a state file's text."""
    found = re.search(r'"%s"=\{\[(.*?)\]\}' % name, text)
    return re.findall(r'"([^"]*)"', found.group(1)) if found else []


def installation_state(folder):
    """(installed "name version" list, manualPkgs, postponed) of the folder's packages.inf."""
    with open(os.path.join(folder, "packages.inf"), encoding="utf-8") as f:
        text = f.read()
    installed = [f"{n} {v}" for n, v in re.findall(r'"([^"]*)" "([^"]*)" "instver"=', text)]
    return installed, section(text, "manualPkgs"), section(text, "postponed")


class _FileHandler(httpfault._Handler):
    """httpfault's modes plus /repo/<path>: the server's files, each with an optional fault: "404",
    "500", "short" (the file without its last byte, announced so), "flip" (one byte changed), "slow",
    "stall" (the whole length announced, half of it sent, then silence until the server stops), "reset"
    (the same, then the connection reset), "loop" (302 with the file's own path as Location), "trickle" (a
    length beyond the file announced, then a blank every 200 ms), "endless" (no length, blanks without
    end)."""

    def _mode_repo(self, request, args, query):
        key = "/".join(args)
        with self.server.lock:
            self.server.times.append((key, time.monotonic()))
        body = self.server.files.get(key)
        fault = self.server.faults.get(key)
        if body is None or fault == "404":
            self._answer(404, b"missing\n")
        elif fault == "500":
            self._answer(500, b"failed\n")
        elif fault == "short":
            self._answer(200, body[:-1])
        elif fault == "flip":
            middle = len(body) // 2
            self._answer(200, body[:middle] + bytes([body[middle] ^ 0x55]) + body[middle + 1:])
        elif fault in ("stall", "reset"):
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            if fault == "stall":
                self._wait_for_stop()
            else:
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True
        elif fault == "loop":
            self._answer(302, b"moved\n", [("Location", request.path)])
        elif fault == "trickle":
            # A length far beyond the file announced, then one blank every 200 ms (until the server stops).
            self.send_response(200)
            self.send_header("Content-Length", str(len(body) + 100000))
            self.send_header("Connection", "close")
            self.end_headers()
            while not self.server.stopping.wait(0.2):
                self.wfile.write(b" ")
                self.wfile.flush()
            self.close_connection = True
        elif fault == "endless":
            # No length: blanks as fast as the client takes them, until it stops reading (or 60 s pass).
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            blanks = b" " * 65536
            deadline = time.monotonic() + 60
            while not self.server.stopping.is_set() and time.monotonic() < deadline:
                self.wfile.write(blanks)
            self.close_connection = True
        elif fault == "slow":
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            for start in range(0, len(body), 1024):
                self.wfile.write(body[start:start + 1024])
                self.wfile.flush()
                time.sleep(0.01)
            self.close_connection = True
        else:
            self._answer(200, body)


class HttpRepository:
    """Repositories and files on a local fault-mode server."""

    def __init__(self):
        self.server = httpfault.FaultServer()
        self.server._server.RequestHandlerClass = _FileHandler
        self.server._server.files = {}
        self.server._server.faults = {}
        self.server._server.times = []

    def url(self, path):
        return self.server.url("/repo/" + path)

    def put(self, path, data):
        self.server._server.files[path] = data

    def add(self, folder, packages, overrides=None):
        """A repository at /repo/<folder>: its archives and index."""
        for p in packages:
            self.put(f"{folder}/{p.location}", p.archive)
        self.put(f"{folder}/packages.inf", index(packages, overrides))
        return self.url(folder)

    def fault(self, path, mode):
        self.server._server.faults[path] = mode

    def requests_of(self, path):
        """Monotonic times of the requests for a file."""
        with self.server._server.lock:
            return [t for key, t in self.server._server.times if key == path]

    def stop(self):
        self.server.stop()
