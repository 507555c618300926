#!/usr/bin/env bash
# The lag of the seconds figure behind the true second on a Wayland compositor, beside the native
# presenter's on X, in one run:
#   - native: the desktop under a fresh Xvfb, bench/xlag reading the tray's pixels at 2 kHz (as
#     bench/desktop.sh does);
#   - wayland: the desktop on sway's headless backend (pixman, run as a user of its own, as the
#     tests run it), its requests logged by libwayland (WAYLAND_DEBUG=client, each stamped with
#     the wall clock to the microsecond): the lag is how long after each whole second the tray's
#     surface was committed with new pixels. That is what the presenter controls; the compositor
#     then shows it at its next frame (headless sway: 60 a second), which no client can hasten.
#   bench/wayland-lag.sh BUILD_DIR [--seconds S]
set -euo pipefail

build=${1:?usage: bench/wayland-lag.sh BUILD_DIR [--seconds S]}
shift
seconds=30
while [ $# -gt 0 ]; do
    case $1 in
    --seconds) seconds=$2; shift ;;
    *) echo "bench/wayland-lag.sh: unknown flag $1" >&2; exit 2 ;;
    esac
    shift
done
build=$(cd "$build" && pwd)
desktop=$build/platform/deskbar/programs/lumitick-desktop
image=$build/src/Lumitick.so
xlag=$build/bench/xlag
work=$(mktemp -d /tmp/lumitick-bench-wayland-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "${LUMITICK_BENCH_KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

# Median and p99 (nearest rank) of one number a line, and how many.
summary() {
    sort -n | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "none"; exit }
        m = v[int((NR + 1) / 2)]; r = int(0.99 * NR + 0.999); if (r < 1) r = 1
        printf "median %.2f ms, p99 %.2f ms, %d seconds\n", m, v[r], NR }'
}

# X: the native presenter under Xvfb, read by xlag.
file=$work/x.display
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$file" ] && break; sleep 0.1; done
display=:$(cat "$file")
DISPLAY=$display "$desktop" --boot "$work/boot-x" --image "$image" --presenter native \
    >"$work/x.log" 2>&1 &
pids+=($!)
window=$(DISPLAY=$display timeout 30 xdotool search --sync --name '^Deskbar$' | head -1)
sleep 2
x_line=$(DISPLAY=$display "$xlag" "$window" "$seconds" | tail -1)
kill "${pids[@]}" 2>/dev/null || true
pids=()

# Wayland: sway headless as a user of its own, the desktop's requests logged.
user=$((61000 + $$ % 4000))
runtime=$work/runtime
mkdir -m 700 "$runtime"
printf 'output HEADLESS-1 mode 1024x768\nxwayland disable\n' >"$runtime/config"
chown -R "$user:$user" "$runtime"
env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    setpriv --reuid="$user" --regid="$user" --clear-groups --inh-caps=-all --bounding-set=-all \
    sway -c "$runtime/config" >"$work/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    socket=$(find "$runtime" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' | head -1)
    [ -n "$socket" ] && break
    sleep 0.1
done
# libwayland stamps each request with the wall clock's microseconds cut to 32 bits (printed as
# milliseconds): the microseconds at the start give back the whole.
start_us=$(date +%s%6N)
WAYLAND_DISPLAY=$socket WAYLAND_DEBUG=client "$desktop" --boot "$work/boot-wayland" \
    --image "$image" --presenter wayland --seconds "$((seconds + 3))" \
    >/dev/null 2>"$work/wayland.log"
wayland_line=$(awk -v start="$start_us" '
    # The first surface made is the tray; a commit after an attach sends new pixels.
    /create_surface\(new id wl_surface@/ && tray == "" {
        match($0, /wl_surface@[0-9]+/); tray = substr($0, RSTART, RLENGTH)
    }
    tray != "" && index($0, "-> " tray ".attach(") { attached = 1 }
    tray != "" && index($0, "-> " tray ".commit()") && attached {
        attached = 0
        stamp = (substr($1, 2, length($1) - 2) + 0) * 1000 # [ms.us] of the cut microseconds
        base = start % 4294967296
        us = start - base + stamp + (stamp < base - 2147483648 ? 4294967296 : 0)
        ms = us / 1000
        second = int(ms / 1000)
        if (!(second in seen)) { seen[second] = 1; print ms - second * 1000 }
    }' "$work/wayland.log" | tail -n +3 | head -n "$seconds" | summary)

echo "Lag of the seconds figure after the true second, ${seconds} s each:"
echo "  native presenter on Xvfb (pixels read by xlag): $x_line"
echo "  wayland presenter on sway headless (tray surface committed): $wayland_line"
