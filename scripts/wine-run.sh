#!/bin/sh
# Runs a Windows program under Wine. Without WINEPREFIX set it makes a fresh prefix
# for this one run, keeps one wineserver up for the whole run (key security
# descriptors live only in the server), and removes both afterwards.
set -u
export WINEDEBUG="${WINEDEBUG:--all}"
# No .NET or HTML engine: nothing here needs them and the prefix is made faster.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ -n "${WINEPREFIX:-}" ]; then
  exec wine "$@"
fi
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/qv-wine.XXXXXX") || exit 1
export WINEPREFIX
cleanup() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
if ! wineboot -i >/dev/null 2>&1; then
  echo "wine-run: could not create a Wine prefix" >&2
  exit 1
fi
wineserver -p
wine "$@"
