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
# Where the list's lines are, and which one is selected, the program tells
# through its accessibility tree (list_lines.py beside this script reads it).
# usage: edit_session_test.sh TICKWISE DATA_DIR
set -uo pipefail
tickwise=$(realpath "$1")
data=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
# shellcheck source=tests/gui/lib.sh
. "$here/lib.sh"
gui_setup session Xvfb xdotool faketime
start_display
start_accessibility_bus

cp "$data/session.dat" "$work/tickwise.dat"
printf '\0\0\0\0\0\0\0' >"$work/tickwise.ini" # every option off: no sorting, no backup
# The toolkit's own threads defeat LeakSanitizer at exit in sanitizer builds,
# and the clock library is preloaded ahead of the sanitizer's runtime.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
export TICKWISE_DAT="$work/tickwise.dat" TICKWISE_INI="$work/tickwise.ini" TICKWISE_SOUND="wav:$work/tune.wav"
# Wednesday 10 January 1996, noon, with the clock running on from there; the
# toolkit's timers keep the real monotonic clock.
export TZ=UTC FAKETIME_DONT_FAKE_MONOTONIC=1
cd "$work" || exit 1
start_app() {
  start_program tickwise faketime -f "@1996-01-10 12:00:00" "$tickwise" -e
  app=$pid
  focus TickWise
  main=$focused
}

x=350 # right of the menus, left of Help
# lines COUNT [SELECTED]: waits until the list shows COUNT lines (and line
# SELECTED alone is selected), and sets top and height from them.
lines() {
  local where
  where=$("$python" "$here/list_lines.py" "$@" 2>>"$work/list_lines.err") || fail "the list is not as expected"
  read -r top height <<<"$where"
}
# click_line N COUNT: a click on line N of COUNT, which selects it.
click_line() {
  focus TickWise
  xdo mousemove --window "$main" "$x" $((top + $1 * height + height / 2)) click 1
  lines "$2" "$1"
}
windows() { xdo search --onlyvisible --classname . | wc -l; }
more_windows_than() { [ "$(windows)" -gt "$1" ]; }
# A command from a menu of the menu bar (or the system menu's button at its
# left), by its mnemonic once the menu shows.
menu_command() {
  local before
  focus TickWise
  before=$(windows)
  case $1 in
    system) xdo mousemove --window "$main" 10 10 click 1 ;;
    *) xdo key "alt+$1" ;;
  esac
  wait_for 10 "the menu \"$1\" to open" more_windows_than "$before"
  xdo key "$2"
}
# edit_with KEYS...: in the Edit dialog that has just opened, KEYS, ending
# with the one that closes it.
edit_with() {
  focus Edit
  xdo key "$@"
  wait_gone Edit
}

start_app
lines 3

# Add: with the last line selected, Ctrl+A appends. The dialog opens on the
# deadline's hour; ten tabs lead to the message.
click_line 2 3
xdo key ctrl+a
focus Edit
for _ in $(seq 10); do xdo key Tab; done
xdo type --delay 20 "Renew passport"
edit_with Return
lines 4

# Change: the second line, one hour later with the Up key in the hour field.
click_line 1 4
xdo key ctrl+e
edit_with Up Return

# Delete: the first line, from the Edit menu by its mnemonics.
click_line 0 4
menu_command e d
lines 3

# Save: Shift+F3, then Enter for Save in the confirmation.
save() {
  focus TickWise
  xdo key shift+F3
  focus 'File - Save'
  xdo key Return
  wait_gone 'File - Save'
  no_window TickWise && fail "the main window closed"
}
save

# Quit through the system menu: nothing is unsaved, so nothing asks.
quit() {
  menu_command system c
  wait_exit "$app" 10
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
lines 3

# Change without touching anything: Ctrl+E on the first and last lines, a
# double click on the middle one.
for n in 0 2; do
  click_line "$n" 3
  xdo key ctrl+e
  edit_with Return
done
focus TickWise
xdo mousemove --window "$main" "$x" $((top + height + height / 2)) click --repeat 2 --delay 80 1
edit_with Return

save
quit
cmp "$work/before.dat" "$work/tickwise.dat" || {
  diff "$work/before.dat" "$work/tickwise.dat" | sed 's/^/  /'
  fail "an untouched Change altered the saved data file"
}
echo "1 passed, 0 failed"
