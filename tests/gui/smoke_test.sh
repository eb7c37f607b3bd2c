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
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tickwise-smoke-XXXXXX")
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; sed 's/^/  stderr: /' "$work/err.log" | head -40; DISPLAY=$display xdotool search --name . getwindowname %@ 2>/dev/null | sed 's/^/  window: /'; exit 1; }

# A display of our own.
. "$(dirname "$0")/own_display.sh"
start_own_display "$work"

cp "$data/unsorted.dat" "$work/tickwise.dat"
printf '\0\1\0\0\0\0\0' >"$work/tickwise.ini" # autosort on load: the flag is set at start
# The toolkit's own threads defeat LeakSanitizer at exit in sanitizer builds;
# our code's leaks are the unit tests' concern.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export TICKWISE_DAT="$work/tickwise.dat" TICKWISE_INI="$work/tickwise.ini" TICKWISE_SOUND="wav:$work/tune.wav"
cd "$work"
"$tickwise" -e >"$work/out.log" 2>"$work/err.log" &
app=$!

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

main=$(timeout 20 bash -c "$(declare -f focus); focus TickWise") || fail "the main window did not appear"

# The help library may be missing or present; either way the program runs.
# A menu command: Help, through its mnemonic.
xdotool key alt+h
timeout 10 bash -c "until xdotool search --onlyvisible --name '^TickWise Help Window\$' >/dev/null 2>&1; do sleep 0.2; done" \
  || fail "Help did not open the help window"

# An accelerator: Shift+F3 is Save; its dialog stays open on Esc, and Cancel
# (Tab to it, Space) ends it without writing.
focus TickWise >/dev/null || fail "main window lost"
xdotool key shift+F3
save=$(timeout 10 bash -c "$(declare -f focus); focus 'File - Save'") || fail "Shift+F3 did not open the save dialog"
xdotool key Escape; sleep 0.5
gone "File - Save" && fail "Esc closed the save dialog"
xdotool key Tab space; sleep 0.5
timeout 5 bash -c "until ! xdotool search --onlyvisible --name '^File - Save\$' >/dev/null 2>&1; do sleep 0.2; done" \
  || fail "Cancel did not close the save dialog"
cmp -s "$data/unsorted.dat" "$work/tickwise.dat" || fail "a cancelled save wrote the data file"

# Closing with unsaved changes asks; Cancel keeps the window.
ask_close() {
  focus TickWise >/dev/null || fail "main window lost"
  # The system menu: its button at the left of the menu bar, then Close.
  xdotool mousemove --window "$main" 10 10 click 1; sleep 0.5
  xdotool key c; sleep 0.5
}
ask_close
sleep 0.5
xdotool key Escape; sleep 0.8
alive || fail "Cancel on \"Exit without saving?\" ended the program"
ask_close
sleep 0.5
xdotool key Return
for _ in $(seq 50); do alive || break; sleep 0.1; done
alive && fail "OK on \"Exit without saving?\" did not end the program"
wait "$app"; status=$?; app=
[ "$status" -eq 0 ] || fail "exit status $status"
cmp -s "$data/unsorted.dat" "$work/tickwise.dat" || fail "quitting without saving wrote the data file"

# The save accelerator sounded 523 Hz for 100 ms: 4800 samples.
size=$(stat -c %s "$work/tune.wav")
[ "$size" -eq $((44 + 4800 * 2)) ] || fail "the recording holds $(( (size - 44) / 2 )) samples, not one 100 ms tone"
echo "1 passed, 0 failed"
