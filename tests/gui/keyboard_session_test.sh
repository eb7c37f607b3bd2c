#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Edit mode as a keyboard user meets it, under Xvfb without a window
# manager or with openbox. With no pointer event at all: help opened from
# the main window and from the Edit dialog gives the keyboard back when it
# closes; Down and Enter change the first event to 54 Japanese characters
# typed, Ctrl+A adds one
# with a 120-byte Cyrillic text pasted, the Delete key deletes, Shift+F3
# saves and Alt+F4 quits. The saved file holds exactly what the message
# field showed (read from the field with Ctrl+A and Ctrl+C), and check mode
# reads it back the same. Then the mouse: a click after a command, with the
# pointer resting on a line, selects that line and not the one selected
# before.
# usage: keyboard_session_test.sh TICKWISE [openbox]
set -uo pipefail
tickwise=$1
wm=${2:-}
# shellcheck source=tests/gui/lib.sh
. "$(dirname "$0")/lib.sh"
gui_setup keyboard Xvfb xdotool xclip xprop xmodmap ${wm:+"$wm"}
export LC_ALL=C.UTF-8

# 54 characters of 3 bytes: 33 fit the message's 99 bytes. 120 bytes of
# Cyrillic (2 bytes a letter) and ASCII: its first 54 characters are 99.
japanese="予定表の確認と歯医者の予約を忘れないこと毎週金曜日の午後三時に会議室で打ち合わせをして資料を準備する明日まで"
cyrillic="Позвонить маме в воскресенье вечером и купить хлеба, молока, сыра."
if [ "${#japanese}" -ne 54 ] || [ "$(printf %s "$cyrillic" | wc -c)" -ne 120 ]; then fail "the test's own texts are wrong"; fi

# Every deadline a wildcard: each event is due, so check mode shows it.
line() { printf '   *   *   *   *   *   *    259200   0  %s\n' "$1"; }
{ line one; line two; line three; } >"$work/start.dat"
printf '\0\0\0\0\0\0\0' >"$work/tickwise.ini"
# The toolkit's own threads defeat LeakSanitizer at exit in sanitizer builds.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# The program's state folder (kept edits, save copies), and the window
# manager's, are the test's own: no other test's leftovers meet this one.
export XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
export XDG_CONFIG_HOME="$work/config"
export TICKWISE_DAT="$work/tickwise.dat" TICKWISE_INI="$work/tickwise.ini" TICKWISE_SOUND="wav:$work/tones.wav"
cd "$work" || exit 1

start_display
if [ -n "$wm" ]; then
  start_window_manager "$wm"
fi
# xdotool types a character that the keyboard map lacks by binding it to a
# spare key just before it presses the key, and the toolkit can read the
# press before the new binding: under load a character went missing now and
# then. So each character of the text gets a key of its own before the
# program starts: the keys that have nothing, then those from 150 up (media
# keys that nothing here presses), never a modifier.
bind_characters() {
  local text=$1 modifiers codes=() code char i n=0 map=""
  local -A bound=()
  modifiers=" $(xmodmap -pm | grep -o '(0x[0-9a-f]*)' | tr -d '()' | while read -r hex; do printf '%d ' "$hex"; done)"
  while read -r code; do
    [[ $modifiers == *" $code "* ]] || codes+=("$code")
  done < <(xmodmap -pke | awk '$1 == "keycode" && NF == 3 { print $2 }'; xmodmap -pke | awk '$1 == "keycode" && NF > 3 && $2 >= 150 { print $2 }')
  for ((i = 0; i < ${#text}; i++)); do
    char=${text:i:1}
    [ -n "${bound[$char]:-}" ] && continue
    [ "$n" -lt "${#codes[@]}" ] || fail "no spare key left for \"$char\""
    bound[$char]=${codes[n]}
    map+=$(printf 'keycode %d = U%04X U%04X\n' "${codes[n]}" "'$char" "'$char")$'\n'
    n=$((n + 1))
  done
  printf '%s' "$map" | xmodmap - || fail "xmodmap did not take the spare keys"
}
bind_characters "$japanese"

# The pointer out of the way, before the program starts: nothing in the
# session moves it.
xdo mousemove 1023 767

# Gives the window named $1 the keyboard: the window manager's way when
# there is one, else the layer's own.
keyboard_to() {
  echo "$(date +%T.%N) the keyboard to \"$1\"" >>"$work/steps.err"
  if [ -n "$wm" ]; then
    focused=$(window_id "$1" 20 "for $wm to activate") || exit 1
    xdo windowactivate --sync "$focused"
    wait_for 10 "the window \"$1\" to have the keyboard" has_focus "$focused"
  else
    focus "$1"
  fi
}
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
clipboard_is() { [ "$(clipboard)" = "$1" ]; }
# What the focused message field shows, through the clipboard.
field_text() {
  local _
  xdo key ctrl+a ctrl+c
  for _ in $(seq 50); do clipboard_is "$1" && return 0; sleep 0.1; done
  fail "the field shows \"$(clipboard)\", not \"$1\""
}
edit_dialog_message() {
  window_id Edit >/dev/null || exit 1
  keyboard_to Edit
  # The dialog opens on the deadline's hour; ten tabs lead to the message.
  for _ in $(seq 10); do xdo key Tab; done
}
close_edit_with() {
  xdo key "$1"
  wait_gone Edit
}
save_and_quit() {
  keyboard_to TickWise
  xdo key shift+F3
  window_id 'File - Save' >/dev/null || exit 1
  keyboard_to 'File - Save'
  xdo key Return
  wait_gone 'File - Save'
  keyboard_to TickWise
  xdo key alt+F4
  wait_exit "$app" 10
  [ "$status" -eq 0 ] || fail "edit mode ended with status $status"
}
messages() { grep -v '^#' "$work/tickwise.dat" | sed -E 's/^( +[^ ]+){8}  //'; }

# --- The keyboard alone -------------------------------------------------------
cp "$work/start.dat" "$work/tickwise.dat"
start_program tickwise "$tickwise" -e
app=$pid
keyboard_to TickWise

# Help from the keyboard, from the main window and from a dialog: closing
# the help window with Esc gives the keyboard back to where it was.
help_and_back() {
  local from
  from=$(window_id "$1") || exit 1
  xdo key "$2"
  window_id 'TickWise Help Window' >/dev/null || exit 1
  keyboard_to 'TickWise Help Window'
  xdo key Escape
  wait_gone 'TickWise Help Window'
  wait_for 10 "the keyboard back on \"$1\" after help" has_focus "$from"
}
help_and_back TickWise alt+h

# Down boxes the top line; Enter opens Change on it.
xdo key Down Return
window_id Edit >/dev/null || exit 1
keyboard_to Edit
help_and_back Edit F1
edit_dialog_message
xdo type --delay 20 "$japanese"
shown_japanese=${japanese:0:33}
field_text "$shown_japanese"
close_edit_with Return

# Ctrl+A adds after the boxed line; the Cyrillic text comes by the clipboard.
keyboard_to TickWise
xdo key ctrl+a
edit_dialog_message
printf %s "$cyrillic" | xclip -selection clipboard
wait_for 5 "the Cyrillic text on the clipboard" clipboard_is "$cyrillic"
xdo key ctrl+v
shown_cyrillic=${cyrillic:0:54}
field_text "$shown_cyrillic"
close_edit_with Return

# Down twice reaches "two"; the Delete key deletes it.
keyboard_to TickWise
xdo key Down Down Delete
save_and_quit
expected=$(printf '%s\n' "$shown_japanese" "$shown_cyrillic" three)
[ "$(messages)" = "$expected" ] || fail "the saved messages are:
$(messages)
not:
$expected"

# Check mode reads the file back as the field showed it.
env -u DISPLAY "$tickwise" -c </dev/null >"$work/check.out" 2>"$work/check.err" || fail "check mode failed"
grep -Fxq "$shown_japanese" "$work/check.out" || fail "check mode did not read back the Japanese text"
grep -Fxq "$shown_cyrillic" "$work/check.out" || fail "check mode did not read back the Cyrillic text"

# --- A click after a command ----------------------------------------------------
cp "$work/start.dat" "$work/tickwise.dat"
start_program tickwise "$tickwise" -e
app=$pid
main=$(window_id TickWise) || exit 1
keyboard_to TickWise

# Where the list ends: a click below the last line beeps (the tone lands in
# the recording), a click on a line or on the empty menu bar does not. The
# clicks are far enough apart in time never to make a double click.
x=350 # right of the menus, left of Help
recorded() { stat -c %s "$work/tones.wav" 2>/dev/null || echo 0; }
beeps_at() {
  local before
  before=$(recorded)
  xdo mousemove --window "$main" "$x" "$1" click 1
  sleep 0.6 # a tone that does not come cannot be waited for
  [ "$(recorded)" -gt "$before" ]
}
lo=2 hi=470
beeps_at "$lo" && fail "a click on the menu bar beeped"
beeps_at "$hi" || fail "a click below the list did not beep"
while [ $((hi - lo)) -gt 1 ]; do
  mid=$(((lo + hi) / 2))
  if beeps_at "$mid"; then hi=$mid; else lo=$mid; fi
done
three_y=$((hi - 2))

# "one" boxed from the keyboard, the pointer resting on "three", Ctrl+A
# and Esc, then a click where the pointer is.
keyboard_to TickWise
xdo key Up Up Up
xdo mousemove --window "$main" "$x" "$three_y"
xdo key ctrl+a
window_id Edit >/dev/null || exit 1
keyboard_to Edit
close_edit_with Escape
keyboard_to TickWise
xdo click 1
xdo key Delete
save_and_quit
expected=$(printf '%s\n' one two)
[ "$(messages)" = "$expected" ] || fail "after the click on \"three\" and Delete the file holds:
$(messages)"
echo "1 passed, 0 failed"
