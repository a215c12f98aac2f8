#!/usr/bin/env python3
"""A 200 MB archive from a local server with its size and MD5 check, as plan execution downloads it
(bench_PlanExecutionBench download under Wine), against curl fetching the same URL to a file followed by
md5sum on that file, in the same run; best of three each. Ratio = curl+md5sum time / installer time. The
download runs with the installer's HTTP time-out and once more without it.
Also runs the 100-package install benchmark (own work against child processes).
usage: bench/plan_download.py [BUILD_DIR] [MEGABYTES]"""
import os
import re
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "tests", "e2e"))
import httpfault  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build"))
megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 200
size = megabytes * 1024 * 1024
exe = os.path.join(build, "bench", "bench_PlanExecutionBench.exe")
if subprocess.run(["cmake", "--build", build, "--target", "bench_PlanExecutionBench"],
                  stdout=subprocess.DEVNULL).returncode != 0 and not os.path.exists(exe):
    sys.exit("bench_PlanExecutionBench does not build")
env = {name: value for name, value in os.environ.items() if not name.lower().endswith("_proxy")}
wine = [os.path.join(top, "cmake", "wine-run"), os.path.join(build, "wineprefix"), exe]
rounds = 3

with httpfault.FaultServer() as server, tempfile.TemporaryDirectory(prefix="trm bench ") as work:
    url = server.url(f"/data/{size}")
    md5 = httpfault.md5_of_data(size)
    target = os.path.join(work, "archive.zip")
    reference = 1e30
    for _ in range(rounds):
        start = time.monotonic()
        subprocess.run(["curl", "-s", "-S", "-o", target, url], check=True, env=env)
        digest = subprocess.run(["md5sum", target], check=True, capture_output=True, text=True).stdout.split()[0]
        reference = min(reference, time.monotonic() - start)
        if digest != md5:
            sys.exit("curl: wrong digest")
        os.remove(target)
    # The installer's download as it runs (with its HTTP time-out), and the same without the time-out.
    ours = {"": 1e30, "notimeout": 1e30}
    for round_number in range(rounds):
        for mode in (["", "notimeout"] if round_number % 2 == 0 else ["notimeout", ""]):
            result = subprocess.run(wine + ["download", url, str(size), md5, "Z:" + target.replace("/", "\\")]
                                    + ([mode] if mode else []),
                                    check=True, capture_output=True, text=True, env=env, timeout=900)
            match = re.search(r"download: ([\d.]+) s", result.stdout)
            if not match:
                sys.exit(f"unexpected output {result.stdout!r} {result.stderr!r}")
            ours[mode] = min(ours[mode], float(match.group(1)))
            if os.path.getsize(target) != size:
                sys.exit("installer: wrong size")
            os.remove(target)

print(f"curl + md5sum:      {reference:.3f} s, {megabytes / reference:.1f} MB/s")
print(f"installer download: {ours[''] :.3f} s, {megabytes / ours['']:.1f} MB/s, ratio {reference / ours['']:.2f}x")
print(f"  without time-out: {ours['notimeout']:.3f} s, ratio with time-out / without (speed) "
      f"{ours['notimeout'] / ours['']:.2f}x")
unzip = os.path.join(build, "tools", "unzip.exe")
result = subprocess.run(wine + ["install", "Z:" + unzip.replace("/", "\\"), "100"], capture_output=True, text=True,
                        env=env, timeout=1800)
print(result.stdout.strip())
