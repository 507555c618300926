#!/bin/sh
# Lists every test of the last ctest run in BUILD_DIR that was skipped, with the reason it gave.
# Under CI=true any skip fails (exit 1): a run must not pass while tests did not run.
#   skipped-tests.sh BUILD_DIR
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || { echo "skipped-tests: no ctest log in $1" >&2; exit 2; }
skipped=$(awk '
    /^[0-9]+\/[0-9]+ Test: / { test = $3; reason = "" }
    # GoogleTest: "file:line: Skipped", then the reason on the next line.
    /: Skipped$/ { if ((getline line) > 0) reason = line }
    /^Skip regular expression found in output/ {
        print "  " test ": " (reason == "" ? "(no reason given)" : reason)
    }
' "$log")
[ -z "$skipped" ] && exit 0
count=$(printf '%s\n' "$skipped" | wc -l)
if [ "${CI:-}" = "true" ]; then
    echo "FAILED: $count test(s) skipped under CI=true; install or enable what each one names:" >&2
    printf '%s\n' "$skipped" >&2
    exit 1
fi
echo "Skipped $count test(s), each with what it lacks:"
printf '%s\n' "$skipped"
