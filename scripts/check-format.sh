#!/bin/sh
# Fails when a tracked C++ source differs from the repository's .clang-format.
set -eu
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | grep -v '^third_party/' | xargs clang-format --dry-run -Werror
echo "check-format: every source is formatted"
