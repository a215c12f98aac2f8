#!/bin/sh
# Runs clang-tidy (checks in .clang-tidy) over the project's own sources, in
# parallel, and fails on any finding. Needs a configured build folder
# (compile_commands.json; BUILD=build by default).
#   scripts/check-tidy.sh                 every own source of the build
#   scripts/check-tidy.sh FILE...         only these (.cpp or .h)
# Clang parses with its own headers for the mingw-w64 target, the cross
# compiler's libstdc++ headers and the mingw-w64 runtime headers.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build="$top/$build" ;; esac
if [ ! -f "$build/compile_commands.json" ]; then
    echo "check-tidy: no $build/compile_commands.json (configure first: make configure)" >&2
    exit 2
fi
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
exec python3 - "$top" "$build" "$tidy" "$@" <<'PY'
import json, os, re, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor, as_completed

top, build, tidy, args = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
own = re.compile(r"^" + re.escape(top) + r"/(framework|setup|tools|tests|bench)/")

# The cross compiler's libstdc++ folders, not its own include folder.
probe = subprocess.run(["x86_64-w64-mingw32-g++-posix", "-xc++", "-E", "-v", "-"],
                       input="", capture_output=True, text=True).stderr
cxx_dirs = [os.path.normpath(l.strip()) for l in probe.splitlines()
            if l.startswith(" /") and "/include/c++" in l]
if not cxx_dirs:
    sys.exit("check-tidy: cannot find the cross compiler's C++ headers")
base = ["--target=x86_64-w64-mingw32", "-nostdinc++", "-nostdlibinc"]
for d in cxx_dirs + ["/usr/x86_64-w64-mingw32/include"]:
    base += ["-isystem", d]

def flags(entry):
    # Defines, include folders and the language standard of the unit.
    words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    out, i = [], 1
    while i < len(words):
        w = words[i]
        if w in ("-D", "-I", "-isystem") and i + 1 < len(words):
            out += [w, words[i + 1]]
            i += 1
        elif w.startswith(("-D", "-I", "-std=", "-O")):
            out.append(w)
        i += 1
    return out

db = json.load(open(os.path.join(build, "compile_commands.json")))
units = {}
for e in db:
    path = os.path.normpath(os.path.join(e["directory"], e["file"]))
    if own.match(path):
        units[path] = flags(e)

if args:
    files = [os.path.normpath(os.path.abspath(a)) for a in args]
else:
    # Library sources first: their findings come early.
    files = sorted(units, key=lambda u: ("/tests/" in u, u))
jobs = []
for f in files:
    if f in units:
        jobs.append((f, [], units[f]))
    elif f.endswith(".h"):
        # A header: the flags of a unit of its folder (or any unit).
        near = [u for u in units if os.path.dirname(u) == os.path.dirname(f)] or list(units)
        jobs.append((f, ["-xc++"], units[near[0]]))
    else:
        sys.exit("check-tidy: %s is not in the build's compile_commands.json" % f)

def run(job):
    f, lang, fl = job
    cmd = [tidy, "--quiet", "--header-filter=" + own.pattern, f, "--", "clang++"] + lang + base + fl
    p = subprocess.run(cmd, capture_output=True, text=True, cwd=build)
    return f, p.returncode, p.stdout, p.stderr

head = re.compile(r"^(/[^:]+):(\d+):(\d+): (warning|error): .*\[([\w.,-]+)\]$")
seen, findings, failed = set(), [], []

def collect(result):
    # The new findings of one unit (a header's are seen from every unit that includes it).
    f, rc, out, err = result
    blocks, block, any_head = [], None, False
    for line in out.splitlines():
        m = head.match(line)
        if m:
            any_head = True
            block = None
            if line not in seen:
                seen.add(line)
                block = [line]
                blocks.append(block)
                findings.append(m.group(5))
        elif block is not None:
            block.append(line)
    if rc != 0 and not any_head:
        failed.append((f, err.strip() or out.strip()))
    return blocks

workers = int(os.environ.get("TIDY_JOBS", os.cpu_count() or 2))
with ThreadPoolExecutor(max_workers=workers) as pool:
    for done in as_completed([pool.submit(run, job) for job in jobs]):
        for block in collect(done.result()):
            print("\n".join(block), flush=True)

counts = {}
for check in findings:
    counts[check] = counts.get(check, 0) + 1
for f, msg in failed:
    print("check-tidy: clang-tidy failed on %s:\n%s" % (f, msg[-2000:]), file=sys.stderr)
if findings or failed:
    summary = ", ".join("%s %d" % kv for kv in sorted(counts.items()))
    print("check-tidy: %d finding(s) in %d file(s) checked%s" % (
        len(findings), len(jobs), ": " + summary if summary else ""), file=sys.stderr)
    sys.exit(1)
print("check-tidy: %d file(s) clean" % len(jobs))
PY
