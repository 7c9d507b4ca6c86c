#!/usr/bin/env bash
# Runs a Windows program under Wine. Without WINEPREFIX set it makes a fresh prefix
# for this one run, keeps one wineserver up for the whole run (key security
# descriptors live only in the server), and removes both afterwards. Without
# DISPLAY it gives Wine a private Xvfb screen: Wine creates no window without one.
set -u
export WINEDEBUG="${WINEDEBUG:--all}"
# No .NET or HTML engine: nothing here needs them and the prefix is made faster.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

xvfb_pid=
own_prefix=
cleanup() {
  if [ -n "$own_prefix" ]; then
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    rm -rf "$own_prefix"
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${DISPLAY:-}" ]; then
  . "$(dirname "$0")/xvfb.sh"
  start_xvfb 1280x1024x24 || exit 1
fi

if [ -z "${WINEPREFIX:-}" ]; then
  own_prefix=$(mktemp -d "${TMPDIR:-/tmp}/qv-wine.XXXXXX") || exit 1
  export WINEPREFIX="$own_prefix"
  if ! wineboot -i >/dev/null 2>&1; then
    echo "wine-run: could not create a Wine prefix" >&2
    exit 1
  fi
  wineserver -p
fi
wine "$@"
