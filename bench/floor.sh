#!/usr/bin/env bash
# The headless desktop over its floor, side by side in one run, window after window: a bare
# program that wakes as often (bench/wake_only, 20 times a second), the headless desktop with one
# clock, the same with sixteen clocks in its tray, and with --base the headless desktop of another
# build beside them, with one clock and with sixteen (an A/B of a change: the tree without it
# built elsewhere). Each window runs
# everything at the same time for WARM + SECONDS under bench/measure; the table gives each
# window's ratios and their median:
#   one clock / wake_only    goal: median at most 1.25
#   sixteen / one clock      goal: at most 2.5
#   this build / --base      one clock and sixteen (below 1: this build costs less)
#
#   bench/floor.sh BUILD_DIR [--seconds S] [--warm W] [--windows N] [--base OTHER_BUILD_DIR]
# Defaults: S from $LUMITICK_BENCH_SECONDS, else 60; W 5; N 3.
set -euo pipefail
build=${1:?usage: bench/floor.sh BUILD_DIR [--seconds S] [--warm W] [--windows N] [--base DIR]}
shift
seconds=${LUMITICK_BENCH_SECONDS:-60}
warm=5
windows=3
base=
while [ $# -gt 0 ]; do
    case $1 in
    --seconds) seconds=$2 ;;
    --warm) warm=$2 ;;
    --windows) windows=$2 ;;
    --base) base=$(cd "$2" && pwd) ;;
    *) echo "bench/floor.sh: unknown flag $1" >&2; exit 2 ;;
    esac
    shift 2
done
build=$(cd "$build" && pwd)
work=$(mktemp -d /tmp/lumitick-bench-floor-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "${LUMITICK_BENCH_KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

# The desktop program of a build folder, wherever that build's tree put it.
desktop_of() {
    local dir=$1 candidate
    for candidate in platform/deskbar/programs/lumitick-desktop platform/deskbar/lumitick-desktop \
        platform/deskbar/desktop; do
        [ -x "$dir/$candidate" ] && { echo "$dir/$candidate"; return; }
    done
    echo "no desktop program in $dir" >&2
    return 1
}

# NAME BUILD [DESKTOP_ARGS...]: the headless desktop of BUILD under measure, in the background.
start_desktop() {
    local name=$1 dir=$2 program
    shift 2
    program=$(desktop_of "$dir")
    "$build/bench/measure" --report "$work/$name.out" --warm "$warm" --for "$seconds" \
        "$program" --boot "$work/boot-$name" \
        --image "$dir/src/Lumitick.so" --stats "$@" >"$work/$name.log" 2>&1 &
    pids+=($!)
}

# The steady cpu/wall of a report.
cpu() { sed -n 's/^measure: steady [0-9.]* s: cpu [0-9.]* s, cpu\/wall \([0-9.]*\).*/\1/p' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b + 0 <= 0) print "-"; else printf "%.3f", a / b }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "The headless desktop over its floor: ${windows} windows of ${seconds} s after ${warm} s, all side by side"
printf '%-8s %10s %10s %10s %10s %10s   %10s %8s %10s %10s\n' window wake_only "one clock" \
    sixteen base "base 16" "one/floor" "16/one" "this/base" "16: t/b"
floors=() sixteens=() bases=() bases16=()
for window in $(seq "$windows"); do
    rm -rf "$work"/boot-* "$work"/*.out "$work"/*.log
    pids=()
    start_desktop one "$build"
    LUMITICK_TRAY_CLOCKS=16 start_desktop sixteen "$build" --start "$build/bench/fill_tray"
    if [ -n "$base" ]; then
        start_desktop base "$base"
        LUMITICK_TRAY_CLOCKS=16 start_desktop base16 "$base" --start "$build/bench/fill_tray"
    fi
    "$build/bench/measure" --report "$work/floor.out" --warm "$warm" --for "$seconds" \
        "$build/bench/wake_only" >"$work/floor.log" 2>&1 &
    pids+=($!)
    for pid in "${pids[@]}"; do wait "$pid" || true; done
    one=$(cpu "$work/one.out") floor=$(cpu "$work/floor.out") sixteen=$(cpu "$work/sixteen.out")
    other=$([ -n "$base" ] && cpu "$work/base.out" || true)
    other16=$([ -n "$base" ] && cpu "$work/base16.out" || true)
    floors+=("$(ratio "$one" "$floor")") sixteens+=("$(ratio "$sixteen" "$one")")
    bases+=("$(ratio "$one" "$other")") bases16+=("$(ratio "$sixteen" "$other16")")
    printf '%-8s %10s %10s %10s %10s %10s   %10s %8s %10s %10s\n' "$window" "$floor" "$one" \
        "$sixteen" "${other:--}" "${other16:--}" "${floors[-1]}" "${sixteens[-1]}" "${bases[-1]}" \
        "${bases16[-1]}"
done
one_median=$(printf '%s\n' "${floors[@]}" | grep -v '^-$' | median)
sixteen_median=$(printf '%s\n' "${sixteens[@]}" | grep -v '^-$' | median)
base_median=$(printf '%s\n' "${bases[@]}" | grep -v '^-$' | median)
base16_median=$(printf '%s\n' "${bases16[@]}" | grep -v '^-$' | median)
verdict() { awk -v v="$1" -v g="$2" 'BEGIN { if (v == "-") print "-"; else print (v + 0 <= g + 0) ? "met" : "MISSED" }'; }
printf '%-8s %10s %10s %10s %10s %10s   %10s %8s %10s %10s\n' median "" "" "" "" "" \
    "$one_median" "$sixteen_median" "$base_median" "$base16_median"
echo "one clock over wake_only at most 1.25: $(verdict "$one_median" 1.25);" \
    "sixteen clocks over one at most 2.5: $(verdict "$sixteen_median" 2.5)"
