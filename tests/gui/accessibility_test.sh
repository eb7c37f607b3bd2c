#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a screen reader finds in the real program under Xvfb: a private
# session bus and accessibility bus, the program in edit mode on a data
# file of twelve events under a fixed clock, and accessibility_tree.py
# beside this script reading it through AT-SPI while xdotool drives it.
# usage: accessibility_test.sh TICKWISE
set -uo pipefail
tickwise=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
# shellcheck source=tests/gui/lib.sh
. "$here/lib.sh"
gui_setup a11y Xvfb xdotool faketime
start_display
start_accessibility_bus

# Twelve events in the days after the clock's day, none due, and the
# lines the list shows for them, in file order (no sorting).
{
  echo "# Twelve events a screen reader reads."
  for i in $(seq 12); do
    printf '   0  %2d  %2d  %2d   2   96    259200   %d  Event number %d\n' $((i * 4)) $((8 + i % 10)) "$i" $((i % 3)) "$i"
  done
} >"$work/tickwise.dat"
for i in $(seq 12); do
  printf '[02/%02d/96, %02d:%02d:00, 259200, %d, Event number %d\n' "$i" $((8 + i % 10)) $((i * 4)) $((i % 3)) "$i"
done >"$work/expected.txt"
printf '\0\0\0\0\0\0\0' >"$work/tickwise.ini" # every option off
# The toolkit's own threads defeat LeakSanitizer at exit in sanitizer builds,
# and the clock library is preloaded ahead of the sanitizer's runtime.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
export TICKWISE_DAT="$work/tickwise.dat" TICKWISE_INI="$work/tickwise.ini" TICKWISE_SOUND=none
# Wednesday 10 January 1996, noon; the toolkit's timers keep the real
# monotonic clock.
export TZ=UTC FAKETIME_DONT_FAKE_MONOTONIC=1
cd "$work" || exit 1

# The reader starts the program; every wait of the reader has its own
# limit, and this one covers the whole.
timeout 90 "$python" "$here/accessibility_tree.py" "$work/expected.txt" "$work/tickwise.err" \
  -- faketime -f "@1996-01-10 12:00:00" "$tickwise" -e >"$work/reader.out" 2>"$work/reader.err"
status=$?
cat "$work/reader.out"
[ "$status" -eq 124 ] && fail "the reader timed out"
[ "$status" -eq 0 ] || fail "the reader found the program's tree wanting"
echo "1 passed, 0 failed"
