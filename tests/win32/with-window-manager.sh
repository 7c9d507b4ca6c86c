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

. "$(dirname "$0")/../../scripts/xvfb.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-wm.XXXXXX") || exit 1
remove_at_exit "$work"
mkfifo "$work/ready" || exit 1
start_xvfb 1280x1024x24 || exit 1
openbox --sm-disable --startup "sh -c 'echo ready >\"$work/ready\"'" >/dev/null 2>&1 &
stop_at_exit $!
if ! read -r _ <"$work/ready"; then
  echo "with-window-manager: openbox did not start" >&2
  exit 1
fi

QV_WINDOW_MANAGER=1 "$wine_run" "$@"
