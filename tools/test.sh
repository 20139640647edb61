#!/bin/sh
# The test command: installs what the build needs, then builds and runs the whole suite: normally
# (build/), under AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/), a short fuzz
# run, and the Windows leg (build-windows/, its tests under wine). Exits non-zero at the first
# failure, and says at the end where the time went.
#
# The Windows cross build is made beside the Linux suites, at a lower priority: it takes the
# processors they leave idle (configuring, linking, a suite's last long test, the fuzz run's one
# process). Its output is kept in build-windows/cross-build.log and shown when it ends.
set -eu

root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$root"
started=$(date +%s)

# Debian packages the build and the tests need.
packages="cmake g++ make pkg-config libgtest-dev libvterm-dev groff-base clang-format git"
# The reliability cases: fault injection from outside the programs, and libFuzzer.
packages="$packages strace fiu-utils clang libclang-rt-14-dev python3"
# The naming and bug-prone checks of .clang-tidy, over the Linux build.
packages="$packages clang-tidy-19"
# The shared-board cases: ACLs set and read as an operator would.
packages="$packages acl"
# The odd-host cases: a FAT image mounted through FUSE.
packages="$packages fusefat dosfstools fuse"
# The package check: lintian on the Debian package; the install checks: apropos over the
# installed manual pages (man-db), systemd-analyze on the nightly units (systemd).
packages="$packages lintian man-db systemd"

jobs=$(nproc 2>/dev/null || echo 2)
# Many tests wait (for a child program, a terminal's flush, a gate): two more tests than there
# are processors keep the processors busy.
test_jobs=$((jobs + 2))

# The tests must not inherit an operator's drive mappings or fault settings.
for variable in $(env | sed -n 's/^\(MORVALUX_[A-Z0-9_]*\)=.*/\1/p'); do
    unset "$variable"
done

# Each part's time, for the summary at the end.
times=""
timed() {
    label=$1
    shift
    part_started=$(date +%s)
    "$@"
    times="$times$(printf '%-58s %5d s' "$label" $(($(date +%s) - part_started)))
"
}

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
    # A test that hangs fails after 15 minutes instead of holding the command for ever; the
    # longest take about a minute and a half on two processors.
    ctest --test-dir "$folder" --output-on-failure -j "$test_jobs" --timeout 900
}

# A fresh build folder's ctest knows no test's cost and starts the tests in their order, the long
# crash sweeps among the last; the normal suite's costs, measured minutes before, start them first.
take_costs() {
    from="$root/$1/Testing/Temporary/CTestCostData.txt"
    to="$root/$2/Testing/Temporary/CTestCostData.txt"
    if [ -f "$from" ] && [ ! -f "$to" ]; then
        mkdir -p "$(dirname "$to")"
        cp "$from" "$to"
    fi
}

install_packages() {
    # shellcheck disable=SC2086 # one word per package
    "$root/tools/need-packages.sh" "$0" $packages
    tools/windows-suite.sh --packages-only
}

# The cross build runs in a session of its own, so that it can be stopped whole when the command
# ends early.
cross_log="$root/build-windows/cross-build.log"
cross_build=""
cross_started=0
start_cross_build() {
    mkdir -p "$root/build-windows"
    cross_started=$(date +%s)
    # Where the scheduler groups tasks by session (autogroup), the new session's own nice value
    # is what yields to the Linux suites; elsewhere the process's.
    setsid sh -c 'echo 10 >/proc/self/autogroup 2>/dev/null; exec nice -n 10 "$@"' sh \
        tools/windows-suite.sh --build-only >"$cross_log" 2>&1 &
    cross_build=$!
    echo "== windows: the cross build runs beside the Linux suites (its output: $cross_log)"
}
stop_cross_build() {
    if [ -n "$cross_build" ] && kill -0 "$cross_build" 2>/dev/null; then
        kill -TERM -- "-$cross_build" 2>/dev/null || true
        wait "$cross_build" 2>/dev/null || true
        echo "== windows: the cross build was stopped"
    fi
}

# The README's commands for a newcomer, as written there (tests/install/readme_commands_test.sh):
# the operator's release build, its install into a stage, tools/package.sh (lintian, the Windows
# zip), dpkg -i and dpkg -r of that .deb, each tool's demo. They need the normal build (the demo's)
# and run beside the sanitized suite at the cross build's lower priority, in a session of their
# own; their output is kept in build/readme-commands.log and shown when they end.
readme_log="$root/build/readme-commands.log"
readme_run=""
readme_started=0
start_readme_commands() {
    readme_started=$(date +%s)
    setsid sh -c 'echo 10 >/proc/self/autogroup 2>/dev/null; exec nice -n 10 "$@"' sh \
        tests/install/readme_commands_test.sh </dev/null >"$readme_log" 2>&1 &
    readme_run=$!
    echo "== the README's commands run beside the sanitized suite (their output: $readme_log)"
}
stop_readme_commands() {
    if [ -n "$readme_run" ] && kill -0 "$readme_run" 2>/dev/null; then
        # The test removes the package it installed when stopped.
        kill -TERM -- "-$readme_run" 2>/dev/null || true
        wait "$readme_run" 2>/dev/null || true
        echo "== the README's commands were stopped"
    fi
}
# Status 77: the dpkg blocks were left out (neither root nor sudo), which the log says.
finish_readme_commands() {
    status=0
    wait "$readme_run" || status=$?
    readme_run=""
    echo "== the README's commands, run beside the sanitized suite:"
    cat "$readme_log"
    times="$times$(printf '%-58s %5d s' "  (the README's commands, beside them)" \
        $(($(date +%s) - readme_started)))
"
    case $status in
    0) ;;
    77) echo "== SKIPPED: some of the README's commands could not run here (above)" ;;
    *)
        echo "== the README's commands failed (status $status)" >&2
        exit 1
        ;;
    esac
}

trap 'stop_cross_build; stop_readme_commands' EXIT
trap 'exit 130' INT TERM HUP

# Waits for the cross build and shows its output; a failed one fails the command.
finish_cross_build() {
    status=0
    wait "$cross_build" || status=$?
    cross_build=""
    echo "== windows: the cross build, made beside the Linux suites:"
    cat "$cross_log"
    times="$times$(printf '%-58s %5d s' "  (the Windows cross build, beside them: gtest, configure, build)" \
        $(($(date +%s) - cross_started)))
"
    if [ "$status" -ne 0 ]; then
        echo "== windows: the cross build failed (status $status)" >&2
        exit 1
    fi
}
# A cross build that has failed already ends the command now rather than after the Linux suites.
check_cross_build() {
    if [ -n "$cross_build" ] && ! kill -0 "$cross_build" 2>/dev/null; then
        finish_cross_build
    fi
}

timed "packages (the check; nothing to install when all are there)" install_packages
start_cross_build
timed "Linux suite (ci preset): configure, build, test" run_suite ci build
start_readme_commands
check_cross_build
timed "clang-tidy over the programs' sources (Linux build)" tools/tidy.sh "$root/build"
check_cross_build
take_costs build build-sanitize
timed "sanitized suite (sanitize preset): configure, build, test" run_suite sanitize build-sanitize
check_cross_build
# A short libFuzzer run of each target over damaged boards; skipped without clang and libFuzzer.
timed "fuzz: build, corpus replay, 20 s per target" \
    tools/reliability.sh --fuzz-only --fuzz-seconds 20
timed "waiting for the README's commands" finish_readme_commands
if [ -n "$cross_build" ]; then
    timed "waiting for the Windows cross build" finish_cross_build
fi
# The Windows leg's tests under wine, and its programs against the Linux ones of build/.
timed "Windows tests under wine, and the comparison with Linux" tools/windows-suite.sh --tests-only

echo "== where the time went (on $jobs processors)"
printf '%s' "$times"
echo "== all tests passed, normal, sanitized and on Windows, in $(($(date +%s) - started)) s"
