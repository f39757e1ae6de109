#!/usr/bin/env bash
# Runs one fuzz target over its committed seeds for a fixed number of
# executions; new inputs go to a scratch directory, never into the seeds.
set -u
fuzzer=$1; seeds=$2; runs=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$fuzzer" -runs="$runs" -max_len=70000 -print_final_stats=1 "$scratch" "$seeds" 2>&1 \
  | grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|Done'
exit "${PIPESTATUS[0]}"
