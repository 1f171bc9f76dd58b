#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time from its corpus.
# Usage: fuzz/run.sh [seconds per target]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
status=0
for target in build/fuzz/fuzz/*_fuzzer; do
  name=$(basename "$target" _fuzzer)
  corpus=fuzz/corpus/$name
  work=$(mktemp -d)
  echo "== $name: ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" \
      "$work" "$corpus" 2>"$work/log"; then
    status=1
    tail -n 40 "$work/log"
    ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* 2>/dev/null || true
  else
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb|Done [0-9]+ runs' "$work/log" || true
    rm -rf "$work"  # a failed target keeps its inputs and log for a look
  fi
done
exit $status
