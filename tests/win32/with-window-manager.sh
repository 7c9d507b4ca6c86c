#!/usr/bin/env bash
# Runs tests on a display of their own with a window manager (openbox): Wine keeps
# a window maximised only while the window manager says it is. Waits on events
# only: the display accepting clients, openbox running its start-up command.
# Xvfb and openbox always stop.
#
# Usage: with-window-manager.sh WINE_RUN TEST_EXE [ARGS...]
set -u
wine_run=$1
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-wm.XXXXXX") || exit 1
xvfb_pid=""
wm_pid=""
cleanup() {
  if [ -n "$wm_pid" ]; then
    kill "$wm_pid" 2>/dev/null
    wait "$wm_pid" 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkfifo "$work/ready" || exit 1
. "$(dirname "$0")/../../scripts/xvfb.sh"
start_xvfb 1280x1024x24 || exit 1
openbox --sm-disable --startup "sh -c 'echo ready >\"$work/ready\"'" >/dev/null 2>&1 &
wm_pid=$!
if ! read -r _ <"$work/ready"; then
  echo "with-window-manager: openbox did not start" >&2
  exit 1
fi

QV_WINDOW_MANAGER=1 "$wine_run" "$@"
