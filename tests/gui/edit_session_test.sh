#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One editing session with the real program under Xvfb, driven with xdotool
# as a user would: add an event with Ctrl+A and the edit dialog, change one
# with a click and Ctrl+E, delete one with a click and Edit -> Delete, save
# with Shift+F3, and quit, which asks nothing after the save. The data file
# must then hold exactly the expected bytes. The clock is fixed with
# faketime, since a new event's deadline is today's day and month.
# A second run opens a file of events whose values the dialog's lists lack
# (years of 1985, 1990 and 2100, minute 37, a 60-day and a "*" warning, song
# 14), presses Change on each without touching anything, once by Ctrl+E and
# once by a double click, and saves: the file must come back byte for byte.
# usage: edit_session_test.sh TICKWISE DATA_DIR
set -uo pipefail
tickwise=$(realpath "$1")
data=$(realpath "$2")
for tool in Xvfb xdotool faketime; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tickwise-session-XXXXXX")
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  {
    echo "FAIL: $*"
    sed 's/^/  stderr: /' "$work/err.log" | head -40
    DISPLAY=$display xdotool search --name . getwindowname %@ 2>/dev/null | sed 's/^/  window: /'
  } >&2
  exit 1
}

# A display of our own.
. "$(dirname "$0")/own_display.sh"
start_own_display "$work"

cp "$data/session.dat" "$work/tickwise.dat"
printf '\0\0\0\0\0\0\0' >"$work/tickwise.ini" # every option off: no sorting, no backup
# The toolkit's own threads defeat LeakSanitizer at exit in sanitizer builds,
# and the clock library is preloaded ahead of the sanitizer's runtime.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
export TICKWISE_DAT="$work/tickwise.dat" TICKWISE_INI="$work/tickwise.ini" TICKWISE_SOUND="wav:$work/tune.wav"
# Wednesday 10 January 1996, noon, with the clock running on from there; the
# toolkit's timers keep the real monotonic clock.
export TZ=UTC FAKETIME_DONT_FAKE_MONOTONIC=1
cd "$work"
start_app() {
  faketime -f "@1996-01-10 12:00:00" "$tickwise" -e >"$work/out.log" 2>"$work/err.log" &
  app=$!
}
start_app

# Waits for a window with exactly this name and gives it the focus (there
# is no window manager to do that).
focus() {
  local id
  id=$(xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
  [ -n "$id" ] || return 1
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  sleep 0.3
  echo "$id"
}
gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
alive() { kill -0 "$app" 2>/dev/null; }
wait_gone() {
  timeout 10 bash -c "until ! xdotool search --onlyvisible --name '^$1\$' >/dev/null 2>&1; do sleep 0.2; done"
}
main_focus() { focus TickWise >/dev/null || fail "main window lost"; }

wait_main() {
  main=$(timeout 20 bash -c "$(declare -f focus); focus TickWise") || fail "the main window did not appear"
}
wait_main

# Where the lines are. A click below the last line beeps (the tone lands in
# the recording) and a click on a line or on the empty menu bar does not,
# so the first beeping height is the bottom of the list. With the list's
# bottom at two lengths the line height and the list's top follow. The
# clicks are far enough apart in time never to make a double click.
x=350 # right of the menus, left of Help: a click on the bar there does nothing
recorded() { stat -c %s "$work/tune.wav"; }
beeps_at() {
  local before
  before=$(recorded)
  xdotool mousemove --window "$main" "$x" "$1" click 1
  sleep 0.6
  [ "$(recorded)" -gt "$before" ]
}
list_bottom() {
  local lo=2 hi=470 mid
  beeps_at "$lo" && fail "a click on the menu bar beeped"
  beeps_at "$hi" || fail "a click below the list did not beep"
  while [ $((hi - lo)) -gt 1 ]; do
    mid=$(((lo + hi) / 2))
    if beeps_at "$mid"; then hi=$mid; else lo=$mid; fi
  done
  echo "$hi"
}
click_line() {
  main_focus
  xdotool mousemove --window "$main" "$x" $((top + $1 * height + height / 2)) click 1
  sleep 0.6
}

main_focus
bottom3=$(list_bottom) || exit 1

# Add: with the last line selected, Ctrl+A appends. The dialog opens on the
# deadline's hour; ten tabs lead to the message.
main_focus
xdotool mousemove --window "$main" "$x" $((bottom3 - 2)) click 1
sleep 0.6
xdotool key ctrl+a
focus Edit >/dev/null || fail "Ctrl+A did not open the edit dialog"
for _ in $(seq 10); do xdotool key Tab; done
xdotool type --delay 50 "Renew passport"
xdotool key Return
wait_gone Edit || fail "Enter did not close the edit dialog"

main_focus
bottom4=$(list_bottom) || exit 1
height=$((bottom4 - bottom3))
top=$((bottom3 - 3 * height))
[ "$height" -gt 4 ] && [ "$top" -ge 0 ] || fail "no list line found (bottoms $bottom3 and $bottom4)"

# Change: the second line, one hour later with the Up key in the hour field.
click_line 1
xdotool key ctrl+e
focus Edit >/dev/null || fail "Ctrl+E did not open the edit dialog"
xdotool key Up Return
wait_gone Edit || fail "Enter did not close the edit dialog"

# Delete: the first line, from the Edit menu by its mnemonics.
click_line 0
xdotool key alt+e
sleep 0.5
xdotool key d
sleep 0.5

# Save: Shift+F3, then Enter for Save in the confirmation.
save() {
  main_focus
  xdotool key shift+F3
  focus 'File - Save' >/dev/null || fail "Shift+F3 did not open the save dialog"
  xdotool key Return
  wait_gone 'File - Save' || fail "Enter did not close the save dialog"
  gone "TickWise" && fail "the main window closed"
}
save

# Quit through the system menu: nothing is unsaved, so nothing asks.
quit() {
  main_focus
  xdotool mousemove --window "$main" 10 10 click 1
  sleep 0.5
  xdotool key c
  for _ in $(seq 50); do alive || break; sleep 0.1; done
  alive && fail "closing after the save did not end the program (did it ask?)"
  wait "$app"; status=$?; app=
  [ "$status" -eq 0 ] || fail "exit status $status"
}
quit

cmp "$data/session.expected" "$work/tickwise.dat" || {
  diff "$data/session.expected" "$work/tickwise.dat" | sed 's/^/  /'
  fail "the saved data file differs from session.expected"
}

# The second run. The file is written as the program writes it (its own
# header, then each field right-aligned), so that an untouched save gives
# it back unchanged.
{
  grep '^#' "$data/session.expected"
  line() { printf '  %2s  %2s  %2s  %2s  %2s  %2s  %8s  %2s  %s\n' "$@"; }
  line 0 0 12 4 7 85 259200 0 "Reunion of 1985"
  line 59 37 9 1 1 90 5184000 14 "Sixty days ahead, song 14"
  line '*' '*' '*' 24 12 200 '*' 2 "Christmas Eve 2100"
} >"$work/tickwise.dat"
cp "$work/tickwise.dat" "$work/before.dat"
start_app
wait_main

# Change without touching anything: Ctrl+E on the first and last lines, a
# double click on the middle one.
for n in 0 2; do
  click_line "$n"
  xdotool key ctrl+e
  focus Edit >/dev/null || fail "Ctrl+E did not open the edit dialog on line $n"
  xdotool key Return
  wait_gone Edit || fail "Enter did not close the edit dialog on line $n"
done
main_focus
xdotool mousemove --window "$main" "$x" $((top + height + height / 2)) click --repeat 2 --delay 80 1
focus Edit >/dev/null || fail "a double click did not open the edit dialog"
xdotool key Return
wait_gone Edit || fail "Enter did not close the edit dialog after the double click"

save
quit
cmp "$work/before.dat" "$work/tickwise.dat" || {
  diff "$work/before.dat" "$work/tickwise.dat" | sed 's/^/  /'
  fail "an untouched Change altered the saved data file"
}
echo "1 passed, 0 failed"
