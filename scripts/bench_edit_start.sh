#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Edit mode's start against the least Qt Widgets program (one window of the
# same size, shown), both started alternately on one Xvfb server of our
# own and timed by tickwise_first_paint to the server's map event and the
# first drawing into the window. Prints the medians and their ratio, then
# edit mode's time on a large file.
#
# usage: scripts/bench_edit_start.sh [BENCH_BUILD_DIR]
#   BENCH_BUILD_DIR: a build configured with -DTICKWISE_BENCH=ON
#   (default build-bench). RUNS (default 40) rounds of runs; BIG (default
#   1000000) events in the large file, 0 to leave it out; BASELINE, another
#   tickwise (an older build, say) started in the same rounds, for a
#   before-and-after in one run.
#   SESSION_BUS=1: both programs run under a session bus of their own, as
#   on a desktop; without it there is none, and each program's first
#   connection looks for one by starting dbus-launch.
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
runs=${RUNS:-40}
big=${BIG:-1000000}
baseline=${BASELINE:-}
session_bus=${SESSION_BUS:-0}
tickwise=$build/app/tickwise
minimal=$build/bench/tickwise_minimal_qt_window
timer=$build/bench/tickwise_first_paint
gen=$build/bench/tickwise_gen_data
for f in "$tickwise" "$minimal" "$timer" "$gen" ${baseline:+"$baseline"}; do
  [ -x "$f" ] || { echo "missing $f: configure with -DTICKWISE_BENCH=ON and build" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tickwise-edit-start-XXXXXX")
xvfb=
bus=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  [ -n "$bus" ] && kill "$bus" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# -noreset: a server that starts over when its last client leaves drops
# the next one that connects meanwhile.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/runtime" XDG_STATE_HOME="$work/state"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
if [ "$session_bus" = 1 ]; then
  command -v dbus-daemon >/dev/null || { echo "SESSION_BUS=1 needs dbus-daemon" >&2; exit 1; }
  dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus-address" 4>"$work/bus-pid"
  bus=$(cat "$work/bus-pid")
  DBUS_SESSION_BUS_ADDRESS=$(cat "$work/bus-address")
  export DBUS_SESSION_BUS_ADDRESS
fi

"$gen" 20 "$work/small.dat" >/dev/null
printf '\0\0\0\0\0\0\0' >"$work/zero.ini"
export TICKWISE_INI="$work/zero.ini" TICKWISE_SOUND=none
cd "$work"

# One timed start: "map_us paint_us" appended to FILE.
timed() {
  local file=$1
  shift
  "$timer" "$@" >>"$file"
}

# One start of side $1 (edit, minimal or baseline), timed into its file.
run_side() {
  case $1 in
    edit) TICKWISE_DAT="$work/small.dat" timed "$work/edit.txt" "$tickwise" -e ;;
    baseline) TICKWISE_DAT="$work/small.dat" timed "$work/baseline.txt" "$baseline" -e ;;
    minimal) timed "$work/minimal.txt" "$minimal" ;;
  esac
}
sides=(minimal edit)
[ -n "$baseline" ] && sides+=(baseline)
# The first start of each warms the caches; it is not counted.
for side in "${sides[@]}"; do
  run_side "$side"
  : >"$work/$side.txt"
done
for i in $(seq "$runs"); do
  # Each round starts with another side, so that none always follows the
  # same one.
  for j in $(seq 0 $((${#sides[@]} - 1))); do
    run_side "${sides[$(((i + j) % ${#sides[@]}))]}"
  done
done

# The median of column COLUMN of FILE, in milliseconds.
median() {
  sort -n -k"$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m / 1000 }'
}
# The spread of column COLUMN of FILE: the first and third quartile, in ms.
quartiles() {
  sort -n -k"$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
    printf "%.1f-%.1f", v[int((NR + 3) / 4)] / 1000, v[int((3 * NR + 3) / 4)] / 1000 }'
}

echo "load before the runs: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; $runs runs each;" \
  "$([ -n "$bus" ] && echo "a session bus of their own" || echo "no session bus")"
printf '%-34s %12s %12s %16s\n' "" "map (ms)" "paint (ms)" "paint quartiles"
for side in "${sides[@]}"; do
  case $side in
    minimal) label="minimal Qt window" ;;
    edit) label="tickwise -e, 20 events" ;;
    baseline) label="baseline tickwise -e, 20 events" ;;
  esac
  printf '%-34s %12s %12s %16s\n' "$label" "$(median "$work/$side.txt" 1)" "$(median "$work/$side.txt" 2)" \
    "$(quartiles "$work/$side.txt" 2)"
done
awk -v e="$(median "$work/edit.txt" 2)" -v m="$(median "$work/minimal.txt" 2)" \
  'BEGIN { printf "ratio of medians to the first painted window: %.2f\n", e / m }'
if [ -n "$baseline" ]; then
  awk -v e="$(median "$work/baseline.txt" 2)" -v m="$(median "$work/minimal.txt" 2)" \
    'BEGIN { printf "the baseline'"'"'s ratio in the same run: %.2f\n", e / m }'
fi

if [ "$big" -gt 0 ]; then
  "$gen" "$big" "$work/big.dat" >/dev/null
  : >"$work/big.txt"
  TICKWISE_DAT="$work/big.dat" timed /dev/null "$tickwise" -e
  for _ in $(seq 9); do
    TICKWISE_DAT="$work/big.dat" timed "$work/big.txt" "$tickwise" -e
  done
  printf '%-34s %12s %12s %16s\n' "tickwise -e, $big events" "$(median "$work/big.txt" 1)" \
    "$(median "$work/big.txt" 2)" "$(quartiles "$work/big.txt" 2)"
  if [ -n "$baseline" ]; then
    : >"$work/big-baseline.txt"
    for _ in $(seq 9); do
      TICKWISE_DAT="$work/big.dat" timed "$work/big-baseline.txt" "$baseline" -e
    done
    printf '%-34s %12s %12s %16s\n' "baseline, $big events" "$(median "$work/big-baseline.txt" 1)" \
      "$(median "$work/big-baseline.txt" 2)" "$(quartiles "$work/big-baseline.txt" 2)"
  fi
fi
