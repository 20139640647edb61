#!/bin/sh
# Installs the build into a scratch root and checks the systemd examples there with
# systemd-analyze verify, as they would stand in /etc/systemd/system: their settings, the
# programs they start and the manual pages they name must all be installed. A unit naming a
# program the root lacks must be refused, so that the check is known to look.
# Usage: units_test.sh BUILD_DIR
set -eu
build_dir=$1
if ! systemd-analyze --version >/dev/null 2>&1; then
    echo "systemd-analyze cannot run here: the systemd units are not checked"
    exit 77
fi
units=/usr/lib/systemd/system
[ -f "$units/sysinit.target" ] || { echo "no systemd units in $units: not checked"; exit 77; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR="$root" cmake --install "$build_dir" --prefix /usr >"$root.log" 2>&1 || {
    cat "$root.log"; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
# The units the examples need (timers.target, sysinit.target, ...) are systemd's own.
mkdir -p "$root/usr/lib/systemd" "$root/etc/systemd/system"
cp -R "$units" "$root/usr/lib/systemd/system"
examples="$root/usr/share/doc/morvalux-tools/examples"
cp "$examples/morvalux-nightly.service" "$examples/morvalux-nightly.timer" "$root/etc/systemd/system/"

# Anything it says is a fault: an unknown setting is only a warning to it.
verify() {
    MANPATH="$root/usr/share/man" systemd-analyze verify --root="$root" \
        morvalux-nightly.service morvalux-nightly.timer 2>&1
}
status=0
if ! said=$(verify) || [ -n "$said" ]; then
    echo "systemd-analyze verify refuses the examples:"; echo "$said"; status=1
fi
# systemd-analyze looks at the first command of a unit only: every other one is looked for here.
for unit in morvalux-nightly.service morvalux-nightly.timer; do
    for program in $(sed -n 's/^#\{0,1\}Exec[A-Za-z]*=[-@:+!]*\([^ ]*\).*/\1/p' "$root/etc/systemd/system/$unit"); do
        [ -x "$root$program" ] || { echo "$unit starts $program, which is not installed"; status=1; }
    done
done
mv "$root/usr/bin/boardcheck" "$root/boardcheck"
if said=$(verify) || ! echo "$said" | grep -q "/usr/bin/boardcheck"; then
    echo "systemd-analyze verify does not see a program missing from the root:"; echo "$said"
    status=1
fi
exit $status
