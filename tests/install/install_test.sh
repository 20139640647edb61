#!/bin/sh
# Installs the build into a scratch DESTDIR and checks the programs, their compressed manual pages
# and the package's documents there.
# Usage: install_test.sh BUILD_DIR PROGRAM...
set -eu
build_dir=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

DESTDIR="$scratch" cmake --install "$build_dir" --prefix /usr >"$scratch.log" 2>&1 || {
    cat "$scratch.log"; rm -f "$scratch.log"; exit 1; }
rm -f "$scratch.log"

status=0
for tool in "$@"; do
    program="$scratch/usr/bin/$tool"
    page="$scratch/usr/share/man/man1/$tool.1.gz"
    if [ ! -x "$program" ]; then
        echo "missing or not executable: /usr/bin/$tool"; status=1
    fi
    if [ ! -f "$page" ]; then
        echo "missing manual page: /usr/share/man/man1/$tool.1.gz"; status=1
        continue
    fi
    text="$scratch/$tool.1"
    gzip -dc "$page" >"$text" || { echo "$tool.1.gz is not gzip"; status=1; continue; }
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES \
        WARNINGS; do
        grep -q "^\.SH \"\{0,1\}$section" "$text" || { echo "$tool.1 lacks section $section"; status=1; }
    done
    # The options every program answers, each as a paragraph of OPTIONS.
    for option in '\\-h ", " \\-\\-help' '\\-V ", " \\-\\-version' '\\-\\-$'; do
        grep -q "^\.BR* $option" "$text" || { echo "$tool.1 does not describe $option"; status=1; }
    done
    warnings=$(groff -man -ww -z "$text" 2>&1) || true
    if [ -n "$warnings" ]; then
        echo "$tool.1 renders with warnings:"; echo "$warnings"; status=1
    fi
done
doc="$scratch/usr/share/doc/morvalux-tools"
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$doc/copyright" 2>/dev/null || { echo "no machine-readable copyright file in $doc"; status=1; }
gzip -dc "$doc/changelog.gz" 2>/dev/null | head -n 1 | grep -q "^morvalux-tools (" ||
    { echo "no Debian changelog in $doc"; status=1; }
exit $status
