#!/usr/bin/env bash
# What the whole desktop with one clock costs while it idles, per presenter, beside dclock (the
# seven-segment clock of X11, with seconds and fading) under the same Xvfb: CPU seconds per wall
# second, wakeups per second (voluntary context switches), the clock's messages per second (the
# desktop's --stats) and peak RSS, each measured by bench/measure over a fixed time, with each of
# ours as a multiple of dclock.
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

# The desktop's output and measure's line for one presenter, into $work/<presenter>.out.
run_desktop() {
    local presenter=$1 boot=$work/boot-$1
    mkdir -p "$boot"
    local command=("$measure" "$desktop" --boot "$boot" --image "$image" --seconds "$seconds"
        --stats --presenter "$presenter")
    case $presenter in
    headless) "${command[@]}" >"$work/$presenter.out" 2>&1 || true ;;
    window) DISPLAY=$display "${command[@]}" >"$work/$presenter.out" 2>&1 || true ;;
    terminal)
        # The terminal presenter needs a terminal: a private tmux server's pane, read back once
        # the desktop has given the terminal back.
        tmux -L "$socket" -f /dev/null new-session -d -x 120 -y 40 \
            "env COLORTERM=truecolor $(printf '%q ' "${command[@]}"); tmux -L $socket wait-for -S done; sleep 600"
        tmux -L "$socket" wait-for "done"
        tmux -L "$socket" capture-pane -p -J -S - >"$work/$presenter.out"
        tmux -L "$socket" kill-server 2>/dev/null || true
        ;;
    esac
}

# dclock runs until stopped: measure ends it with SIGTERM after the same time.
run_dclock() {
    DISPLAY=$display "$measure" --for "$seconds" dclock -seconds -fade >"$work/dclock.out" 2>&1 ||
        true
}

# "cpu/wall wakeups/s ticks/s rss" from one output, "-" for what it lacks.
figures() {
    awk '
        /^measure:/ {
            for (i = 1; i <= NF; i++) {
                if ($i == "cpu/wall") cpu = $(i + 1)
                if ($i == "switches" && $(i - 1) == "voluntary") { w = $(i + 2); gsub(/[(\/s),]/, "", w) }
                if ($i == "rss") rss = $(i + 1)
            }
            sub(/,$/, "", cpu)
        }
        /^desktop: tray items handled/ { t = $(NF - 2); gsub(/\(/, "", t) }
        END { printf "%s %s %s %s\n", cpu ? cpu : "-", w ? w : "-", t ? t : "-", rss ? rss : "-" }
    ' "$1"
}

for presenter in headless window terminal; do
    run_desktop "$presenter"
done
run_dclock

read -r dcpu dwake _ drss < <(figures "$work/dclock.out")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'; }

echo "The desktop with one clock for $seconds s, beside dclock -seconds -fade (same Xvfb):"
printf '%-9s %9s %10s %8s %9s   %s\n' presenter cpu/wall wakeups/s ticks/s "rss KiB" \
    "x dclock: cpu, wakeups, rss"
for who in headless window terminal dclock; do
    read -r cpu wake ticks rss < <(figures "$work/$who.out")
    if [ "$cpu" = "-" ]; then
        echo "$who: no measurement; its output was:" >&2
        cat "$work/$who.out" >&2
        exit 1
    fi
    versus=
    [ "$who" != dclock ] && versus="$(ratio "$cpu" "$dcpu"), $(ratio "$wake" "$dwake"), $(ratio "$rss" "$drss")"
    printf '%-9s %9s %10s %8s %9s   %s\n' "$who" "$cpu" "$wake" "$ticks" "$rss" "$versus"
done
