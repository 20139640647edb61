#!/bin/bash
# Installs the build into a scratch DESTDIR and checks the bash completion there as bash uses it:
# each program's file registers it (complete -p), and the completion function, called with
# COMP_WORDS and COMP_CWORD set, gives the options, option values and folders expected.
# Usage: completion_test.sh BUILD_DIR PROGRAM...
set -u
build_dir=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

DESTDIR="$scratch" cmake --install "$build_dir" --prefix /usr >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log"; exit 1; }
completions="$scratch/usr/share/bash-completion/completions"

status=0
# bash-completion loads a command's completion from the file of its name.
for tool in "$@"; do
    registered=$(bash -c 'source "$1" && complete -p "$2"' - "$completions/$tool" "$tool" 2>&1)
    [ "$registered" = "complete -F _morvalux_tools $tool" ] ||
        { echo "$completions/$tool does not register $tool's completion: $registered"; status=1; }
done

# shellcheck source=/dev/null
source "$completions/tollset"
mkdir -p "$scratch/here/srv/bbs/DATA" "$scratch/here/srv/bbs/MAIL" "$scratch/here/My Board" \
    "$scratch/here/-odd" "$scratch/here/reports"
touch "$scratch/here/srv/bbs/CONFIG.BBS" "$scratch/here/notes"
cd "$scratch/here" || exit 1

# expect WANTED WORD...: the words of the command line, the last one being completed; WANTED is
# the candidates, sorted, each followed by "|".
expect() {
    local wanted=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _morvalux_tools
    local got=""
    if [ ${#COMPREPLY[@]} -gt 0 ]; then
        got=$(printf '%s|' "${COMPREPLY[@]}" | tr '|' '\n' | LC_ALL=C sort | tr '\n' '|')
    fi
    [ "$got" = "$wanted" ] || { echo "$* <TAB>: '$got', not '$wanted'"; status=1; }
}

# Options: the tools' own, boardcheck's own; a value option's "=" is offered with it.
expect "--|--board=|--dry-run|--help|--json|--quiet|--verbose|--version|--yes|" tollset --
expect "--|--board=|--dry-run|--help|--json|--quiet|--verbose|--version|--yes|-C|-V|-h|-j|-n|-q|-v|-y|" \
    zeromark -
expect "--verbose|--version|" slimroll -y --ver
expect "--quiet|" tollset -n --q
expect "--|--as=|--board=|--help|--json|--quiet|--severity=|--verbose|--version|" boardcheck --
expect "--severity=|" boardcheck --s
expect "" slimroll --frob
# --severity's values, in each way bash may hand the word over.
expect "error|note|warning|" boardcheck --severity ""
expect "--severity=warning|" boardcheck --severity=w
expect "error|" boardcheck --severity = e
# --as takes a user the system knows.
expect "--as=root|" boardcheck --as=roo
# -C and --board take folders, never files; a second -C is found from the first.
expect "-odd/|My Board/|reports/|srv/|" tollset -C ""
expect "My Board/|" tollset -C My
expect "srv/bbs/DATA/|srv/bbs/MAIL/|" slimroll -C srv/bbs/
expect "--board=srv/bbs/|" tollset --board=srv/b
expect "srv/bbs/|" tollset --board = srv/b
expect "bbs/|" zeromark -C srv -C b
expect "bbs/|" zeromark -Csrv --board ""
# SLIMROLL's one operand is a folder found from the board's; after "--" a dash is a name.
expect "DATA/|MAIL/|" slimroll -C srv/bbs ""
expect "DATA/|" slimroll --board=srv/bbs -y D
expect "" slimroll DATA ""
expect "-odd/|" slimroll -- -
# boardcheck: a command first, folders always; after "--" no command.
expect "report|reports/|" boardcheck re
expect "reports/|" boardcheck -- re
expect "-odd/|My Board/|reports/|srv/|" boardcheck report ""
expect "diff|" boardcheck -q d
expect "bbs/|diff|report|" boardcheck -C srv ""
# TOLLSET and ZEROMARK take no operands.
expect "" tollset ""
expect "" zeromark -y s
exit $status
