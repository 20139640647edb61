#!/bin/sh
# Builds every program for release (no test hooks, Debian's hardening flags) and makes the Debian
# package in build-package/, checked by lintian when it is installed; with the mingw-w64 cross
# compiler there, also the Windows zip in build-package-windows/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-package"
cxxflags=""
ldflags=""
if command -v dpkg-buildflags >/dev/null 2>&1; then
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    ldflags=$(dpkg-buildflags --get LDFLAGS)
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALUX_TESTS=OFF \
    -DMORVALUX_TEST_HOOKS=OFF "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
    >/dev/null
cmake --build "$build" -j"$(nproc)" --target programs documents
# An operator's program takes no fault settings from its environment.
for program in $(cat "$build/shipped.txt"); do
    if grep -q MORVALUX_FAULT "$build/bin/$program"; then
        echo "$program was built with test hooks; the package must not carry them" >&2
        exit 1
    fi
done
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/*.deb)
if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error,warning "$package"
fi
echo "$package"

# The Windows zip in build-package-windows/: the same programs cross-built, with their version
# resources, the operator's README, licence, manual pages (web pages and text) and the nightly
# batch file (cmake/WindowsZip.cmake says what goes in).
make_windows_zip() {
    windows="$root/build-package-windows"
    cmake -S "$root" -B "$windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DMORVALUX_TESTS=OFF -DMORVALUX_TEST_HOOKS=OFF >/dev/null
    cmake --build "$windows" -j"$(nproc)" --target programs documents
    for program in $(cat "$windows/shipped.txt"); do
        if grep -q MORVALUX_FAULT "$windows/bin/$program.exe"; then
            echo "$program.exe was built with test hooks; the zip must not carry them" >&2
            exit 1
        fi
    done
    rm -f "$windows"/*.zip
    (cd "$windows" && cpack -G ZIP >/dev/null)
    ls "$windows"/*.zip
}
if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
    make_windows_zip
fi
