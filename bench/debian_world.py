"""A world for the solver benchmarks made from Debian's own package lists, as apt keeps them on this machine
(/var/lib/apt/lists/*_Packages.lz4, fetched by `apt-get update`), and this machine's installed packages
(/var/lib/dpkg/status, with apt's marks of what was installed automatically).

How the lists are mapped:
- A package is a name of the native architecture or "all"; its versions are renumbered 1.0, 2.0, ... in the
  distribution's version order (epoch, upstream version, revision; "~" sorts before everything). An
  installed version that no list offers is taken from the status file.
- Depends and Pre-Depends become requirements. A requirement lists the package versions that satisfy it:
  the versions of each alternative's name that meet its relation, and the packages that provide the name
  (any provider for an unversioned alternative, a provider of a matching version for a versioned one).
  When they are versions of one name that one relation selects, the requirement names that package with
  that relation. Otherwise it names a virtual package "V-<first name>[-n]" that every satisfying package
  implements: one metapackage version per implementing name, the installed names and then the earlier
  alternatives ranked newest, each requiring its implementer (in the satisfying versions) and conflicting
  with the older versions of its own name, as the installer makes metapackages. Requirements that list
  the same packages share one virtual package.
- Conflicts and Breaks become conflicts with the versions they select, also through provided names; a
  package's conflicts with its own name are left out (versions of one name replace each other).
- Replaces become replaces only where the package also conflicts with the replaced name (a replace that
  goes with a conflict takes the other package's place); replaces that go with Breaks, or with nothing,
  only move files and are left out.

Dropped: Recommends, Suggests, Enhances (a plan holds only what is required); architecture qualifiers
(":any" is read as the name; a qualifier of another architecture satisfies nothing); package versions with
a requirement that nothing satisfies, repeatedly (their count is reported); the rare virtual requirement
whose satisfying versions of one implementer no single relation selects keeps the newest run of them
(counted as narrowed); requirements that close a circle of packages that need each other, one at a time
until every package can be installed from nothing in some order (this installer installs a package's
requirements before it; dpkg configures such packages together). Essential packages and packages of priority required are counted as asked for, as
are the names apt did not install automatically.

A second world keeps the requirements in circles (folder circles_<installed count>): its installed sets hold
packages that need each other, as dpkg installed them, and its requests add installs of installed packages
that have newer versions (as a bare name asks for its newest version) and of packages that no order brings
in or that have circles behind an alternative.

Used by bench/solver_compare.py, which writes the world in the form bench_SolverCompareBench reads."""
import functools
import glob
import os
import re
import shutil
import subprocess

LISTS = "/var/lib/apt/lists"
STATUS = "/var/lib/dpkg/status"
EXTENDED = "/var/lib/apt/extended_states"


class Missing(Exception):
    """The lists or a tool to read them are missing; the text says how to get them."""


# --- Debian version order ---------------------------------------------------------------------------------

def _order(c):
    if c == "~":
        return -1
    if c.isalpha():
        return ord(c)
    return ord(c) + 256


def _compare_part(a, b):
    i = j = 0
    while i < len(a) or j < len(b):
        first_diff = 0
        while (i < len(a) and not a[i].isdigit()) or (j < len(b) and not b[j].isdigit()):
            ac = _order(a[i]) if i < len(a) and not a[i].isdigit() else 0
            bc = _order(b[j]) if j < len(b) and not b[j].isdigit() else 0
            if ac != bc:
                return ac - bc
            i += 1
            j += 1
        while i < len(a) and a[i] == "0":
            i += 1
        while j < len(b) and b[j] == "0":
            j += 1
        while i < len(a) and a[i].isdigit() and j < len(b) and b[j].isdigit():
            if not first_diff:
                first_diff = ord(a[i]) - ord(b[j])
            i += 1
            j += 1
        if i < len(a) and a[i].isdigit():
            return 1
        if j < len(b) and b[j].isdigit():
            return -1
        if first_diff:
            return first_diff
    return 0


def _split_version(v):
    epoch, _, rest = v.rpartition(":") if ":" in v else ("0", "", v)
    upstream, dash, revision = rest.rpartition("-")
    if not dash:
        upstream, revision = rest, ""
    return int(epoch or 0), upstream, revision


@functools.lru_cache(maxsize=None)
def compare_versions(a, b):
    ea, ua, ra = _split_version(a)
    eb, ub, rb = _split_version(b)
    if ea != eb:
        return ea - eb
    return _compare_part(ua, ub) or _compare_part(ra, rb)


_key = functools.cmp_to_key(compare_versions)


def relation_holds(version, op, wanted):
    c = compare_versions(version, wanted)
    return {"<<": c < 0, "<=": c <= 0, "=": c == 0, ">=": c >= 0, ">>": c > 0}[op]


# --- Reading the lists ------------------------------------------------------------------------------------

_ATOM = re.compile(r"^\s*([^\s:(\[<]+)(?::([a-z0-9-]+))?\s*(?:\(\s*(<<|<=|=|>=|>>|<|>)\s*([^)\s]+)\s*\))?"
                   r"\s*(?:\[[^]]*\])?\s*(?:<[^>]*>\s*)*$")


def parse_relations(text, arch):
    """A relation field as groups of alternatives, each (name, op, version) or None for one that can
    never be met (another architecture)."""
    groups = []
    for part in text.split(","):
        if not part.strip():
            continue
        group = []
        for alt in part.split("|"):
            m = _ATOM.match(alt)
            if not m:
                raise ValueError("cannot read relation " + alt)
            name, qual, op, version = m.groups()
            if qual not in (None, "any", "native", arch):
                group.append(None)
                continue
            op = {"<": "<=", ">": ">="}.get(op, op)
            group.append((name, op, version))
        groups.append(group)
    return groups


def paragraphs(text):
    record = {}
    last = None
    for line in text.splitlines():
        if not line.strip():
            if record:
                yield record
            record, last = {}, None
        elif line[0] in " \t":
            if last:
                record[last] += " " + line.strip()
        else:
            key, _, value = line.partition(":")
            last = key
            record[key] = value.strip()
    if record:
        yield record


FIELDS = ("Depends", "Pre-Depends", "Conflicts", "Breaks", "Replaces", "Provides")


def read_sources():
    lists = sorted(glob.glob(os.path.join(LISTS, "*_Packages.lz4")))
    if not lists:
        raise Missing("Debian's package lists are missing in %s (run `apt-get update` as root to fetch them)"
                      % LISTS)
    if not shutil.which("lz4"):
        raise Missing("the lz4 program is missing (`apt-get install lz4`)")
    if not os.path.exists(STATUS):
        raise Missing("the installed packages' list %s is missing" % STATUS)
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                          check=False).stdout.strip() or "amd64"
    available = {}  # (name, version) -> fields
    for path in lists:
        text = subprocess.run(["lz4", "-dc", path], capture_output=True, check=True).stdout.decode("utf-8",
                                                                                                    "replace")
        for p in paragraphs(text):
            if p.get("Architecture") not in (arch, "all"):
                continue
            available.setdefault((p["Package"], p["Version"]), p)
    installed = {}
    with open(STATUS, encoding="utf-8", errors="replace") as f:
        for p in paragraphs(f.read()):
            if p.get("Status") == "install ok installed" and p.get("Architecture") in (arch, "all"):
                installed[p["Package"]] = p
                available.setdefault((p["Package"], p["Version"]), p)
    auto = set()
    if os.path.exists(EXTENDED):
        with open(EXTENDED, encoding="utf-8", errors="replace") as f:
            for p in paragraphs(f.read()):
                if p.get("Auto-Installed") == "1":
                    auto.add(p["Package"])
    return arch, available, installed, auto, [os.path.basename(p) for p in lists]


# --- The mapped world -------------------------------------------------------------------------------------

class World:
    """The mapped world: packages[(name, version)] = {"D": [ref...], "C": [...], "R": [...]}, references in
    the installer's text form ("name", "name (>= 2.0)"); renumbered versions."""

    def __init__(self, arch, available, installed, auto, lists):
        self.arch = arch
        self.lists = lists
        self.dropped = 0
        self.narrowed = 0
        versions = {}
        for name, version in available:
            versions.setdefault(name, []).append(version)
        for name in versions:
            versions[name].sort(key=_key)
        self.versions = versions  # name -> original versions, oldest first
        self.number = {(n, v): "%d.0" % (i + 1) for n, vs in versions.items() for i, v in enumerate(vs)}
        self.fields = {key: {f: parse_relations(p.get(f, ""), arch) for f in FIELDS} for key, p in
                       available.items()}
        self.essential = {key[0] for key, p in available.items()
                          if p.get("Essential") == "yes" or p.get("Priority") == "required"}
        self.alive = set(available)
        while True:
            self._providers()
            broken = {key for key in self.alive if any(not self.satisfiers(g) for g in self._depends(key))}
            if not broken:
                break
            self.dropped += len(broken)
            self.alive -= broken
        self._map()
        self.rank(())
        self.manual = sorted((set(installed) - auto) | (self.essential & set(installed)))
        self.machine = {n: self.number[(n, p["Version"])] for n, p in installed.items()}

    def _depends(self, key):
        return self.fields[key]["Depends"] + self.fields[key]["Pre-Depends"]

    def _providers(self):
        self._atoms = {}
        self.provides = {}  # virtual name -> [(provider key, provided version or None)]
        for key in sorted(self.alive):
            for group in self.fields[key]["Provides"]:
                for atom in group:
                    if atom and atom[0] != key[0]:
                        self.provides.setdefault(atom[0], []).append((key, atom[2]))

    def atom_satisfiers(self, atom):
        if atom is None:
            return []
        if atom in self._atoms:
            return self._atoms[atom]
        name, op, version = atom
        found = [(name, v) for v in self.versions.get(name, ()) if (name, v) in self.alive and
                 (op is None or relation_holds(v, op, version))]
        for key, provided in self.provides.get(name, ()):
            if op is None or (provided is not None and relation_holds(provided, op, version)):
                found.append(key)
        self._atoms[atom] = found
        return found

    def satisfiers(self, group):
        seen = []
        for atom in group:
            for key in self.atom_satisfiers(atom):
                if key not in seen:
                    seen.append(key)
        return seen

    def _range(self, name, chosen, exact):
        """References selecting the versions `chosen` of name: one when a relation selects them, else
        (exact) one "=" per version, or (not exact) one for the newest run of them."""
        alive = [v for v in self.versions[name] if (name, v) in self.alive]
        idx = sorted(alive.index(v) for v in chosen)
        num = lambda i: self.number[(name, alive[i])]
        if idx == list(range(len(alive))):
            return [name]
        if len(idx) == 1:
            return ["%s (= %s)" % (name, num(idx[0]))]
        if idx == list(range(idx[0], idx[-1] + 1)):
            if idx[0] == 0:
                return ["%s (<= %s)" % (name, num(idx[-1]))]
            if idx[-1] == len(alive) - 1:
                return ["%s (>= %s)" % (name, num(idx[0]))]
        if exact:
            return ["%s (= %s)" % (name, num(i)) for i in idx]
        self.narrowed += 1
        run = [idx[-1]]
        while len(run) < len(idx) and idx[-1 - len(run)] == run[-1] - 1:
            run.append(run[-1] - 1)
        return self._range(name, [alive[i] for i in run], False)

    def _by_name(self, keys):
        names = {}
        for n, v in keys:
            names.setdefault(n, []).append(v)
        return names

    def _map(self):
        self.packages = {(n, self.number[(n, v)]): {"D": [], "C": [], "R": []} for n, v in self.alive}
        self.virtuals = {}  # frozenset of satisfiers -> (virtual name, implementer versions, original)
        self.ranked = {}  # virtual name -> implementer names, the metapackage's newest version first
        used = {}
        for key in sorted(self.alive):
            out = self.packages[(key[0], self.number[key])]
            for group in self._depends(key):
                sat = self.satisfiers(group)
                names = self._by_name(sat)
                if len(names) == 1:
                    (n, vs), = names.items()
                    out["D"] += self._range(n, vs, False)
                    continue
                out["D"].append(self._virtual(sat, names, group, used))
            conflicted = set()
            for field in ("Conflicts", "Breaks"):
                for group in self.fields[key][field]:
                    names = self._by_name(self.satisfiers(group))
                    for n, vs in sorted(names.items()):
                        if n == key[0]:
                            continue
                        if field == "Conflicts":
                            conflicted.add(n)
                        out["C"] += self._range(n, vs, True)
            for group in self.fields[key]["Replaces"]:
                names = self._by_name(self.satisfiers(group))
                for n, vs in sorted(names.items()):
                    if n != key[0] and n in conflicted:
                        out["R"] += self._range(n, vs, True)
            for f in "CR":
                out[f] = sorted(set(out[f]), key=out[f].index)

    def _virtual(self, sat, names, group, used):
        fs = frozenset(sat)
        if fs in self.virtuals:
            return self.virtuals[fs][0]
        base = "V-" + next(a[0] for a in group if a)
        used[base] = used.get(base, 0) + 1
        vname = base if used[base] == 1 else "%s-%d" % (base, used[base])
        # implementer -> its satisfying versions, renumbered; in the alternatives' order, providers after
        # the name they provide
        self.virtuals[fs] = (vname, {n: [self.number[(n, v)] for v in vs] for n, vs in names.items()},
                             names)
        return vname

    def rank(self, preferred):
        """Makes the metapackages: per virtual package one version per implementer, the preferred
        implementers (installed ones) and then the earlier alternatives newest."""
        for vname, versions, names in self.virtuals.values():
            order = list(versions)
            ranked = sorted(order, key=lambda n: (n not in preferred, order.index(n)))
            for rank, n in enumerate(ranked):
                version = "%d.0" % (len(ranked) - rank)
                self.packages[(vname, version)] = {
                    "D": self._range(n, names[n], False),
                    "C": ["%s (< %s)" % (vname, version)] if version != "1.0" else [], "R": []}
                self.ranked[vname] = ranked

    def requirement_lists(self):
        """The packages in order, their positions, and per package per requirement the positions of the
        packages that meet it."""
        keys = sorted(self.packages)
        index = {k: i for i, k in enumerate(keys)}
        by_name = {}
        for n, v in keys:
            by_name.setdefault(n, []).append((float(v), index[(n, v)]))
        reqs = []
        for k in keys:
            lists = []
            for ref in self.packages[k]["D"]:
                m = _REF.match(ref)
                op, want = m.group(2), float(m.group(3)) if m.group(3) else 0.0
                lists.append([i for v, i in by_name.get(m.group(1), ()) if not op or
                              {"<": v < want, "<=": v <= want, "=": v == want, ">=": v >= want,
                               ">": v > want}[op]])
            reqs.append(lists)
        return keys, index, reqs

    def break_circles(self):
        """Drops requirements until every package can be installed from nothing in some order: this
        installer installs a package's requirements before it, which no order does for packages that need
        each other, where dpkg configures them together. Circles are broken where they close, one
        requirement at a time in a circle that needs nothing else still waiting."""
        keys, _, reqs = self.requirement_lists()
        settle, met, unmet, comes = _settler(reqs, [])
        dropped = 0
        while True:
            waiting = [x for x in range(len(keys)) if not comes[x]]
            if not waiting:
                break
            x = _sink_circle(waiting, lambda y: [c for r, cands in enumerate(reqs[y]) if not met[y][r]
                                                 for c in cands])
            r = next(r for r in range(len(reqs[x])) if not met[x][r])
            self.packages[keys[x]]["D"][r] = None
            dropped += 1
            met[x][r] = True
            unmet[x] -= 1
            if unmet[x] == 0:
                settle([x])
        for k in keys:
            self.packages[k]["D"] = [ref for ref in self.packages[k]["D"] if ref is not None]
        self.circles = dropped

    def kept_circles(self):
        """A copy of the world that keeps the requirements break_circles would drop."""
        import copy
        kept = copy.copy(self)
        kept.packages = {k: {f: list(refs) for f, refs in rec.items()} for k, rec in self.packages.items()}
        return kept

    def installed_set(self, real):
        """The installed state (name -> renumbered version) of the real packages `real` (the same form)
        and, for each virtual package one of them needs, the metapackage of its best installed
        implementer."""
        state = {n: v for n, v in real.items() if not n.startswith("V-")}
        need = list(state.items())
        versions = {x[0]: x[1] for x in self.virtuals.values()}
        while need:
            for ref in self.packages[need.pop()]["D"]:
                if not ref.startswith("V-") or ref in state:
                    continue
                ranked = self.ranked[ref]
                for rank, impl in enumerate(ranked):
                    if impl in state and state[impl] in versions[ref][impl]:
                        state[ref] = "%d.0" % (len(ranked) - rank)
                        need.append((ref, state[ref]))
                        break
        return state

    def write(self, path, state, manual, kept, targets, uninstalls):
        """The world in bench_SolverCompareBench's form: "P name version" and its "D", "C", "R" lines,
        "I name version" installed, "M name" asked for, "K name" kept by the clean-up, "T reference" install
        targets, "U name" uninstall targets."""
        with open(path, "w", encoding="utf-8") as f:
            for (n, v), rec in sorted(self.packages.items()):
                f.write("P %s %s\n" % (n, v))
                for kind in "DCR":
                    for ref in rec[kind]:
                        f.write("%s %s\n" % (kind, ref))
            for n, v in sorted(state.items()):
                f.write("I %s %s\n" % (n, v))
            for kind, names in (("M", manual), ("K", kept), ("T", targets), ("U", uninstalls)):
                for n in names:
                    f.write("%s %s\n" % (kind, n))

    def check(self, state):
        """Requirements of an installed state that it does not meet, and conflicts within it."""
        faults = []
        for key in sorted(state.items()):
            for ref in self.packages[key]["D"]:
                if not ref_matches(ref, state):
                    faults.append("%s %s needs %s" % (key + (ref,)))
            for ref in self.packages[key]["C"]:
                if ref_matches(ref, state):
                    faults.append("%s %s conflicts with %s" % (key + (ref,)))
        return faults

    def reference_text(self, repo, keys):
        """Packages as the reference solver's repository text."""
        lines = ["repo %s 0 testtags <inline>" % repo]
        for n, v in sorted(keys):
            lines.append("#>=Pkg: %s %s 1 noarch" % (n, v))
            for kind, tag in (("D", "Req"), ("C", "Con"), ("R", "Obs")):
                lines += ["#>=%s: %s" % (tag, ref.replace("(", "").replace(")", "")) for ref in
                          self.packages[(n, v)][kind]]
        return "\n".join(lines) + "\n"


def _settler(reqs, present):
    """Which packages can come in some order: present ones, and those each of whose requirements has a
    candidate that comes. Returns settle (which takes more ready packages), the marks of the requirements
    met, the count unmet per package, and the marks of the packages that come."""
    users = [[] for _ in reqs]
    for x, lists in enumerate(reqs):
        for r, cands in enumerate(lists):
            for c in cands:
                users[c].append((x, r))
    met = [[False] * len(lists) for lists in reqs]
    unmet = [len(lists) for lists in reqs]
    comes = [False] * len(reqs)

    def settle(ready):
        while ready:
            c = ready.pop()
            if comes[c]:
                continue
            comes[c] = True
            for x, r in users[c]:
                if not met[x][r]:
                    met[x][r] = True
                    unmet[x] -= 1
                    if unmet[x] == 0:
                        ready.append(x)

    settle([x for x in range(len(reqs)) if unmet[x] == 0] + list(present))
    return settle, met, unmet, comes


def _sink_circle(nodes, edges):
    """The first member of a strongly connected part of the graph over nodes that no edge leaves."""
    order, low, on, stack, part_of = {}, {}, set(), [], {}
    parts = []
    for start in nodes:
        if start in order:
            continue
        work = [(start, iter(edges(start)))]
        order[start] = low[start] = len(order)
        stack.append(start)
        on.add(start)
        while work:
            v, it = work[-1]
            w = next(it, None)
            if w is not None:
                if w not in order:
                    order[w] = low[w] = len(order)
                    stack.append(w)
                    on.add(w)
                    work.append((w, iter(edges(w))))
                elif w in on:
                    low[v] = min(low[v], order[w])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == order[v]:
                part = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    part_of[w] = len(parts)
                    part.append(w)
                    if w == v:
                        break
                parts.append(part)
                # Parts are completed sinks first: the first one leaves to no other part.
                return min(part)
    raise ValueError("no circle")


_REF = re.compile(r"^(\S+)(?: \((<=|<|=|>=|>) (\S+)\))?$")


def ref_matches(ref, state):
    """Whether the state (name -> renumbered version) holds a package the reference selects."""
    m = _REF.match(ref)
    if m.group(1) not in state:
        return False
    if not m.group(2):
        return True
    a, b = float(state[m.group(1)]), float(m.group(3))
    return {"<": a < b, "<=": a <= b, "=": a == b, ">=": a >= b, ">": a > b}[m.group(2)]


# --- The benchmark's cases --------------------------------------------------------------------------------

# Added to this machine's installed packages for the larger installed set: desktop tasks, a TeX
# distribution and an office suite, as the reference installs them.
LARGER = ("task-gnome-desktop", "task-kde-desktop", "task-xfce-desktop", "texlive-full", "libreoffice")
# Candidates for the largest installs, besides a seeded sample of names.
LARGE = ("task-gnome-desktop", "task-kde-desktop", "task-xfce-desktop", "task-cinnamon-desktop",
         "task-mate-desktop", "task-lxqt-desktop", "task-lxde-desktop", "texlive-full", "libreoffice",
         "texlive", "gimp", "inkscape", "kdenlive", "blender")
INSTALLS = 30
UNINSTALLS = 5
# The circle world's installs of installed packages with newer versions (these first, where they have one),
# and of packages no order brings in and of packages with circles behind an alternative.
UPGRADES = ("perl", "perl-base", "libperl5.36", "libpam-modules-bin", "libc6", "libgcc-s1")
CIRCLE_UPGRADES = 30
CIRCLE_TARGETS = 15


def _reference_runs(reference, repos, jobs):
    """The reference's answers to jobs (each a list of job lines) from one installed state: per job
    (solved, {name: version} it installs or changes, {names} it erases)."""
    text = repos
    for i, lines in enumerate(jobs):
        text += ("" if i == 0 else "nextjob\n") + "solverflags allowuninstall allowdowngrade\n"
        text += "".join(line + "\n" for line in lines)
    import tempfile
    with tempfile.NamedTemporaryFile("w", suffix=".t", delete=False) as f:
        f.write(text)
    try:
        out = subprocess.run([reference, "-r", f.name], capture_output=True, text=True, check=True).stdout
    finally:
        os.unlink(f.name)
    answers = []
    for line in out.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "test" and line.endswith(":"):
            answers.append([True, {}, set()])
            continue
        if not answers:
            answers.append([True, {}, set()])
        if words[0] == "problem":
            answers[-1][0] = False
        elif words[0] in ("install", "upgrade", "downgrade", "change", "reinstall"):
            answers[-1][1].update([_nevra(words[-1])])
        elif words[0] == "erase":
            answers[-1][2].add(_nevra(words[1])[0])
    return answers


def _nevra(text):
    rest = text.split("@")[0].rpartition(".")[0].rpartition("-")[0]
    name, _, version = rest.rpartition("-")
    return name, version


def _forced_out(world, state, name):
    """The installed names that go with name: it, and each package with a requirement that nothing left
    meets, repeatedly."""
    out = {name}
    while True:
        left = {n: v for n, v in state.items() if n not in out}
        more = {n for n, v in left.items() if any(not ref_matches(r, left) for r in world.packages[(n, v)]["D"])}
        if not more:
            return out
        out |= more


def _cases(world, state, manual, reference, repos, seed):
    import math
    import random
    rng = random.Random(seed)
    names = sorted({n for n, _ in world.packages if not n.startswith("V-") and n not in state})
    pool = sorted(set(rng.sample(names, 400)) | {n for n in LARGE if n in names})
    answers = _reference_runs(reference, repos, [["job install name " + n] for n in pool])
    sizes = sorted((len(a[1]), n) for n, a in zip(pool, answers) if a[0] and not a[2])
    top = sizes[-1][0]
    targets = []
    for k in range(INSTALLS):
        want = math.exp(math.log(top) * k / (INSTALLS - 1))
        pick = min((s for s in sizes if s[1] not in targets), key=lambda s: (abs(math.log(s[0] / want)), s[1]))
        targets.append(pick[1])
    # Uninstalls: installed names nothing essential needs, from few to many that go with them.
    users = {}
    for (n, v) in state.items():
        for r in world.packages[(n, v)]["D"]:
            users[_REF.match(r).group(1)] = users.get(_REF.match(r).group(1), 0) + 1
    order = sorted((users.get(n, 0), n) for n in state if not n.startswith("V-") and n not in world.essential)
    uninstalls = []
    for q in (0.0, 0.5, 0.9, 0.97, 0.99):
        for count, n in order[int(q * (len(order) - 1)):]:
            out = _forced_out(world, state, n)
            if n not in uninstalls and not out & world.essential:
                uninstalls.append(n)
                break
    return targets, uninstalls


def _upgrade_target(world, name):
    """The install the installer asks for a bare name: its newest version or a newer one."""
    newest = max((v for n, v in world.packages if n == name), key=float)
    return "%s (>= %s)" % (name, newest)


def _circle_cases(world, state, manual, reference, repos, seed):
    """The requests of a world that keeps its circles: the installs across closure sizes and the uninstalls
    of _cases; installs of installed packages that have newer versions (as a bare name asks for its newest
    version), those of UPGRADES first; and installs of packages that no order brings in from the installed
    state (every way needs packages that need each other) and of packages that come though packages that
    need each other are in their reach (behind an alternative)."""
    import random
    targets, uninstalls = _cases(world, state, manual, reference, repos, seed)
    rng = random.Random(seed + 1)
    newer = {n for n, v in world.packages if n in state and not n.startswith("V-") and float(v) > float(state[n])}
    upgrades = [n for n in UPGRADES if n in newer]
    upgrades += rng.sample(sorted(newer - set(upgrades)), min(CIRCLE_UPGRADES, len(newer)) - len(upgrades))
    targets += [_upgrade_target(world, n) for n in upgrades]
    keys, index, reqs = world.requirement_lists()
    comes = _settler(reqs, [index[k] for k in state.items()])[3]
    newest = {}
    for n, v in keys:
        if not n.startswith("V-") and n not in state:
            newest[n] = max(newest.get(n, v), v, key=float)

    def reach_holds_circle(start):
        seen, work = {start}, [start]
        while work:
            x = work.pop()
            if not comes[x]:
                return True
            for cands in reqs[x]:
                for c in cands:
                    if c not in seen:
                        seen.add(c)
                        work.append(c)
        return False

    kept_out = sorted(n for n, v in newest.items() if not comes[index[(n, v)]])
    behind = []
    for n in rng.sample(sorted(newest), len(newest)):
        if len(behind) == CIRCLE_TARGETS:
            break
        if comes[index[(n, newest[n])]] and reach_holds_circle(index[(n, newest[n])]):
            behind.append(n)
    targets += rng.sample(kept_out, min(CIRCLE_TARGETS, len(kept_out))) + sorted(behind)
    return targets, uninstalls


def within_rule(requirements, start, final):
    """Whether the packages of final (name -> version) that start lacks can come in some order, each once
    its requirements are met by what is present then: the packages of start until their name comes in
    another version (a name that goes is taken away at the end), and those that came."""
    present = dict(start)
    pending = {n: v for n, v in final.items() if start.get(n) != v}
    while pending:
        ready = [n for n, v in sorted(pending.items())
                 if all(ref_matches(r, present) for r in requirements.get((n, v), ()))]
        if not ready:
            return False
        for n in ready:
            present[n] = pending.pop(n)
    return True


def read_requirements(path):
    """The requirements of every package of a world that build wrote: {(name, version): [reference...]}."""
    requirements, key = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            kind, _, rest = line.rstrip("\n").partition(" ")
            if kind == "P":
                key = tuple(rest.split(" ", 1))
                requirements[key] = []
            elif kind == "D":
                requirements[key].append(rest)
    return requirements


def build(folder, reference, log=print):
    """Writes the two Debian worlds into folder/debian_<installed count>/packages.txt, and the world that
    keeps the requirements in circles with the same two installed sets into folder/circles_<installed
    count>; returns their folders. Raises Missing where the lists or tools are missing."""
    arch, available, installed, auto, lists = read_sources()
    world = World(arch, available, installed, auto, lists)
    machine = world.installed_set(world.machine)
    everything = world.reference_text("available", world.packages) + "system x86_64 rpm system\n"
    answer = _reference_runs(reference, world.reference_text("system", machine.items()) + everything,
                             [["job install name " + n for n in LARGER]])[0]
    larger = dict(machine)
    larger.update(answer[1])
    for n in answer[2]:
        larger.pop(n, None)
    world.rank({n for n in larger if not n.startswith("V-")})
    circled = world.kept_circles()
    world.break_circles()
    folders = []
    for kind, w in (("debian", world), ("circles", circled)):
        everything = w.reference_text("available", w.packages) + "system x86_64 rpm system\n"
        for state, manual in ((w.installed_set(machine), w.manual),
                              (w.installed_set(larger), sorted(set(w.manual) | set(LARGER)))):
            faults = w.check(state)
            if faults:
                raise ValueError("the installed set is not consistent: " + "; ".join(faults[:5]))
            repos = w.reference_text("system", state.items()) + everything
            cases = _circle_cases if kind == "circles" else _cases
            targets, uninstalls = cases(w, state, manual, reference, repos, len(state))
            kept = sorted(set(manual[::2]) | (w.essential & set(state)))
            path = os.path.join(folder, "%s_%d" % (kind, len(state)))
            os.makedirs(path, exist_ok=True)
            w.write(os.path.join(path, "packages.txt"), state, manual, kept, targets, uninstalls)
            folders.append(path)
            if kind == "debian":
                log("Debian world: %d package versions (%d dropped, %d narrowed), %d virtual, %d requirements "
                    "dropped in circles; %d installed, %d asked for" % (len(w.packages), w.dropped, w.narrowed,
                                                                       len(w.virtuals), world.circles,
                                                                       len(state), len(manual)))
            else:
                log("Debian world keeping its circles: %d installed, %d requests" % (len(state), len(targets)))
    return folders
