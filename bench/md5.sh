#!/bin/sh
# MD5 of 500 MB in memory (bench_Md5Bench under Wine) against md5sum on the same bytes.
# usage: bench/md5.sh [BUILD_DIR]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
cmake --build "$build" --target bench_Md5Bench >/dev/null
ours=$("$top/cmake/wine-run" "$build/wineprefix" "$build/bench/bench_Md5Bench.exe" 500 | tr -d '\r')
echo "trmsetup: $ours"
file=$(mktemp)
trap 'rm -f "$file"' EXIT
python3 -c "
import sys
data = bytearray((i * 2654435761 >> 13) & 255 for i in range(1 << 20))
with open(sys.argv[1], 'wb') as f:
    for _ in range(500): f.write(data)
" "$file"
cat "$file" >/dev/null
start=$(date +%s.%N)
sum=$(md5sum "$file" | cut -d" " -f1)
end=$(date +%s.%N)
python3 -c "
t = $end - $start
ours = float('''$ours'''.split(',')[1].split()[0])
print(f'md5sum: {t:.3f} s, {500 / t:.1f} MB/s, ')
print(f'ratio trmsetup/md5sum: {ours / (500 / t):.2f}x')
"
