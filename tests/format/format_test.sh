#!/bin/sh
# Fails when a tracked C++ file differs from what clang-format makes of it with the root .clang-format.
set -eu
cd "$1"
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h' | grep -v '/build')
# shellcheck disable=SC2086 # one word per file
clang-format --dry-run --Werror $files
