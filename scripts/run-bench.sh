#!/usr/bin/env bash
# Runs every benchmark of the build and prints their summary lines; the world's frame-to-step ratio,
# the figure the benchmarks are judged by, comes again as the very last line.
set -euo pipefail
build="${1:-build}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 | tee -a "$out"
done
grep '^frame update / physics step:' "$out" | tail -n 1 || true
