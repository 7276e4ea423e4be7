#!/usr/bin/env bash
# Stress run, not part of the default suite: tst_startup and the main-window
# flow tests, RUNS times in a row in each of COPIES copies running at once,
# each run in its own sandbox HOME. Lifetime faults and timing races that a
# single quiet run hides show up here. Prints one line per failed run (its log
# is kept) and the totals.
#
#   tests/run-parallel-flows.sh [BUILD_DIR] [COPIES] [RUNS]    (defaults: build 8 30)
set -u
cd "$(dirname "$0")/.."
BUILD=${1:-build}
COPIES=${2:-8}
RUNS=${3:-30}
TESTS=(tst_startup tst_mainwindowflow)

for t in "${TESTS[@]}"; do
    [ -x "$BUILD/tests/$t" ] || { echo "missing $BUILD/tests/$t (build it first)"; exit 2; }
done

# The environment CTest gives every test (tests/CMakeLists.txt).
export QT_QPA_PLATFORM=offscreen TZ=Asia/Jakarta LANG=C.UTF-8 LC_ALL=C.UTF-8 \
       QT_LOGGING_RULES='qt.qpa.*=false' \
       ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1 \
       UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

OUT=$(mktemp -d "${TMPDIR:-/tmp}/tillora-flows.XXXXXX")
copy() {
    local c=$1 r t
    for r in $(seq 1 "$RUNS"); do
        for t in "${TESTS[@]}"; do
            local log="$OUT/$t.copy$c.run$r.log"
            if tests/support/sandbox-run "$BUILD/tests/$t" > "$log" 2>&1; then
                echo pass >> "$OUT/results"
                rm -f "$log"
            else
                echo fail >> "$OUT/results"
                echo "FAILED: $t copy $c run $r (log $log)"
            fi
        done
    done
}

start=$(date +%s)
for c in $(seq 1 "$COPIES"); do copy "$c" & done
wait
took=$(( $(date +%s) - start ))
passed=$(grep -c pass "$OUT/results" 2>/dev/null || true)
failed=$(grep -c fail "$OUT/results" 2>/dev/null || true)
echo "${TESTS[*]}: $COPIES copies x $RUNS runs: ${passed:-0} passed, ${failed:-0} failed, ${took} s (logs of failures in $OUT)"
[ "${failed:-0}" -eq 0 ]
