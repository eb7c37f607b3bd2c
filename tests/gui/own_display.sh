# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the Xvfb tests: start_own_display WORK starts an X server of
# the test's own, on a display number that Xvfb itself picks as free (so
# that two runs on one machine never meet), and sets DISPLAY, display and
# xvfb (its process id, for the test's cleanup).
# -noreset: by default the server starts over whenever its last client
# leaves, and drops every connection that is still in its handshake then;
# the program's display check (a connection that closes at once) and each
# short xdotool command would make the next client's connection fail now
# and then.
start_own_display() {
  local work=$1
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  exec 3>&-
  local _
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  display=":$(head -1 "$work/display")"
  export DISPLAY=$display
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}
