#!/bin/sh
# Runs .ci/run on fresh clones of this repository again and again, as CI does, and prints one line
# per run: passed or failed, and its time. The last LOADED runs of the loop run with a CPU hog on
# every core. A failed run stops the loop and keeps its clone and log; passed clones are removed.
#
# usage: scripts/ci-loop.sh [-n RUNS] [-l LOADED] [-r REF] [-d WORKDIR]
#   RUNS     runs in all (default 10)
#   LOADED   how many of them run with the hog (default 3)
#   REF      what to clone (default main)
#   WORKDIR  where the clones and logs go (default /tmp/trm-ci-loop)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
runs=10
loaded=3
ref=main
work=/tmp/trm-ci-loop
while getopts n:l:r:d: opt; do
    case $opt in
        n) runs=$OPTARG ;;
        l) loaded=$OPTARG ;;
        r) ref=$OPTARG ;;
        d) work=$OPTARG ;;
        *) sed -n 2,11p "$0" >&2; exit 2 ;;
    esac
done
mkdir -p "$work"

hogs=""
start_hog() {
    for _ in $(seq 1 "$(nproc)"); do
        sh -c 'while :; do :; done' &
        hogs="$hogs $!"
    done
}
stop_hog() {
    if [ -n "$hogs" ]; then
        kill $hogs 2>/dev/null || true
        hogs=""
    fi
}
trap stop_hog EXIT INT TERM

longest=0
i=1
while [ "$i" -le "$runs" ]; do
    clone="$work/run-$i"
    log="$work/run-$i.log"
    rm -rf "$clone"
    git clone --quiet --branch "$ref" "$top" "$clone"
    load="idle"
    if [ "$i" -gt $((runs - loaded)) ]; then
        load="loaded"
        start_hog
    fi
    begin=$(date +%s)
    if "$clone/.ci/run" >"$log" 2>&1; then
        result=passed
    else
        result=FAILED
    fi
    seconds=$(($(date +%s) - begin))
    stop_hog
    [ "$seconds" -gt "$longest" ] && longest=$seconds
    summary=$(grep -E 'tests passed|tests failed' "$log" | tail -1 || true)
    echo "run $i ($load): $result in ${seconds} s; $summary"
    cat "$clone/build/wineprefix.retries" 2>/dev/null || true
    grep -h "exit code 1 without output, run again" "$log" || true
    if [ "$result" = FAILED ]; then
        grep -E '\*\*\*(Failed|Timeout)|Exception' "$log" | head -20 || true
        echo "kept: $clone, log: $log"
        exit 1
    fi
    rm -rf "$clone"
    i=$((i + 1))
done
echo "all $runs runs passed; longest ${longest} s"
