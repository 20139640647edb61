# Bash completion for the Morvalux maintenance tools and boardcheck.
# Installed as share/bash-completion/completions/ under the first program's name, the others'
# names linked to it; the build fills in the programs (cmake/Install.cmake).
# It uses nothing but bash's own builtins, so it works without the bash-completion package too.

# The folder the last -C or --board before the completed word names; empty when none does.
_morvalux_board_folder() {
    local i folder=""
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        -C | --board)
            local at=$((i + 1))
            [[ ${COMP_WORDS[at]} == "=" ]] && at=$((i + 2))
            # Not the value being completed itself.
            ((at < COMP_CWORD)) && folder=${COMP_WORDS[at]}
            ;;
        -C?*) folder=${COMP_WORDS[i]#-C} ;;
        --board=?*) folder=${COMP_WORDS[i]#--board=} ;;
        esac
    done
    printf '%s' "$folder"
}

# Adds to COMPREPLY the folders whose names start with $1, each with a slash behind it, found
# from the folder $2 when one is given and $1 is not absolute; $3 is put before each.
_morvalux_add_folders() {
    local word=$1 from=$2 before=$3 found
    local -a folders
    if [[ -n $from && $word != /* ]]; then
        mapfile -t folders < <(compgen -d -- "$from/$word")
        for found in "${folders[@]}"; do
            COMPREPLY+=("$before${found#"$from"/}/")
        done
    else
        mapfile -t folders < <(compgen -d -- "$word")
        for found in "${folders[@]}"; do
            COMPREPLY+=("$before$found/")
        done
    fi
}

# Adds to COMPREPLY the words of the list $1 that start with $2, $3 put before each.
_morvalux_add_words() {
    local found
    local -a words
    mapfile -t words < <(compgen -W "$1" -- "$2")
    for found in "${words[@]}"; do
        COMPREPLY+=("$3$found")
    done
}

_morvalux_tools() {
    local program=${COMP_WORDS[0]##*/}
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local options="-C --board= -h --help -V --version"
    if [[ $program == boardcheck ]]; then
        options="$options -j --json --severity= -q --quiet -v --verbose -u --as= --"
    else
        options="$options -y --yes -n --dry-run -q --quiet -v --verbose -j --json --"
    fi
    COMPREPLY=()

    # The option whose value is being completed: "-C DIR", "--board DIR", and "--board=DIR"
    # whether bash broke the word at its "=" (the default) or not.
    local option="" value=$cur before=""
    if [[ $cur == "=" && $prev == --* ]]; then
        option=$prev
        value=""
    elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $prev == -C || $prev == --board || $prev == --severity || $prev == -u || $prev == --as ]]; then
        option=$prev
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        value=${cur#*=}
        before="$option="
    fi
    case $option in
    -C | --board)
        # A -C is found from the one before it, as the program enters them.
        _morvalux_add_folders "$value" "$(_morvalux_board_folder)" "$before"
        compopt -o nospace 2>/dev/null
        return 0
        ;;
    --severity)
        _morvalux_add_words "note warning error" "$value" "$before"
        return 0
        ;;
    -u | --as)
        _morvalux_add_words "$(compgen -u)" "$value" "$before"
        return 0
        ;;
    esac

    # The operands before the completed word; after "--" every word is one.
    local i ended="" operands=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ -n $ended ]]; then
            ((operands++))
            continue
        fi
        case ${COMP_WORDS[i]} in
        --) ended=yes ;;
        -C | --board | --severity | -u | --as)
            ((i++))
            [[ ${COMP_WORDS[i]} == "=" ]] && ((i++))
            ;;
        -* | =) ;;
        *) ((operands++)) ;;
        esac
    done
    if [[ -z $ended && $cur == -* ]]; then
        _morvalux_add_words "$options" "$cur" ""
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        return 0
    fi
    case $program in
    slimroll)
        # Its one operand: the folder of USERS and USERINDX, found from the board's folder.
        if ((operands == 0)); then
            _morvalux_add_folders "$cur" "$(_morvalux_board_folder)" ""
            compopt -o nospace 2>/dev/null
        fi
        ;;
    boardcheck)
        # The first word may be a command, unless it comes after "--"; the others are folders.
        ((operands == 0)) && [[ -z $ended ]] && _morvalux_add_words "report diff" "$cur" ""
        _morvalux_add_folders "$cur" "$(_morvalux_board_folder)" ""
        compopt -o nospace 2>/dev/null
        ;;
    esac
    # The other tools take no operands: nothing is offered but their options.
    return 0
}

complete -F _morvalux_tools @completed_programs@
