#!/bin/sh
# The Windows leg: installs the mingw-w64 cross compiler and wine, builds GoogleTest for mingw once
# (cached in build-windows/gtest-install), builds the windows preset and runs its tests under
# wine. Runs on its own from a fresh clone; exits non-zero at the first failure.
#
#   tools/windows-suite.sh [--packages-only | --build-only | --tests-only]
#
# The three parts on their own, for tools/test.sh, which makes the cross build beside the Linux
# suites: --packages-only installs what the leg needs, --build-only adds the cross build, and
# --tests-only runs the tests under wine on the cross build made before.
set -eu

root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$root"
folder="$root/build-windows"
started=$(date +%s)

packages_part=yes
build_part=yes
tests_part=yes
case ${1:-} in
"") ;;
--packages-only) build_part=no; tests_part=no ;;
--build-only) tests_part=no ;;
--tests-only) packages_part=no; build_part=no ;;
*) echo "usage: $0 [--packages-only | --build-only | --tests-only]" >&2; exit 2 ;;
esac

# Debian packages: the cross compiler with posix threads, wine with its 64-bit loader, and
# GoogleTest's sources (/usr/src/googletest) to build for mingw, python3 for the serial loopback plug.
packages="cmake make git python3 mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 googletest"
if [ "$packages_part" = yes ]; then
    # shellcheck disable=SC2086 # one word per package
    "$root/tools/need-packages.sh" "$0" $packages
fi
[ "$build_part" = yes ] || [ "$tests_part" = yes ] || exit 0

jobs=$(nproc 2>/dev/null || echo 2)
# Tests under wine wait on its server and on their children: two more than the processors keep
# the processors busy.
test_jobs=$((jobs + 2))

# The tests must not inherit an operator's drive mappings or fault settings.
for variable in $(env | sed -n 's/^\(MORVALUX_[A-Z0-9_]*\)=.*/\1/p'); do
    unset "$variable"
done

if [ "$build_part" = yes ]; then
    toolchain="$root/cmake/mingw-w64-x86_64.cmake"
    gtest="$folder/gtest-install"
    if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
        echo "== GoogleTest for mingw from /usr/src/googletest into $gtest"
        rm -rf "$folder/gtest-build"
        cmake -S /usr/src/googletest -B "$folder/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
        cmake --build "$folder/gtest-build" -j "$jobs"
        cmake --install "$folder/gtest-build" >/dev/null
    fi

    echo "== windows: configure, build in $folder/"
    fresh=""
    # A cache made from another checkout would refuse this one.
    if [ -f "$folder/CMakeCache.txt" ] &&
        ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$folder/CMakeCache.txt"; then
        fresh="--fresh"
    fi
    cmake --preset windows $fresh
    cmake --build --preset windows -j "$jobs"
fi
if [ "$tests_part" = no ]; then
    echo "== the Windows cross build was made in $(($(date +%s) - started)) s"
    exit 0
fi

# The wine server and wine's first start, by the tests' own starter (tools/wine-run.sh): quiet,
# headless, in the build folder's prefix.
WINEDEBUG=-all
WINEPREFIX="$folder/wine-prefix"
export WINEDEBUG WINEPREFIX
unset DISPLAY WAYLAND_DISPLAY
wine_run="$root/tools/wine-run.sh"

# One wine server for the whole run, started here with no terminal or pipe of ours, and the
# prefix's services started the same way by a first program: the first test would otherwise
# start them holding its output pipe, and ctest would wait on it until its timeout. Two tests'
# starts would also race to make a new prefix. The server and what it started end with the run.
stop_wine() {
    wineserver -k 2>/dev/null || true
}
trap stop_wine EXIT
trap 'exit 130' INT TERM HUP
mkdir -p "$WINEPREFIX" # the server starts only in a folder that exists
# A server left by an earlier run in this prefix would refuse a second one.
stop_wine
wineserver -w 2>/dev/null || true
wineserver -p </dev/null >/dev/null 2>&1
echo "== wine: first start (makes the prefix in $WINEPREFIX when it is new)"
before=$(date +%s%N)
first_start_log="$folder/wine-first-start.log"
: >"$first_start_log"
if ! "$wine_run" --wine wine --prefix "$WINEPREFIX" --detached "$first_start_log" cmd /c exit; then
    echo "wine's first start failed; it wrote:" >&2
    cat "$first_start_log" >&2
    exit 1
fi
after=$(date +%s%N)
echo "wine's first start took $(((after - before) / 1000000)) ms"

echo "== windows: tests under wine"
# ctest through the starter too: a test script that starts wine itself (the zip's) gets the same
# address layout. A test that hangs fails after 15 minutes instead of holding the leg for ever.
"$wine_run" --prefix "$WINEPREFIX" --starts-wine \
    ctest --test-dir "$folder" --output-on-failure -j "$test_jobs" --timeout 900

# The Windows programs on a terminal against the Linux ones of build/ (there when the Linux suite
# ran first, as tools/test.sh does): the same screens and the same bytes on copies of one board.
same="$root/build/bin/same_on_windows_tests"
if [ -x "$same" ]; then
    echo "== windows: the programs under wine against the Linux ones, on a terminal"
    MORVALUX_WINDOWS_BIN="$folder/bin" "$wine_run" --prefix "$WINEPREFIX" --starts-wine "$same"
else
    echo "== windows: no Linux build in build/; the programs were not compared with the Linux ones"
fi
echo "== the Windows leg passed in $(($(date +%s) - started)) s"
