#!/usr/bin/env python3
"""Zips each package folder of the sample repository into <out>/<name>-<version>.zip (name and version from
its control.ini). Entries are stored with a fixed date, so the same sources give the same archives."""
import configparser
import os
import sys
import zipfile


def main(source, out):
    os.makedirs(out, exist_ok=True)
    for folder in sorted(os.listdir(source)):
        path = os.path.join(source, folder)
        if not os.path.isdir(path):
            continue
        manifest = configparser.ConfigParser()
        manifest.read(os.path.join(path, "control.ini"), encoding="utf-8")
        package = manifest["package"]
        archive = os.path.join(out, f"{package['name']}-{package['version']}.zip")
        with zipfile.ZipFile(archive + ".tmp", "w", zipfile.ZIP_DEFLATED) as z:
            for name in sorted(os.listdir(path)):
                info = zipfile.ZipInfo(name, date_time=(2012, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o644 << 16
                with open(os.path.join(path, name), "rb") as f:
                    z.writestr(info, f.read())
        os.replace(archive + ".tmp", archive)
    with open(os.path.join(out, ".zipped"), "w"):
        pass


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
