#!/bin/sh
# Fails when a source includes from a layer above its own (or from a sibling
# tool), or when Windows headers appear where they must not:
#   framework/core         framework/core only; no Windows header in its library
#   framework/platform     + framework/platform
#   setup/packages         + setup/packages; no Windows header in its library headers
#   setup/installer        + setup/installer; no Windows header in its library headers
#   tools/knowpath         + tools/knowpath
#   tools/<tool>           + tools/knowpath and tools/<tool>
# A layer's tests (tests/ below it) follow its rule; bench/ and tests/ at the
# top may include any layer. Runs on the tracked sources or on the given files.
set -eu
cd "$(dirname "$0")/.."
if [ $# -eq 0 ]; then
    set -- $(git ls-files '*.cpp' '*.h' | grep -v '^third_party/')
fi
exec python3 - "$@" <<'PY'
import re, sys

order = ["framework/core", "framework/platform", "setup/packages", "setup/installer", "tools/knowpath"]
windows = re.compile(r"(windows|win[a-z0-9]*|ws2[a-z0-9]*|mswsock|sh(api|ellapi|lobj|lwapi|objidl)|"
                     r"ole[a-z0-9]*|objbase|objidl|oleauto|sddl|aclapi|accctrl|psapi|tlhelp32|delayimp|"
                     r"lm[a-z]*|[a-z0-9]*api|commctrl|ntsecapi|ntstatus|userenv|iphlpapi|wtsapi32|"
                     r"rpc[a-z]*|guiddef|unknwn|intshcut|knownfolders|propkey|propvarutil)\.h",
                     re.IGNORECASE)
include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

def layer_of(path):
    for name in order:
        if path.startswith(name + "/"):
            return name
    m = re.match(r"(tools/[^/]+)/", path)
    return m.group(1) if m else None

def allowed(layer):
    if layer in order:
        return order[: order.index(layer) + 1]
    return order + [layer]  # a tool: every layer and knowpath, not its siblings

errors = []
for path in sys.argv[1:]:
    path = path[2:] if path.startswith("./") else path
    layer = layer_of(path)
    if layer is None:
        continue
    library = "/tests/" not in "/" + path
    ok = allowed(layer)
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = include.match(line)
            if not m:
                continue
            bracket, name = m.groups()
            where = "%s:%d: " % (path, number)
            target = layer_of(name)
            if bracket == '"' and target is not None and target not in ok:
                errors.append(where + "%s includes \"%s\" from the layer above or beside it (%s)"
                              % (layer, name, target))
            if bracket == "<" and windows.fullmatch(name) and library:
                if layer == "framework/core":
                    errors.append(where + "framework/core includes the Windows header <%s>" % name)
                elif layer.startswith("setup/") and path.endswith(".h"):
                    errors.append(where + "a %s header includes the Windows header <%s>" % (layer, name))

for e in errors:
    print(e, file=sys.stderr)
if errors:
    sys.exit("check-layers: %d include(s) break the layers" % len(errors))
print("check-layers: every include goes downward")
PY
