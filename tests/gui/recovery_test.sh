#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Unsaved edits survive a kill: edit mode with unsaved changes (an autosort
# on load) is sent SIGTERM, SIGHUP or SIGINT; it ends by that signal, the
# data file untouched, the list kept in the state folder. The next start on
# the same data file asks: OK loads the kept list as unsaved changes (a
# save then writes it, and nothing stays kept), Cancel removes it. With
# nothing unsaved a signal keeps nothing.
# usage: recovery_test.sh TICKWISE DATA_DIR
set -uo pipefail
tickwise=$1
data=$2
# shellcheck source=tests/gui/lib.sh
. "$(dirname "$0")/lib.sh"
gui_setup recovery Xvfb xdotool
start_display

export XDG_STATE_HOME="$work/state"
printf '\0\1\0\0\0\0\0' >"$work/sort.ini" # autosort on load: unsaved at start
printf '\0\0\0\0\0\0\0' >"$work/plain.ini"
# The toolkit's own threads defeat LeakSanitizer at exit in sanitizer builds.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export TICKWISE_DAT="$work/tickwise.dat" TICKWISE_SOUND=none
kept_dir="$XDG_STATE_HOME/tickwise"
cd "$work" || exit 1

# Edit mode with the options file $1. A script's background commands
# ignore SIGINT; the program gets it back as a terminal's Ctrl+C gives it.
start() {
  TICKWISE_INI="$work/$1" start_program tickwise env --default-signal=INT "$tickwise" -e
}
kept() { find "$kept_dir" -name 'recovery-*.dat' 2>/dev/null; }
nothing_kept() { [ -z "$(kept)" ]; }
saved_as_kept() { cmp -s "$work/kept-list.dat" "$work/tickwise.dat"; }
# The question and the main window share their name: true once the window
# with id $1 has left the screen.
id_gone() { ! xdo search --onlyvisible --name '^TickWise$' | grep -qx "$1"; }

# Each signal keeps the unsaved list and ends the program by that signal.
for signal in TERM HUP INT; do
  rm -rf "$XDG_STATE_HOME"
  cp "$data/unsorted.dat" "$work/tickwise.dat"
  start sort.ini
  window_id TickWise >/dev/null
  kill "-$signal" "$pid"
  wait_exit "$pid" 10
  number=$(kill -l "$signal")
  [ "$status" -eq $((128 + number)) ] || fail "SIG$signal: status $status, not $((128 + number))"
  cmp -s "$data/unsorted.dat" "$work/tickwise.dat" || fail "SIG$signal: the data file was written"
  file=$(kept)
  if [ -z "$file" ] || [ "$(echo "$file" | wc -l)" -ne 1 ]; then fail "SIG$signal: kept files: '$file'"; fi
  grep -qxF "# Unsaved edits of $work/tickwise.dat, kept when TickWise was told to end" "$file" \
    || fail "SIG$signal: the kept file does not name the data file"
  [ "$(grep -vc '^#' "$file")" -eq "$(grep -vc '^#' "$data/unsorted.dat")" ] \
    || fail "SIG$signal: the kept file does not hold every event"
done

# A signal while a dialog is open (the Edit dialog of Add After) keeps the
# list as well: it reaches the program inside the dialog's own loop.
rm -rf "$XDG_STATE_HOME"
cp "$data/unsorted.dat" "$work/tickwise.dat"
start sort.ini
focus TickWise
xdo key ctrl+a
window_id Edit >/dev/null
kill -TERM "$pid"
wait_exit "$pid" 10
[ "$status" -eq 143 ] || fail "SIGTERM in a dialog: status $status"
[ -n "$(kept)" ] || fail "SIGTERM in a dialog kept nothing"
[ "$(grep -vc '^#' "$(kept)")" -eq "$(grep -vc '^#' "$data/unsorted.dat")" ] \
  || fail "SIGTERM in Add After's dialog kept the event not yet added"
cmp -s "$data/unsorted.dat" "$work/tickwise.dat" || fail "SIGTERM in a dialog wrote the data file"

# OK at the next start (without autosort) loads the kept, sorted list; it
# is unsaved, so Save writes it, and once saved nothing is kept.
tail -n +2 "$(kept)" >"$work/kept-list.dat"
cmp -s "$work/kept-list.dat" "$work/tickwise.dat" && fail "the kept list is the data file's own"
start plain.ini
focus TickWise # the question comes before the main window
question=$focused
xdo key Return
wait_for 10 "OK to close the question" id_gone "$question"
focus TickWise
xdo key shift+F3
focus "File - Save"
xdo key Return
wait_for 10 "the save to write the kept list" saved_as_kept
wait_for 10 "the kept list to go once saved" nothing_kept
kill -TERM "$pid"
wait_exit "$pid" 10
nothing_kept || fail "SIGTERM with nothing unsaved kept a file"

# Cancel removes the kept list and leaves the data file's own, with nothing
# unsaved: Alt+F4 ends the program without a question.
cp "$data/unsorted.dat" "$work/tickwise.dat"
start sort.ini
window_id TickWise >/dev/null
kill -TERM "$pid"
wait_exit "$pid" 10
[ -n "$(kept)" ] || fail "SIGTERM kept nothing"
start plain.ini
focus TickWise
question=$focused
xdo key Escape
wait_for 10 "Cancel to remove the kept list" nothing_kept
wait_for 10 "Cancel to close the question" id_gone "$question"
focus TickWise
xdo key alt+F4
wait_exit "$pid" 10
[ "$status" -eq 0 ] || fail "closing after Cancel: status $status"
cmp -s "$data/unsorted.dat" "$work/tickwise.dat" || fail "Cancel wrote the data file"
echo "recovery: every case passed"
