#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The watcher on a real (virtual) display: a box appears over the desktop at
# its event's second; SIGTERM while it is open ends the watcher at once with
# status 0 and takes the box away; a display that goes away ends a watcher
# with status 0 too. Every wait is bounded and says what it waited for.
# usage: watch_test.sh TICKWISE
set -uo pipefail
tickwise=$1
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tickwise-watch-XXXXXX")
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cleanup() {
  [ -n "${app:-}" ] && kill -9 "$app" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; sed 's/^/  stderr: /' "$work/err.log" 2>/dev/null | head -20; exit 1; }

# shellcheck source=tests/gui/own_display.sh
. "$(dirname "$0")/own_display.sh"
start_own_display "$work"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export TZ=UTC TICKWISE_SOUND=none TICKWISE_DAT="$work/w.dat" TICKWISE_INI="$work/w.ini"
cd "$work" || exit 1

# Sets status to the watcher's once it has ended, waiting up to $1
# seconds; to "running" when it has not.
status_within() {
  local _
  status=running
  for _ in $(seq $(($1 * 10))); do
    if ! kill -0 "$app" 2>/dev/null; then
      wait "$app"
      status=$?
      return
    fi
    sleep 0.1
  done
}
box_shown() { xdotool search --onlyvisible --name '^TickWise$' >/dev/null 2>&1; }

# An event three seconds from now, on the desktop's clock.
due=$(($(date +%s) + 3))
printf '%s * * * 0 0 Meeting in room 4\n' "$(date -u -d "@$due" +'%-S %-M %-H')" >"$work/w.dat"
"$tickwise" --watch >"$work/out.log" 2>"$work/err.log" &
app=$!
# Nothing is due at the start: no box until the event's second.
sleep_until=$((due - 1))
while [ "$(date +%s)" -lt "$sleep_until" ]; do
  box_shown && fail "a box appeared before the event's second"
  sleep 0.2
done
timeout 15 xdotool search --sync --onlyvisible --name '^TickWise$' >/dev/null 2>&1 ||
  fail "no box within 15 seconds of the event's second"
shown=$(date +%s.%N)
awk -v s="$shown" -v d="$due" 'BEGIN { exit !(s >= d && s < d + 3) }' ||
  fail "the box appeared at $shown, not within 3 seconds after $due"
echo "box shown $(awk -v s="$shown" -v d="$due" 'BEGIN { printf "%.2f", s - d }') s after its second"

kill -TERM "$app"
status_within 5
[ "$status" = 0 ] || fail "SIGTERM during the box: the watcher's status is $status, not 0"
app=""
timeout 5 bash -c "while xdotool search --onlyvisible --name '^TickWise\$' >/dev/null 2>&1; do sleep 0.1; done" ||
  fail "the box stayed after the watcher ended"

# The display goes away while a box is open.
printf '* * * * * * 0 0 Always due\n' >"$work/w.dat"
"$tickwise" --watch >"$work/out.log" 2>"$work/err.log" &
app=$!
timeout 15 xdotool search --sync --onlyvisible --name '^TickWise$' >/dev/null 2>&1 || fail "no box for the due event"
kill "$xvfb"
xvfb=""
status_within 10
[ "$status" = 0 ] || fail "with its display gone the watcher's status is $status, not 0"
app=""
echo "PASS"
