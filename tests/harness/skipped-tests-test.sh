#!/bin/sh
# skipped-tests.sh on a ctest log with a passed and two skipped tests: outside CI it lists both
# skips with their reasons and passes; under CI=true it fails and says so; a log without skips
# passes quietly either way.
#   skipped-tests-test.sh SCRIPT LOG
script=$1
log=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/skips/Testing/Temporary" "$work/clean/Testing/Temporary"
cp "$log" "$work/skips/Testing/Temporary/LastTest.log"
grep -v 'Skip regular expression' "$log" >"$work/clean/Testing/Temporary/LastTest.log"
failures=0
expect() { # what, condition...
    what=$1
    shift
    if ! "$@"; then
        echo "FAILED: $what" >&2
        failures=$((failures + 1))
    fi
}

out=$(env -u CI sh "$script" "$work/skips" 2>&1)
status=$?
expect "outside CI skips pass (status $status)" [ "$status" -eq 0 ]
expect "the count is told: $out" grep -q '^Skipped 2 test(s)' <<EOT
$out
EOT
expect "the reason of a skip is listed: $out" grep -qF '  RealServer.ChronySetsTheClock: build/ntp-servers/chrony/usr/sbin/chronyd is missing' <<EOT
$out
EOT
expect "a skip without a reason is listed: $out" grep -qF '  Quiet.SkipsWithoutAWord: (no reason given)' <<EOT
$out
EOT
expect "a passed test is not listed: $out" test -z "$(printf '%s' "$out" | grep Host.Passes)"

out=$(CI=true sh "$script" "$work/skips" 2>&1)
status=$?
expect "under CI skips fail (status $status)" [ "$status" -eq 1 ]
expect "under CI the failure says why: $out" grep -q '^FAILED: 2 test(s) skipped under CI=true' <<EOT
$out
EOT
expect "under CI the skips are listed too: $out" grep -qF '  RealServer.ChronySetsTheClock: ' <<EOT
$out
EOT

for ci in true false; do
    out=$(CI=$ci sh "$script" "$work/clean" 2>&1)
    status=$?
    expect "without skips CI=$ci passes quietly ($status: $out)" [ "$status" -eq 0 -a -z "$out" ]
done

out=$(sh "$script" "$work/nowhere" 2>&1)
expect "a missing log is an error, not a pass" [ $? -eq 2 ]
exit $failures
