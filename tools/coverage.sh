#!/bin/sh
# Line and branch coverage of the product code by the normal suite: builds build-coverage/ with
# gcc's --coverage, runs every test, and writes the figures per product folder.
#
# The counters of a process are written to the .gcda files when it exits, children included
# (they merge under a lock), so the programs the tests start count too; a forked test child
# that ends by _exit writes them too (the build wraps _exit). A process that is killed (the crash
# sweep's children at their Nth call, a run stopped past its time limit, a program ended by a
# signal in the terminal tests) loses what it counted: what they reach is counted only where a
# run that ends reaches it as well. The runs under strace's and libfiu's injection are left out
# (see below).
#
# Usage: tools/coverage.sh [-j JOBS] [-R CTEST_REGEX]
# Leaves build-coverage/coverage.txt (per file), build-coverage/coverage.json and prints the
# per-folder table (the one kept in docs/reports/coverage.md).
set -eu

root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$root"

jobs=6
select=""
while [ $# -gt 0 ]; do
    case $1 in
    -j) jobs=$2; shift 2 ;;
    -R) select=$2; shift 2 ;;
    *) echo "usage: tools/coverage.sh [-j JOBS] [-R CTEST_REGEX]" >&2; exit 2 ;;
    esac
done

tools/need-packages.sh tools/coverage.sh cmake g++ make libgtest-dev libvterm-dev strace \
    fiu-utils acl python3 gcovr

# The tests must not inherit an operator's drive mappings or fault settings.
for variable in $(env | sed -n 's/^\(MORVALUX_[A-Z0-9_]*\)=.*/\1/p'); do
    unset "$variable"
done

build="build-coverage"
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
# gcov finds the sources by the paths the compiler was given: ccache must leave them absolute.
unset CCACHE_BASEDIR
# A forked test child that ends by _exit (a run in a child of its own, a run as another user)
# would lose its counters: every program of this build writes them first.
mkdir -p "$build"
cat >"$build/dump_at_exit.cpp" <<'SOURCE'
// Made by tools/coverage.sh: a process that ends by _exit writes its coverage counters first.
extern "C" void __gcov_dump();
extern "C" [[noreturn]] void __real__exit(int status);
extern "C" [[noreturn]] void __wrap__exit(int status) {
    __gcov_dump();
    __real__exit(status);
}
SOURCE
g++ -O0 -c "$build/dump_at_exit.cpp" -o "$build/dump_at_exit.o"
dump="-Wl,--wrap=_exit $root/$build/dump_at_exit.o"
# No optimisation: each line and branch of the source stays one the counters can name.
# shellcheck disable=SC2086 # launcher is one word or none
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Coverage \
    -DCMAKE_CXX_FLAGS_COVERAGE="-O0 -g1 --coverage" \
    -DCMAKE_EXE_LINKER_FLAGS_COVERAGE="--coverage $dump" \
    -DCMAKE_SHARED_LINKER_FLAGS_COVERAGE="--coverage" \
    -DMORVALUX_WARNINGS_AS_ERRORS=ON $launcher >/dev/null
cmake --build "$build" -j "$jobs"

# Counters of an earlier run would add to this one's.
find "$build" -name '*.gcda' -delete
# Programs the tests run as another user (nobody) write their counters too: the object folders
# let anyone make a counter file, and a default ACL makes each one writable by all whoever makes
# it first, whatever the umask of the process (the tests' own umask stays as it is).
find "$build" -name '*.gcno' -printf '%h\n' | sort -u >"$build/object-folders"
xargs chmod a+rwx <"$build/object-folders"
xargs setfacl -d -m u::rwx,g::rwx,o::rwx <"$build/object-folders"
# strace and libfiu fail the programs' own writes and opens from outside, the counter files'
# included: their runs would tear the .gcda files the other tests add to, so they are left out.
outside="RealDisk.StraceInjectedFailures|RealDisk.LibfiuRandomFailures"
status=0
if [ -n "$select" ]; then
    ctest --test-dir "$build" -j "$jobs" --timeout 900 -R "$select" -E "$outside" \
        >"$build/ctest.log" 2>&1 || status=$?
else
    ctest --test-dir "$build" -j "$jobs" --timeout 900 -E "$outside" >"$build/ctest.log" 2>&1 ||
        status=$?
fi
tail -n 3 "$build/ctest.log"
[ "$status" -eq 0 ] || echo "some tests failed (see $build/ctest.log); the figures count what ran"

# The product: every folder built into the programs; tests, fuzzing, benchmarks and the test
# tools are not.
product="areas boardcheck console formats host line program records replacement slimroll tollset zeromark"
filters=""
for folder in $product; do
    filters="$filters --filter $root/$folder/"
done
# shellcheck disable=SC2086 # one word per option
gcovr --root "$root" $filters --exclude '.*/tests/.*' --exclude '.*/windows/.*' \
    --object-directory "$build" -j "$jobs" \
    --exclude-unreachable-branches --exclude-throw-branches \
    --txt "$build/coverage.txt" --json "$build/coverage.json" "$build"

# shellcheck disable=SC2086 # one word per folder
python3 - "$build/coverage.json" $product <<'EOF'
import json
import sys

report = json.load(open(sys.argv[1]))
folders = {name: [0, 0, 0, 0] for name in sys.argv[2:]}
for entry in report["files"]:
    name = entry["file"].split("/")[0]
    if name not in folders:
        continue
    figures = folders[name]
    for line in entry["lines"]:
        if line.get("gcovr/noncode"):
            continue
        figures[0] += 1
        figures[1] += 1 if line["count"] > 0 else 0
        for branch in line["branches"]:
            figures[2] += 1
            figures[3] += 1 if branch["count"] > 0 else 0


def percent(part, whole):
    return f"{100.0 * part / whole:5.1f} %" if whole else "    -  "


print("| Folder | Lines | Line coverage | Branches | Branch coverage |")
print("|---|---:|---:|---:|---:|")
total = [0, 0, 0, 0]
for name, (lines, hit, branches, taken) in sorted(folders.items()):
    total = [a + b for a, b in zip(total, (lines, hit, branches, taken))]
    print(f"| {name}/ | {lines} | {percent(hit, lines)} | {branches} | {percent(taken, branches)} |")
lines, hit, branches, taken = total
print(f"| all | {lines} | {percent(hit, lines)} | {branches} | {percent(taken, branches)} |")
EOF
