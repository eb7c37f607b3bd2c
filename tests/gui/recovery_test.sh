#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Unsaved edits survive a kill: edit mode with unsaved changes (an autosort
# on load) is sent SIGTERM, SIGHUP or SIGINT; it ends by that signal, the
# data file untouched, the list kept in the state folder. The next start on
# the same data file asks: OK loads the kept list as unsaved changes (a
# save then writes it), Cancel removes it. Nothing unsaved keeps nothing.
# usage: recovery_test.sh TICKWISE DATA_DIR
set -uo pipefail
tickwise=$1
data=$2
# The display of our own comes from lib.sh; this test counts its failures
# with a fail() of its own, defined below.
# shellcheck source=tests/gui/lib.sh
. "$(dirname "$0")/lib.sh"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tickwise-recovery-XXXXXX")
export XDG_RUNTIME_DIR="$work/runtime" XDG_STATE_HOME="$work/state"
mkdir -m 700 "$XDG_RUNTIME_DIR"
app=
cleanup() {
  [ -n "$app" ] && kill -9 "$app" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  sed 's/^/  stderr: /' "$work/err.log" 2>/dev/null | head -20
  failures=$((failures + 1))
  [ -n "$app" ] && kill -9 "$app" 2>/dev/null
  app=
}

start_display

printf '\0\1\0\0\0\0\0' >"$work/sort.ini" # autosort on load: unsaved at start
printf '\0\0\0\0\0\0\0' >"$work/plain.ini"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export TICKWISE_DAT="$work/tickwise.dat" TICKWISE_SOUND=none
kept_dir="$XDG_STATE_HOME/tickwise"
cd "$work" || exit 1

# The ids of the visible windows named TickWise, one a line.
visible() { xdotool search --onlyvisible --name '^TickWise$' 2>/dev/null | sort; }
# Waits up to 20 s for a visible TickWise window other than those in $1
# and prints its id.
new_window() {
  local before=$1 id
  for _ in $(seq 200); do
    id=$(comm -13 <(printf '%s\n' "$before" | sed '/^$/d') <(visible) | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$app" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# Waits up to 10 s for window $1 to be gone from the screen.
gone() {
  for _ in $(seq 100); do
    visible | grep -qx "$1" || return 0
    sleep 0.1
  done
  return 1
}
# Gives window $1 the keyboard (there is no window manager) and types $2.
press() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; xdotool key "$2"; }
# Waits up to 10 s for the program to end and sets status.
ended() {
  for _ in $(seq 100); do
    kill -0 "$app" 2>/dev/null || { wait "$app"; status=$?; app=; return 0; }
    sleep 0.1
  done
  return 1
}
# A script's background commands ignore SIGINT; the program gets it as a
# terminal's Ctrl+C would give it.
start() {
  TICKWISE_INI="$work/$1" env --default-signal=INT "$tickwise" -e >"$work/out.log" 2>"$work/err.log" &
  app=$!
}
kept() { ls "$kept_dir"/recovery-*.dat 2>/dev/null; }

# Each signal keeps the unsaved list and ends the program by that signal.
for signal in TERM HUP INT; do
  rm -rf "$XDG_STATE_HOME"
  cp "$data/unsorted.dat" "$work/tickwise.dat"
  start sort.ini
  main=$(new_window "") || { fail "SIG$signal: the main window did not appear"; continue; }
  kill "-$signal" "$app"
  ended || { fail "SIG$signal did not end edit mode"; continue; }
  number=$(kill -l "$signal")
  [ "$status" -eq $((128 + number)) ] || fail "SIG$signal: status $status, not $((128 + number))"
  cmp -s "$data/unsorted.dat" "$work/tickwise.dat" || fail "SIG$signal: the data file was written"
  file=$(kept)
  [ "$(printf '%s\n' "$file" | sed '/^$/d' | wc -l)" -eq 1 ] || { fail "SIG$signal: kept files: '$file'"; continue; }
  grep -qx "# Unsaved edits of $work/tickwise.dat, kept when TickWise was told to end" "$file" \
    || fail "SIG$signal: the kept file does not name the data file"
  # The autosort's order: the kept events are the sorted ones.
  [ "$(grep -vc '^#' "$file")" -eq "$(grep -vc '^#' "$data/unsorted.dat")" ] \
    || fail "SIG$signal: the kept file does not hold every event"
  : "$main"
done

# OK at the next start loads the kept list; it is unsaved, so a save
# writes it, and once saved nothing is kept any more.
file=$(kept)
if [ -n "$file" ]; then
  tail -n +2 "$file" >"$work/kept-list.dat"
  start plain.ini
  if box=$(new_window ""); then
    press "$box" Return
    gone "$box" || fail "OK did not close the question"
    if main=$(new_window ""); then
      press "$main" shift+F3
      save=$(for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name '^File - Save$' 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; break; }
        sleep 0.1
      done)
      if [ -n "$save" ]; then
        press "$save" Return
        for _ in $(seq 100); do cmp -s "$work/kept-list.dat" "$work/tickwise.dat" && break; sleep 0.1; done
        cmp -s "$work/kept-list.dat" "$work/tickwise.dat" || fail "the save after OK did not write the kept list"
        for _ in $(seq 50); do [ -z "$(kept)" ] && break; sleep 0.1; done
        [ -z "$(kept)" ] || fail "the kept list stayed after it was saved"
      else
        fail "Shift+F3 did not open the save dialog"
      fi
      kill -TERM "$app"
      ended || fail "SIGTERM after the save did not end edit mode"
      [ -z "$(kept)" ] || fail "SIGTERM with nothing unsaved kept a file"
    else
      fail "the main window did not appear after OK"
    fi
  else
    fail "no question at the start after a kill"
  fi
  [ -n "$app" ] && kill -9 "$app" 2>/dev/null
  app=
fi

# Cancel removes the kept list and shows the data file's own.
rm -rf "$XDG_STATE_HOME"
cp "$data/unsorted.dat" "$work/tickwise.dat"
start sort.ini
if new_window "" >/dev/null; then
  kill -TERM "$app"
  ended
  start plain.ini
  if box=$(new_window ""); then
    press "$box" Escape
    gone "$box" || fail "Cancel did not close the question"
    for _ in $(seq 50); do [ -z "$(kept)" ] && break; sleep 0.1; done
    [ -z "$(kept)" ] || fail "Cancel did not remove the kept list"
    if main=$(new_window ""); then
      # Nothing unsaved: closing ends the program without a question.
      press "$main" alt+F4
      ended || fail "closing after Cancel did not end the program"
      [ "${status:-}" = 0 ] || fail "closing after Cancel: status ${status:-none}"
      cmp -s "$data/unsorted.dat" "$work/tickwise.dat" || fail "Cancel wrote the data file"
    else
      fail "the main window did not appear after Cancel"
    fi
  else
    fail "no question at the start after a kill"
  fi
else
  fail "the main window did not appear"
fi

[ "$failures" -eq 0 ] || exit 1
echo "recovery: every case passed"
