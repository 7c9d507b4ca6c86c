#!/usr/bin/env bash
# Runs the tray tests on a display of their own: a fresh Xvfb, Wine's own tray
# window (with no tray host on the display, explorer shows one), and real pointer
# clicks and keys from xdotool that answer the steps the test prints
# ("qv-tray: STEP"). Everything here waits on events: the display accepting
# clients, the tray window being mapped, a line from the test. Xvfb always stops.
#
# Usage: with-tray-display.sh WINE_RUN TEST_EXE [ARGS...]
set -u
wine_run=$1
shift

. "$(dirname "$0")/../../scripts/xvfb.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-tray.XXXXXX") || exit 1
remove_at_exit "$work"
mkfifo "$work/out" || exit 1
start_xvfb 1024x768x24 || exit 1
# Wine names its tray window in the language of the locale.
export LC_ALL=C.UTF-8

# Sets x, y: the middle of the tray's first icon, the only one on this display.
find_icon() {
  local win
  win=$(timeout 30 xdotool search --sync --onlyvisible --name 'Wine System Tray' | head -n 1)
  [ -n "$win" ] || return 1
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$win")"
  x=$((X + HEIGHT / 2))
  y=$((Y + HEIGHT / 2))
}

drive() {
  local line menus=0 x="" y=""
  while IFS= read -r line; do
    line=${line%$'\r'}
    printf '%s\n' "$line"
    case $line in
      "qv-tray: ready")
        if ! find_icon; then
          echo "with-tray-display: no tray window was mapped" >&2
          continue
        fi
        xdotool mousemove "$x" "$y" click 1 click 2 click --repeat 2 --delay 80 1 click 3
        ;;
      "qv-tray: menu-open")
        menus=$((menus + 1))
        # The first menu is dismissed, the second one chooses.
        if [ "$menus" -eq 1 ]; then
          xdotool key Escape
        else
          xdotool key Down Down Down Return
        fi
        ;;
      "qv-tray: menu-closed")
        [ "$menus" -eq 1 ] && xdotool mousemove "$x" "$y" click 3
        ;;
    esac
  done
}

QV_TRAY_DRIVER=1 "$wine_run" "$@" >"$work/out" 2>&1 &
tests=$!
stop_at_exit "$tests"
drive <"$work/out"
wait "$tests"
