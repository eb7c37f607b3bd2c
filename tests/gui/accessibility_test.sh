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
launcher=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb xdotool faketime dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$launcher" ] || { echo "SKIP: at-spi2-core is not installed"; exit 77; }
# The bindings come with the system's Python, which a python3 of one's own
# ahead on the PATH may not see.
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import pyatspi' 2>/dev/null; then python=$candidate; break; fi
done
[ -n "$python" ] || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tickwise-a11y-XXXXXX")
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cleanup() {
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own.
. "$(dirname "$0")/own_display.sh"
start_own_display "$work"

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
# The toolkit offers its accessibility tree without asking the desktop.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
cd "$work"

# Inside the private session: the accessibility bus, then the reader, which
# starts the program. Every wait of the reader has its own limit; this one
# covers the whole.
timeout 90 dbus-run-session -- bash -c '
  "$1" --launch-immediately >"$2/bus.log" 2>&1 &
  bus=$!
  "$3" "$4" "$2/expected.txt" "$2/err.log" -- faketime -f "@1996-01-10 12:00:00" "$5" -e
  status=$?
  kill "$bus" 2>/dev/null
  exit $status
' session "$launcher" "$work" "$python" "$here/accessibility_tree.py" "$tickwise" 2>"$work/session.log"
status=$?
if [ "$status" -ne 0 ]; then
  [ "$status" -eq 124 ] && echo "FAIL: timed out"
  sed 's/^/  stderr: /' "$work/err.log" 2>/dev/null | head -40
  grep -v 'Failed to set fd limit' "$work/session.log" | sed 's/^/  session: /' | head -40
  exit 1
fi
echo "1 passed, 0 failed"
