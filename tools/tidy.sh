#!/bin/sh
# clang-tidy with the root .clang-tidy over the sources of a Linux build (build/ by default);
# fails on any finding. The test command checks the programs' sources; --all adds the tests,
# whose GoogleTest headers make the check three times as long (a developer's check before a
# commit). The Windows sides' own files are not in a Linux build's compile commands.
#
#   tools/tidy.sh [--all] [BUILD_FOLDER]
set -eu

root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
sources="^$root/(?!build)(?!tests/)(?!.*/tests/)"
if [ "${1:-}" = --all ]; then
    sources="^$root/(?!build)"
    shift
fi
build=${1:-"$root/build"}
jobs=$(nproc 2>/dev/null || echo 2)

if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy.sh: no compile_commands.json in $build; configure it first (cmake --preset ci)" >&2
    exit 2
fi
# The sources of the tree, not those a build folder generates.
run-clang-tidy-19 -p "$build" -clang-tidy-binary clang-tidy-19 -j "$jobs" -quiet "$sources" \
    >"$build/clang-tidy.log" 2>&1 || {
    # The findings, each once; a run that failed without any (a crash, a bad option) shows all.
    if grep -qE '(warning|error):' "$build/clang-tidy.log"; then
        grep -E '(warning|error):' "$build/clang-tidy.log" | sort -u >&2
    else
        cat "$build/clang-tidy.log" >&2
    fi
    echo "tidy.sh: clang-tidy has findings (all of its output: $build/clang-tidy.log)" >&2
    exit 1
}
echo "tidy.sh: clang-tidy is clean"
