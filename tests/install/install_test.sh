#!/bin/sh
# Installs the build into a scratch DESTDIR and checks the programs and manual pages there.
set -eu
build_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

DESTDIR="$scratch" cmake --install "$build_dir" --prefix /usr >"$scratch.log" 2>&1 || {
    cat "$scratch.log"; rm -f "$scratch.log"; exit 1; }
rm -f "$scratch.log"

status=0
for tool in zeromark slimroll tollset boardcheck; do
    program="$scratch/usr/bin/$tool"
    page="$scratch/usr/share/man/man1/$tool.1"
    if [ ! -x "$program" ]; then
        echo "missing or not executable: /usr/bin/$tool"; status=1
    fi
    if [ ! -f "$page" ]; then
        echo "missing manual page: /usr/share/man/man1/$tool.1"; status=1
        continue
    fi
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT FILES EXAMPLES WARNINGS; do
        grep -q "^\.SH \"\{0,1\}$section" "$page" || { echo "$tool.1 lacks section $section"; status=1; }
    done
    warnings=$(groff -man -ww -z "$page" 2>&1) || true
    if [ -n "$warnings" ]; then
        echo "$tool.1 renders with warnings:"; echo "$warnings"; status=1
    fi
done
exit $status
