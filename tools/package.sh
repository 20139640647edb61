#!/bin/sh
# Builds every program for release and makes the Debian package in build-package/: no test hooks,
# Debian's build and hardening flags from dpkg-buildflags, no warning allowed, the package checked
# by lintian -I --pedantic when lintian is installed. With the mingw-w64 cross compiler there, also
# the Windows zip in build-package-windows/. The builds' output goes to build.log in each folder;
# the last line printed is the path of the .deb, the line before it the zip's when one was made.
# A failure ends with one line saying what failed.
# Usage: tools/package.sh [-j N | --jobs=N]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-package"

# What is being done, for the last line of a failure that stops the script without a word (set -e).
step=""
said_why=""
fail() {
    echo "package.sh: $*" >&2
    said_why=yes
    exit 1
}
on_exit() {
    status=$?
    if [ "$status" -ne 0 ] && [ -n "$step" ] && [ -z "$said_why" ]; then
        echo "package.sh: failed (status $status) while $step" >&2
    fi
}
trap on_exit EXIT

usage() {
    echo "Usage: tools/package.sh [-j N | --jobs=N]"
    echo "  -j, --jobs=N  build with N jobs (default: one per core, as far as the memory"
    echo "                free allows, and never more than there are files to compile)"
}

# One job per core, as long as each has about a gigabyte free (an optimised compile of one of
# the larger files takes several hundred megabytes), and no more than the files to compile.
default_jobs() {
    cores=$(nproc 2>/dev/null || echo 1)
    sources=$(find "$root" -path "$root/build*" -prune -o -name '*.cpp' -print | wc -l)
    memory=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo 2>/dev/null || true)
    jobs=$cores
    [ -n "$memory" ] && [ "$memory" -lt "$jobs" ] && jobs=$memory
    [ "$sources" -lt "$jobs" ] && jobs=$sources
    [ "$jobs" -ge 1 ] || jobs=1
    echo "$jobs"
}

read_options() {
    jobs=""
    while [ $# -gt 0 ]; do
        case $1 in
        -j | --jobs)
            [ $# -ge 2 ] || { echo "package.sh: option '$1' requires an argument" >&2; exit 2; }
            jobs=$2
            shift 2
            ;;
        -j*) jobs=${1#-j}; shift ;;
        --jobs=*) jobs=${1#--jobs=}; shift ;;
        -h | --help) usage; exit 0 ;;
        *)
            echo "package.sh: unrecognized argument '$1'" >&2
            usage >&2
            exit 2
            ;;
        esac
    done
    case $jobs in
    "") jobs=$(default_jobs) ;;
    *[!0-9]* | 0*) echo "package.sh: the jobs must be a number from 1 up, not '$jobs'" >&2; exit 2 ;;
    esac
}

# Debian's flags, as debhelper gives them to CMake: the build type None, so that the
# optimisation is dpkg-buildflags' own; every hardening feature on (bindnow too).
debian_package() {
    step="installing dpkg-dev (dpkg-buildflags)"
    "$root/tools/need-packages.sh" "$0" dpkg-dev
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    echo "== building the programs for the Debian package ($jobs jobs), output in $build/build.log"
    step="building the programs for the Debian package"
    mkdir -p "$build"
    if ! {
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=None -DMORVALUX_TESTS=OFF \
            -DMORVALUX_TEST_HOOKS=OFF -DMORVALUX_WARNINGS_AS_ERRORS=ON \
            "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
            "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" &&
            cmake --build "$build" -j"$jobs" --target programs documents
    } >"$build/build.log" 2>&1; then
        tail -n 40 "$build/build.log" >&2
        fail "the build failed; the whole output is in $build/build.log"
    fi
    # An operator's program takes no fault settings from its environment.
    for program in $(cat "$build/shipped.txt"); do
        if grep -q MORVALUX_FAULT "$build/bin/$program"; then
            fail "$program was built with test hooks; the package must not carry them"
        fi
    done
    step="making the .deb with cpack"
    rm -f "$build"/*.deb
    if ! (cd "$build" && cpack -G DEB >>"$build/build.log" 2>&1); then
        tail -n 20 "$build/build.log" >&2
        fail "cpack could not make the .deb; the whole output is in $build/build.log"
    fi
    package=$(ls "$build"/*.deb)
    # No override: every finding is this package's to mend. A program that calls no function
    # glibc can check would be tagged hardening-no-fortify-functions; its override would then
    # belong in the package, for that program alone, with the reason.
    if command -v lintian >/dev/null 2>&1; then
        echo "== lintian -I --pedantic $package"
        step="checking the package with lintian"
        lintian_status=0
        lintian -I --pedantic --fail-on error,warning,info,pedantic "$package" || lintian_status=$?
        [ "$lintian_status" -eq 0 ] ||
            fail "lintian -I --pedantic finds the faults above in $package (status $lintian_status)"
    else
        echo "== lintian is not installed: the package is not checked by it"
    fi
}

# The Windows zip in build-package-windows/: the same programs cross-built, with their version
# resources, the operator's README, licence, manual pages (web pages and text) and the nightly
# batch file (cmake/WindowsZip.cmake says what goes in).
make_windows_zip() {
    windows="$root/build-package-windows"
    echo "== building the programs for the Windows zip ($jobs jobs), output in $windows/build.log"
    step="building the programs for the Windows zip"
    mkdir -p "$windows"
    if ! {
        cmake -S "$root" -B "$windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DMORVALUX_TESTS=OFF -DMORVALUX_TEST_HOOKS=OFF &&
            cmake --build "$windows" -j"$jobs" --target programs documents
    } >"$windows/build.log" 2>&1; then
        tail -n 40 "$windows/build.log" >&2
        fail "the Windows build failed; the whole output is in $windows/build.log"
    fi
    for program in $(cat "$windows/shipped.txt"); do
        if grep -q MORVALUX_FAULT "$windows/bin/$program.exe"; then
            fail "$program.exe was built with test hooks; the zip must not carry them"
        fi
    done
    step="making the Windows zip with cpack"
    rm -f "$windows"/*.zip
    if ! (cd "$windows" && cpack -G ZIP >>"$windows/build.log" 2>&1); then
        tail -n 20 "$windows/build.log" >&2
        fail "cpack could not make the Windows zip; the whole output is in $windows/build.log"
    fi
    zip=$(ls "$windows"/*.zip)
}

read_options "$@"
debian_package
zip=""
if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
    make_windows_zip
else
    echo "== the Windows zip is left out: no mingw-w64 cross compiler (x86_64-w64-mingw32-g++-posix" \
        "from the package g++-mingw-w64-x86-64-posix)"
fi
step=""
[ -z "$zip" ] || echo "$zip"
echo "$package"
