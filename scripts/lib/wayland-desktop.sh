# Sourced by the desktops scripts/desktops/wayland-*: a compositor started
# headless in a private runtime folder, with Xwayland, whose X display the
# game joins.
#
# Each such file sets packages=(...) and defines start and stop (also as
# desktop_start and desktop_stop, kind=own); start exports DISPLAY (the
# compositor's Xwayland), WAYLAND_DISPLAY and XDG_RUNTIME_DIR, and
# shot FILE.png writes what the compositor shows, where it can.

# A private runtime folder and socket; the compositor's log goes to $wl_dir/log.
wayland_prepare() {
  wl_dir=$(mktemp -d /tmp/kakemato-wayland.XXXXXX)
  chmod 700 "$wl_dir"
  export XDG_RUNTIME_DIR=$wl_dir WAYLAND_DISPLAY=wayland-kakemato
  # A compositor running inside another session would open a window there instead.
  unset DISPLAY
  wl_pid=
}

# Starts "$@" in the background in a process group of its own, which stop
# ends whole (the compositor, its Xwayland, its helpers); its output goes to the log.
wayland_run() {
  setsid "$@" >"$wl_dir/log" 2>&1 </dev/null &
  wl_pid=$!
}

# Waits up to $1 seconds for the display named in $wl_dir/display (written by
# the compositor's start-up command, or taken from its log) to answer X.
wayland_wait_x() {
  local deadline=$((SECONDS + $1)) number=
  while [ $SECONDS -lt $deadline ]; do
    if ! kill -0 "$wl_pid" 2>/dev/null; then
      echo "desktop: the compositor stopped:" >&2
      tail -20 "$wl_dir/log" >&2
      return 1
    fi
    [ -s "$wl_dir/display" ] && number=$(tr -d '\n' <"$wl_dir/display")
    if [ -n "$number" ] && DISPLAY=$number xdpyinfo >/dev/null 2>&1; then
      export DISPLAY=$number
      return 0
    fi
    sleep 0.2
  done
  echo "desktop: no Xwayland answered in $1 s:" >&2
  tail -20 "$wl_dir/log" >&2
  return 1
}

wayland_stop() {
  if [ -n "${wl_pid:-}" ]; then
    kill -- "-$wl_pid" 2>/dev/null || true
    local i
    for i in $(seq 50); do kill -0 -- "-$wl_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 -- "-$wl_pid" 2>/dev/null || true
    wait "$wl_pid" 2>/dev/null || true
  fi
  [ -n "${wl_dir:-}" ] && rm -rf "$wl_dir"
  wl_pid= wl_dir=
}
