#!/bin/sh
# Checks a Debian package as tools/package.sh made it (its files, owners and modes, its
# description and dependencies), installs it into a scratch root with dpkg and removes it again.
# With --zip, the Windows zip of a cross build instead: its contents, and under wine what an
# operator does with it; with --zip-file, the contents of a zip made already.
# Usage: package_test.sh --deb PACKAGE.deb PROGRAM...
#        package_test.sh --zip WINDOWS_BUILD_DIR PROGRAM...
#        package_test.sh --zip-file ZIP PROGRAM...
set -eu

# ---- The Windows zip ---------------------------------------------------------------------------

zip_status=0
zip_fault() {
    printf 'zip: %s\n' "$*"
    zip_status=1
}
cr=$(printf '\r')

# A text for Windows: every line ends in CR LF, and it holds nothing but printable ASCII (so that
# any code page shows it as written).
check_windows_text() {
    file=$1
    if [ -n "$(tr -d '\r\n\t\040-\176' <"$file" | head -c 1)" ]; then
        zip_fault "$file holds bytes beyond printable ASCII"
    fi
    if [ "$(tr -cd '\n' <"$file" | wc -c)" -ne "$(tr -cd '\r' <"$file" | wc -c)" ] ||
        LC_ALL=C grep -q "[^$cr]\$" "$file"; then
        zip_fault "$file has line ends other than CR LF"
    fi
}

# What the operator unpacks: the programs, the README, the licence, the manual pages as web pages
# and as text, the nightly batch file; every text in CR LF.
check_zip_contents() {
    folder=$1
    shift
    for name in README.txt LICENSE.txt examples/nightly.bat; do
        [ -f "$folder/$name" ] || zip_fault "the zip lacks $name"
    done
    for program in "$@"; do
        for name in "$program.exe" "manual/$program.txt" "manual/$program.html"; do
            [ -f "$folder/$name" ] || zip_fault "the zip lacks $name"
        done
        grep -q "^<title>$program(1)</title>" "$folder/manual/$program.html" ||
            zip_fault "manual/$program.html is not $program's page"
        grep -q '<h2 id="SYNOPSIS">' "$folder/manual/$program.html" ||
            zip_fault "manual/$program.html has no SYNOPSIS heading"
    done
    check_windows_pages "$folder" "$@"
    find "$folder" -type f \( -name '*.txt' -o -name '*.html' -o -name '*.bat' \) >"$folder.texts"
    while read -r text; do
        check_windows_text "$text"
    done <"$folder.texts"
    rm -f "$folder.texts"
    [ "$(wc -l <"$folder/README.txt")" -le 160 ] || zip_fault "README.txt is not short"
    # A Command Prompt window and Notepad show 80 columns without wrapping a line of 79.
    wide=$(tr -d '\r' <"$folder/README.txt" | awk 'length > 79 { print NR ": " $0 }')
    [ -z "$wide" ] || zip_fault "README.txt has lines wider than 79 columns: $wide"
    # What a Windows operator trips over, said before it happens.
    for words in "-C C:\\BBS" "without a backslash at its end" "SmartScreen" "not signed" \
        '/TR "\"C:\Program Files\Morvalux\examples\nightly.bat\" C:\BBS"' \
        "MORVALUX_RETRY_WAIT" "--yes" "echo y|"; do
        grep -qF -- "$words" "$folder/README.txt" || zip_fault "README.txt does not say '$words'"
    done
    for heading in Installing Running "Drive letters" "The console" "Exit statuses" \
        "A nightly batch file"; do
        grep -q "^$heading$cr\$" "$folder/README.txt" || zip_fault "README.txt has no '$heading'"
    done
    # The schtasks command, carried on to its /TR line by cmd's ^.
    grep -A 1 "^    schtasks /Create .* \^$cr\$" "$folder/README.txt" |
        grep -qF '/TR "C:\Morvalux\examples\nightly.bat C:\BBS"' ||
        zip_fault "README.txt gives no schtasks line for the nightly batch file"
    for line in "MIT License" "Copyright (c) 2026 The Morvalux maintainers" \
        "Permission is hereby granted, free of charge"; do
        grep -q "^$line" "$folder/LICENSE.txt" || zip_fault "LICENSE.txt lacks '$line'"
    done
    if grep -rqi "all rights are reserved" "$folder"; then
        zip_fault "the zip still forbids passing it on"
    fi
}

# The manual pages as a Windows operator reads them: their examples are that host's (C:\BBS, a
# batch file's %ERRORLEVEL%, Task Scheduler), not another host's folders, scheduler or service
# manager, and every pointer names a file of the zip, not a page of man's ("slimroll(1)");
# json.txt, which they point to, is there.
check_windows_pages() {
    folder=$1
    shift
    [ -f "$folder/manual/json.txt" ] || zip_fault "the zip lacks manual/json.txt"
    grep -q '^The JSON documents' "$folder/manual/json.txt" 2>/dev/null ||
        zip_fault "manual/json.txt is not the JSON documents' shape"
    for program in "$@"; do
        for page in "$folder/manual/$program.txt" "$folder/manual/$program.html"; do
            for unix in /srv /var/ /usr/ /etc/ /tmp/ systemd crontab cron rsync "cp -a"; do
                if grep -qF -- "$unix" "$page"; then
                    zip_fault "$page speaks of $unix: $(grep -F -- "$unix" "$page" | head -n 2)"
                fi
            done
            # The running header's PROGRAM(1) and the web page's title and heading name the page
            # itself; they point nowhere.
            if grep -v '^<title>\|^<h1>' "$page" | grep -q '[a-z]([0-9])'; then
                zip_fault "$page points at man's pages: $(grep -v '^<title>\|^<h1>' "$page" |
                    grep -o '[a-z]*([0-9])' | head -n 3)"
            fi
        done
        text="$folder/manual/$program.txt"
        grep -q "^ *$program .*C:\\\\BBS" "$text" || zip_fault "$text has no example in C:\\BBS"
        grep -qF "cd /d C:\\BBS" "$text" || zip_fault "$text has no example of cd /d C:\\BBS"
        grep -q "%ERRORLEVEL%" "$text" || zip_fault "$text has no batch file acting on %ERRORLEVEL%"
        grep -q "Task Scheduler" "$text" || zip_fault "$text does not name Task Scheduler"
        grep -q "json.txt" "$text" || zip_fault "$text does not point to json.txt"
        grep -q "LICENSE.txt" "$text" || zip_fault "$text does not point to LICENSE.txt"
        for other in "$@"; do
            [ "$other" = "$program" ] && continue
            sed -n '/^SEE ALSO/,$p' "$text" | grep -q "$other.txt" ||
                zip_fault "$text: SEE ALSO lacks $other.txt"
        done
    done
}

# What an operator does with the zip under wine, in C: the batch file from Task Scheduler's
# command line (its full path and the board, from another folder), its logs and its statuses,
# the night after a pack cut past its commit point,
# and "/?" answered with nothing opened.
check_zip_under_wine() {
    folder=$1
    build=$2
    drive="$WINEPREFIX/drive_c"
    place="morvalux-zip-$$"
    mkdir -p "$drive/$place"
    trap 'rm -rf "$scratch" "$drive/$place"' EXIT
    cp -r "$folder" "$drive/$place/Morvalux"
    board="$drive/$place/BBS"
    wine "$build/bin/make-board.exe" --users 10 --sections 1 --areas 2 --files 5 \
        "C:\\$place\\BBS" >"$scratch/board.log" 2>&1 ||
        { cat "$scratch/board.log"; zip_fault "no board made"; return; }
    # Section 1 named "Über Café ╔═╗" in code page 437, as a DOS board spells it: a counted
    # string at CONFIG.BBS's offset 5265 (ConfigRecord::kSectionNamesOffset). A command line on
    # Windows cannot carry those bytes to the board maker.
    python3 - "$board/CONFIG.BBS" <<'PATCH'
import sys
name = b"\x9aber Caf\x82 \xc9\xcd\xbb"
with open(sys.argv[1], "r+b") as config:
    config.seek(5265)
    config.write(bytes([len(name)]) + name)
PATCH
    cp "$board/AREA1.1" "$scratch/AREA1.1.before"
    batch="C:\\$place\\Morvalux\\examples\\nightly.bat"

    status=0
    (cd / && wine cmd /c "$batch C:\\$place\\BBS") >"$scratch/nightly.out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || { cat "$scratch/nightly.out"; zip_fault "nightly.bat ended with $status"; }
    cmp -s "$board/AREA1.1" "$scratch/AREA1.1.before" && zip_fault "nightly.bat re-costed nothing"
    grep -q "^tollset: 1 section, 2 areas, 10 files, .* costs\? changed" "$board/LOGS/tollset.log" ||
        zip_fault "LOGS\\tollset.log has no summary: $(cat "$board/LOGS/tollset.log")"
    grep -q "$cr\$" "$board/LOGS/tollset.log" || zip_fault "LOGS\\tollset.log is not in CR LF"
    # The section's name as the board spells it, in the OEM code page (437 in wine's own locale).
    LC_ALL=C grep -q "$(printf '^Section 1 (\232ber Caf\202 \311\315\273)')" "$board/LOGS/tollset-preview.log" ||
        zip_fault "the preview's log does not name the section in code page 437"

    # A pack cut after its commit point, as a shutdown would leave it: the next night's first
    # step finishes it, nothing stops the batch, and the user files are the packed set. The cut
    # comes a little earlier each try, from the end of a whole run, until it leaves the journal.
    cp -r "$board" "$scratch/before-pack"
    (cd "$board" && MORVALUX_CALL_COUNT="C:\\$place\\calls" wine "$drive/$place/Morvalux/slimroll.exe" -y) \
        >"$scratch/pack.out" 2>&1 || zip_fault "slimroll -y did not pack: $(cat "$scratch/pack.out")"
    cp "$board/USERS" "$scratch/USERS.packed"
    # The count and the cut are the test build's hooks; a build without them cannot cut.
    calls=$(tr -dc 0-9 <"$drive/$place/calls" 2>/dev/null || true)
    if [ -n "$calls" ]; then
        back=20
        while [ "$back" -lt "$calls" ]; do
            rm -rf "$board" && cp -r "$scratch/before-pack" "$board"
            (cd "$board" && MORVALUX_FAULT="$((calls - back)):crash" \
                wine "$drive/$place/Morvalux/slimroll.exe" -y) >/dev/null 2>&1 || true
            [ -e "$board/SLIMROLL.JNL" ] && break
            back=$((back + 20))
        done
        [ -e "$board/SLIMROLL.JNL" ] || zip_fault "no cut left SLIMROLL.JNL"
        status=0
        (cd / && wine cmd /c "$batch C:\\$place\\BBS") >"$scratch/nightly.out" 2>&1 || status=$?
        [ "$status" -eq 0 ] ||
            zip_fault "after a cut pack nightly.bat ended with $status: $(cat "$scratch/nightly.out")"
        for left in SLIMROLL.JNL USERS.TMP USERINDX.TMP EMAIL.TMP USERS.SLB USERINDX.SLB EMAIL.SLB; do
            if [ -e "$board/$left" ]; then zip_fault "after a cut pack nightly.bat left $left"; fi
        done
        cmp -s "$board/USERS" "$scratch/USERS.packed" ||
            zip_fault "after a cut pack USERS is not the packed set"
        grep -q "Finished replacing the user files" "$board/LOGS/slimroll-settle.log" ||
            zip_fault "LOGS\\slimroll-settle.log does not say the pack was finished"
    else
        echo "the programs have no test hooks: nightly.bat is not tried after a cut pack"
    fi

    check_nightly_retries

    rm "$board/CONFIG.BBS"
    status=0
    (cd / && wine cmd /c "$batch C:\\$place\\BBS") >"$scratch/nightly.out" 2>&1 || status=$?
    [ "$status" -eq 5 ] || zip_fault "without CONFIG.BBS nightly.bat ended with $status, not 5"
    grep -q "tollset --dry-run ended with status 5" "$board/LOGS/nightly.log" ||
        zip_fault "LOGS\\nightly.log does not name the step that failed"

    rm -f "$board/AREAS.LCK"
    cp "$board/AREA1.1" "$scratch/AREA1.1.before"
    status=0
    (cd "$board" && wine "$drive/$place/Morvalux/tollset.exe" "/?") >"$scratch/help.out" 2>&1 ||
        status=$?
    [ "$status" -eq 0 ] && grep -q "^Usage: tollset" "$scratch/help.out" ||
        zip_fault "tollset /? gave $status: $(cat "$scratch/help.out")"
    [ -e "$board/AREAS.LCK" ] && zip_fault "tollset /? took the board's lock"
    cmp -s "$board/AREA1.1" "$scratch/AREA1.1.before" || zip_fault "tollset /? changed AREA1.1"

    # boardcheck's help sends the operator to its page in the zip, as man's pointer would not.
    (cd "$board" && wine "$drive/$place/Morvalux/boardcheck.exe" "/?") >"$scratch/help.out" 2>&1 ||
        zip_fault "boardcheck /? failed: $(cat "$scratch/help.out")"
    grep -q "^See boardcheck.txt in the manual folder.$cr\$" "$scratch/help.out" ||
        zip_fault "boardcheck /? does not point to manual\\boardcheck.txt: $(tail -n 3 "$scratch/help.out")"
    if grep -q '[a-z]([0-9])' "$scratch/help.out"; then
        zip_fault "boardcheck /? points at a page of man's: $(grep '[a-z]([0-9])' "$scratch/help.out")"
    fi
}

# A night that meets a run holding the board (status 75) starts again from its first step, a
# bounded number of times, then ends with 75 and says so. The run that holds it is an
# interactive TOLLSET waiting at its prompt, which holds AREAS.LCK from before the prompt until
# its answer: the test knows it holds the board once the prompt has come out, and answers it
# once the night is over. The wait between starts is the batch's variable, set to 0 here.
check_nightly_retries() {
    rm -f "$scratch/answer" "$scratch/shown" "$scratch/ready"
    mkfifo "$scratch/answer" "$scratch/shown" "$scratch/ready"
    (cd "$board" && exec wine "$drive/$place/Morvalux/tollset.exe") \
        <"$scratch/answer" >"$scratch/shown" 2>&1 &
    holder=$!
    # Until it is answered, the prompt waits on this end of the answer's pipe.
    exec 7>"$scratch/answer"
    # Says "held" on the ready pipe once the prompt is out ("ended" if the run ended first),
    # then reads the rest, so that the holder's later lines are not written into a closed pipe.
    python3 - "$scratch/shown" "$scratch/ready" "$scratch/holder.out" <<'DRAIN' &
import sys
shown, ready, log = sys.argv[1:4]
seen = b""
told = False
with open(shown, "rb") as stream, open(log, "wb") as out:
    while True:
        chunk = stream.read1(4096)
        if not told and (b"Proceed?" in seen + chunk or not chunk):
            with open(ready, "w") as signal:
                signal.write("held\n" if chunk else "ended\n")
            told = True
        if not chunk:
            break
        seen = (seen + chunk)[-64:]
        out.write(chunk)
DRAIN
    drain=$!
    read -r state <"$scratch/ready"
    if [ "$state" != held ]; then
        exec 7>&-
        wait "$holder" || true
        wait "$drain" || true
        zip_fault "the interactive tollset did not come to its prompt: $(cat "$scratch/holder.out")"
        return
    fi
    : >"$board/LOGS/nightly.log"
    status=0
    (cd / && MORVALUX_RETRY_WAIT=0 MORVALUX_TRIES=2 wine cmd /c "$batch C:\\$place\\BBS") \
        >"$scratch/nightly.out" 2>&1 || status=$?
    printf 'n\r\n' >&7
    exec 7>&-
    wait "$holder" || true
    wait "$drain" || true
    [ "$status" -eq 75 ] ||
        zip_fault "with the board held nightly.bat ended with $status, not 75: $(cat "$scratch/nightly.out")"
    starts=$(grep -c "^nightly: started .*(start [0-9] of 2)" "$board/LOGS/nightly.log" || true)
    [ "$starts" -eq 2 ] ||
        zip_fault "with the board held nightly.bat started $starts times, not 2: $(cat "$board/LOGS/nightly.log")"
    grep -q "ended with status 75: another run holds the board; trying again" "$board/LOGS/nightly.log" ||
        zip_fault "LOGS\\nightly.log does not say the night was tried again"
    grep -q "ended with status 75; see the logs" "$board/LOGS/nightly.log" ||
        zip_fault "LOGS\\nightly.log does not say the last start ended with 75"
}

if [ "${1:-}" = "--zip" ]; then
    build_dir=$2
    shift 2
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    cpack -G ZIP -B "$scratch/out" --config "$build_dir/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 || {
        cat "$scratch/cpack.log"; exit 1; }
    zip=$(ls "$scratch"/out/*.zip)
    python3 -m zipfile -e "$zip" "$scratch/unpacked"
    check_zip_contents "$scratch/unpacked" "$@"
    if command -v wine >/dev/null 2>&1 && [ -n "${WINEPREFIX:-}" ]; then
        check_zip_under_wine "$scratch/unpacked" "$build_dir"
    else
        echo "wine or WINEPREFIX is missing: the zip was not tried under wine"
    fi
    exit $zip_status
fi
if [ "${1:-}" = "--zip-file" ]; then
    zip=$2
    shift 2
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    python3 -m zipfile -e "$zip" "$scratch/unpacked"
    check_zip_contents "$scratch/unpacked" "$@"
    exit $zip_status
fi

# ---- The Debian package ------------------------------------------------------------------------

[ "${1:-}" = "--deb" ] || { echo "usage: package_test.sh --deb PACKAGE.deb PROGRAM..." >&2; exit 2; }
package=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
contents=$(dpkg-deb -c "$package")
# The completion is the file of the first program's name; the others' names are links to it.
for file in usr/share/doc/morvalux-tools/copyright usr/share/doc/morvalux-tools/changelog.gz \
    usr/share/doc/morvalux-tools/examples/morvalux-nightly.service \
    usr/share/doc/morvalux-tools/examples/morvalux-nightly.timer \
    "usr/share/bash-completion/completions/$1"; do
    echo "$contents" | grep -q " root/root .* \./$file\$" || { echo "package lacks /$file"; status=1; }
done
for tool in "$@"; do
    echo "$contents" | grep -q "^-rwxr-xr-x root/root .* \./usr/bin/$tool\$" ||
        { echo "package lacks /usr/bin/$tool, mode 755, owned by root"; status=1; }
    echo "$contents" | grep -q "^-rw-r--r-- root/root .* \./usr/share/man/man1/$tool.1.gz\$" ||
        { echo "package lacks /usr/share/man/man1/$tool.1.gz, mode 644, owned by root"; status=1; }
done
# The description names every program, boardcheck included.
description=$(dpkg-deb -f "$package" Description)
for tool in "$@"; do
    echo "$description" | grep -q "\b$tool\b" || { echo "the package's description lacks $tool"; status=1; }
done
depends=$(dpkg-deb -f "$package" Depends)
for library in libc6 libstdc++6; do
    echo "$depends" | grep -q "$library" || { echo "Depends lacks $library: $depends"; status=1; }
done
# A private dpkg database, so the test never touches the machine's own.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --log=/dev/null --force-depends --force-not-root -i "$package" \
    >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; exit 1; }
for tool in "$@"; do
    [ -x "$root/usr/bin/$tool" ] || { echo "dpkg -i did not install /usr/bin/$tool"; status=1; }
done
dpkg --root="$root" --log=/dev/null --force-not-root -r morvalux-tools \
    >"$scratch/remove.log" 2>&1 || { cat "$scratch/remove.log"; exit 1; }
left=$(find "$root" -type f ! -path "$root/var/lib/dpkg/*")
[ -z "$left" ] || { echo "dpkg -r left files behind:"; echo "$left"; status=1; }
exit $status
