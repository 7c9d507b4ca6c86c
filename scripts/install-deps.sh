#!/usr/bin/env bash
# Installs every Debian and npm package that building, running and testing need.
# Safe to run again; it only adds what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

debs=(
  # build
  cmake ninja-build g++ pkg-config clang-format brotli
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libpng-dev
  nlohmann-json3-dev libgtest-dev libdbusmenu-glib-dev
  # the fuzz targets: clang with libFuzzer and the sanitizers' runtimes
  clang libclang-rt-14-dev
  # the Debian package (CPack's dependency list comes from dpkg-shlibdeps and file) and
  # its AppStream metadata check
  dpkg-dev file appstream
  # art, and the hicolor theme whose folders the installed icons are checked against
  librsvg2-bin icoutils hicolor-icon-theme
  # spell checking: the Spanish dictionary the program uses, and one more for the
  # tests of a user's own language
  hunspell-es hunspell-en-us
  # running the demo and the end-to-end tests
  xvfb openbox xcompmgr dbus dbus-x11 dunst xdotool x11-utils wmctrl libxdamage-dev libxfixes-dev
  haskell-status-notifier-item-utils openssl fonts-dejavu-core
  chromium
  # the Windows build, tested under Wine
  g++-mingw-w64-x86-64-posix wine wine64
  # widl, which compiles our own declarations of the system notification API
  mingw-w64-tools
)
# Node.js may come from elsewhere on the machine; take Debian's only when there is none.
command -v node >/dev/null 2>&1 || debs+=(nodejs npm)

missing=()
for p in "${debs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Page tests drive the system Chromium through playwright-core (no browser download);
# end-to-end tests talk D-Bus with dbus-next. Reinstall whenever the lock file changed.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi

# The Windows build's brotli decoder: brotli's C sources from an npm tarball (never
# installed; see the script).
bash scripts/fetch-brotli-decoder.sh
