#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Drives the real edit-mode window under Xvfb with xdotool, as a user would:
# Help from the menu bar, Save by its accelerator (cancelled in the save
# dialog), then closing with unsaved changes: Cancel keeps the window, OK
# ends the program without writing the data file.
# usage: smoke_test.sh TICKWISE DATA_DIR
set -uo pipefail
tickwise=$1
data=$2
# shellcheck source=tests/gui/lib.sh
. "$(dirname "$0")/lib.sh"
gui_setup smoke Xvfb xdotool
start_display

cp "$data/unsorted.dat" "$work/tickwise.dat"
printf '\0\1\0\0\0\0\0' >"$work/tickwise.ini" # autosort on load: the flag is set at start
# The toolkit's own threads defeat LeakSanitizer at exit in sanitizer builds;
# our code's leaks are the unit tests' concern.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export TICKWISE_DAT="$work/tickwise.dat" TICKWISE_INI="$work/tickwise.ini" TICKWISE_SOUND="wav:$work/tune.wav"
cd "$work" || exit 1
start_program tickwise "$tickwise" -e
app=$pid

focus TickWise
main=$focused

# The help library may be missing or present; either way the program runs.
# A menu command: Help, through its mnemonic.
xdo key alt+h
window_id "TickWise Help Window" 10 >/dev/null

# An accelerator: Shift+F3 is Save; its dialog stays open on Esc (for the
# second that it is given to close), and Cancel (Tab to it, Space) ends it
# without writing.
focus TickWise
xdo key shift+F3
focus "File - Save"
xdo key Escape
for _ in $(seq 10); do
  no_window "File - Save" && fail "Esc closed the save dialog"
  sleep 0.1
done
xdo key Tab space
wait_gone "File - Save"
cmp -s "$data/unsorted.dat" "$work/tickwise.dat" || fail "a cancelled save wrote the data file"

# Closing with unsaved changes asks; Cancel keeps the window (the second
# question shows that the program is still there to ask it). The question's
# box is the other visible window named TickWise.
other_box() {
  local id
  for id in $(xdo search --onlyvisible --name '^TickWise$'); do
    [ "$id" != "$main" ] && { echo "$id"; return 0; }
  done
  return 1
}
windows() { xdo search --onlyvisible --classname . | wc -l; }
more_windows_than() { [ "$(windows)" -gt "$1" ]; }
ask_close() {
  local before
  focus TickWise
  # The system menu: its button at the left of the menu bar, then Close.
  before=$(windows)
  xdo mousemove --window "$main" 10 10 click 1
  wait_for 10 "the system menu to open" more_windows_than "$before"
  xdo key c
  wait_for 10 "the question \"Exit without saving?\"" other_box >/dev/null
  box=$(other_box)
  xdo windowfocus "$box"
  wait_for 10 "the question to have the keyboard" has_focus "$box"
}
ask_close
xdo key Escape
no_other_box() { ! other_box >/dev/null; }
wait_for 10 "the question to go after Esc" no_other_box
alive "$app" || fail "Cancel on \"Exit without saving?\" ended the program"
ask_close
xdo key Return
wait_exit "$app" 10
[ "$status" -eq 0 ] || fail "exit status $status"
cmp -s "$data/unsorted.dat" "$work/tickwise.dat" || fail "quitting without saving wrote the data file"

# The save accelerator sounded 523 Hz for 100 ms: 4800 samples.
size=$(stat -c %s "$work/tune.wav")
[ "$size" -eq $((44 + 4800 * 2)) ] || fail "the recording holds $(( (size - 44) / 2 )) samples, not one 100 ms tone"
echo "1 passed, 0 failed"
