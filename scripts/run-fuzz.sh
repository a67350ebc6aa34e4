#!/usr/bin/env bash
# Runs every libFuzzer binary of a fuzz build (ROLVENA_FUZZ=ON, clang) for FUZZ_SECONDS each.
# The seed corpus in the source tree is only read; new inputs go to <build>/fuzz-work/<name>/,
# crashes to <build>/fuzz-artifacts/<name>-*. Exits non-zero when any fuzzer found a crash.
set -euo pipefail
trap 'echo "run-fuzz: failed (line $LINENO: $BASH_COMMAND)" >&2' ERR
build="${1:-build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
manifest="$build/tests/fuzz/targets.txt"
if [ ! -s "$manifest" ]; then
  echo "run-fuzz: no fuzz targets in $manifest (configure with clang and -DROLVENA_FUZZ=ON)" >&2
  exit 1
fi
status=0
while IFS=$'\t' read -r binary corpus; do
  [ -n "$binary" ] || continue
  name="$(basename "$binary")"
  work="$build/fuzz-work/$name"
  artifacts="$build/fuzz-artifacts"
  mkdir -p "$work" "$artifacts"
  args=(-max_total_time="$seconds" -timeout=10 -max_len=16384 -print_final_stats=1
        -artifact_prefix="$artifacts/$name-")
  [ -f "$corpus.dict" ] && args+=(-dict="$corpus.dict")
  echo "== $name: ${seconds}s on $corpus"
  if ! "$binary" "${args[@]}" "$work" "$corpus"; then
    echo "run-fuzz: $name failed; see $artifacts/$name-*" >&2
    status=1
  fi
done < "$manifest"
exit "$status"
