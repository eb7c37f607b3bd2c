#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Edit mode's windows inside small and scaled screens, under Xvfb without a
# window manager or with openbox: the main window at 2x on 1280x1024 and at
# 1.5x on 1024x600, and the main window and the Edit dialog with a 20-point
# desktop font (the GTK desktop's, through the toolkit's GTK theme) on
# 1024x600. Each window's frame, title bar and border included, lies inside
# the screen. With TICKWISE_SCREENSHOT_DIR set, the screen is saved there
# at each step.
# usage: screen_fit_test.sh TICKWISE [openbox]
set -uo pipefail
tickwise=$1
wm=${2:-}
# shellcheck source=tests/gui/lib.sh
. "$(dirname "$0")/lib.sh"
gui_setup screen-fit Xvfb xdotool xprop xwininfo ${wm:+"$wm"}
[ -e "$(qtpaths6 --plugin-dir 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)/platformthemes/libqgtk3.so" ] ||
  { echo "SKIP: the toolkit's GTK theme is not installed"; exit 77; }

line() { printf '   0   0   9  %2s   1  126    259200   0  %s\n' "$1" "$2"; }
for day in $(seq 1 28); do line "$day" "Event on January $day"; done >"$work/tickwise.dat"
printf '\0\0\0\0\0\0\0' >"$work/tickwise.ini"
# The toolkit's own threads defeat LeakSanitizer at exit in sanitizer builds.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# The program's state folder (kept edits, save copies), and the window
# manager's, are the test's own: no other test's leftovers meet this one.
export XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
export TICKWISE_DAT="$work/tickwise.dat" TICKWISE_INI="$work/tickwise.ini" TICKWISE_SOUND=none
# The GTK desktop's settings, read by the toolkit's GTK theme.
mkdir -p "$work/config/gtk-3.0"
export XDG_CONFIG_HOME="$work/config"
cd "$work" || exit 1

screenshot() {
  [ -n "${TICKWISE_SCREENSHOT_DIR:-}" ] || return 0
  xwd -root -silent | convert xwd:- "$TICKWISE_SCREENSHOT_DIR/$1${wm:+-$wm}.png" || fail "no screenshot $1"
}

# The frame of window $1 as "left top right bottom" (right and bottom one
# past the last pixel): the window's own area and the decoration the window
# manager put around it.
frame_of() {
  local info x y w h extents l=0 r=0 t=0 b=0
  info=$(xwininfo -id "$1")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  h=$(sed -n 's/.*Height: *//p' <<<"$info")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p')
  [ -n "$extents" ] && IFS=', ' read -r l r t b <<<"$extents"
  echo "$((x - l)) $((y - t)) $((x + w + r)) $((y + h + b))"
}
framed() { [ -z "$wm" ] || xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }

# Window $1 (its name) lies inside a screen of $2 x $3.
inside() {
  local id left top right bottom
  id=$(window_id "$1" 20 "$case") || exit 1
  wait_for 10 "the window manager to frame \"$1\"" framed "$id"
  read -r left top right bottom <<<"$(frame_of "$id")"
  if [ "$left" -lt 0 ] || [ "$top" -lt 0 ] || [ "$right" -gt "$2" ] || [ "$bottom" -gt "$3" ]; then
    fail "\"$1\" spans ($left, $top) to ($right, $bottom) on a screen of $2 x $3 ($case)"
  fi
  echo "$case: \"$1\" spans ($left, $top) to ($right, $bottom)"
}

keyboard_to() {
  if [ -n "$wm" ]; then
    focused=$(window_id "$1") || exit 1
    xdo windowactivate --sync "$focused"
    wait_for 10 "the window \"$1\" to have the keyboard" has_focus "$focused"
  else
    focus "$1"
  fi
}

# One screen: its size, the toolkit's scale and the desktop's font.
run_case() {
  local width=$1 height=$2 scale=$3 font=$4
  case="${width}x$height at ${scale}x, $font"
  printf '[Settings]\ngtk-font-name=%s\n' "$font" >"$work/config/gtk-3.0/settings.ini"
  gui_screen="${width}x${height}x24"
  start_display
  if [ -n "$wm" ]; then
    start_window_manager "$wm"
  fi
  QT_QPA_PLATFORMTHEME=gtk3 QT_SCALE_FACTOR=$scale start_program tickwise "$tickwise" -e
  app=$pid
  inside TickWise "$width" "$height"
  screenshot "main-${width}x$height-$scale"
  if [ "$5" = edit ]; then
    keyboard_to TickWise
    xdo key ctrl+a
    inside Edit "$width" "$height"
    screenshot "edit-${width}x$height-$scale"
    keyboard_to Edit
    xdo key Escape
    wait_gone Edit
  fi
  keyboard_to TickWise
  xdo key alt+F4
  wait_exit "$app" 10
  if [ -n "$wm" ]; then
    kill "$wm_pid"
    wait_exit "$wm_pid" 10
  fi
  stop_display
}

run_case 1280 1024 2 "DejaVu Sans 10" main
run_case 1024 600 1.5 "DejaVu Sans 10" main
run_case 1024 600 1 "DejaVu Sans 20" edit
echo "1 passed, 0 failed"
