#!/bin/sh
# Installs the build into a scratch DESTDIR and checks the programs, their compressed manual pages
# (found by apropos), the package's documents, the licence, the examples and the completion there.
# With --installed, checks an installation made already instead: TREE is its prefix as it stands
# (a stage's usr/local, say).
# Usage: install_test.sh SOURCE_DIR BUILD_DIR PROGRAM...
#        install_test.sh --installed TREE SOURCE_DIR PROGRAM...
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ "$1" = --installed ]; then
    tree=$2
    source_dir=$3
    shift 3
else
    source_dir=$1
    build_dir=$2
    shift 2
    DESTDIR="$scratch/stage" cmake --install "$build_dir" --prefix /usr >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log"; exit 1; }
    tree="$scratch/stage/usr"
fi

status=0
for tool in "$@"; do
    program="$tree/bin/$tool"
    page="$tree/share/man/man1/$tool.1.gz"
    if [ ! -x "$program" ]; then
        echo "missing or not executable: $tree/bin/$tool"; status=1
    fi
    if [ ! -f "$page" ]; then
        echo "missing manual page: $tree/share/man/man1/$tool.1.gz"; status=1
        continue
    fi
    text="$scratch/$tool.1"
    gzip -dc "$page" >"$text" || { echo "$tool.1.gz is not gzip"; status=1; continue; }
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES \
        WARNINGS "REPORTING BUGS" COPYRIGHT "SEE ALSO"; do
        grep -q "^\.SH \"\{0,1\}$section" "$text" || { echo "$tool.1 lacks section $section"; status=1; }
    done
    # The options every program answers, each as a paragraph of OPTIONS.
    for option in '\\-C " .*\\-\\-board= ' '\\-h ", " \\-\\-help' '\\-V ", " \\-\\-version' \
        '\\-\\-$'; do
        grep -q "^\.BR* $option" "$text" || { echo "$tool.1 does not describe $option"; status=1; }
    done
    # SEE ALSO names every other program of the package.
    see_also=$(sed -n '/^\.SH "\{0,1\}SEE ALSO/,/^\.SH/p' "$text")
    for other in "$@"; do
        [ "$other" = "$tool" ] && continue
        echo "$see_also" | grep -q "^\.BR $other (1)" || { echo "$tool.1: SEE ALSO lacks $other(1)"; status=1; }
    done
    grep -q "^License MIT: " "$text" || { echo "$tool.1 does not give its licence"; status=1; }
    # Text right after the end of an indented example would lose the indent of the paragraph it
    # belongs to: a paragraph macro must come first.
    lost=$(awk 'previous == ".RE" && $0 !~ /^\./ { print FILENAME ":" NR ": " $0 } { previous = $0 }' "$text")
    if [ -n "$lost" ]; then
        echo "$tool.1: text after .RE without a paragraph macro, it loses its indent:"; echo "$lost"
        status=1
    fi
    # EXIT STATUS gives the statuses in numeric order (a range by its first), the statuses of
    # the ending signals among them.
    statuses=$(sed -n '/^\.SH "\{0,1\}EXIT STATUS/,/^\.SH/p' "$text" |
        awk 'previous == ".TP" { n = $2; sub(/[^0-9].*/, "", n); if (n != "") print n } { previous = $0 }')
    if [ "$statuses" != "$(echo "$statuses" | sort -n)" ]; then
        echo "$tool.1: EXIT STATUS out of numeric order:" $statuses; status=1
    fi
    echo "$statuses" | grep -qx 129 || { echo "$tool.1: EXIT STATUS lacks 129, 131, 143"; status=1; }
    warnings=$(groff -man -ww -z "$text" 2>&1) || true
    if [ -n "$warnings" ]; then
        echo "$tool.1 renders with warnings:"; echo "$warnings"; status=1
    fi
done

# apropos finds every page by the words an operator looks for, from an index made by mandb.
man="$tree/share/man"
printf 'MANDB_MAP\t%s\t%s\n' "$man" "$scratch/man-index" >"$scratch/man.conf"
mkdir "$scratch/man-index"
if ! mandb -C "$scratch/man.conf" -q "$man"; then
    echo "mandb cannot index the installed pages"; status=1
fi
for word in bbs morvalux BBS; do
    found=$(MANPATH="$man" apropos -C "$scratch/man.conf" "$word" 2>/dev/null | sed 's/ .*//' | sort | tr '\n' ' ')
    wanted=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
    [ "$found" = "$wanted" ] || { echo "apropos $word finds '$found', not '$wanted'"; status=1; }
done

doc="$tree/share/doc/morvalux-tools"
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$doc/copyright" 2>/dev/null || { echo "no machine-readable copyright file in $doc"; status=1; }
gzip -dc "$doc/changelog.gz" 2>/dev/null | head -n 1 | grep -q "^morvalux-tools (" ||
    { echo "no Debian changelog in $doc"; status=1; }
# The licence is LICENSE's, word for word: the text of the stand-alone License paragraph (the
# last one), unindented, its "." lines blank.
awk '/^License: Expat$/ { text = ""; inside = 1; next } inside && /^ / { text = text $0 "\n"; next }
     { inside = 0 } END { printf "%s", text }' "$doc/copyright" | sed 's/^ //; s/^\.$//' \
    >"$scratch/licence.text"
sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE" >"$scratch/LICENSE.text"
if ! grep -q "^Copyright: 2026 The Morvalux maintainers$" "$doc/copyright" ||
    ! grep -q "^Copyright (c) 2026 The Morvalux maintainers$" "$source_dir/LICENSE" ||
    ! cmp -s "$scratch/licence.text" "$scratch/LICENSE.text"; then
    echo "the copyright file's Expat licence is not LICENSE's:"
    diff "$scratch/LICENSE.text" "$scratch/licence.text" || true
    status=1
fi
for example in morvalux-nightly.service morvalux-nightly.timer; do
    [ -f "$doc/examples/$example" ] || { echo "missing example: $doc/examples/$example"; status=1; }
done
# The shape of the JSON documents, whole.
gzip -dc "$doc/json.md.gz" 2>/dev/null | cmp -s - "$source_dir/docs/guides/json.md" ||
    { echo "$doc/json.md.gz is not docs/guides/json.md"; status=1; }
# Each program's completion is found under its own name, all in one file.
completions="$tree/share/bash-completion/completions"
for tool in "$@"; do
    grep -q "^complete -F _morvalux_tools .*\b$tool\b" "$completions/$tool" 2>/dev/null ||
        { echo "no bash completion for $tool in $completions"; status=1; }
done
exit $status
