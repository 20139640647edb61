#!/bin/sh
# Runs the commands README.md gives a newcomer, as written there, from the top of the tree, and
# checks what each block of them made: tools/package.sh (the operator's hardened build, its .deb
# and Windows zip), dpkg -i and dpkg -r of that .deb, that build's install into a stage, and the
# demo of each tool.
#
# Every ```sh block of README.md carries a marker on the line before it: "<!-- run: STEP -->"
# runs the block and then STEP's checks (the steps are below); "<!-- not run: WHY -->" leaves it
# out, said. An sh block without a marker, an unknown step, or a step missing from the README
# fails the test, so that a block cannot drop out unnoticed.
#
# "sudo X" lines run as X when already root (as CI is), and with sudo otherwise when sudo asks
# no password; the install into a stage never needs it (sudo would drop DESTDIR and install into
# the machine). Without either, the dpkg blocks are left out and the test ends with status 77.
# The blocks run with no standard input, as under CI, but the demo's: its tools are answered
# "y", as a newcomer types it.
#
# Usage: tests/install/readme_commands_test.sh
set -eu

root=$(cd "$(dirname "$(readlink -f "$0")")/../.." && pwd)
here="$root/tests/install"
cd "$root"
work=$(mktemp -d "${TMPDIR:-/tmp}/readme-commands.XXXXXX")
package_name=morvalux-tools
limit="timeout --kill-after=10 1800"

status=0
skipped=""
installed_here=""
fault() {
    echo "readme_commands: $*"
    status=1
}
cleanup() {
    # A run stopped between dpkg -i and dpkg -r must not leave the package on the machine.
    if [ -n "$installed_here" ]; then
        echo "readme_commands: removing $package_name, which this test installed"
        $as_root dpkg -r "$package_name" >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# How this user runs a "sudo" line.
if [ "$(id -u)" -eq 0 ]; then
    as_root=""
    sudo_note="already root: the README's sudo lines run without sudo"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    as_root="sudo"
    sudo_note="the README's sudo lines run with sudo"
else
    as_root="-"
    sudo_note="neither root nor a sudo without password: the dpkg blocks are left out"
fi
echo "== $sudo_note"

# ---- The blocks --------------------------------------------------------------------------------

# Each block into $work/blocks/NN.sh, and "STEP LINE" (or "- LINE WHY", or "? LINE") into NN.head.
mkdir "$work/blocks"
awk -v out="$work/blocks" '
    inside && /^```[ \t]*$/ { inside = 0; next }
    inside { print > (file ".sh"); next }
    /^<!-- run: [a-z-]+ -->$/ { marker = $3; next }
    /^<!-- not run: .+ -->$/ { why = $0; sub(/^<!-- not run: /, "", why); sub(/ -->$/, "", why)
                               marker = "- " why; next }
    /^```sh[ \t]*$/ {
        n++
        file = sprintf("%s/%02d", out, n)
        split(marker, part, " ")
        if (marker == "") print "? " NR > (file ".head")
        else if (part[1] == "-") { sub(/^- /, "", marker); print "- " NR " " marker > (file ".head") }
        else print marker " " NR > (file ".head")
        close(file ".head")
        printf "" > (file ".sh")
        inside = 1
        marker = ""
        next
    }
    { marker = "" }
' README.md

known_steps="setup package dpkg-install dpkg-remove install demo"
for head in "$work"/blocks/*.head; do
    read -r step line why <"$head"
    case $step in
    "?") fault "README.md:$line: an sh block without a run or not-run marker" ;;
    -) ;;
    *)
        case " $known_steps " in
        *" $step "*) ;;
        *) fault "README.md:$line: unknown step '$step' (known: $known_steps)" ;;
        esac
        ;;
    esac
done
for step in $known_steps; do
    count=$(cat "$work"/blocks/*.head | grep -c "^$step " || true)
    [ "$count" -eq 1 ] || fault "README.md has $count blocks marked 'run: $step', not one"
done
[ "$status" -eq 0 ] || exit 1

# The block as this user runs it: "sudo X" as X, or as it is; the install into a stage without
# sudo in any case.
as_written() {
    block=$1
    step=$2
    if [ "$step" = install ] || [ -z "$as_root" ]; then
        sed 's/^sudo //' "$block"
    else
        cat "$block"
    fi
}

# The demo's scratch copies of its boards, which it leaves for a closer look.
remove_demo_copies() {
    sed -n 's/^Both copies stay in \(.*\); remove it when done\.$/\1/p' "$1" | while read -r copy; do
        case $copy in
        */morvalux-demo-*) rm -rf "$copy" ;;
        esac
    done
}

# Runs a block with sh -e from the top of the tree; its output in $work/NN.out. The time limit
# only ends a hang (a tool waiting for an answer it never gets, say): the builds take minutes.
run_block() {
    number=$1
    step=$2
    line=$3
    as_written "$work/blocks/$number.sh" "$step" >"$work/$number.run"
    started=$(date +%s)
    block_status=0
    case $step in
    demo) yes y | $limit sh -e "$work/$number.run" >"$work/$number.out" 2>&1 || block_status=$? ;;
    install) DESTDIR="$work/stage" $limit sh -e "$work/$number.run" <&- >"$work/$number.out" 2>&1 ||
        block_status=$? ;;
    *) $limit sh -e "$work/$number.run" <&- >"$work/$number.out" 2>&1 || block_status=$? ;;
    esac
    case $step in
    setup | demo) remove_demo_copies "$work/$number.out" ;;
    esac
    echo "== README.md:$line ($step): ended with status $block_status in $(($(date +%s) - started)) s"
    if [ "$block_status" -ne 0 ]; then
        sed 's/^/    /' "$work/$number.run"
        tail -n 40 "$work/$number.out"
        fault "README.md:$line: the $step block ended with status $block_status"
        return 1
    fi
}

# ---- Each step's checks ------------------------------------------------------------------------

programs=""
deb=""

# The operator's build that tools/package.sh made in build-package/: no warning, Debian's flags,
# no test hooks, every hardening feature.
check_operator_build() {
    if grep -i 'warning:' build-package/build.log >"$work/warnings"; then
        cat "$work/warnings"
        fault "the operator's build gives warnings"
    fi
    programs=$(cat build-package/shipped.txt)
    [ -n "$programs" ] || fault "build-package/shipped.txt names no program"
    grep -q '^CMAKE_CXX_FLAGS:.*-D_FORTIFY_SOURCE=' build-package/CMakeCache.txt ||
        fault "the operator's build's flags lack Debian's _FORTIFY_SOURCE"
    for program in $programs; do
        binary="build-package/bin/$program"
        [ -x "$binary" ] || { fault "the release build made no $binary"; continue; }
        grep -q MORVALUX_FAULT "$binary" && fault "$binary carries the test hooks"
        # The hardening the exported DEB_BUILD_MAINT_OPTIONS asks of dpkg-buildflags.
        readelf -h "$binary" | grep -q 'Type: *DYN' || fault "$binary is not position-independent"
        readelf -l "$binary" | grep -q GNU_RELRO || fault "$binary has no read-only relocations"
        readelf -d "$binary" | grep -q 'BIND_NOW\|FLAGS_1.* NOW' || fault "$binary is not bound now"
        readelf --dyn-syms -W "$binary" | grep -q '__stack_chk_fail' ||
            fault "$binary has no stack protector"
    done
}

check_install() {
    tree="$work/stage/usr/local"
    [ -d "$tree" ] || { fault "nothing was installed under DESTDIR's usr/local"; return; }
    # shellcheck disable=SC2086 # one word per program
    "$here/install_test.sh" --installed "$tree" "$root" $programs || fault "the install into a stage"
}

check_package() {
    out=$1
    check_operator_build
    grep -q '^== lintian -I --pedantic ' "$out" || fault "tools/package.sh did not check with lintian"
    last=$(tail -n 1 "$out")
    case $last in
    /*.deb) ;;
    *) fault "tools/package.sh's last line is not the path of a .deb: '$last'"; return ;;
    esac
    [ -f "$last" ] || { fault "tools/package.sh names $last, which is not there"; return; }
    deb=$last
    # shellcheck disable=SC2086 # one word per program
    "$here/package_test.sh" --deb "$deb" $programs || fault "the package $deb"
    if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
        zip=$(tail -n 2 "$out" | head -n 1)
        case $zip in
        /*.zip) ;;
        *) fault "with the cross compiler, tools/package.sh's next to last line is not a zip: '$zip'"
            return ;;
        esac
        # shellcheck disable=SC2086 # one word per program
        "$here/package_test.sh" --zip-file "$zip" $programs || fault "the Windows zip $zip"
    else
        grep -q 'the Windows zip is left out' "$out" ||
            fault "without the cross compiler, tools/package.sh does not say it leaves the zip out"
    fi
    check_package_failures
}

# A failing tools/package.sh says in its last line what failed: the step that failed, planted by
# a program of that name that fails, and the start of the line that must end the output. Neither
# leaves the tree without its .deb (cpack makes it again before lintian).
check_package_failures() {
    while read -r planted said; do
        mkdir -p "$work/fake-$planted"
        printf '#!/bin/sh\necho "%s: a planted failure" >&2\nexit 3\n' "$planted" \
            >"$work/fake-$planted/$planted"
        chmod +x "$work/fake-$planted/$planted"
        failed=0
        PATH="$work/fake-$planted:$PATH" tools/package.sh <&- >"$work/failing.out" 2>&1 || failed=$?
        last=$(tail -n 1 "$work/failing.out")
        case $failed:$last in
        0:*) fault "tools/package.sh with a failing $planted ended with status 0" ;;
        *:"package.sh: $said"*) ;;
        *) fault "tools/package.sh with a failing $planted ends with '$last', not 'package.sh: $said'" ;;
        esac
    done <<'CASES'
cmake the build failed
lintian lintian -I --pedantic finds
CASES
    [ -f "$deb" ] || fault "the failing runs of tools/package.sh left no $deb"
}

# dpkg -i of the very .deb tools/package.sh made: every file as packaged, every program answers.
check_dpkg_install() {
    block=$1
    named=$(sed -n 's/.*dpkg -i \([^ ]*\.deb\).*/\1/p' "$block")
    [ "$(readlink -f "$named")" = "$(readlink -f "$deb")" ] ||
        fault "the README installs '$named', not the $deb tools/package.sh made"
    version=$(dpkg-deb -f "$deb" Version)
    state=$(dpkg-query -W -f='${Status} ${Version}' "$package_name" 2>/dev/null || true)
    [ "$state" = "install ok installed $version" ] ||
        { fault "after dpkg -i, $package_name is '$state', not installed at $version"; return; }
    verified=$(dpkg --verify "$package_name" 2>&1) || true
    [ -z "$verified" ] || { echo "$verified"; fault "the installed files differ from the package's"; }
    dpkg-query -L "$package_name" >"$work/installed.list"
    for program in $programs; do
        grep -qx "/usr/bin/$program" "$work/installed.list" ||
            fault "the package did not install /usr/bin/$program"
        answer=$("/usr/bin/$program" --version 2>&1 | head -n 1) || true
        case $answer in
        "$program ("*) ;;
        *) fault "/usr/bin/$program --version answers '$answer'" ;;
        esac
        [ "$(man -w "$program" 2>/dev/null)" = "/usr/share/man/man1/$program.1.gz" ] ||
            fault "man -w $program does not find the installed page"
    done
}

check_dpkg_remove() {
    state=$(dpkg-query -W -f='${Status}' "$package_name" 2>/dev/null || true)
    case $state in
    "install ok installed") fault "after dpkg -r, $package_name is still installed"; return ;;
    esac
    while read -r file; do
        [ -d "$file" ] && continue
        if [ -e "$file" ] || [ -L "$file" ]; then
            fault "dpkg -r left $file behind"
        fi
    done <"$work/installed.list"
}

# Each demo line's tool ended with status 0, in the lines' order; with no input (setup) it
# changed nothing, answered (demo) it changed something.
check_demo() {
    block=$1
    out=$2
    answered=$3
    wanted=$(sed -n 's/^tools\/demo\.sh \([a-z]*\).*/\1/p' "$block" | tr '\n' ' ')
    ended=$(sed -n 's/^\([a-z]*\) ended with exit status 0\.$/\1/p' "$out" | tr '\n' ' ')
    [ "$ended" = "$wanted" ] ||
        fault "the demos of '$wanted' ended with status 0 for '$ended' only"
    grep -q '^Standard input is not a terminal: ' "$out" ||
        fault "tools/demo.sh does not say it takes the tool's answer from its input"
    unchanged=$(grep -c '^Changed: none$' "$out" || true)
    runs=$(grep -c '^Changed: ' "$out" || true)
    if [ "$answered" = yes ]; then
        [ "$unchanged" -eq 0 ] || fault "$unchanged of the demos answered y changed nothing"
    else
        [ "$unchanged" -eq "$runs" ] || fault "a demo given no answer changed the board"
    fi
    [ "$runs" -gt 0 ] || fault "no demo said what changed"
}

# ---- The run -----------------------------------------------------------------------------------

ran=0
for head in "$work"/blocks/*.head; do
    number=$(basename "$head" .head)
    block="$work/blocks/$number.sh"
    read -r step line why <"$head"
    case $step in
    -)
        echo "== README.md:$line: not run ($why)"
        continue
        ;;
    setup)
        # The test command runs this test: it is not started again from within.
        grep -v '^tools/test\.sh\b' "$block" >"$block.kept"
        mv "$block.kept" "$block"
        echo "== README.md:$line: tools/test.sh is the command this test runs in: not run again"
        ;;
    dpkg-install | dpkg-remove)
        # Two test commands on one machine (two clones, say) take turns with the package: the
        # turn is held from dpkg -i to the end of this test.
        if [ "$as_root" != "-" ] && [ "$step" = dpkg-install ]; then
            exec 9>>"${TMPDIR:-/tmp}/$package_name-readme-test.lock"
            flock 9
        fi
        if [ "$as_root" != "-" ] && [ "$step" = dpkg-install ] &&
            dpkg-query -W -f='${Status}' "$package_name" 2>/dev/null | grep -q "ok installed"; then
            as_root="-"
            sudo_note="$package_name is installed on this machine already: dpkg -i and dpkg -r are"
            sudo_note="$sudo_note left out, so as to leave it as it is"
        fi
        if [ "$as_root" = "-" ]; then
            skipped="$skipped $step"
            echo "== README.md:$line ($step): left out: $sudo_note"
            continue
        fi
        ;;
    esac
    run_block "$number" "$step" "$line" || exit 1
    ran=$((ran + 1))
    out="$work/$number.out"
    case $step in
    setup) check_demo "$block" "$out" no ;;
    install) check_install ;;
    package) check_package "$out" ;;
    dpkg-install)
        installed_here=yes
        check_dpkg_install "$block"
        ;;
    dpkg-remove)
        installed_here=""
        check_dpkg_remove
        ;;
    demo) check_demo "$block" "$out" yes ;;
    esac
    [ "$status" -eq 0 ] || exit 1
done

if [ -n "$skipped" ]; then
    echo "== the README's blocks: $ran run and passed; SKIPPED:$skipped ($sudo_note)"
    exit 77
fi
echo "== the README's blocks: all $ran of a newcomer's run and passed"
