#!/bin/sh
# Builds the Debian package with CPack, installs it into a scratch root with dpkg and removes it again.
set -eu
build_dir=$1
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb not found: skipped"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack -G DEB -B "$scratch/out" --config "$build_dir/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log"; exit 1; }
package=$(ls "$scratch"/out/*.deb)

status=0
contents=$(dpkg-deb -c "$package")
for file in usr/bin/zeromark usr/bin/slimroll usr/bin/tollset usr/bin/boardcheck \
            usr/share/man/man1/zeromark.1 usr/share/man/man1/slimroll.1 usr/share/man/man1/tollset.1 \
            usr/share/man/man1/boardcheck.1; do
    echo "$contents" | grep -q " \./$file\$" || { echo "package lacks /$file"; status=1; }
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
for tool in zeromark slimroll tollset boardcheck; do
    [ -x "$root/usr/bin/$tool" ] || { echo "dpkg -i did not install /usr/bin/$tool"; status=1; }
done
dpkg --root="$root" --log=/dev/null --force-not-root -r morvalux-tools \
    >"$scratch/remove.log" 2>&1 || { cat "$scratch/remove.log"; exit 1; }
left=$(find "$root" -type f ! -path "$root/var/lib/dpkg/*")
[ -z "$left" ] || { echo "dpkg -r left files behind:"; echo "$left"; status=1; }
exit $status
