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
fail() {
    echo "FAILED: $1" >&2
    failures=$((failures + 1))
}
# run CI BUILD_DIR: the script's output in $out, its status in $status.
run() {
    if [ -z "$1" ]; then
        out=$(env -u CI sh "$script" "$2" 2>&1)
    else
        out=$(CI=$1 sh "$script" "$2" 2>&1)
    fi
    status=$?
}
expect_status() { [ "$status" -eq "$1" ] || fail "$2: status $status, not $1; said: $out"; }
expect_line() { printf '%s\n' "$out" | grep -qF -- "$1" || fail "$2: no line with '$1' in: $out"; }

run "" "$work/skips"
expect_status 0 "outside CI skips pass"
expect_line "Skipped 2 test(s)" "the count is told"
expect_line "  RealServer.ChronySetsTheClock: build/ntp-servers/chrony/usr/sbin/chronyd is missing" \
    "the reason of a skip is listed"
expect_line "  Quiet.SkipsWithoutAWord: (no reason given)" "a skip without a reason is listed"
printf '%s\n' "$out" | grep -q Host.Passes && fail "a passed test is listed: $out"

run true "$work/skips"
expect_status 1 "under CI skips fail"
expect_line "FAILED: 2 test(s) skipped under CI=true" "under CI the failure says why"
expect_line "  RealServer.ChronySetsTheClock: " "under CI the skips are listed too"

for ci in true false; do
    run "$ci" "$work/clean"
    expect_status 0 "without skips CI=$ci passes"
    [ -z "$out" ] || fail "without skips CI=$ci says nothing: $out"
done

run "" "$work/nowhere"
expect_status 2 "a missing log is an error, not a pass"
exit $failures
