#!/bin/sh
# The bench command: builds the tools in Release, makes sample boards up to the formats' limits,
# times each tool against its dd floor and writes docs/performance.md with its plots.
# Usage: bench/run.sh [--quick] [--runs N] [--work DIR]
set -eu

root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$root"

runs=5
quick=""
work="$root/build-bench/boards"
while [ $# -gt 0 ]; do
    case "$1" in
    --quick) quick="--quick"; runs=2 ;;
    --runs) runs=$2; shift ;;
    --work) work=$2; shift ;;
    *) echo "usage: $0 [--quick] [--runs N] [--work DIR]" >&2; exit 2 ;;
    esac
    shift
done

# Debian packages the bench needs (valgrind and linux-perf only for looking closer by hand).
packages="cmake g++ make python3 hyperfine gnuplot-nox time strace coreutils"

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
cmake -S "$root" -B "$build" $fresh -DCMAKE_BUILD_TYPE=Release -DMORVALUX_TESTS=OFF
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" \
    --target zeromark slimroll tollset make-board renumber-bench syscall-cost

mkdir -p "$work"
exec python3 "$root/bench/bench.py" --bin "$build/bin" --source "$root" --work "$work" \
    --runs "$runs" $quick
