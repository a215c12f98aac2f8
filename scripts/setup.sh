#!/bin/sh
# Installs what the build and the tests need on Debian 12 and fetches the
# UnZip sources. Idempotent; quick when everything is present.
# --compare also installs the reference solver of bench/solver_compare.py
# (Debian's libsolv-tools) and lz4, which reads the package lists of its Debian world;
# the build and the tests do not need them.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)

packages="cmake ninja-build make g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev googletest wine wine64 zip python3 xvfb \
dpkg-dev patch xz-utils curl util-linux clang-format clang clang-tidy"
if [ "${1:-}" = --compare ]; then
    packages="$packages libsolv-tools lz4"
fi

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done

# Source entries are needed for the UnZip sources: copy the machine's deb
# entries with their type changed.
need_src=0
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    need_src=1
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            as_root tee /etc/apt/sources.list.d/trmsetup-src.sources >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            as_root tee /etc/apt/sources.list.d/trmsetup-src.list >/dev/null
    fi
fi

unzip_dir="$top/.deps/unzip"
have_unzip_src=0
ls "$unzip_dir"/unzip_6.0.orig.tar.gz "$unzip_dir"/unzip_6.0-*.debian.tar.xz >/dev/null 2>&1 && have_unzip_src=1

# apt-get, waiting while another package manager holds its locks (up to 10 minutes)
apt_wait() {
    tries=0
    while :; do
        if out=$(as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@" 2>&1); then
            return 0
        fi
        tries=$((tries + 1))
        case $out in
            *"Could not get lock"*|*"Unable to lock"*)
                if [ "$tries" -lt 120 ]; then
                    sleep 5
                    continue
                fi ;;
        esac
        printf '%s\n' "$out" >&2
        return 1
    done
}

if [ -n "$missing" ] || [ "$need_src" = 1 ] || [ "$have_unzip_src" = 0 ]; then
    apt_wait update -qq
fi
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    apt_wait install -y -qq $missing
fi

if [ "$have_unzip_src" = 0 ]; then
    mkdir -p "$unzip_dir"
    # The .dsc of an update may be missing on the mirror; only the two
    # tarballs are needed, so a failure here is checked below instead.
    (cd "$unzip_dir" && apt-get source --download-only unzip >/dev/null 2>&1) || true
    if ! ls "$unzip_dir"/unzip_6.0.orig.tar.gz "$unzip_dir"/unzip_6.0-*.debian.tar.xz >/dev/null 2>&1; then
        echo "setup: could not fetch the unzip source package (apt-get source unzip)" >&2
        exit 1
    fi
fi
echo "setup: ready"
