#!/usr/bin/env bash
# The error of a sync against chrony, in a private user and network namespace, side by side with
# chrony's own client.
#   bench/sync-error.sh BUILD_DIR [RUNS]      e.g. build/release 20
# chronyd serves on 127.0.0.1 from the host's clock (it may not set it from in there), so the
# host's clock is the truth. Each run is one sync of the clock's sync thread on the virtual clock
# (bench/sync_error: the clock it set less the host's clock), then one `chronyd -Q` against the
# same server (the offset it measured, which should be 0). Needs chronyd unpacked by `./dev`
# (build/ntp-servers) and `ip` (iproute2).
set -euo pipefail

goal_us=5000

# chronyd -Q's offset in microseconds, or nothing when it got no answer.
peer_offset() {
    local chronyd=$1 work=$2
    "$chronyd" -Q -u root -f "$work/client.conf" 2>&1 |
        sed -n 's/.*System clock wrong by \([-0-9.]*\) seconds.*/\1/p' |
        awk '{ printf "%d\n", $1 * 1000000 }'
}

# Inside the namespace: loopback, the server, then the runs, interleaved. One line per run of
# either on standard output: "ours N" or "chrony N", in microseconds.
inside() {
    local work=$1 chronyd=$2 client=$3 runs=$4 server ours peer
    ip link set lo up
    cat >"$work/server.conf" <<EOF
local stratum 10
allow 127.0.0.0/8
bindaddress 127.0.0.1
bindcmdaddress /
cmdport 0
pidfile $work/server.pid
EOF
    cat >"$work/client.conf" <<EOF
server 127.0.0.1 iburst minpoll -6 maxpoll -6
port 0
bindcmdaddress /
cmdport 0
pidfile $work/client.pid
EOF
    "$chronyd" -x -d -u root -f "$work/server.conf" >"$work/server.log" 2>&1 &
    server=$!
    # shellcheck disable=SC2064
    trap "kill $server 2>/dev/null; wait $server 2>/dev/null || true" EXIT

    for _ in $(seq 50); do
        [ -n "$(peer_offset "$chronyd" "$work")" ] && break
        sleep 0.2
    done
    for _ in $(seq "$runs"); do
        ours=$("$client" 127.0.0.1 | sed -n 's/^error_us //p')
        [ -n "$ours" ] || { echo "sync-error: the sync did not set the clock" >&2; return 1; }
        echo "ours $ours"
        peer=$(peer_offset "$chronyd" "$work")
        [ -n "$peer" ] || { echo "sync-error: chronyd -Q got no answer" >&2; return 1; }
        echo "chrony $peer"
    done
}

# The count, median, mean and largest of the absolute errors of one kind, in microseconds.
stats() {
    grep "^$1 " "$2" | awk '{ print $2 < 0 ? -$2 : $2 }' | sort -n |
        awk '{ v[NR] = $1; sum += $1 } END {
            m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%d %.1f %.1f %d\n", NR, m, sum / NR, v[NR] }'
}

if [ "${1:-}" = --inside ]; then
    shift
    inside "$@"
    exit
fi

build=${1:?usage: bench/sync-error.sh BUILD_DIR [RUNS]}
runs=${2:-20}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
chronyd=$root/build/ntp-servers/chrony/usr/sbin/chronyd
client=$(cd "$build" && pwd)/bench/sync_error
[ -x "$chronyd" ] || { echo "sync-error: $chronyd is missing (./dev bench unpacks it)" >&2; exit 1; }
[ -x "$client" ] || { echo "sync-error: $client is missing (build the release preset)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unshare --user --map-root-user --net -- "$0" --inside "$work" "$chronyd" "$client" "$runs" \
    >"$work/results"

read -r n_ours med_ours mean_ours max_ours < <(stats ours "$work/results")
read -r n_peer med_peer mean_peer max_peer < <(stats chrony "$work/results")
echo "sync error against chrony on loopback: $n_ours syncs and $n_peer chronyd -Q runs, interleaved"
row() { printf '  %-32s median %8.1f us, mean %8.1f us, largest %7d us\n' "$@"; }
row "the clock's sync (clock set)" "$med_ours" "$mean_ours" "$max_ours"
row "chronyd -Q (offset measured)" "$med_peer" "$mean_peer" "$max_peer"
awk -v a="$med_ours" -v b="$med_peer" -v m="$max_ours" -v g="$goal_us" 'BEGIN {
    if (b > 0) printf "  median ratio, the clock / chronyd -Q: %.1f\n", a / b
    printf "  goal, every sync within %d us: %s\n", g, m <= g ? "met" : "MISSED" }'
