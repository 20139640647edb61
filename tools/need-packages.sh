#!/bin/sh
# Makes sure the named Debian packages are installed: installs the missing ones when run as
# root, otherwise prints the one apt-get line to run and exits with status 2.
# Usage: tools/need-packages.sh WHO PACKAGE...   (WHO names the command to run again)
set -eu
who=$1
shift

missing=""
if command -v dpkg-query >/dev/null 2>&1; then
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $package"
        fi
    done
fi
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    # shellcheck disable=SC2086 # one word per package
    apt-get install -y --no-install-recommends $missing
else
    echo "These Debian packages are missing:$missing" >&2
    echo "Install them as root with this line, then run $who again:" >&2
    echo "apt-get install -y --no-install-recommends$missing"
    exit 2
fi
