#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The edit-mode window names itself to the desktop by the application's
# id, the one its menu entry has: as the class of WM_CLASS on X11 (read
# with xprop) and as the app id on Wayland (read from the protocol as the
# program speaks it, under a headless weston).
# usage: desktop_id_test.sh TICKWISE APP_ID
set -uo pipefail
tickwise=$1
app_id=$2
# shellcheck source=tests/gui/lib.sh
. "$(dirname "$0")/lib.sh"
gui_setup desktop-id Xvfb xdotool xprop weston

: >"$work/tickwise.dat"
printf '\0\0\0\0\0\0\0' >"$work/tickwise.ini"
# The toolkit's own threads defeat LeakSanitizer at exit in sanitizer builds.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# The program's state folder (kept edits, save copies), and the window
# manager's, are the test's own: no other test's leftovers meet this one.
export XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
export XDG_CONFIG_HOME="$work/config"
export TICKWISE_DAT="$work/tickwise.dat" TICKWISE_INI="$work/tickwise.ini" TICKWISE_SOUND=none
cd "$work" || exit 1

# X11.
start_display
start_program tickwise "$tickwise" -e
main=$(window_id TickWise) || exit 1
class=$(xprop -id "$main" WM_CLASS)
[ "$class" = "WM_CLASS(STRING) = \"tickwise\", \"$app_id\"" ] || fail "X11: $class"
kill "$pid"
wait_exit "$pid" 10
stop_display
unset DISPLAY

# Wayland.
start_program weston weston --backend=headless-backend.so --socket=tickwise-test --idle-time=0
wait_for 10 "weston's socket" test -S "$XDG_RUNTIME_DIR/tickwise-test"
WAYLAND_DISPLAY=tickwise-test QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client start_program wayland "$tickwise" -e
told() { grep -o 'xdg_toplevel@[0-9]*\.set_app_id("[^"]*")' "$work/wayland.err" | head -1; }
named() { [ -n "$(told)" ]; }
wait_for 20 "the window's app id in the Wayland protocol" named
[ "$(told | sed 's/.*set_app_id("\(.*\)")/\1/')" = "$app_id" ] || fail "Wayland: $(told)"
echo "1 passed, 0 failed"
