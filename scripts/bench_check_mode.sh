#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times check mode ("tickwise -c") as a whole process:
#   1. on a data file of 100 000 events of which none is due, against wc -l
#      on the same file, side by side in one run, pinned with taskset to 1,
#      2 and all of the processors this script may use (or the counts given
#      with --cores), with the ratio and its target for each;
#   2. the same against remind(1) on the same events as one-line reminders
#      ("REM 25 Dec 1994 AT 09:30 +3 MSG text", run as "remind -q FILE");
#   3. its peak memory at 100 000, a million and ten million events
#      (MEMORY_EVENTS), which must not grow with the file;
#   4. on a small file with nothing due, against /bin/true, and what it
#      costs over /bin/true: the median of the differences of runs paired
#      one by one, the two interleaved.
#
# usage: scripts/bench_check_mode.sh [--cores N]... [TICKWISE [GENERATOR]]
#   --cores N  time on the first N usable processors ("all": unpinned); may
#              be given more than once; default: 1, 2 and all
#   TICKWISE   the program to time (default build-bench/app/tickwise)
#   GENERATOR  tickwise_gen_data (default: bench/tickwise_gen_data in the
#              same build directory as TICKWISE)
# Environment: RUNS (timed runs per command, default 30), EVENTS (default
# 100000), PAIRS (the paired runs of the small file and /bin/true, default
# 500).
#
# Uses hyperfine when it is installed, else a loop that runs the two
# commands of a comparison in turn, timed with the shell's own clock
# (EPOCHREALTIME, no process started for it); the figures are medians.
# Peak memory comes from GNU time (/usr/bin/time). The load average is
# printed before and after: on a busy machine the times, and the ratios of
# the runs on several processors most, are worth little. Needs no root.
set -euo pipefail

cores=()
while [ $# -gt 0 ]; do
    case $1 in
    --cores)
        if [ $# -lt 2 ] || { [ "$2" != all ] && ! [ "$2" -ge 1 ] 2>/dev/null; }; then
            echo "bench_check_mode: --cores takes a count or \"all\"" >&2
            exit 2
        fi
        cores+=("$2")
        shift 2
        ;;
    --) shift; break ;;
    -*) echo "bench_check_mode: unknown option $1" >&2; exit 2 ;;
    *) break ;;
    esac
done
[ ${#cores[@]} -gt 0 ] || cores=(1 2 all)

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
pairs=${PAIRS:-500}
[ "$pairs" -ge 1 ] 2>/dev/null || { echo "bench_check_mode: PAIRS takes a count" >&2; exit 2; }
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
# ms2 SECONDS: the same with two decimals.
ms2() { awk -v s="$1" 'BEGIN { printf "%.2f", s * 1000 }'; }

# quietly COMMAND...: runs it with no input and its output dropped, its
# failure too: a run is timed, not judged.
quietly() {
    "$@" </dev/null >/dev/null 2>&1 || true
}

# median_pair COMMAND_A... -- COMMAND_B...: the median wall times of one
# run of each, in seconds, "A B", the two run side by side (hyperfine), or
# in turn (the loop).
median_pair() {
    local a=() b=()
    while [ "$1" != -- ]; do a+=("$1"); shift; done
    shift
    b=("$@")
    if command -v hyperfine >/dev/null; then
        hyperfine -N --warmup 3 --runs "$runs" --export-csv "$work/times.csv" "${a[*]}" "${b[*]}" \
            </dev/null >/dev/null 2>&1 || { echo "bench_check_mode: hyperfine failed on: ${a[*]}" >&2; exit 1; }
        # command,mean,stddev,median,...
        awk -F, 'NR > 1 { printf "%s ", $4 } END { print "" }' "$work/times.csv"
    else
        local i start end
        : >"$work/a.times"
        : >"$work/b.times"
        for i in 1 2 3; do
            quietly "${a[@]}"
            quietly "${b[@]}"
        done
        for ((i = 0; i < runs; i++)); do
            start=$EPOCHREALTIME
            quietly "${a[@]}"
            end=$EPOCHREALTIME
            echo "$start $end" >>"$work/a.times"
            start=$EPOCHREALTIME
            quietly "${b[@]}"
            end=$EPOCHREALTIME
            echo "$start $end" >>"$work/b.times"
        done
        echo "$(median_of "$work/a.times") $(median_of "$work/b.times")"
    fi
}

# median_of FILE: the median of the "start end" durations in FILE.
median_of() {
    awk '{ print $2 - $1 }' "$1" | sort -g | awk '{ v[NR] = $1 } END { printf "%.6f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# paired_overhead COMMAND_A... -- COMMAND_B...: how much longer A takes
# than B, in seconds: the median of the differences of PAIRS runs of each,
# interleaved so that each difference is of two runs side by side (which
# goes first alternating), then its first and third quartiles: "MEDIAN Q1
# Q3". Both are started and timed the same way, with the shell's own clock,
# so that the cost of starting a process drops out of each difference.
paired_overhead() {
    local a=() b=() i t0 t1 t2
    while [ "$1" != -- ]; do a+=("$1"); shift; done
    shift
    b=("$@")
    : >"$work/pairs.times"
    for i in 1 2 3; do
        quietly "${a[@]}"
        quietly "${b[@]}"
    done
    for ((i = 0; i < pairs; i++)); do
        t0=$EPOCHREALTIME
        if ((i % 2 == 0)); then
            quietly "${a[@]}"
            t1=$EPOCHREALTIME
            quietly "${b[@]}"
            t2=$EPOCHREALTIME
            echo "$t0 $t1 $t1 $t2" >>"$work/pairs.times"
        else
            quietly "${b[@]}"
            t1=$EPOCHREALTIME
            quietly "${a[@]}"
            t2=$EPOCHREALTIME
            echo "$t1 $t2 $t0 $t1" >>"$work/pairs.times"
        fi
    done
    # "A's start, its end, B's start, its end" a line.
    awk '{ print ($2 - $1) - ($4 - $3) }' "$work/pairs.times" | sort -g | awk '
        function at(q,    x, i) { x = 1 + (NR - 1) * q; i = int(x); return v[i] + (x - i) * (v[i + 1] - v[i]) }
        { v[NR] = $1 }
        END { v[NR + 1] = v[NR]; printf "%.6f %.6f %.6f", at(0.5), at(0.25), at(0.75) }'
}

# mean_seconds COMMAND...: the median wall time of one run, in seconds.
mean_seconds() {
    local pair
    pair=$(median_pair "$@" -- true)
    echo "${pair%% *}"
}

# first_cpus N: the first N processors this script may run on, as a taskset
# list, or nothing when there are fewer.
first_cpus() {
    local spec part from to cpu parts=() usable=()
    spec=$(taskset -pc $$ | sed 's/.*: //')
    IFS=, read -ra parts <<<"$spec"
    for part in "${parts[@]}"; do
        from=${part%-*}
        to=${part#*-}
        for ((cpu = from; cpu <= to; cpu++)); do usable+=("$cpu"); done
    done
    [ "${#usable[@]}" -ge "$1" ] || return 0
    local IFS=,
    echo "${usable[*]:0:$1}"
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

timer=$(command -v hyperfine >/dev/null && echo "hyperfine, $runs runs" || echo "the shell's clock, $runs runs in turn")
load() { awk '{ print $1, $2, $3 }' /proc/loadavg; }
echo "tickwise:  $tickwise"
echo "timing:    $timer, medians; DISPLAY=${DISPLAY:-unset}"
echo "machine:   $(nproc) usable processors; load average $(load)"
echo "data file: $events events, none due, $(wc -c <"$work/big.dat") bytes"
echo

export TICKWISE_DAT="$work/big.dat"
check_quiet "$work/big.dat"

# Side by side with wc -l, each pinned to the same processors; the shell
# that times them is pinned too, so taskset costs neither of them a start.
echo "check mode against wc -l on the same file:"
for count in "${cores[@]}"; do
    case $count in
    all) list=; target=1.0 ;;
    1) list=$(first_cpus 1); target=2.0 ;;
    2) list=$(first_cpus 2); target=1.5 ;;
    *) list=$(first_cpus "$count"); target= ;;
    esac
    if [ "$count" != all ] && [ -z "$list" ]; then
        echo "  $count processors: fewer are usable here, skipped"
        continue
    fi
    pair=$(
        [ -z "$list" ] || taskset -pc "$list" "$BASHPID" >/dev/null
        median_pair "$tickwise" -c -- wc -l "$work/big.dat"
    )
    read -r tw_s wc_s <<<"$pair"
    ratio=$(awk -v a="$tw_s" -v b="$wc_s" 'BEGIN { printf "%.2f", a / b }')
    where=${list:+processors $list}
    line="  $count processor(s)${where:+ ($where)}: tickwise $(ms "$tw_s") ms, wc -l $(ms "$wc_s") ms, ratio $ratio"
    if [ -n "$target" ]; then
        line+=" (target <= $target): $(verdict "$(awk -v r="$ratio" -v t="$target" 'BEGIN { print (r <= t) }')")"
    fi
    echo "$line"
done
big=$(mean_seconds "$tickwise" -c)
big_kb=$(peak_kb "$tickwise" -c)
echo "check mode, $events events, unpinned:  median $(ms "$big") ms, peak RSS $big_kb kB"

if command -v remind >/dev/null; then
    remind=$(mean_seconds remind -q "$work/big.rem")
    remind_kb=$(peak_kb remind -q "$work/big.rem")
    ratio=$(awk -v a="$big" -v b="$remind" 'BEGIN { printf "%.3f", a / b }')
    echo "remind -q, $events reminders:  median $(ms "$remind") ms, peak RSS $remind_kb kB"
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
echo "check mode, 10 events:  median $(ms "$small") ms, peak RSS $small_kb kB"
echo "/bin/true:              median $(ms "$true_s") ms"
read -r over_s over_q1 over_q3 <<<"$(paired_overhead "$tickwise" -c -- /bin/true)"
echo "  overhead over /bin/true: $(ms2 "$over_s") ms, the median of $pairs paired runs, interleaved (middle half $(ms2 "$over_q1") to $(ms2 "$over_q3") ms)"
echo "load average at the end: $(load)"
