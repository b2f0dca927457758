#!/usr/bin/env bash
# ./play's build step (scripts/quiet_build.sh): the whole output goes to the
# log and only a line or two is shown; a failed build shows the end of its
# log, where the whole log is, and its own status. On a terminal the
# progress is one line rewritten in place (through script(1), when there).
#   test_quiet_build.sh QUIET_BUILD
set -uo pipefail
quiet=$(realpath "$1")
work=$(mktemp -d /tmp/korvozap-quiet-build-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}

# A build of 200 lines that succeeds, and one that fails after them.
cat >"$work/build.sh" <<'BUILD'
#!/usr/bin/env bash
for i in $(seq 1 200); do printf '[%3d%%] Building CXX object part%d.o\n' $((i / 2)) "$i"; done
echo "warning: something the compiler says" >&2
[ "${1:-}" = fail ] || exit 0
echo "part201.cpp:3:1: error: the last words"
exit 7
BUILD
chmod +x "$work/build.sh"

# ---- success: two lines shown, every line in the log ----------------------------
"$quiet" "$work/logs/ok.log" "Thing" "$work/build.sh" >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 0 ] || fail "a build that succeeded gave status $status"
[ "$(cat "$work/out")" = "Building Thing (the log: $work/logs/ok.log)
Built Thing." ] || fail "not two lines on success: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "a build that succeeded wrote to standard error: $(cat "$work/err")"
[ "$(wc -l <"$work/logs/ok.log")" -eq 201 ] || fail "the log does not hold all 201 lines"
grep -qx "warning: something the compiler says" "$work/logs/ok.log" || fail "standard error is not in the log"
echo "success: two lines shown, 201 in the log"

# ---- failure: the end of the log, where it is, the build's status ----------------
"$quiet" "$work/logs/fail.log" "Thing" "$work/build.sh" fail >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 7 ] || fail "a build that failed with 7 gave status $status"
head -n1 "$work/err" | grep -qxF "korvozap: building Thing failed (status 7); the end of the log:" ||
  fail "no first line saying the build failed: $(head -n1 "$work/err")"
grep -qxF "part201.cpp:3:1: error: the last words" "$work/err" || fail "the error is not shown"
grep -qF "Building CXX object part1.o" "$work/err" && fail "the whole log was shown, not its end"
tail -n1 "$work/err" | grep -qxF "korvozap: the whole log is $work/logs/fail.log" || fail "the log's place is not said"
echo "failure: the end of the log, its place and status 7"

# ---- on a terminal: the progress on one line ---------------------------------------
if command -v script >/dev/null; then
  script -qec "'$quiet' '$work/logs/tty.log' Thing '$work/build.sh'" /dev/null >"$work/tty" </dev/null
  [ "$(tr '\r' '\n' <"$work/tty" | grep -c '^Building Thing: ')" -ge 100 ] || fail "no progress line on a terminal"
  [ "$(tr -d '\r' <"$work/tty" | grep -c .)" -le 2 ] || fail "the progress took more than one line on a terminal"
  tr '\r' '\n' <"$work/tty" | grep -q '^Building Thing: 100% ' || fail "the progress did not reach 100%"
  echo "on a terminal: one line of progress"
fi
echo "quiet build test passed"
