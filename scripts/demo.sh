#!/bin/sh
# The main job: runs trmsetup under Wine and shows its output.
set -eu
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$top/$build" ;; esac
echo "> trmsetup.exe"
"$top/cmake/wine-run" "$build/wineprefix" "$build/setup/installer/trmsetup.exe"
