# Sourced, not run: the helpers a desktop of scripts/desktops may use (see scripts/test-desktops),
# for scripts/test-desktops and scripts/desktop-session, which source this file
# having set:
#
#   xtool            the path of kakemato-xtool
#   desktop_log      a function: the path of the log named $1
#   desktop_tell     true to print "pid P" for each process started
#
# Every process started is kept in pids, and stopped by desktop_stop.
# shellcheck shell=bash
pids=()
desktop_tell=${desktop_tell:-false}

desktop_keep() {
  pids+=("$1")
  if $desktop_tell; then echo "pid $1"; fi
}
spawn() {
  local log=$1
  shift
  "$@" >"$(desktop_log "$log")" 2>&1 </dev/null &
  desktop_keep $!
}
wait_wm() { "$xtool" wait-wm 60; }
wait_compositor() { "$xtool" wait-selection _NET_WM_CM_S0 60 && alive; }
# Whether everything the desktop started still runs.
alive() {
  local p
  for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null || return 1; done
}
session_bus() {
  eval "$(dbus-launch --sh-syntax)"
  desktop_keep "$DBUS_SESSION_BUS_PID"
}
desktop_stop() {
  local p i alive
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # Some (fluxbox) stay deaf to a polite request once their X server is going.
  for i in $(seq 50); do
    alive=false
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=true; done
    $alive || return 0
    sleep 0.1
  done
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
}
