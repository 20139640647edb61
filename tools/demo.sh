#!/bin/sh
# The demo command: makes a sample board in a scratch folder, starts one tool there in this
# terminal, and shows what the tool changed.
#
#   tools/demo.sh TOOL [make-board options] [-- tool arguments]
#
# TOOL is one of the registry's tools (build/programs.txt lists them). Without a terminal the tool
# takes its answer from the standard input.
set -eu

root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
build="${MORVALUX_BUILD_DIR:-$root/build}"

# The tools come from the build, configured first when there is none.
if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "Configuring the build in $build ..."
    (cd "$root" && cmake --preset default -B "$build" >/dev/null)
fi
tools=$(cat "$build/programs.txt")

usage() {
    echo "usage: $0 TOOL [make-board options] [-- tool arguments]" >&2
    echo "TOOL is one of: $tools" >&2
    exit 2
}
[ $# -ge 1 ] || usage
tool=$1
shift
case " $tools " in
*" $tool "*) ;;
*) usage ;;
esac
# A board that shows the tool at work: a few users, and what the tool works on.
case "$tool" in
slimroll) board_options="--users 25 --deleted-percent 30 --mails 60 --email-dir MAIL\\" ;;
tollset) board_options="--users 5 --areas 4 --files 8 --upload-factor 10 --area-list-dir DATA\\" ;;
*) board_options="--users 25" ;;
esac

maker_extra=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    maker_extra="$maker_extra $1"
    shift
done
[ $# -gt 0 ] && shift # what follows -- goes to the tool

# Build what the demo needs.
echo "Building the board maker and the board checker ..."
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target make-board boardcheck >/dev/null
echo "Building $tool ..."
if ! cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "$tool" >"$build/demo-build.log" 2>&1; then
    tail -n 20 "$build/demo-build.log" >&2
    echo "$tool does not build yet (full log: $build/demo-build.log)." >&2
    exit 3
fi
maker="$build/bin/make-board"
checker="$build/bin/boardcheck"
program="$build/bin/$tool"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/morvalux-demo-$tool.XXXXXX")
# shellcheck disable=SC2086 # options are words
if ! "$maker" $board_options $maker_extra "$scratch/board" >/dev/null; then
    rm -rf "$scratch"
    exit 2
fi
# SLIMROLL's one argument is the folder of USERS and USERINDX: the sample board
# keeps them there, so that the example shows the argument at work.
users_folder=""
if [ "$tool" = slimroll ] && [ $# -eq 1 ] && [ "${1#-}" = "$1" ]; then
    users_folder=$(printf '%s' "$1" | tr '\\' /)
    mkdir -p "$scratch/board/$users_folder"
    mv "$scratch/board/USERS" "$scratch/board/USERINDX" "$scratch/board/$users_folder/"
fi
cp -R "$scratch/board" "$scratch/before"

echo
echo "A sample board, made in $scratch/board:"
"$checker" report "$scratch/board"
if [ -n "$users_folder" ]; then
    echo "USERS and USERINDX are in its folder $users_folder:"
    "$checker" report "$scratch/board/$users_folder"
fi
echo
if [ -t 0 ]; then
    printf 'Press Enter to start %s there ... ' "$tool"
    read -r _
else
    # A script or CI: the tool reads its answer from the input as from the keyboard, and takes
    # none (no input at all, or an empty line) as no.
    echo "Standard input is not a terminal: $tool takes its answer from it" \
        "(for example: echo y | tools/demo.sh $tool)."
fi

set +e
(cd "$scratch/board" && "$program" "$@")
status=$?
set -e

echo
echo "$tool ended with exit status $status."
echo "What changed (before: $scratch/before, after: $scratch/board):"
"$checker" diff "$scratch/before" "$scratch/board"
if [ -n "$users_folder" ]; then
    echo "In $users_folder:"
    "$checker" diff "$scratch/before/$users_folder" "$scratch/board/$users_folder"
fi
echo
echo "Both copies stay in $scratch; remove it when done."
exit $status
