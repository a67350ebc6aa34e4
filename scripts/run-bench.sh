#!/usr/bin/env bash
# Runs every benchmark of the build and prints their summary lines.
set -euo pipefail
build="${1:-build}"
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
