#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The watcher as a whole process on a data file of 100 000 everyday events
# (EVENTS): its resident memory once its first pass is over and it sleeps,
# against check mode's peak on the same file (target: within 4 MB), and the
# CPU time of one pass of the real program (the first one, and one after the
# file was touched), from /proc.
#
# usage: bench/watch_memory.sh [TICKWISE [GENERATOR]]
#   TICKWISE   the program (default build-bench/app/tickwise)
#   GENERATOR  tickwise_gen_data (default: bench/tickwise_gen_data beside it)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tickwise=${1:-$root/build-bench/app/tickwise}
[ -x "$tickwise" ] || { echo "watch_memory: no program at $tickwise" >&2; exit 2; }
gen=${2:-$(dirname "$tickwise")/../bench/tickwise_gen_data}
[ -x "$gen" ] || { echo "watch_memory: no generator at $gen (configure with -DTICKWISE_BENCH=ON)" >&2; exit 2; }
events=${EVENTS:-100000}

work=$(mktemp -d "${TMPDIR:-/tmp}/tickwise-watch-XXXXXX")
pid=""
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"
"$gen" "$events" "$work/big.dat"
printf '\0\0\0\0\0\0\0' >"$work/tickwise.ini"
export TICKWISE_DAT=$work/big.dat TICKWISE_INI=$work/tickwise.ini TICKWISE_SOUND=none
export XDG_RUNTIME_DIR=$work/runtime

# Check mode's peak on the same file, boxes to a file as on the terminal path.
/usr/bin/time -v -o "$work/time.txt" "$tickwise" -c </dev/null >"$work/check.out" 2>/dev/null
check_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
boxes=$(grep -c '^TickWise$' "$work/check.out" || true)

# ticks PID: the user and system CPU time of the process, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# asleep PID: true while the watcher waits in poll().
asleep() { [ "$(cat "/proc/$1/wchan" 2>/dev/null)" = do_sys_poll ]; }
wait_asleep() {
    local _
    for _ in $(seq 300); do
        asleep "$1" && return 0
        sleep 0.1
    done
    echo "watch_memory: the watcher did not go to sleep" >&2
    exit 1
}
field_kb() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"; }

"$tickwise" --watch </dev/null >"$work/watch.out" 2>"$work/watch.err" &
pid=$!
wait_asleep "$pid"
first=$(ticks "$pid")
rss_kb=$(field_kb "$pid" VmRSS)
hwm_kb=$(field_kb "$pid" VmHWM)
touch "$TICKWISE_DAT"
# The change settles for 0.3 s before the pass: wait for it to start and end.
for _ in $(seq 50); do [ "$(ticks "$pid")" != "$first" ] && break; sleep 0.05; done
wait_asleep "$pid"
second=$(($(ticks "$pid") - first))
hz=$(getconf CLK_TCK)
watch_boxes=$(grep -c '^TickWise$' "$work/watch.out" || true)

echo "events: $events (everyday mix), due now: $boxes; load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "check mode peak RSS:                 $check_kb kB"
echo "watcher RSS asleep after its pass:   $rss_kb kB (peak $hwm_kb kB)"
echo "difference:                          $((rss_kb - check_kb)) kB (target: within 4096 kB)"
echo "CPU of start-up and the first pass:  $(awk -v t="$first" -v h="$hz" 'BEGIN { printf "%.0f", t * 1000 / h }') ms"
echo "CPU of a pass after a touch:         $(awk -v t="$second" -v h="$hz" 'BEGIN { printf "%.0f", t * 1000 / h }') ms"
echo "boxes the watcher showed:            $watch_boxes (the first pass's; a touched file with unchanged events shows none)"
