#!/usr/bin/env bash
# What the whole desktop with one clock costs while it idles, per presenter, beside dclock (the
# seven-segment clock of X11, with seconds and fading) under the same Xvfb: CPU seconds per wall
# second, wakeups per second (voluntary context switches), the clock's messages per second (the
# desktop's --stats) and peak RSS, each measured by bench/measure over a fixed time, with each of
# ours as a multiple of dclock. Each runs twice, for SECONDS and for three times as long: what the
# longer run costs beyond the shorter one is the steady state, without the start-up, and what
# is left of the shorter run is the start-up.
#   bench/desktop.sh BUILD_DIR [SECONDS]        (default: $LUMITICK_BENCH_SECONDS, else 10)
set -euo pipefail
build=${1:?usage: bench/desktop.sh BUILD_DIR [SECONDS]}
seconds=${2:-${LUMITICK_BENCH_SECONDS:-10}}
build=$(cd "$build" && pwd)
desktop=$build/platform/deskbar/desktop
image=$build/src/Lumitick.so
measure=$build/bench/measure
work=$(mktemp -d /tmp/lumitick-bench-desktop-XXXXXX)
socket=lumitick-bench-$$
xvfb=
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 400); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "bench/desktop.sh: Xvfb did not start" >&2; exit 1; }
display=:$(head -1 "$work/display")

# The desktop's output and measure's line for one presenter and duration, into
# $work/<presenter>-<seconds>.out.
run_desktop() {
    local presenter=$1 seconds=$2 boot=$work/boot-$1-$2 out=$work/$1-$2.out
    mkdir -p "$boot"
    local command=("$measure" "$desktop" --boot "$boot" --image "$image" --seconds "$seconds"
        --stats --presenter "$presenter")
    case $presenter in
    headless) "${command[@]}" >"$out" 2>&1 || true ;;
    window) DISPLAY=$display "${command[@]}" >"$out" 2>&1 || true ;;
    terminal)
        # The terminal presenter needs a terminal: a private tmux server's pane, read back once
        # the desktop has given the terminal back.
        tmux -L "$socket" -f /dev/null new-session -d -x 120 -y 40 \
            "env COLORTERM=truecolor $(printf '%q ' "${command[@]}"); tmux -L $socket wait-for -S done; sleep 600"
        tmux -L "$socket" wait-for "done"
        tmux -L "$socket" capture-pane -p -J -S - >"$out"
        tmux -L "$socket" kill-server 2>/dev/null || true
        ;;
    esac
}

# dclock runs until stopped: measure ends it with SIGTERM after the same time.
run_dclock() {
    local seconds=$1
    DISPLAY=$display "$measure" --for "$seconds" dclock -seconds -fade >"$work/dclock-$seconds.out" 2>&1 ||
        true
}

# "wall cpu cpu/wall switches wakeups/s ticks/s rss" from one output, "-" for what it lacks.
figures() {
    awk '
        /^measure:/ {
            for (i = 1; i <= NF; i++) {
                if ($i == "wall") wall = $(i + 1)
                if ($i == "cpu" && $(i + 2) ~ /^s/) cpu = $(i + 1)
                if ($i == "cpu/wall") ratio = $(i + 1)
                if ($i == "switches" && $(i - 1) == "voluntary") {
                    n = $(i + 1); w = $(i + 2); gsub(/[(\/s),]/, "", w)
                }
                if ($i == "rss") rss = $(i + 1)
            }
            sub(/,$/, "", ratio)
        }
        /^desktop: tray items handled/ { t = $(NF - 2); gsub(/\(/, "", t) }
        END {
            printf "%s %s %s %s %s %s %s\n", wall ? wall : "-", cpu ? cpu : "-", ratio ? ratio : "-",
                n ? n : "-", w ? w : "-", t ? t : "-", rss ? rss : "-"
        }
    ' "$1"
}

long=$((3 * seconds))
for run in "$seconds" "$long"; do
    for presenter in headless window terminal; do
        run_desktop "$presenter" "$run"
    done
    run_dclock "$run"
done

for who in headless window terminal dclock; do
    for run in "$seconds" "$long"; do
        read -r wall _ < <(figures "$work/$who-$run.out")
        if [ "$wall" = "-" ]; then
            echo "$who: no measurement; its output was:" >&2
            cat "$work/$who-$run.out" >&2
            exit 1
        fi
    done
done

# a / b, "-" where that means nothing (a steady-state difference lost in the noise is not above 0).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 <= 0) print "-"; else printf "%.2f", a / b }'; }
# "cpu/wall wakeups/s start-cpu-ms start-wakeups" of what the long run costs beyond the short
# one, and of what that leaves of the short run.
steady() {
    local wall1 cpu1 switches1 wall3 cpu3 switches3
    read -r wall1 cpu1 _ switches1 _ < <(figures "$work/$1-$seconds.out")
    read -r wall3 cpu3 _ switches3 _ < <(figures "$work/$1-$long.out")
    awk -v w1="$wall1" -v c1="$cpu1" -v s1="$switches1" -v w3="$wall3" -v c3="$cpu3" -v s3="$switches3" 'BEGIN {
        span = w3 - w1
        if (span <= 0) { print "- - - -"; exit }
        cpu = (c3 - c1) / span; wake = (s3 - s1) / span
        printf "%.4f %.1f %.1f %.0f\n", cpu, wake, (c1 - cpu * w1) * 1000, s1 - wake * w1
    }'
}

read -r _ _ dcpu _ dwake _ drss < <(figures "$work/dclock-$seconds.out")
echo "The desktop with one clock for $seconds s, beside dclock -seconds -fade (same Xvfb):"
printf '%-9s %9s %10s %8s %9s   %s\n' presenter cpu/wall wakeups/s ticks/s "rss KiB" \
    "x dclock: cpu, wakeups, rss"
for who in headless window terminal dclock; do
    read -r _ _ cpu _ wake ticks rss < <(figures "$work/$who-$seconds.out")
    versus=
    [ "$who" != dclock ] && versus="$(ratio "$cpu" "$dcpu"), $(ratio "$wake" "$dwake"), $(ratio "$rss" "$drss")"
    printf '%-9s %9s %10s %8s %9s   %s\n' "$who" "$cpu" "$wake" "$ticks" "$rss" "$versus"
done

read -r dcpu dwake _ < <(steady dclock)
echo
echo "Steady state (the $long s run less the $seconds s run) and what start-up costs:"
printf '%-9s %9s %10s   %-20s %14s %9s\n' presenter cpu/wall wakeups/s "x dclock: cpu, wakeups" \
    "start cpu ms" "wakeups"
for who in headless window terminal dclock; do
    read -r cpu wake startCpu startWake < <(steady "$who")
    versus=
    [ "$who" != dclock ] && versus="$(ratio "$cpu" "$dcpu"), $(ratio "$wake" "$dwake")"
    printf '%-9s %9s %10s   %-20s %14s %9s\n' "$who" "$cpu" "$wake" "$versus" "$startCpu" "$startWake"
done
