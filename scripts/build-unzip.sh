#!/bin/sh
# Cross-builds UnZip 6.0 for Windows from Debian's source package with
# Debian's patches applied, with Unicode entry names and wide-character file
# calls (UNICODE_SUPPORT, WIN32_WIDE).
# usage: build-unzip.sh SOURCE_DIR WORK_DIR OUTPUT_EXE
set -eu
src=$1 work=$2 out=$3
wide_patch=$(cd "$(dirname "$0")/../third_party/unzip" && pwd)/win32-wide.patch
orig="$src/unzip_6.0.orig.tar.gz"
deb=$(ls "$src"/unzip_6.0-*.debian.tar.xz 2>/dev/null | head -n 1)
if [ ! -f "$orig" ] || [ -z "$deb" ]; then
    echo "build-unzip: sources missing in $src; run scripts/setup.sh first" >&2
    exit 1
fi
rm -rf "$work"
mkdir -p "$work"
tar -xzf "$orig" -C "$work"
cd "$work/unzip60"
tar -xJf "$deb"
grep -v '^[[:space:]]*#' debian/patches/series | while read -r p; do
    [ -n "$p" ] || continue
    patch -p1 -s -N < "debian/patches/$p"
done
# Entry names reach the file system as wide-character strings (third_party/unzip/win32-wide.patch).
patch -p1 -s -N < "$wide_patch"
# The Windows sources must see <windows.h> before the project's headers:
# their __G macro collides with the compiler's intrinsics headers.
for f in win32/*.c; do
    sed -i '0,/^#include/s//#include <windows.h>\n#include/' "$f"
done
make -s -f win32/Makefile.gcc \
    CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar RC=x86_64-w64-mingw32-windres \
    LD="x86_64-w64-mingw32-gcc-posix -static" NOASM=1 CC_CPU_OPT= \
    CC_WARN_OPT=-w LOCAL_UNZIP=-DWIN32_WIDE unzip.exe >/dev/null
cp unzip.exe "$out"
