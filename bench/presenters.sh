#!/usr/bin/env bash
# What each presenter costs while the desktop idles: the presenter demo runs for a fixed time
# under bench/measure (CPU seconds per wall second, voluntary context switches = wakeups, peak
# RSS), still (nothing changes) and changing (its colour block twice a second), headless, in a
# terminal (tmux) and in a window (Xvfb).
#   bench/presenters.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?usage: bench/presenters.sh BUILD_DIR [SECONDS]}
seconds=${2:-10}
demo=$build/tests/e2e/presenters/presenter-demo
measure=$build/bench/measure
work=$(mktemp -d /tmp/presenter-bench-XXXXXX)
socket=presenter-bench-$$
xvfb=
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
display=:$(head -1 "$work/display")

for mode in --still ""; do
    label=${mode:+still}
    label=${label:-changing}
    for presenter in headless terminal window; do
        args="--presenter $presenter --seconds $seconds $mode"
        case $presenter in
        headless) line=$("$measure" "$demo" $args 2>&1 | grep '^measure:') ;;
        window) line=$(DISPLAY=$display "$measure" "$demo" $args 2>&1 | grep '^measure:') ;;
        terminal)
            tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 \
                "env COLORTERM=truecolor $measure $demo $args; tmux -L $socket wait-for -S done; \
                 sleep 600"
            tmux -L "$socket" wait-for done
            # measure's line follows the demo on the terminal, once the demo has given it back.
            line=$(tmux -L "$socket" capture-pane -p -J | grep '^measure:')
            tmux -L "$socket" kill-server 2>/dev/null || true
            ;;
        esac
        printf '%-9s %-8s %s\n' "$presenter" "$label" "$line"
    done
done
