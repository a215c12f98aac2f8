#!/usr/bin/env python3
"""200 MB from a local server through the HTTP stream (bench_HttpDownloadBench under Wine) against
curl -o /dev/null on the same URL, in the same run, best of five each; the stream is read with 4 KiB,
64 KiB and 256 KiB reads (each read goes straight to WinInet, so the caller's read size counts), and with
256 KiB reads and the installer's time-out.
usage: bench/http_download.py [BUILD_DIR] [MEGABYTES]"""
import os
import re
import subprocess
import sys

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "tests", "e2e"))
import httpfault  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build"))
megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 200
size = megabytes * 1024 * 1024
exe = os.path.join(build, "bench", "bench_HttpDownloadBench.exe")
if subprocess.run(["cmake", "--build", build, "--target", "bench_HttpDownloadBench"],
                  stdout=subprocess.DEVNULL).returncode != 0:
    if not os.path.exists(exe):
        sys.exit("bench_HttpDownloadBench does not build")
    print("warning: the build failed; using the existing bench_HttpDownloadBench.exe", file=sys.stderr)
env = {name: value for name, value in os.environ.items() if not name.lower().endswith("_proxy")}

rounds = 5
with httpfault.FaultServer() as server:
    url = server.url(f"/data/{size}")
    curl_best = 1e30
    for _ in range(rounds):
        out = subprocess.run(["curl", "-s", "-S", "-o", "/dev/null", "-w", "%{time_total} %{size_download}", url],
                             check=True, capture_output=True, text=True, env=env).stdout.split()
        if int(out[1]) != size:
            sys.exit(f"curl got {out[1]} bytes")
        curl_best = min(curl_best, float(out[0]))
    ours = {}
    # The last two: 256 KiB reads with the installer's 60 s time-out (each read waits only for the next
    # bytes), and without it again, so that the two are compared in one run.
    for read_size, timeout in ((4096, None), (65536, None), (262144, None), (262144, 60000), (262144, None)):
        result = subprocess.run([os.path.join(top, "cmake", "wine-run"), os.path.join(build, "wineprefix"),
                                 exe, url, str(rounds), str(read_size)] + ([str(timeout)] if timeout else []),
                                check=True, capture_output=True, text=True, env=env, timeout=900)
        line = result.stdout.strip()
        match = re.match(r"(\d+) bytes, best ([\d.]+) s", line)
        if not match or int(match.group(1)) != size:
            sys.exit(f"stream: unexpected output {line!r} {result.stderr!r}")
        took = float(match.group(2))
        ours[(read_size, timeout)] = min(took, ours.get((read_size, timeout), took))

print(f"curl:   {curl_best:.3f} s, {megabytes / curl_best:.1f} MB/s")
for (read_size, timeout), took in ours.items():
    mode = f", {timeout // 1000} s time-out" if timeout else ""
    print(f"stream, {read_size // 1024:3d} KiB reads{mode}: {took:.3f} s, {megabytes / took:.1f} MB/s, "
          f"ratio stream/curl (speed) {curl_best / took:.2f}x")
print(f"ratio with time-out / without (speed, 256 KiB reads) "
      f"{ours[(262144, None)] / ours[(262144, 60000)]:.2f}x")
