#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times check mode ("tickwise -c") as a whole process:
#   1. on a data file of 100 000 events of which none is due, with its peak
#      resident memory, against wc -l on the same file and remind(1) on the
#      same events as one-line reminders ("REM 25 Dec 1994 AT 09:30 +3 MSG
#      text", run as "remind -q FILE"), with the ratios;
#   2. its peak memory at 100 000, a million and ten million events
#      (MEMORY_EVENTS), which must not grow with the file;
#   3. on a small file with nothing due, against /bin/true.
#
# usage: scripts/bench_check_mode.sh [TICKWISE [GENERATOR]]
#   TICKWISE   the program to time (default build-bench/app/tickwise)
#   GENERATOR  tickwise_gen_data (default: bench/tickwise_gen_data in the
#              same build directory as TICKWISE)
# Environment: RUNS (timed runs per command, default 30), EVENTS (default
# 100000).
#
# Uses hyperfine when it is installed, else a loop timed with date; peak
# memory comes from GNU time (/usr/bin/time). Needs no root.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tickwise=${1:-$root/build-bench/app/tickwise}
[ -x "$tickwise" ] || { echo "bench_check_mode: no program at $tickwise" >&2; exit 2; }
tickwise=$(cd "$(dirname "$tickwise")" && pwd)/$(basename "$tickwise")
gen=${2:-$(dirname "$tickwise")/../bench/tickwise_gen_data}
[ -x "$gen" ] || {
    echo "bench_check_mode: no generator at $gen (configure with -DTICKWISE_BENCH=ON and build)" >&2
    exit 2
}
runs=${RUNS:-30}
events=${EVENTS:-100000}

work=$(mktemp -d "${TMPDIR:-/tmp}/tickwise-check-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$gen" --past --remind "$work/big.rem" "$events" "$work/big.dat"
"$gen" --past 10 "$work/small.dat"
printf '\0\0\0\0\0\0\0' >"$work/tickwise.ini"

export TICKWISE_INI="$work/tickwise.ini"
export TICKWISE_SOUND=none

# ms MEAN_SECONDS: the figure in milliseconds, one decimal.
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }

# mean_seconds COMMAND...: the mean wall time of one run, in seconds.
mean_seconds() {
    if command -v hyperfine >/dev/null; then
        hyperfine -N --warmup 3 --runs "$runs" --export-csv "$work/times.csv" "$*" </dev/null >/dev/null 2>&1 ||
            { echo "bench_check_mode: hyperfine failed on: $*" >&2; exit 1; }
        awk -F, 'NR == 2 { print $2 }' "$work/times.csv"
    else
        local i start end total=0
        for i in 1 2 3; do "$@" </dev/null >/dev/null 2>&1 || true; done
        for ((i = 0; i < runs; i++)); do
            start=$(date +%s%N)
            "$@" </dev/null >/dev/null 2>&1 || true
            end=$(date +%s%N)
            total=$((total + end - start))
        done
        awk -v t="$total" -v n="$runs" 'BEGIN { printf "%.6f\n", t / n / 1e9 }'
    fi
}

# peak_kb COMMAND...: the peak resident set size of one run, in kilobytes.
peak_kb() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -v -o "$work/time.txt" "$@" </dev/null >/dev/null 2>&1 || true
        awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt"
    else
        echo "?"
    fi
}

# verdict OK?: PASS or MISS.
verdict() { if [ "$1" -eq 1 ]; then echo PASS; else echo MISS; fi; }

# A run that shows boxes measures the boxes, not the check pass.
check_quiet() {
    local out
    out=$(TICKWISE_DAT="$1" "$tickwise" -c </dev/null 2>&1) || true
    if [ -n "$out" ]; then
        echo "bench_check_mode: warning: tickwise printed on $(basename "$1"):" >&2
        printf '%s\n' "$out" | head -5 >&2
    fi
}

timer=$(command -v hyperfine >/dev/null && echo "hyperfine, $runs runs" || echo "date loop, $runs runs")
echo "tickwise:  $tickwise"
echo "timing:    $timer; DISPLAY=${DISPLAY:-unset}"
echo "data file: $events events, none due, $(wc -c <"$work/big.dat") bytes"
echo

export TICKWISE_DAT="$work/big.dat"
check_quiet "$work/big.dat"
big=$(mean_seconds "$tickwise" -c)
big_kb=$(peak_kb "$tickwise" -c)
big_ms=$(ms "$big")
echo "check mode, $events events:  mean $big_ms ms, peak RSS $big_kb kB"

wc=$(mean_seconds wc -l "$work/big.dat")
wc_ratio=$(awk -v a="$big" -v b="$wc" 'BEGIN { printf "%.2f", a / b }')
echo "wc -l, the same file:  mean $(ms "$wc") ms"
echo "  tickwise / wc -l = $wc_ratio (target <= 2.5): $(verdict "$(awk -v r="$wc_ratio" 'BEGIN { print (r <= 2.5) }')")"

if command -v remind >/dev/null; then
    remind=$(mean_seconds remind -q "$work/big.rem")
    remind_kb=$(peak_kb remind -q "$work/big.rem")
    ratio=$(awk -v a="$big" -v b="$remind" 'BEGIN { printf "%.3f", a / b }')
    echo "remind -q, $events reminders:  mean $(ms "$remind") ms, peak RSS $remind_kb kB"
    echo "  tickwise / remind = $ratio (target <= 0.100): $(verdict "$(awk -v r="$ratio" 'BEGIN { print (r <= 0.1) }')")"
else
    echo "remind is not installed: no comparison (apt-get install remind)"
fi

# Peak memory of check mode as the file grows: it keeps only the due events.
if [ "$big_kb" != "?" ]; then
    echo "peak RSS of check mode by file length:"
    base_kb=
    for count in ${MEMORY_EVENTS:-100000 1000000 10000000}; do
        "$gen" --past "$count" "$work/mem.dat"
        kb=$(TICKWISE_DAT="$work/mem.dat" peak_kb "$tickwise" -c)
        [ -n "$base_kb" ] || base_kb=$kb
        echo "  $count events ($(wc -c <"$work/mem.dat") bytes): $kb kB, $((kb - base_kb)) kB above the first"
        rm -f "$work/mem.dat"
    done
    echo "  target: a million events at most 8 MB above 100 000"
fi

export TICKWISE_DAT="$work/small.dat"
check_quiet "$work/small.dat"
small=$(mean_seconds "$tickwise" -c)
small_kb=$(peak_kb "$tickwise" -c)
true_s=$(mean_seconds /bin/true)
echo "check mode, 10 events:  mean $(ms "$small") ms, peak RSS $small_kb kB"
echo "/bin/true:              mean $(ms "$true_s") ms"
echo "  overhead over /bin/true: $(awk -v a="$small" -v b="$true_s" 'BEGIN { printf "%.1f ms", (a - b) * 1000 }')"
