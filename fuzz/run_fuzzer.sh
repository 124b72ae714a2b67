#!/bin/sh
# Runs one fuzzer as a test: its own output goes to its log, the test says one line,
# and on a finding also the end of the log.
#   run_fuzzer.sh FUZZER SECONDS MAX_LEN CORPUS SEEDS LOG
fuzzer=$1 seconds=$2 max_len=$3 corpus=$4 seeds=$5 log=$6
mkdir -p "$corpus" || exit 1
ASAN_OPTIONS=detect_leaks=1 "$fuzzer" -max_total_time="$seconds" -max_len="$max_len" \
    -timeout=10 -print_final_stats=1 "$corpus" "$seeds" >"$log" 2>&1
status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
echo "$(basename "$fuzzer"): ${runs:-no} runs in $seconds s, status $status, log in $log"
[ "$status" = 0 ] || tail -n 40 "$log"
exit "$status"
