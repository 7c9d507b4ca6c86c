# Sourced by scripts that need a private X screen. start_xvfb WxHxD starts Xvfb on a
# free display, waits until it accepts clients (it writes its display number then),
# exports DISPLAY and sets xvfb_pid; the caller stops it.
start_xvfb() {
  _qv_fifo=$(mktemp -u "${TMPDIR:-/tmp}/qv-xvfb.XXXXXX") || return 1
  mkfifo "$_qv_fifo" || return 1
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$_qv_fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  _qv_display=
  read -r _qv_display <"$_qv_fifo"
  rm -f "$_qv_fifo"
  if [ -z "$_qv_display" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$_qv_display"
}
