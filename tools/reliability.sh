#!/bin/sh
# The reliability command: fault sweeps of every tool, the SLIMROLL crash and power-loss sweep,
# black-box cases against the real programs, the fuzz corpus replay, a bounded libFuzzer run of
# each target, and the figures written to docs/reports/reliability.md (by
# tools/reliability_report.py).
#
#   tools/reliability.sh [--fuzz-seconds N] [--fuzz-only] [--no-report]
#                        [--build-dir DIR] [--fuzz-build-dir DIR]
#
# --fuzz-seconds N  libFuzzer time per target (default 60; 0 skips the fuzzing)
# --fuzz-only       only the bounded fuzz run (the form tools/test.sh runs in CI)
# --no-report       leave docs/reports/reliability.md as it is
# --build-dir DIR   build folder of the normal build (default build/, the ci preset)
# --fuzz-build-dir DIR  build folder of the clang fuzz build (default build-fuzz/)
# Exits non-zero when a case fails or the fuzzer finds an input that breaks a promise;
# such an input is kept in fuzz/regressions/ so that it replays in every later test run.
set -eu

root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$root"

fuzz_seconds=60
fuzz_only=no
report=yes
build=build
fuzz_build=build-fuzz
while [ $# -gt 0 ]; do
    case $1 in
    --fuzz-seconds) fuzz_seconds=$2; shift 2 ;;
    --fuzz-only) fuzz_only=yes; shift ;;
    --no-report) report=no; shift ;;
    --build-dir) build=$2; shift 2 ;;
    --fuzz-build-dir) fuzz_build=$2; shift 2 ;;
    *) echo "usage: $0 [--fuzz-seconds N] [--fuzz-only] [--no-report] [--build-dir DIR]" \
        "[--fuzz-build-dir DIR]" >&2; exit 2 ;;
    esac
done

jobs=$(nproc 2>/dev/null || echo 2)
for variable in $(env | sed -n 's/^\(MORVALUX_[A-Z0-9_]*\)=.*/\1/p'); do
    unset "$variable"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/morvalux-reliability.XXXXXX")
trap 'rm -rf "$work"' EXIT
figures=$work/figures.txt
: >"$figures"
status=0

# libFuzzer needs clang with its runtime; without them the fuzzing is skipped.
fuzzer_works() {
    command -v clang++ >/dev/null 2>&1 || return 1
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
        >"$work/probe.cpp"
    clang++ -fsanitize=fuzzer "$work/probe.cpp" -o "$work/probe" >/dev/null 2>&1
}

run_fuzzers() {
    if [ "$fuzz_seconds" -eq 0 ]; then
        echo "fuzz skipped" >>"$figures"
        return 0
    fi
    if ! fuzzer_works; then
        echo "== clang++ with libFuzzer is not available: fuzzing skipped"
        echo "fuzz unavailable" >>"$figures"
        return 0
    fi
    echo "== fuzz: build the libFuzzer targets in $fuzz_build/"
    flags=""
    # clang before 15 cannot compile std::source_location from libstdc++.
    major=$(clang++ -dumpversion | cut -d. -f1)
    if [ "$major" -lt 15 ]; then
        flags="-include $root/fuzz/source_location_shim.h"
    fi
    fresh=""
    if [ -f "$fuzz_build/CMakeCache.txt" ] &&
        ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$fuzz_build/CMakeCache.txt"; then
        fresh="--fresh"
    fi
    cmake -S . -B "$fuzz_build" $fresh -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMORVALUX_SANITIZE=ON -DMORVALUX_FUZZ=ON "-DCMAKE_CXX_FLAGS=$flags" >/dev/null
    cmake --build "$fuzz_build" -j "$jobs" --target fuzz_targets fuzz_replay_tests >/dev/null
    echo "== fuzz: corpus replay under the sanitizers"
    "$fuzz_build/bin/fuzz_replay_tests" --gtest_brief=1 || status=1
    for tool in $(cat "$fuzz_build/programs.txt"); do
        echo "== fuzz: $tool for ${fuzz_seconds}s"
        corpus=$work/corpus-$tool
        mkdir -p "$corpus"
        cp fuzz/corpus/* "$corpus/"
        for input in fuzz/regressions/"$tool"-*; do
            [ -f "$input" ] && cp "$input" "$corpus/"
        done
        log=$work/fuzz-$tool.log
        if "$fuzz_build/bin/fuzz_$tool" -max_total_time="$fuzz_seconds" -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/$tool-" \
            "$corpus" >"$log" 2>&1; then
            result=ok
        else
            result=FAILED
            status=1
            for artifact in "$work/$tool"-*; do
                [ -f "$artifact" ] || continue
                kept=fuzz/regressions/$tool-$(basename "$artifact" | sed "s/^$tool-//")
                cp "$artifact" "$kept"
                echo "   kept $kept: it replays in fuzz_replay_tests from now on"
            done
            tail -n 30 "$log"
        fi
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        cover=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' "$log" | tail -n 1)
        echo "fuzz $tool seconds $fuzz_seconds runs ${runs:-0} coverage ${cover:-0} result $result" \
            >>"$figures"
    done
}

if [ "$fuzz_only" = yes ]; then
    run_fuzzers
    exit $status
fi

echo "== build the programs and the reliability tests in $build/"
fresh=""
if [ -f "$build/CMakeCache.txt" ] &&
    ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"; then
    fresh="--fresh"
fi
if [ "$build" = build ]; then
    cmake --preset ci $fresh >/dev/null
else
    cmake -S . -B "$build" $fresh -DMORVALUX_WARNINGS_AS_ERRORS=ON >/dev/null
fi
cmake --build "$build" -j "$jobs" --target programs reliability_tests reliability_blackbox_tests \
    reliability_safety_tests reliability_replacement_tests reliability_shared_board_tests \
    reliability_preview_tests lost_output_tests fuzz_replay_tests >/dev/null

export MORVALUX_RELIABILITY_FIGURES="$figures"
for suite in reliability_tests reliability_blackbox_tests reliability_safety_tests \
    reliability_replacement_tests reliability_shared_board_tests reliability_preview_tests \
    lost_output_tests fuzz_replay_tests; do
    echo "== $suite"
    if "$build/bin/$suite" --gtest_brief=1 --gtest_output="json:$work/$suite.json" \
        >"$work/$suite.log" 2>&1; then
        result=passed
    else
        result=FAILED
        status=1
        tail -n 40 "$work/$suite.log"
    fi
    passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$work/$suite.log")
    skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) test.*/\1/p' "$work/$suite.log")
    echo "suite $suite result $result passed ${passed:-0} skipped ${skipped:-0}" >>"$figures"
    echo "   $result (${passed:-0} passed, ${skipped:-0} skipped)"
done
unset MORVALUX_RELIABILITY_FIGURES

run_fuzzers

if [ "$report" = yes ]; then
    corpus=$(find fuzz/corpus -type f | wc -l)
    regressions=$(find fuzz/regressions -type f ! -name README | wc -l)
    python3 tools/reliability_report.py "$figures" docs/reports/reliability.md "$corpus" \
        "$regressions" "$work/reliability_safety_tests.json" \
        "$work/reliability_replacement_tests.json" "$work/reliability_shared_board_tests.json" \
        "$work/reliability_preview_tests.json" "$work/lost_output_tests.json" \
        "$work/reliability_tests.json"
    echo "== figures written to docs/reports/reliability.md"
fi
exit $status
