#!/bin/sh
# Starts a cross-built Windows program under wine for the tests (the toolchain's emulator, and the
# Windows leg's first start of its prefix); starts it once more when wine itself failed to.
#
#   tools/wine-run.sh --wine WINE --prefix PREFIX [--detached LOG] PROGRAM [ARGUMENT...]
#   tools/wine-run.sh --prefix PREFIX --starts-wine COMMAND [ARGUMENT...]
#
# --detached LOG  no terminal or pipe of the caller's: input from /dev/null, output to LOG. For
#                 the first start, whose services stay running and would keep a pipe open.
# --starts-wine   COMMAND is a Linux program that starts wine itself (ctest, whose test scripts
#                 may, and the comparison of the Windows programs with the Linux ones): it runs
#                 with the same address layout and environment, which what it starts inherits;
#                 it is never started again.
#
# Debian's wine has no preloader to keep the addresses wine needs free before Linux lays out the
# process, so a randomly placed program break can sit where wine maps its shared user data
# (0x7ffe0000); that start then ends at once with status 1 and, under WINEDEBUG=-all, no output.
# With address randomisation off for wine and what it starts, the break always begins just after
# wine's loader, far below that address. Where the system refuses that setting, such a start can
# still happen, and is then tried once more. A program that ran, with whatever result, never is.
set -u

usage() {
    echo "usage: $0 --wine WINE --prefix PREFIX [--detached LOG] PROGRAM [ARGUMENT...]" >&2
    echo "       $0 --prefix PREFIX --starts-wine COMMAND [ARGUMENT...]" >&2
    exit 2
}
wine=""
detached=""
starts_wine=no
while [ $# -gt 0 ]; do
    case $1 in
    --wine) [ $# -ge 2 ] || usage; wine=$2; shift 2 ;;
    --prefix) [ $# -ge 2 ] || usage; WINEPREFIX=$2; shift 2 ;;
    --detached) [ $# -ge 2 ] || usage; detached=$2; shift 2 ;;
    --starts-wine) starts_wine=yes; shift ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
    esac
done
if [ -z "${WINEPREFIX:-}" ] || [ $# -eq 0 ] || { [ "$starts_wine" = no ] && [ -z "$wine" ]; }; then
    usage
fi

# Quiet but for wine's own errors (a leading -all also keeps Debian's wine script from hinting
# at a 32-bit wine); no display: a console program needs none.
WINEDEBUG=-all,err+all
export WINEPREFIX WINEDEBUG
unset DISPLAY WAYLAND_DISPLAY

fixed_layout=""
if setarch "$(uname -m)" -R true 2>/dev/null; then
    fixed_layout="setarch $(uname -m) -R"
fi

if [ "$starts_wine" = yes ]; then
    # shellcheck disable=SC2086
    exec $fixed_layout "$@"
fi

# On a terminal the program must have the terminal itself (wine gives it a real console there):
# nothing is read back, so nothing is tried again.
if [ -z "$detached" ] && { [ -t 1 ] || [ -t 2 ]; }; then
    # shellcheck disable=SC2086 # the setarch command is words
    exec $fixed_layout "$wine" "$@"
fi

seen=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX") || exit 1
trap 'rm -rf "$seen"' EXIT
trap 'exit 130' INT TERM HUP

# Runs the program once; what it writes goes where it would have gone, and is kept in $seen.
run_once() {
    rm -f "$seen/out" "$seen/err"
    if [ -n "$detached" ]; then
        # shellcheck disable=SC2086
        $fixed_layout "$wine" "$@" </dev/null >"$seen/out" 2>"$seen/err"
        status=$?
        cat "$seen/out" "$seen/err" >>"$detached"
        return
    fi
    mkfifo "$seen/out-pipe" "$seen/err-pipe" || exit 1
    tee "$seen/out" <"$seen/out-pipe" &
    out_copy=$!
    tee "$seen/err" <"$seen/err-pipe" >&2 &
    err_copy=$!
    # shellcheck disable=SC2086
    $fixed_layout "$wine" "$@" >"$seen/out-pipe" 2>"$seen/err-pipe"
    status=$?
    wait "$out_copy" "$err_copy"
    rm -f "$seen/out-pipe" "$seen/err-pipe"
}

# Wine ended before the program began: its own message of that start, and not a byte of output.
wine_did_not_start() {
    [ "$status" -ne 0 ] && [ ! -s "$seen/out" ] &&
        grep -q "failed to map the shared user data" "$seen/err"
}

run_once "$@"
if wine_did_not_start; then
    echo "wine-run.sh: wine failed to start $1 (its shared user data could not be mapped;" \
        "status $status, no output); starting it once more" >&2
    run_once "$@"
fi
exit "$status"
