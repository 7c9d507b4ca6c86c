#!/usr/bin/env bash
# The Debian package of the release build as a user makes, installs and removes it
# (the README's commands): what it holds and needs, then installed with apt-get on
# this machine, its program run from the system, and purged again.
#   scripts/test-package.sh [BUILD_FOLDER]   (the release build, build-release by default)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-release}"
PKG=qorva-messenger
ID=com.mirtalo.messenger
VERSION=1.0.0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# Another apt or dpkg run on the machine is waited for rather than failed on.
apt_get() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 "$@"; }
fail() { echo "test-package: $*" >&2; exit 1; }
installed() { dpkg-query -W -f='${Status}' "$PKG" 2>/dev/null | grep -q "install ok installed"; }

if installed; then
  fail "$PKG is installed on this machine already; this check installs and purges its own" \
       "package, so remove yours first ($SUDO apt-get remove $PKG)"
fi

cmake --build "$BUILD" --target package
deb="$(realpath "$BUILD/${PKG}_${VERSION}_$(dpkg --print-architecture).deb")"
[ -f "$deb" ] || fail "no package $deb"

# Contents: the program, the desktop entry, the icons and the AppStream metadata.
contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
for f in ./usr/bin/$PKG ./usr/share/applications/$ID.desktop \
         ./usr/share/metainfo/$ID.metainfo.xml \
         ./usr/share/icons/hicolor/48x48/apps/$ID.png ./usr/share/icons/hicolor/256x256/apps/$ID.png; do
  grep -qxF "$f" <<<"$contents" || fail "$deb lacks $f"
done
# Dependencies: the libraries the program links, as dpkg-shlibdeps found them, and the
# Spanish dictionary.
depends="$(dpkg-deb -f "$deb" Depends)"
for dep in hunspell-es libwebkit2gtk-4.1-0 libgtk-3-0 libc6; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

purge() { apt_get purge "$PKG" >/dev/null; }
apt_get install "$deb"
trap purge EXIT
installed || fail "apt-get did not install $PKG"
[ "$(dpkg-query -S /usr/bin/$PKG)" = "$PKG: /usr/bin/$PKG" ] || fail "/usr/bin/$PKG is not the package's"

# The installed program, found on the PATH, for a user with nothing but a home.
home="$(mktemp -d)"
out="$(env -i PATH=/usr/bin:/bin HOME="$home" $PKG --version)"
rm -rf "$home"
[ "$out" = "Qorva Messenger $VERSION" ] || fail "installed $PKG --version printed '$out'"

trap - EXIT
purge
! installed || fail "apt-get purge left $PKG installed"
for f in /usr/bin/$PKG /usr/share/applications/$ID.desktop /usr/share/metainfo/$ID.metainfo.xml; do
  [ ! -e "$f" ] || fail "$f is still there after the purge"
done
echo "test-package: $deb installed, ran and purged"
