#!/bin/sh
# The bench command: builds the tools in Release, makes sample boards up to the formats' limits,
# times each tool against its dd floor, TOLLSET and boardcheck against areas in each spelling of
# the file lists, and the Windows programs under wine beside the Linux ones, and writes
# docs/reports/performance.md with its plots.
# Usage: bench/run.sh [--quick] [--runs N] [--work DIR] [--no-windows]
set -eu

root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$root"

runs=5
quick=""
work="$root/build-bench/boards"
windows=yes
while [ $# -gt 0 ]; do
    case "$1" in
    --quick) quick="--quick"; runs=2 ;;
    --runs) runs=$2; shift ;;
    --work) work=$2; shift ;;
    --no-windows) windows="" ;;
    *) echo "usage: $0 [--quick] [--runs N] [--work DIR] [--no-windows]" >&2; exit 2 ;;
    esac
    shift
done

# Debian packages the bench needs (valgrind and linux-perf only for looking closer by hand).
packages="cmake g++ make python3 hyperfine gnuplot-nox time strace coreutils"
# The Windows figures: the mingw-w64 cross compiler and wine.
if [ -n "$windows" ]; then
    packages="$packages mingw-w64 g++-mingw-w64-x86-64-posix wine wine64"
fi

# shellcheck disable=SC2086 # one word per package
"$root/tools/need-packages.sh" "$0" $packages

# The timings must not inherit an operator's drive mappings or fault settings.
for variable in $(env | sed -n 's/^\(MORVALUX_[A-Z0-9_]*\)=.*/\1/p'); do
    unset "$variable"
done

build="$root/build-bench"
fresh=""
# A cache made from another checkout would refuse this one.
if [ -f "$build/CMakeCache.txt" ] &&
    ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"; then
    fresh="--fresh"
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$build" $fresh -DCMAKE_BUILD_TYPE=Release -DMORVALUX_TESTS=OFF
cmake --build "$build" -j "$jobs" \
    --target programs make-board renumber-bench syscall-cost pack-floor

# The same programs for Windows, with the same options, and the Win32 floor.
windows_bin=""
if [ -n "$windows" ]; then
    cross="$root/build-bench-windows"
    fresh=""
    if [ -f "$cross/CMakeCache.txt" ] &&
        ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$cross/CMakeCache.txt"; then
        fresh="--fresh"
    fi
    cmake -S "$root" -B "$cross" $fresh -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DMORVALUX_TESTS=OFF
    cmake --build "$cross" -j "$jobs" --target programs win32-floor
    windows_bin="--windows-bin $cross/bin"
fi

mkdir -p "$work"
# shellcheck disable=SC2086 # the options are words
exec python3 "$root/bench/bench.py" --bin "$build/bin" --source "$root" --work "$work" \
    --runs "$runs" $quick $windows_bin
