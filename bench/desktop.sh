#!/usr/bin/env bash
# The whole desktop with one clock beside the lightest clocks of X11 and of the terminal, side by
# side in one run, as ratios.
#
# Cost: everything runs at the same time, each for WARM + SECONDS, and bench/measure takes what
# the last SECONDS cost (CPU seconds per wall second, wakeups per second = voluntary context
# switches of all threads), so start-up is left out and all see the same load:
#   - the headless desktop against dclock -seconds -fade (dclock's own process);
#   - each X presenter (window; native where the desktop has it) with its own Xvfb against dclock
#     with its own Xvfb (the X server's work of drawing the clock counted on each side);
#   - the terminal presenter with its own tmux server against tty-clock -s -c with its own;
#   - the headless desktop with sixteen clocks in its tray (wakeups);
#   - a program that only wakes 20 times a second (bench/wake_only): the floor under any clock
#     that ticks at the rate this one does.
# Lag: then, one after the other, each X presenter, xclock -digital -update 1 and dclock, each
# under a fresh Xvfb, while bench/xlag reads the clock's pixels at 2 kHz for LAG seconds and
# notes how long after each whole second of the wall clock the picture first changed.
# Each row says whether it meets its goal: the headless desktop at no more CPU than dclock and at
# most 21 wakeups a second, also with sixteen clocks; each presenter with its server at no more
# than twice its peer with its own; the seconds figure on the X screen a median of 2 ms and a
# 99th percentile of 5 ms after the true second at the most. LUMITICK_BENCH_KEEP=1 keeps the
# folder of the run's reports and logs.
#
#   bench/desktop.sh BUILD_DIR [--seconds S] [--warm W] [--lag L] [--presenter P]...
# Defaults: S from $LUMITICK_BENCH_SECONDS, else 30; W 5; L as S; the presenters headless,
# window, terminal, and native when the desktop knows it.
set -euo pipefail
build=${1:?usage: bench/desktop.sh BUILD_DIR [--seconds S] [--warm W] [--lag L] [--presenter P]...}
shift
seconds=${LUMITICK_BENCH_SECONDS:-30}
warm=5
lag=
presenters=()
while [ $# -gt 0 ]; do
    case $1 in
    --seconds) seconds=$2 ;;
    --warm) warm=$2 ;;
    --lag) lag=$2 ;;
    --presenter) presenters+=("$2") ;;
    *) echo "bench/desktop.sh: unknown flag $1" >&2; exit 2 ;;
    esac
    shift 2
done
lag=${lag:-$seconds}
build=$(cd "$build" && pwd)
desktop=$build/platform/deskbar/programs/lumitick-desktop
image=$build/src/Lumitick.so
measure=$build/bench/measure
xlag=$build/bench/xlag
fill_tray=$build/bench/fill_tray
if [ ${#presenters[@]} -eq 0 ]; then
    presenters=(headless window terminal)
    [ -e "$build/platform/native-presenter.so" ] && presenters+=(native)
fi
work=$(mktemp -d /tmp/lumitick-bench-desktop-XXXXXX)
pids=()
sockets=()
cleanup() {
    for socket in "${sockets[@]}"; do tmux -L "$socket" kill-server 2>/dev/null || true; done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "${LUMITICK_BENCH_KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

# A fresh Xvfb; sets x_display and x_pid.
start_xvfb() {
    local file=$work/display-$1
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
    x_pid=$!
    pids+=("$x_pid")
    for _ in $(seq 400); do [ -s "$file" ] && break; sleep 0.05; done
    [ -s "$file" ] || { echo "bench/desktop.sh: Xvfb did not start" >&2; exit 1; }
    x_display=:$(head -1 "$file")
}

# Runs NAME's command under measure in a pane of a private tmux server (120x40, true colour),
# counting the server in; `tmux -L bench-NAME-$$ wait-for done` waits for its end.
start_in_tmux() {
    local name=$1 socket=bench-$1-$$
    shift
    sockets+=("$socket")
    tmux -L "$socket" -f /dev/null new-session -d -x 120 -y 40 "sleep 100000"
    local server
    server=$(tmux -L "$socket" display -p '#{pid}')
    # The command draws on the pane; what it prints is read back from the pane at its end.
    tmux -L "$socket" respawn-pane -k -t 0 \
        "env COLORTERM=truecolor $(printf '%q ' "$measure" --report "$work/$name.out" \
            --warm "$warm" --for "$seconds" --with "$server" "$@"); \
         tmux -L $socket wait-for -S done; sleep 100000"
}

# Waits for the end of NAME's command in its tmux server and keeps the pane's text.
wait_in_tmux() {
    tmux -L "bench-$1-$$" wait-for "done"
    tmux -L "bench-$1-$$" capture-pane -p -J -S - >"$work/$1.log"
}

# Runs NAME's command under measure in the background.
start_measured() {
    local name=$1
    shift
    "$measure" --report "$work/$name.out" --warm "$warm" --for "$seconds" "$@" \
        >"$work/$name.log" 2>&1 &
    pids+=($!)
    measured+=($!)
}

# "own-cpu own-wakeups all-cpu all-wakeups rss-KiB" from a report ("-" for what it lacks).
figures() {
    awk '
        /^measure: wall/ { for (i = 1; i <= NF; i++) if ($i == "rss") rss = $(i + 1) }
        /^measure: steady [0-9]/ {
            split($0, halves, "; together")
            own = halves[1]; all = halves[2]
            match(own, /cpu\/wall [0-9.]+/); oc = substr(own, RSTART + 9, RLENGTH - 9)
            match(own, /\([0-9.]+\/s\)/); ow = substr(own, RSTART + 1, RLENGTH - 4)
            match(all, /cpu\/wall [0-9.]+/); ac = substr(all, RSTART + 9, RLENGTH - 9)
            match(all, /\([0-9.]+\/s\)/); aw = substr(all, RSTART + 1, RLENGTH - 4)
        }
        END { printf "%s %s %s %s %s\n", oc ? oc : "-", ow ? ow : "-", ac ? ac : "-", aw ? aw : "-", rss ? rss : "-" }
    ' "$1" 2>/dev/null || echo "- - - - -"
}

# a / b, "-" where that means nothing.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 <= 0) print "-"; else printf "%.2f", a / b }'; }

echo "Cost: all side by side, ${seconds} s after a ${warm} s warm-up (presenters: ${presenters[*]})"
measured=()
common=(--image "$image" --stats)
has() { local p; for p in "${presenters[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }
if has headless; then
    start_measured headless "$desktop" --boot "$work/boot-headless" "${common[@]}"
    start_measured sixteen env LUMITICK_TRAY_CLOCKS=16 "$desktop" --boot "$work/boot-sixteen" \
        "${common[@]}" --start "$fill_tray"
fi
xpresenters=()
for presenter in window native; do
    has "$presenter" || continue
    xpresenters+=("$presenter")
    start_xvfb "$presenter"
    start_measured "$presenter" --with "$x_pid" env DISPLAY="$x_display" "$desktop" \
        --boot "$work/boot-$presenter" "${common[@]}" --presenter "$presenter"
done
start_measured floor "$build/bench/wake_only"
start_xvfb dclock
start_measured dclock --with "$x_pid" env DISPLAY="$x_display" dclock -seconds -fade
if has terminal; then
    start_in_tmux terminal "$desktop" --boot "$work/boot-terminal" "${common[@]}" \
        --presenter terminal
    start_in_tmux tty-clock tty-clock -s -c
fi
for pid in "${measured[@]}"; do wait "$pid" || true; done
if has terminal; then
    wait_in_tmux terminal
    wait_in_tmux tty-clock
fi

read -r dclock_own dclock_wake dclock_all dclock_all_wake _ < <(figures "$work/dclock.out")
read -r tty_own tty_wake tty_all tty_all_wake _ < <(figures "$work/tty-clock.out" 2>/dev/null)
# "met" or "MISSED" for a value against a largest allowed one.
verdict() { awk -v v="$1" -v g="$2" 'BEGIN { if (v == "-") print "-"; else print (v + 0 <= g + 0) ? "met" : "MISSED" }'; }
printf '%-24s %9s %9s %8s   %-21s %9s %9s   %-8s %s\n' "ours" "cpu/wall" "wakeups/s" "rss KiB" \
    "peer" "cpu/wall" "wakeups/s" "cpu" "goal"
row() {
    local cpu
    cpu=$(ratio "$2" "$6")
    printf '%-24s %9s %9s %8s   %-21s %9s %9s   %-8s %s\n' "$1" "$2" "$3" "$4" "$5" "$6" "$7" \
        "${cpu}x" "$8"
}
# Beneath a presenter's row: the desktop's and its server's own figures.
parts() {
    printf '  %-22s %9s %9s %8s   %-21s %9s %9s\n' "of which the desktop" "$1" "$2" "" "$3" "$4" "$5"
}
for who in floor headless sixteen "${xpresenters[@]}" terminal; do
    [ -s "$work/$who.out" ] || continue
    if ! grep -q '^measure: steady [0-9]' "$work/$who.out"; then
        echo "$who: no measurement; its output was:" >&2
        cat "$work/$who.out" "$work/$who.log" >&2
        exit 1
    fi
    read -r own wake all all_wake rss < <(figures "$work/$who.out")
    cpu_vs=$(ratio "$own" "$dclock_own")
    case $who in
    floor) row "(waking 20/s, no work)" "$own" "$wake" "$rss" "dclock" "$dclock_own" "$dclock_wake" \
        "(the floor of a clock ticking 20 times a second)" ;;
    headless) row "headless, one clock" "$own" "$wake" "$rss" "dclock" "$dclock_own" \
        "$dclock_wake" "cpu <= 1: $(verdict "$cpu_vs" 1); wakeups <= 21: $(verdict "$wake" 21)" ;;
    sixteen) row "headless, 16 clocks" "$own" "$wake" "$rss" "dclock" "$dclock_own" "$dclock_wake" \
        "wakeups <= 21: $(verdict "$wake" 21)" ;;
    terminal)
        row "terminal + its tmux" "$all" "$all_wake" "$rss" "tty-clock + its tmux" "$tty_all" \
            "$tty_all_wake" "cpu <= 2: $(verdict "$(ratio "$all" "$tty_all")" 2)"
        parts "$own" "$wake" "tty-clock" "$tty_own" "$tty_wake"
        ;;
    *)
        row "$who + its Xvfb" "$all" "$all_wake" "$rss" "dclock + its Xvfb" "$dclock_all" \
            "$dclock_all_wake" "cpu <= 2: $(verdict "$(ratio "$all" "$dclock_all")" 2)"
        parts "$own" "$wake" "dclock" "$dclock_own" "$dclock_wake"
        ;;
    esac
done
grep -h '^lumitick-desktop: tray items handled' "$work"/*.log | sed 's/^/  /' || true
# Each presenter's threads: how often each woke, beside how often what it shows changed.
for who in "${xpresenters[@]}" terminal; do
    [ -s "$work/$who.out" ] || continue
    changes=$(sed -n 's/^lumitick-desktop: screen changes noted .*(\([0-9.]*\) per second)/\1/p' \
        "$work/$who.log" 2>/dev/null | tail -1)
    echo "  $who: the screen changed ${changes:-?} times a second; wakeups a second by thread:" \
        "$(sed -n 's/^measure: steady thread \(.*\): cpu.*(\([0-9.]*\)\/s)/\1 \2;/p' "$work/$who.out" |
            tr '\n' ' ')"
done

# The lag of one X client's seconds figure: NAME COMMAND..., with `find` (xdotool search's
# arguments for its window) and `area` (xlag's, or empty for the whole window) set by the caller.
measure_lag() {
    local name=$1
    shift
    start_xvfb "lag-$name"
    DISPLAY=$x_display "$@" >"$work/lag-$name.log" 2>&1 &
    local client=$!
    pids+=("$client")
    local window
    window=$(DISPLAY=$x_display timeout 30 xdotool search --sync "${find[@]}" 2>/dev/null |
        head -1) || true
    if [ -z "$window" ]; then
        printf '%-26s %s\n' "$name" "no window found"
    else
        # The picture settles (a presenter's first frames, a fade) before the reading starts.
        sleep 2
        local line
        line=$(DISPLAY=$x_display "$xlag" "$window" "$lag" ${area:+--area "$area"} | tail -1)
        awk -v who="$name" -v ours="${ours:-}" '{
            for (i = 1; i <= NF; i++) {
                if ($i == "median") m = $(i + 1); if ($i == "p99") p = $(i + 1)
                if ($i == "max") x = $(i + 1); if ($i == "reads") { r = $(i + 1); sub(/\/s,?/, "", r) }
                if ($i == "missed") s = $(i + 1)
            }
            goal = ours ? ((m + 0 <= 2 && p + 0 <= 5) ? "met" : "MISSED") : ""
            printf "%-26s %9s %9s %9s %9s %8s %7s   %s\n", who, m, p, x, $2, r, s, goal
        }' <<<"$line"
    fi
    kill "$client" "$x_pid" 2>/dev/null || true
    wait "$client" 2>/dev/null || true
}

echo
echo "Lag of the seconds figure on the X screen after the true second, ms (${lag} s each):"
printf '%-26s %9s %9s %9s %9s %8s %7s   %s\n' "clock" "median" "p99" "max" "seconds" "reads/s" \
    "missed" "goal: median <= 2, p99 <= 5"
for presenter in "${xpresenters[@]}"; do
    boot=$work/boot-lag-$presenter
    if [ "$presenter" = window ]; then
        # The tray sits at the top right of the virtual screen the window shows.
        find=(--name '^Lumitick$') area=-200,0,200,40
    else
        find=(--name '^Deskbar$') area=
    fi
    ours=1 measure_lag "$presenter" "$desktop" --boot "$boot" --image "$image" \
        --presenter "$presenter"
done
find=(--class XClock) area=
measure_lag xclock xclock -digital -update 1
find=(--class DClock) area=
measure_lag dclock dclock -seconds -fade
