#!/usr/bin/env python3
"""The dependency solver against a reference solver (a general-purpose SAT-based solver run as a black
box from Debian's libsolv-tools) on the worlds of bench/SolverBench.cpp: the same packages, installed
states, 20 install requests per world, update-all and clean-up, removals and downgrades allowed on both
sides. bench_SolverCompareBench (under Wine) writes every world as the reference's test cases and times
this solver's answers in its own process, one fresh solve each; this script times the reference on the
same cases and compares the installed sets each answer leads to.

The reference's time of a request is the one it reports itself for its solve (in milliseconds, with -v),
the mean of three runs of the case; every case starts with one request that is not counted (the first
solve of a process warms up), and update-all and clean-up are asked five times and averaged.
Removals count the installed names an answer no longer holds. Needs the reference's program (`scripts/setup.sh --compare` installs it).
usage: bench/solver_compare.py [BUILD_DIR] [SIZES...]"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
args = sys.argv[1:]
build = os.path.abspath(args.pop(0) if args and not args[0].isdigit() else os.path.join(top, "build"))
sizes = args or ["1000", "10000", "100000"]
reference = shutil.which("testsolv")
if not reference:
    sys.exit("the reference solver is not installed: run scripts/setup.sh --compare")
exe = os.path.join(build, "bench", "bench_SolverCompareBench.exe")
if subprocess.run(["cmake", "--build", build, "--target", "bench_SolverCompareBench"],
                  stdout=subprocess.DEVNULL).returncode != 0:
    sys.exit("bench_SolverCompareBench does not build")
wine = [os.path.join(top, "cmake", "wine-run"), os.path.join(build, "wineprefix"), exe]
rounds = 3


def run_case(case):
    """Per request of the case after the first, the mean time of its solve in ms over a few runs (the
    reference reports whole milliseconds: the mean of several readings is finer), and the output of the
    first run."""
    total, first = None, None
    for _ in range(rounds):
        out = subprocess.run([reference, "-v", "-r", case], capture_output=True, text=True, check=False).stdout
        times = [float(line.split()[2]) for line in out.splitlines() if line.startswith("solver_solve took ")]
        total = times if total is None else [a + b for a, b in zip(total, times)]
        first = first or out
    return [t / rounds for t in total[1:]], first


def split_nevra(text):
    """name-version-release.arch@repo -> (name, version)"""
    text = text.split("@")[0]
    rest, _, _ = text.rpartition(".")
    rest, _, _ = rest.rpartition("-")
    name, _, version = rest.rpartition("-")
    return name, version


def reference_answers(out, installed):
    """Per test of the case's output: (solved, the installed set it leads to)."""
    answers = []
    results = ("test ", "problem ", "install ", "erase ", "upgrade ", "downgrade ", "change ", "reinstall ")
    for line in out.splitlines():
        if not line.startswith(results):
            continue
        if line.startswith("test ") and line.endswith(":"):
            answers.append([True, dict(installed)])
            continue
        if not answers:
            answers.append([True, dict(installed)])
        words = line.split()
        state = answers[-1][1]
        if words[0] == "problem":
            answers[-1][0] = False
            answers[-1][1] = dict(installed)
        elif not answers[-1][0]:
            continue
        elif words[0] == "install":
            name, version = split_nevra(words[1])
            state[name] = version
        elif words[0] == "erase":
            state.pop(split_nevra(words[1])[0], None)
        elif words[0] in ("upgrade", "downgrade", "change", "reinstall"):
            state.pop(split_nevra(words[1])[0], None)
            name, version = split_nevra(words[-1])
            state[name] = version
    return answers


def our_answers(path):
    installed, answers = {}, {}
    with open(path) as f:
        for line in f:
            words = line.split()
            state = dict(w.split("=") for w in words[1:] if "=" in w)
            if words[0] == "installed":
                installed = state
            else:
                answers[words[0]] = (float(words[1]), words[2], dict(w.split("=") for w in words[3:]))
    return installed, answers


def removed(installed, state):
    return sum(1 for name in installed if name not in state)


with tempfile.TemporaryDirectory(prefix="trm solver compare ") as work:
    folder = "Z:" + work.replace("/", "\\")
    subprocess.run(wine + [folder] + sizes, check=True, stdout=subprocess.DEVNULL)
    rows = []
    for world in sorted(os.listdir(work), key=lambda w: [int(p) for p in w[1:].split("_")]):
        path = os.path.join(work, world)
        installed, ours = our_answers(os.path.join(path, "ours.txt"))
        times, out = run_case(os.path.join(path, "install.t"))
        ref_install = sum(times)
        ref = reference_answers(out, installed)[1:]
        times, _ = run_case(os.path.join(path, "update.t"))
        ref_update = max(sum(times) / len(times), 0.01)
        times, out = run_case(os.path.join(path, "cleanup.t"))
        ref_cleanup = max(sum(times) / len(times), 0.01)
        cleanup_ref = reference_answers(out, installed)[1][1]
        installs = [ours["install%d" % q] for q in range(20)]
        our_install = sum(a[0] for a in installs)
        gave_up = sum(1 for a in installs if a[1] == "gaveup")
        ref_solved = sum(1 for solved, _ in ref if solved)
        missed = sum(1 for a, (solved, _) in zip(installs, ref) if solved and a[1] != "ok")
        our_removed = sum(removed(installed, a[2]) for a in installs if a[1] == "ok")
        ref_removed = sum(removed(installed, state) for solved, state in ref if solved)
        same = sum(1 for a, (solved, state) in zip(installs, ref) if solved and a[1] == "ok" and a[2] == state)
        n, count = world[1:].split("_")
        rows.append((f"{int(n) // 1000}k / {count}", our_install / ref_install, ours["update"][0] / ref_update,
                     ours["cleanup"][0] / ref_cleanup, f"{gave_up} / {missed} / {ref_solved}",
                     f"{our_removed} / {ref_removed}", f"{same}/20",
                     f"{removed(installed, ours['cleanup'][2])} / {removed(installed, cleanup_ref)}",
                     f"{our_install:.1f} / {ref_install:.1f}", f"{ours['update'][0]:.1f} / {ref_update:.1f}",
                     f"{ours['cleanup'][0]:.1f} / {ref_cleanup:.1f}"))

print("| world (N / installed) | 20 installs, ours ÷ reference | update-all, ours ÷ reference | clean-up, ours ÷ "
      "reference | give-ups / missed / reference solved | installs: removed ours / reference | same installed "
      "set | clean-up: removed ours / reference | ms installs | ms update-all | ms clean-up |")
print("|---|---|---|---|---|---|---|---|---|---|---|")
for r in rows:
    print(f"| {r[0]} | {r[1]:.2f} | {r[2]:.2f} | {r[3]:.2f} | {r[4]} | {r[5]} | {r[6]} | {r[7]} | {r[8]} | {r[9]} | "
          f"{r[10]} |")
