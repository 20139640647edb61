#!/bin/sh
# Builds the three tools for release (no test hooks) and makes the Debian package in build-package/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-package"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALUX_TESTS=OFF \
    -DMORVALUX_TEST_HOOKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target zeromark slimroll tollset boardcheck
(cd "$build" && cpack -G DEB)
ls "$build"/*.deb
