#!/bin/sh
# The main job: trmsetup under Wine indexes the sample repository that the build zipped (samples/repo),
# installs two packages and the library one of them needs into a fresh installation folder with progress
# lines, lists the packages, and runs the installed command.
set -eu
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$top/$build" ;; esac
run() { "$top/cmake/wine-run" "$build/wineprefix" "$@"; }
trmsetup="$build/setup/installer/trmsetup.exe"
repo="$build/samples/repo"
inst="$build/demo/inst"
win() { printf 'Z:%s\n' "$1" | sed 's|/|\\|g'; }

# Lines from trmsetup's log (standard error) are kept in a file; the demo shows standard output.
rm -rf "$build/demo"
mkdir -p "$inst"
log="$build/demo/trmsetup.log"
printf '%s\r\n' "$(win "$repo")" > "$inst/sources.inf"

step() {
    echo
    printf '> trmsetup %s\n' "$*"
    set +e
    out=$(run "$trmsetup" "$@" 2>>"$log")
    rc=$?
    set -e
    [ -z "$out" ] || printf '%s\n' "$out" | tr -d '\r'
    # A command that has not landed yet says so; anything else that fails ends the demo.
    if [ $rc -ne 0 ] && ! printf '%s' "$out" | grep -q 'is not available in this build'; then
        echo "trmsetup failed with exit code $rc (log: $log)" >&2
        exit $rc
    fi
}

step -V
step -P "$(win "$repo")"
step -p -T "$(win "$inst")" -i hello notes
step -T "$(win "$inst")" -s

echo
printf '> dir %s\n' "$(win "$inst")"
(cd "$inst" && find . -path ./uninstall -prune -o -type f -print | sort)
echo
printf '> %s\n' 'bin\hello.cmd' 
run cmd /c "$(win "$inst")\\bin\\hello.cmd" 2>>"$log" | tr -d '\r'
