#!/bin/sh
# The test command: installs what the build needs, then builds and runs the whole suite twice,
# once normally (build/) and once under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-sanitize/). Exits non-zero at the first failure.
set -eu

root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$root"

# Debian packages the build and the tests need.
packages="cmake g++ make pkg-config libgtest-dev libvterm-dev groff-base clang-format git"
# The reliability cases: fault injection from outside the programs, and libFuzzer.
packages="$packages strace fiu-utils clang libclang-rt-14-dev python3"
# The package check: lintian on the Debian package; the install checks: apropos over the
# installed manual pages (man-db), systemd-analyze on the nightly units (systemd).
packages="$packages lintian man-db systemd"

# shellcheck disable=SC2086 # one word per package
"$root/tools/need-packages.sh" "$0" $packages

jobs=$(nproc 2>/dev/null || echo 2)

# The tests must not inherit an operator's drive mappings or fault settings.
for variable in $(env | sed -n 's/^\(MORVALUX_[A-Z0-9_]*\)=.*/\1/p'); do
    unset "$variable"
done

run_suite() {
    preset=$1
    folder=$2
    echo "== $preset: configure, build, test in $folder/"
    fresh=""
    # A cache made from another checkout would refuse this one.
    if [ -f "$folder/CMakeCache.txt" ] &&
        ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$folder/CMakeCache.txt"; then
        fresh="--fresh"
    fi
    cmake --preset "$preset" $fresh
    cmake --build --preset "$preset" -j "$jobs"
    ctest --test-dir "$folder" --output-on-failure -j "$jobs"
}

run_suite ci build
run_suite sanitize build-sanitize
# A short libFuzzer run of each target over damaged boards; skipped without clang and libFuzzer.
tools/reliability.sh --fuzz-only --fuzz-seconds 20
# The Windows leg: the same tree cross-built with mingw-w64, its tests under wine.
tools/windows-suite.sh
echo "== all tests passed, normal, sanitized and on Windows"
