#!/usr/bin/env bash
# Stress run, not part of the default suite: the whole CTest suite RUNS times
# in a row while HOGS CPU-bound processes compete for the machine, so that a
# test that only passes when it gets the CPU on time shows up. The hogs stop
# by themselves after HOG_SECONDS and are stopped when the script ends,
# however it ends. Prints one line per run and the totals; the logs of runs
# with failures are kept.
#
#   tests/run-suite-under-load.sh [BUILD_DIR] [RUNS] [HOGS] [JOBS]
#   (defaults: build 3 16 8; HOG_SECONDS from the environment, default 3000)
set -u
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-3}
HOGS=${3:-16}
JOBS=${4:-8}
HOG_SECONDS=${HOG_SECONDS:-3000}

[ -f "$BUILD/CTestTestfile.cmake" ] || { echo "no test build in $BUILD (configure with -DTILLORA_BUILD_TESTS=ON)"; exit 2; }

OUT=$(mktemp -d "${TMPDIR:-/tmp}/tillora-load.XXXXXX")
hogs=()
suite=
stop_hogs() {
    local pid
    [ -n "$suite" ] && kill "$suite" 2>/dev/null
    for pid in "${hogs[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${hogs[@]}"; do
        wait "$pid" 2>/dev/null
    done
    hogs=()
}
trap stop_hogs EXIT
trap 'exit 130' INT TERM

for _ in $(seq 1 "$HOGS"); do
    # timeout ends the loop on its own; killing timeout ends the loop too.
    timeout "$HOG_SECONDS" sh -c 'while :; do :; done' &
    hogs+=("$!")
done

hogs_alive() {
    local pid n=0
    for pid in "${hogs[@]}"; do
        kill -0 "$pid" 2>/dev/null && n=$((n + 1))
    done
    echo "$n"
}

total_tests=0
total_failed=0
start=$(date +%s)
for r in $(seq 1 "$RUNS"); do
    log="$OUT/run$r.log"
    run_start=$(date +%s)
    # In the background, so that a signal ends the script (and the hogs) at once.
    ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure > "$log" 2>&1 &
    suite=$!
    wait "$suite"
    suite=
    took=$(( $(date +%s) - run_start ))
    alive=$(hogs_alive)
    line=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1)
    tests=$(sed -nE 's/.* out of ([0-9]+)$/\1/p' <<< "$line")
    failed=$(sed -nE 's/.*passed, ([0-9]+) tests? failed.*/\1/p' <<< "$line")
    tests=${tests:-0}
    failed=${failed:-0}
    [ "$tests" -gt 0 ] || failed=1 # no summary: ctest itself failed
    total_tests=$((total_tests + tests))
    total_failed=$((total_failed + failed))
    echo "run $r: $tests tests, $failed failed, ${took} s, $alive of $HOGS hogs still running at its end"
    if [ "$failed" -gt 0 ]; then
        grep -E '\*\*\*(Failed|Timeout|Exception)|^FAIL!' "$log" | sed 's/^/    /'
        echo "    log: $log"
    else
        rm -f "$log"
    fi
done
took=$(( $(date +%s) - start ))
echo "$RUNS runs under $HOGS CPU-bound processes: $total_tests tests, $total_failed failed, ${took} s wall"
[ "$total_failed" -eq 0 ]
