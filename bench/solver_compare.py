#!/usr/bin/env python3
"""The dependency solver against a reference solver (a general-purpose SAT-based solver run as a black
box from Debian's libsolv-tools) on the worlds of bench/SolverBench.cpp and on a world made from Debian's
own package lists with two installed sets (bench/debian_world.py: about 1,000 packages, this machine's,
and about 2,500, adding desktop tasks, a TeX distribution and an office suite): the same packages,
installed states, install requests (20 per synthetic world, 30 across closure sizes on Debian's),
update-all, clean-up and (Debian's) uninstalls each followed by the clean-up, removals and downgrades
allowed on both sides. bench_SolverCompareBench (under Wine) writes every world as the reference's test
cases and times this solver's answers in its own process, one fresh solve each; this script times the
reference on the same cases and compares the installed sets each answer leads to.

Debian's world needs the package lists that `apt-get update` fetches into /var/lib/apt/lists (and the lz4
program); without them it is skipped with a message.

The reference's time of a request is the one it reports itself for its solve (in milliseconds, with -v),
the mean of three runs of the case; every case starts with one request that is not counted (the first
solve of a process warms up), and update-all and clean-up are asked five times and averaged (fifty times
on the synthetic worlds, where they take about a millisecond: a mean of fifteen whole-millisecond readings
of them would still scatter by a quarter). This solver's time of a request is the best of its rounds in
three runs of bench_SolverCompareBench, one before the reference's runs, one among and one after them:
under Wine on a virtual machine a whole process, or every process for a while, may run at two thirds of
its speed (every request alike), which the best of rounds within one process cannot take out; the runs
must give the same answers.
Removals count the installed names an answer no longer holds.
A second Debian world keeps the requirements that form circles (bench/debian_world.py): per request its
table counts this solver's plans, refusals before a search and give-ups where the reference's plan is within
this installer's rule (what it installs can come in some order, each once its requirements are present),
and the installed names this solver removes where such a plan keeps them; for update-all, its targets'
refusals and give-ups and the names it leaves behind the reference. Needs the reference's program (`scripts/setup.sh --compare` installs it).
usage: bench/solver_compare.py [BUILD_DIR] [SIZES...] [debian]   (no sizes and no "debian": both kinds, the
synthetic worlds at 1,000, 10,000 and 100,000 packages)"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
args = sys.argv[1:]
build = os.path.abspath(args.pop(0) if args and not args[0].isdigit() else os.path.join(top, "build"))
debian = "debian" in args or not args
sizes = [a for a in args if a != "debian"] or ([] if args else ["1000", "10000", "100000"])
reference = shutil.which("testsolv")
if not reference:
    sys.exit("the reference solver is not installed: run scripts/setup.sh --compare")
exe = os.path.join(build, "bench", "bench_SolverCompareBench.exe")
if subprocess.run(["cmake", "--build", build, "--target", "bench_SolverCompareBench"],
                  stdout=subprocess.DEVNULL).returncode != 0:
    sys.exit("bench_SolverCompareBench does not build")
wine = [os.path.join(top, "cmake", "wine-run"), os.path.join(build, "wineprefix"), exe]
rounds = 3
passes = 3  # runs of this solver's benchmark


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
            if words[0] == "installed":
                installed = dict(w.split("=") for w in words[1:])
            else:
                answers[words[0]] = (float(words[1]), words[2], dict(w.split("=") for w in words[3:]))
    return installed, answers


def merge_passes(path):
    """ours.txt from the runs' ours.<n>.txt: each answer at its best time; the answers must agree."""
    runs = []
    for p in range(passes):
        with open(os.path.join(path, "ours.%d.txt" % p)) as f:
            runs.append([line.split(" ", 2) if not line.startswith("installed") else [line] for line in f])
    merged = []
    for lines in zip(*runs):
        if len(lines[0]) == 1:
            if any(line != lines[0] for line in lines):
                sys.exit("%s: the runs of this solver start from different states" % path)
            merged.append(lines[0][0])
            continue
        if any(line[0] != lines[0][0] or line[2] != lines[0][2] for line in lines):
            sys.exit("%s: the runs of this solver answer %s differently" % (path, lines[0][0]))
        best = min(float(line[1]) for line in lines)
        merged.append("%s %.3f %s" % (lines[0][0], best, lines[0][2]))
    if any(len(r) != len(runs[0]) for r in runs):
        sys.exit("%s: the runs of this solver answer different requests" % path)
    with open(os.path.join(path, "ours.txt"), "w") as f:
        f.writelines(merged)


def removed(installed, state):
    return sum(1 for name in installed if name not in state)


def ratios(ours, times):
    return [a[0] / max(t, 0.01) for a, t in zip(ours, times)]


def median(values):
    values = sorted(values)
    mid = len(values) // 2
    return values[mid] if len(values) % 2 else (values[mid - 1] + values[mid]) / 2


def reference_figures(path):
    """The reference's answers and times for one world."""
    installed, _ = our_answers(os.path.join(path, "ours.0.txt"))
    f = {"installed": installed}
    times, out = run_case(os.path.join(path, "install.t"))
    f["install times"] = times
    f["install ref"] = reference_answers(out, installed)[1:]
    times, out = run_case(os.path.join(path, "update.t"))
    f["update ref"] = max(sum(times) / len(times), 0.01)
    f["update state"] = reference_answers(out, installed)[1][1]
    times, out = run_case(os.path.join(path, "cleanup.t"))
    f["cleanup ref"] = max(sum(times) / len(times), 0.01)
    f["cleanup state"] = reference_answers(out, installed)[1][1]
    if os.path.exists(os.path.join(path, "uninstall.t")):
        times, out = run_case(os.path.join(path, "uninstall.t"))
        f["uninstall times"] = times
        f["uninstall ref"] = reference_answers(out, installed)[1:]
    return f


def compare(path, f):
    """One world's figures: the reference's (f) with this solver's answers and times."""
    installed = f["installed"]
    ours = our_answers(os.path.join(path, "ours.txt"))[1]
    f["ours"] = ours
    f["installs"] = [ours["install%d" % q] for q in range(len(f["install times"]))]
    if "uninstall times" in f:
        f["uninstalls"] = [ours["uninstall%d" % q] for q in range(len(f["uninstall times"]))]
    installs, ref = f["installs"], f["install ref"]
    f["gave up"] = sum(1 for a in installs if a[1] == "gaveup")
    f["ref solved"] = sum(1 for solved, _ in ref if solved)
    f["missed"] = sum(1 for a, (solved, _) in zip(installs, ref) if solved and a[1] != "ok")
    f["removed"] = sum(removed(installed, a[2]) for a in installs if a[1] == "ok")
    f["ref removed"] = sum(removed(installed, state) for solved, state in ref if solved)
    f["same"] = sum(1 for a, (solved, state) in zip(installs, ref) if solved and a[1] == "ok" and a[2] == state)
    if os.path.exists(os.path.join(path, "packages.txt")):
        with open(os.path.join(path, "packages.txt"), encoding="utf-8") as world:
            f["targets"] = [line[2:].strip() for line in world if line.startswith("T ")]
    return f


def world_order(w):
    kind, _, rest = w.partition("_")
    kinds = ("debian", "circles")
    return (kinds.index(kind) if kind in kinds else -1, [int(p) for p in (rest if kind in kinds else w[1:]).split("_")])


def circle_figures(path, f):
    """A world that keeps its circles: per install request what this solver answered against the reference,
    whose plan counts as within the rule when the packages it installs can come in some order
    (debian_world.within_rule); and update-all's figures."""
    import debian_world
    requirements = debian_world.read_requirements(os.path.join(path, "packages.txt"))
    installed = f["installed"]
    c = {k: 0 for k in ("ok", "ref", "rule", "refused", "refused rule", "false rule", "gaveup", "gaveup rule",
                        "removed", "ref removed", "avoidable", "same")}
    lines = []
    for q, (a, (solved, state)) in enumerate(zip(f["installs"], f["install ref"])):
        rule = solved and debian_world.within_rule(requirements, installed, state)
        ours = a[2] if a[1] == "ok" else installed
        avoidable = [n for n in installed if n not in ours and n in state] if rule else []
        c["ok"] += a[1] == "ok"
        c["ref"] += solved
        c["rule"] += rule
        c["refused"] += a[1] == "refused"
        c["refused rule"] += a[1] == "refused" and rule
        c["false rule"] += a[1] == "false" and rule
        c["gaveup"] += a[1] == "gaveup"
        c["gaveup rule"] += a[1] == "gaveup" and rule
        c["removed"] += removed(installed, ours) if a[1] == "ok" else 0
        c["ref removed"] += removed(installed, state) if solved else 0
        c["avoidable"] += len(avoidable)
        c["same"] += solved and a[1] == "ok" and a[2] == state
        if (rule and a[1] != "ok") or avoidable or (a[1] == "ok" and not rule):
            lines.append("  %s %s: ours %s, %d removed%s; reference %s, %d removed" % (
                path.split(os.sep)[-1], f["targets"][q], a[1], removed(installed, ours) if a[1] == "ok" else 0,
                " (%s kept by the reference)" % ", ".join(sorted(avoidable)[:6]) if avoidable else "",
                "within the rule" if rule else "solved, not within the rule" if solved else "unsolved",
                removed(installed, state) if solved else 0))
    update = f["ours"]["update"]
    counts = dict(kv.split("=") for kv in update[1].split(";")[1:])
    ref_state = f["update state"]
    behind = sorted(n for n in update[2] if n in ref_state and float(update[2][n]) < float(ref_state[n]))
    c["update"] = (counts, behind, debian_world.within_rule(requirements, installed, ref_state),
                   removed(installed, update[2]), removed(installed, ref_state))
    return c, lines


with tempfile.TemporaryDirectory(prefix="trm solver compare ") as work:
    folder = "Z:" + work.replace("/", "\\")
    read = []
    if debian:
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        sys.dont_write_bytecode = True  # no cache files beside the sources
        import debian_world
        try:
            read = [os.path.basename(p) for p in debian_world.build(work, reference)]
        except debian_world.Missing as e:
            print("Debian's world is skipped: %s." % e)

    def run_ours(p):
        subprocess.run(wine + [folder] + sizes + (["--read"] + read if read else []), check=True,
                       stdout=subprocess.DEVNULL)
        for world in os.listdir(work):
            os.replace(os.path.join(work, world, "ours.txt"), os.path.join(work, world, "ours.%d.txt" % p))

    # This solver's runs spread over the reference's: the first before, the last after them.
    run_ours(0)
    worlds = sorted(os.listdir(work), key=world_order)
    refs = {}
    for k, world in enumerate(worlds):
        refs[world] = reference_figures(os.path.join(work, world))
        for p in range(1, passes):
            if k + 1 == max(1, round(p * len(worlds) / (passes - 1))):
                run_ours(p)
    rows, drows, crows, clines = [], [], [], []
    for world in worlds:
        path = os.path.join(work, world)
        merge_passes(path)
        f = compare(path, refs[world])
        installed, ours, installs = f["installed"], f["ours"], f["installs"]
        our_install, ref_install = sum(a[0] for a in installs), sum(f["install times"])
        common = (f"{f['gave up']} / {f['missed']} / {f['ref solved']}", f"{f['removed']} / {f['ref removed']}",
                  f"{f['same']}/{len(installs)}",
                  f"{removed(installed, ours['cleanup'][2])} / {removed(installed, f['cleanup state'])}")
        if world.startswith("circles_"):
            c, lines = circle_figures(path, f)
            r = ratios(installs, f["install times"])
            counts, behind, rule, upd_removed, upd_ref_removed = c["update"]
            crows.append((world.split("_")[1], len(installs), median(r), max(r), ours["update"][0] / f["update ref"],
                          f"{c['ok']} / {c['ref']} / {c['rule']}", f"{c['refused']} / {c['refused rule']}",
                          f"{c['false rule']}", f"{c['gaveup']} / {c['gaveup rule']}",
                          f"{c['removed']} / {c['ref removed']}", c["avoidable"], f"{c['same']}",
                          f"{counts['refused']} / {counts['false']} / {counts['gaveup']}",
                          f"{len(behind)}{' (' + ', '.join(behind[:5]) + ')' if behind else ''}"
                          f"{'' if rule else ', reference not within the rule'}",
                          f"{counts['removed']} / {upd_removed} / {upd_ref_removed}",
                          f"{median([a[0] for a in installs]):.1f} / {median(f['install times']):.1f}",
                          f"{ours['update'][0]:.1f} / {f['update ref']:.1f}"))
            clines += lines
            continue
        if world.startswith("debian_"):
            r = ratios(installs, f["install times"])
            u = ratios(f["uninstalls"], f["uninstall times"])
            drows.append((world.split("_")[1], median(r), max(r), ours["update"][0] / f["update ref"],
                          ours["cleanup"][0] / f["cleanup ref"], median(u), max(u)) + common +
                         (f"{median([a[0] for a in installs]):.1f} / {median(f['install times']):.1f}",
                          f"{max(a[0] for a in installs):.1f} / {max(f['install times']):.1f}",
                          f"{ours['update'][0]:.1f} / {f['update ref']:.1f}",
                          f"{sum(a[0] for a in f['uninstalls']):.1f} / {sum(f['uninstall times']):.1f}",
                          sum(1 for a in f["uninstalls"] if a[1] != "ok"),
                          sum(1 for a, (solved, state) in zip(f["uninstalls"], f["uninstall ref"])
                              if solved and a[1] == "ok" and a[2] == state)))
            continue
        n, count = world[1:].split("_")
        rows.append((f"{int(n) // 1000}k / {count}", our_install / ref_install, ours["update"][0] / f["update ref"],
                     ours["cleanup"][0] / f["cleanup ref"]) + common +
                    (f"{our_install:.1f} / {ref_install:.1f}", f"{ours['update'][0]:.1f} / {f['update ref']:.1f}",
                     f"{ours['cleanup'][0]:.1f} / {f['cleanup ref']:.1f}"))

if rows:
    print("| world (N / installed) | 20 installs, ours ÷ reference | update-all, ours ÷ reference | clean-up, ours ÷ "
          "reference | give-ups / missed / reference solved | installs: removed ours / reference | same installed "
          "set | clean-up: removed ours / reference | ms installs | ms update-all | ms clean-up |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        print(f"| {r[0]} | {r[1]:.2f} | {r[2]:.2f} | {r[3]:.2f} | {r[4]} | {r[5]} | {r[6]} | {r[7]} | {r[8]} | "
              f"{r[9]} | {r[10]} |")
if drows:
    print()
    print("| Debian, installed | 30 installs, ours ÷ reference: median | worst | update-all | clean-up | "
          "uninstalls: median | worst | give-ups / missed / reference solved | installs: removed ours / "
          "reference | same installed set | clean-up: removed ours / reference | ms install median | ms install "
          "worst | ms update-all | ms 5 uninstalls | uninstalls failed | uninstalls: same set |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for r in drows:
        print(f"| {r[0]} | {r[1]:.2f} | {r[2]:.2f} | {r[3]:.2f} | {r[4]:.2f} | {r[5]:.2f} | {r[6]:.2f} | "
              + " | ".join(str(x) for x in r[7:]) + " |")
if crows:
    print()
    print("| Debian keeping circles, installed | installs | ours ÷ reference: median | worst | update-all | plans: ours / "
          "reference / reference within the rule | refused before a search: all / where the reference is within "
          "the rule | refused after a search there | give-ups: all / there | removed: ours / reference | removals "
          "the reference avoids within the rule | same installed set | update-all targets: refused / not planned / "
          "gave up | update-all: names behind the reference | update-all removed: ours before the clean-up / after it / "
          "reference | ms install "
          "median | ms update-all |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for r in crows:
        print(f"| {r[0]} | {r[1]} | {r[2]:.2f} | {r[3]:.2f} | {r[4]:.2f} | " + " | ".join(str(x) for x in r[5:]) + " |")
    if clines:
        print()
        print("Requests where this solver and the reference differ (no plan where the reference's is within the rule, "
              "removals it avoids, or a plan where the reference's is not within the rule):")
        print("\n".join(clines))
