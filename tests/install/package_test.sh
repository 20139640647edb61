#!/bin/sh
# Builds the Debian package with CPack, checks it with lintian when that is installed, installs it
# into a scratch root with dpkg and removes it again.
# Usage: package_test.sh BUILD_DIR PROGRAM...
set -eu
build_dir=$1
shift
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb not found: skipped"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack -G DEB -B "$scratch/out" --config "$build_dir/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log"; exit 1; }
package=$(ls "$scratch"/out/*.deb)

status=0
contents=$(dpkg-deb -c "$package")
for file in usr/share/doc/morvalux-tools/copyright usr/share/doc/morvalux-tools/changelog.gz \
    usr/share/doc/morvalux-tools/examples/morvalux-nightly.service \
    usr/share/doc/morvalux-tools/examples/morvalux-nightly.timer \
    usr/share/bash-completion/completions/tollset; do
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
# Every tag lintian has, but those of the compiler's hardening flags: this build is the test
# build's, and tools/package.sh checks the package built with Debian's flags for them too.
if command -v lintian >/dev/null 2>&1; then
    lintian -I --pedantic --fail-on error,warning,info,pedantic \
        --suppress-tags hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-relro,hardening-no-pie \
        "$package" >"$scratch/lintian.out" 2>&1 || {
        echo "lintian -I --pedantic finds:"; cat "$scratch/lintian.out"; status=1; }
else
    echo "lintian is not installed: the package is not checked by it"
fi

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
