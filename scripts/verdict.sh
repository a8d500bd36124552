# shellcheck shell=bash
# The counts and the closing verdict of scripts/test and .ci/run (sourced by both).
# Every test suite (a preset configured, built and run with ctest) and every other check is
# recorded with what passed and what failed; a run ends with the counts of each, then one line
#   verdict: N passed, N failed
# (the tests of all suites, each other check counted as one; the CI runner reads that line as
# the test count), and a status other than 0 when anything failed. A script started by another
# that counts (VELL_COUNTS names the file both record in) leaves the verdict to that one.
# After a failure the run goes on with the suites and checks that do not need what failed.
# The temporary files made here are removed however the run ends (this sets the EXIT trap of
# the script that sources it; Ctrl-C and a TERM end the run).

verdict_scratch=()
verdict_cleanup() {
  [ ${#verdict_scratch[@]} -eq 0 ] || rm -f "${verdict_scratch[@]}"
}
trap verdict_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ -n "${VELL_COUNTS:-}" ]; then
  verdict_own=0
else
  VELL_COUNTS=$(mktemp "${TMPDIR:-/tmp}/vellaamva-counts.XXXXXX")
  export VELL_COUNTS
  verdict_own=1
  verdict_scratch+=("$VELL_COUNTS")
fi
verdict_failed=0

# record NAME PASSED FAILED [NOTE]
record() {
  echo "$1 $2 $3 ${4:-}" >>"$VELL_COUNTS"
  [ "$3" -eq 0 ] || verdict_failed=1
}

# suite PRESET [JOBS]: configure, build and run the preset's tests; the counts from ctest's
# summary line.
suite() {
  local preset=$1 jobs=${2:-$(nproc)} log status=0 summary
  echo "==== $preset ===="
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j"$jobs"; then
    record "$preset" 0 1 "(the build failed)"
    return 0
  fi
  log=$(mktemp "${TMPDIR:-/tmp}/vellaamva-ctest.XXXXXX")
  verdict_scratch+=("$log")
  ctest --preset "$preset" -j"$jobs" 2>&1 | tee "$log" || status=$?
  # "100% tests passed, 0 tests failed out of 273"
  summary=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$log" | tail -n 1)
  rm -f "$log"
  if [ -n "$summary" ]; then
    local failed total
    read -r failed total <<<"$summary"
    record "$preset" $((total - failed)) "$failed"
  else
    record "$preset" 0 1 "(ctest gave no summary, status $status)"
  fi
}

# check NAME COMMAND...: one check, passed when COMMAND exits 0.
check() {
  local name=$1
  shift
  echo "==== $name ===="
  if "$@"; then
    record "$name" 1 0
  else
    record "$name" 0 1 "(exit $?)"
  fi
}

# The counts of each suite and check, then the verdict line; exits 1 when anything failed. A
# script started by a counting one only exits with its own status.
verdict() {
  if [ "$verdict_own" -eq 0 ]; then
    exit "$verdict_failed"
  fi
  echo "==== counts ===="
  awk '{ note = ""; for (i = 4; i <= NF; i++) note = note " " $i
         printf "%-22s %6d passed, %d failed%s\n", $1, $2, $3, note }' "$VELL_COUNTS"
  awk '{ passed += $2; failed += $3 } END { printf "verdict: %d passed, %d failed\n", passed, failed }' \
    "$VELL_COUNTS"
  local failed
  failed=$(awk '{ failed += $3 } END { print failed + 0 }' "$VELL_COUNTS")
  rm -f "$VELL_COUNTS"
  [ "$failed" -eq 0 ] || exit 1
  exit 0
}
