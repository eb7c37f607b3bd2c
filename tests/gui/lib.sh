# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2034 # the variables set here are for the tests
# What every Xvfb test needs, sourced by each: a work folder and a display
# of the test's own, the programs it starts (ended at exit, whatever
# happens), waits that ask with a bound and say what they waited for, and a
# failure that shows the logs: the programs' standard error, Xvfb's log,
# xdotool's complaints and the windows on the display.
#
#   gui_setup NAME TOOL...  skip (status 77) unless every TOOL is installed;
#                           make $work, a private XDG_RUNTIME_DIR, the traps
#   start_display           an X server of our own, its screen $gui_screen
#                           (WIDTHxHEIGHTxDEPTH, 1024x768x24 unless set):
#                           sets DISPLAY and xvfb
#   stop_display            ends it (for a test of a display going away)
#   start_window_manager WM  openbox on the display, once it has finished
#                           starting; sets wm_pid
#   start_program NAME CMD  CMD in the background, its output in
#                           $work/NAME.out and $work/NAME.err; sets pid
#   fail MESSAGE            print FAIL: MESSAGE and the logs, exit 1
#   wait_for SECONDS WHAT CMD...  ask CMD every 0.1 s until it succeeds;
#                           fail "... waiting for WHAT" after SECONDS
#   window_id NAME [SECONDS]  print the id of the visible window named
#                           exactly NAME, once there is one
#   focus NAME              raise that window and give it the keyboard, and
#                           wait until it has it (no window manager does it
#                           for us); sets focused to its id
#   wait_gone NAME [SECONDS]  wait until no visible window has that name
#   wait_exit PID SECONDS   wait until PID has ended; sets status (its exit
#                           status) or fails
#   xdo ARGS...             xdotool, its complaints kept for a failure
#   start_accessibility_bus a private session bus and accessibility bus,
#                           and the toolkit told to offer its tree there;
#                           sets python to an interpreter with pyatspi
#                           (skips without them)

gui_pids=()
xvfb=
display=

gui_setup() {
  local name=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  work=$(mktemp -d "${TMPDIR:-/tmp}/tickwise-$name-XXXXXX")
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  : >"$work/xdotool.log"
  trap gui_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# Ends what the test started: each program with SIGTERM (a faketime wrapper
# killed with SIGKILL would leave its shared memory behind), then SIGKILL
# for one that is still there after two seconds; then the display.
gui_cleanup() {
  local pid _
  for pid in "${gui_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${gui_pids[@]}"; do
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  stop_display
  rm -rf "$work"
}

gui_forget() {
  local pid kept=()
  for pid in "${gui_pids[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  gui_pids=("${kept[@]}")
}

# xdotool with its complaints kept: a failed search or focus shows why.
xdo() {
  xdotool "$@" 2>>"$work/xdotool.log"
}

start_accessibility_bus() {
  local launcher=/usr/libexec/at-spi-bus-launcher candidate bus
  command -v dbus-daemon >/dev/null || { echo "SKIP: dbus-daemon is not installed"; exit 77; }
  [ -x "$launcher" ] || { echo "SKIP: at-spi2-core is not installed"; exit 77; }
  # The bindings come with the system's Python, which a python3 of one's
  # own ahead on the PATH may not see.
  python=
  for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import pyatspi' 2>/dev/null; then python=$candidate; break; fi
  done
  [ -n "$python" ] || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }
  bus=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 2>"$work/dbus.err") ||
    fail "the session bus did not start"
  DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | head -1)
  export DBUS_SESSION_BUS_ADDRESS
  gui_pids+=("$(echo "$bus" | sed -n 2p)")
  start_program at-spi "$launcher" --launch-immediately
  # The toolkit offers its accessibility tree without asking the desktop.
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

fail() {
  local log
  {
    echo "FAIL: $*"
    for log in "$work"/*.err; do
      [ -s "$log" ] && grep -v 'Failed to set fd limit' "$log" | sed "s/^/  $(basename "$log" .err) stderr: /" "$log" | tail -40
    done
    [ -s "$work/xdotool.log" ] && sed 's/^/  xdotool: /' "$work/xdotool.log" | tail -20
    if [ -n "$display" ]; then
      [ -s "$work/xvfb.log" ] && sed 's/^/  Xvfb: /' "$work/xvfb.log" | tail -40
      DISPLAY=$display xdotool search --name . getwindowname %@ 2>/dev/null | sed 's/^/  window: /'
    fi
  } >&2
  exit 1
}

wait_for() {
  local seconds=$1 what=$2 _
  shift 2
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  "$@" || fail "timed out after $seconds s waiting for $what"
}

# -noreset: by default the server starts over whenever its last client
# leaves, and drops every connection that is still in its handshake then;
# the program's display check (a connection that closes at once) and each
# short xdotool command would make the next client's connection fail now
# and then. -displayfd: the server picks a free display number itself (so
# that two tests on one machine never meet) and writes it once it listens.
start_display() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "${gui_screen:-1024x768x24}" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  exec 3>&-
  wait_for 10 "Xvfb to name its display" test -s "$work/display"
  display=":$(head -1 "$work/display")"
  export DISPLAY=$display
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  wait_for 10 "the X server on $display to answer" xdo getmouselocation >/dev/null
}

stop_display() {
  [ -n "$xvfb" ] || return 0
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=
}

# Openbox names itself on the screen (_NET_SUPPORTING_WM_CHECK) before it
# has finished starting, and a window mapped in between was seen never to be
# managed or shown; --startup runs a command once it has.
start_window_manager() {
  rm -f "$work/wm.ready"
  start_program "$1" "$1" --startup "touch $work/wm.ready"
  wm_pid=$pid
  wait_for 10 "$1 to finish starting" test -e "$work/wm.ready"
}

start_program() {
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  gui_pids+=("$pid")
}

# The first visible window named exactly $1, or nothing. A search can fail
# while windows come and go; it is asked again.
visible_window() {
  xdo search --onlyvisible --name "^$1\$" | head -1
}

# The id of the visible window named $1, waited for up to $2 seconds
# (default 20). When none comes, the windows of that name are described
# (mapped or not, where, and what the window manager made of them) before
# the test fails, $3 (if given) saying what the window was wanted for.
window_id() {
  local name=$1 seconds=${2:-20} id any _
  for _ in $(seq $((seconds * 10))); do
    id=$(visible_window "$name")
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  for any in $(xdo search --name "^$name\$"); do
    { xwininfo -id "$any" | grep -E 'Map State|geometry'
      xprop -id "$any" WM_STATE _NET_WM_STATE _NET_WM_DESKTOP WM_CLASS; } >>"$work/windows.err" 2>&1
  done
  xprop -root _NET_CURRENT_DESKTOP _NET_CLIENT_LIST >>"$work/windows.err" 2>&1
  fail "timed out after $seconds s waiting for the window \"$name\"${3:+ ($3)}"
}

has_focus() { [ "$(xdo getwindowfocus)" = "$1" ]; }

focus() {
  focused=$(window_id "$1") || exit 1
  xdo windowraise "$focused"
  xdo windowfocus "$focused"
  wait_for 10 "the window \"$1\" to have the keyboard" has_focus "$focused"
}

no_window() { [ -z "$(visible_window "$1")" ]; }

wait_gone() {
  wait_for "${2:-10}" "the window \"$1\" to go" no_window "$1"
}

alive() { kill -0 "$1" 2>/dev/null; }
process_ended() { ! alive "$1"; }

wait_exit() {
  wait_for "$2" "process $1 to end" process_ended "$1"
  wait "$1"
  status=$?
  gui_forget "$1"
}
