#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The watcher on a real (virtual) display: a box appears over the desktop at
# its event's second, not before; SIGTERM while it is open ends the watcher
# at once with status 0 and takes the box away; a display that goes away
# ends a watcher with status 0 too.
# usage: watch_test.sh TICKWISE
set -uo pipefail
tickwise=$1
# shellcheck source=tests/gui/lib.sh
. "$(dirname "$0")/lib.sh"
gui_setup watch Xvfb xdotool
start_display
# The toolkit's own threads defeat LeakSanitizer at exit in sanitizer builds.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export TZ=UTC TICKWISE_SOUND=none TICKWISE_DAT="$work/w.dat" TICKWISE_INI="$work/w.ini"
cd "$work" || exit 1
box() { [ -n "$(visible_window TickWise)" ]; }

# An event three seconds from now: nothing is due at the start.
due=$(($(date +%s) + 3))
printf '%s * * * 0 0 Meeting in room 4\n' "$(date -u -d "@$due" +'%-S %-M %-H')" >"$work/w.dat"
start_program watch "$tickwise" --watch
watcher=$pid
while [ "$(date +%s)" -lt $((due - 1)) ]; do
  box && fail "a box appeared before the event's second"
  alive "$watcher" || fail "the watcher ended before the event's second"
  sleep 0.2
done
window_id TickWise 15 >/dev/null
shown=$(date +%s.%N)
# The box's time includes the toolkit's first start, which a loaded machine
# stretched past 4 s; the watcher's own second is held to within a second
# by the watch mode's tests on the terminal.
awk -v s="$shown" -v d="$due" 'BEGIN { exit !(s >= d && s < d + 10) }' ||
  fail "the box appeared at $shown, not within 10 seconds after $due"
echo "box shown $(awk -v s="$shown" -v d="$due" 'BEGIN { printf "%.2f", s - d }') s after its second"

kill -TERM "$watcher"
wait_exit "$watcher" 5
[ "$status" = 0 ] || fail "SIGTERM during the box: the watcher's status is $status, not 0"
wait_gone TickWise 5

# The display goes away while a box is open.
printf '* * * * * * 0 0 Always due\n' >"$work/w.dat"
start_program watch "$tickwise" --watch
watcher=$pid
window_id TickWise 15 >/dev/null
stop_display
wait_exit "$watcher" 10
[ "$status" = 0 ] || fail "with its display gone the watcher's status is $status, not 0"
echo "PASS"
