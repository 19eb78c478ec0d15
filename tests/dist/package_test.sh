#!/usr/bin/env bash
# Builds the Debian package of a build tree and checks it: the files of the
# desktop are in it, its dependencies were computed from the libraries, the
# bash completion loads, and lintian finds no error and no warning. Where the machine lets the test install packages (as
# root, with no quellport installed already) it installs the package with apt,
# runs the installed program and removes it again.
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/quellport_"$version"_*.deb)

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for file in ./usr/bin/quellport ./usr/bin/quellport-sim \
    ./usr/share/applications/quellport.desktop \
    ./usr/share/icons/hicolor/256x256/apps/quellport.png \
    ./usr/share/icons/hicolor/48x48/apps/quellport.png \
    ./usr/share/metainfo/io.github.quellport.metainfo.xml \
    ./usr/share/man/man1/quellport.1.gz \
    ./usr/share/man/man1/quellport-sim.1.gz \
    ./usr/share/doc/quellport/copyright \
    ./usr/share/doc/quellport/changelog.gz \
    ./usr/share/bash-completion/completions/quellport \
    ./usr/share/quellport/quellport.conf; do
    grep -qxF "$file" "$work/contents" || { echo "missing from the package: $file"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libc6 libstdc++6; do
    [[ $depends == *"$lib"* ]] || { echo "Depends lacks $lib: $depends"; exit 1; }
done

[[ $(dpkg-deb -f "$deb" Recommends) == *qt6-translations-l10n* ]] ||
    { echo "Recommends lacks qt6-translations-l10n"; exit 1; }

# Errors and warnings fail the test; lintian's informational tags do not.
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; exit 1; }

dpkg-deb -x "$deb" "$work/root"
cmp "$work/root/usr/share/quellport/quellport.conf" "$(dirname "$0")/../../quellport.conf"
bash -c "source '$work/root/usr/share/bash-completion/completions/quellport' && complete -p quellport" >/dev/null

if [ "$(id -u)" -ne 0 ] || dpkg-query -W quellport >/dev/null 2>&1 || [ -e /usr/bin/quellport ]; then
    echo "not installed: the test installs only as root on a machine without quellport"
    exit 0
fi
trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y quellport >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; exit 1; }
installed=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/quellport --version)
[[ $installed == *"$version"* ]] || { echo "installed program says: $installed"; exit 1; }
echo "installed and ran: $installed"
