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

# For scripts that own what they start: stop_at_exit PID... stops each process and
# waits for it when the script ends, however it ends, the last registered first, then
# the Xvfb start_xvfb started; remove_at_exit PATH... removes what the script made.
_qv_started=()
_qv_made=()
_qv_clean_up() {
  local i
  for ((i = ${#_qv_started[@]} - 1; i >= 0; i--)); do
    kill "${_qv_started[i]}" 2>/dev/null
    wait "${_qv_started[i]}" 2>/dev/null
  done
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "${_qv_made[@]}"
}
_qv_trap() {
  trap _qv_clean_up EXIT
  trap 'exit 130' INT TERM
}
stop_at_exit() {
  _qv_started+=("$@")
  _qv_trap
}
remove_at_exit() {
  _qv_made+=("$@")
  _qv_trap
}
