#!/usr/bin/env bash
# Builds the Debian package of Corvanto2 from the release build: the program, its resources,
# a desktop entry and icon, the USB pendants' udev rule and the update settings; installing
# it grants the program's link helper (/usr/lib/corvanto2/corvanto2-link, which holds the
# network sockets for the program) the raw-socket right (CAP_NET_RAW) and makes the update server's
# accounts readable by root and the "corvanto2" group only. The package is named as the
# update server publishes it, Corvanto2_V<version>_S.deb, and written to build/package (or
# the folder given as the first argument).
#   scripts/build-deb.sh [output folder]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-$root/build/package}
build=$root/build/release
version=$(sed -n 's/^project(Corvanto2 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }

# Only the program and what it needs (its resources); JOBS parallel jobs, 4 unless set.
cmake --preset release >/dev/null
cmake --build --preset release --target corvanto2 -j "${JOBS:-4}" >/dev/null
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg=$stage/corvanto2
install -d "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/usr/lib/corvanto2" "$pkg/usr/share/corvanto2" "$pkg/usr/share/applications" \
  "$pkg/usr/share/icons/hicolor/scalable/apps" "$pkg/usr/lib/udev/rules.d" "$pkg/etc/corvanto2" \
  "$pkg/usr/share/doc/corvanto2"
install -m 0755 -s "$build/src/corvanto2" "$pkg/usr/bin/corvanto2"
install -m 0755 -s "$build/src/corvanto2-link" "$pkg/usr/lib/corvanto2/corvanto2-link"
# The resources as the build made them (pictures and catalogs included), links resolved.
cp -rL "$build/resources/." "$pkg/usr/share/corvanto2/"
find "$pkg/usr/share/corvanto2" -type d -exec chmod 0755 {} +
find "$pkg/usr/share/corvanto2" -type f -exec chmod 0644 {} +
install -m 0644 scripts/package/corvanto2.desktop "$pkg/usr/share/applications/corvanto2.desktop"
install -m 0644 scripts/package/corvanto2.svg "$pkg/usr/share/icons/hicolor/scalable/apps/corvanto2.svg"
install -m 0644 scripts/70-corvanto2-pendants.rules "$pkg/usr/lib/udev/rules.d/70-corvanto2-pendants.rules"
install -m 0644 scripts/package/UpdateSettings.txt "$pkg/etc/corvanto2/UpdateSettings.txt"
# Root's alone until the installation hands it to the group.
install -m 0600 scripts/package/UpdateAccounts.txt "$pkg/etc/corvanto2/UpdateAccounts.txt"
install -m 0644 scripts/package/copyright "$pkg/usr/share/doc/corvanto2/copyright"
printf 'corvanto2 (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- Corvanto2 developers <support@corvanto2.example>  %s\n' \
  "$version" "$version" "$(date -R)" | gzip -9n > "$pkg/usr/share/doc/corvanto2/changelog.gz"
chmod 0644 "$pkg/usr/share/doc/corvanto2/changelog.gz"
install -m 0755 scripts/package/postinst "$pkg/DEBIAN/postinst"
printf '/etc/corvanto2/UpdateSettings.txt\n/etc/corvanto2/UpdateAccounts.txt\n' > "$pkg/DEBIAN/conffiles"

# The libraries the program links, as Debian packages.
mkdir -p "$stage/debian"
printf 'Source: corvanto2\n\nPackage: corvanto2\nArchitecture: any\n' > "$stage/debian/control"
depends=$(cd "$stage" && dpkg-shlibdeps -O -e corvanto2/usr/bin/corvanto2 -e corvanto2/usr/lib/corvanto2/corvanto2-link |
  sed -n 's/^shlibs:Depends=//p')
# pkexec is recommended: the update starts the installer through it, as
# UpdateSettings.txt says.
size=$(du -sk --exclude=DEBIAN "$pkg" | cut -f1)
cat > "$pkg/DEBIAN/control" <<CONTROL
Package: corvanto2
Version: $version
Architecture: $(dpkg --print-architecture)
Maintainer: Corvanto2 developers <support@corvanto2.example>
Installed-Size: $size
Depends: $depends, libcap2-bin, adduser
Recommends: pkexec
Section: misc
Priority: optional
Homepage: https://corvanto2.example
Description: CNC machine control
 Corvanto2 drives CNC machines through its Ethernet hardware modules: it reads
 NC programs, shows the tool path in 3D and runs the machine, with hand-wheel
 and USB pendant support.
CONTROL

mkdir -p "$out"
deb=$out/Corvanto2_V${version}_S.deb
dpkg-deb --root-owner-group --build "$pkg" "$deb" >/dev/null
echo "$deb"
