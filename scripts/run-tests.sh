#!/usr/bin/env bash
# Runs every test of the build; the window tests get a virtual X display of their own. Then the
# golden ride again, built with clang: the simulation must end in the same state under both compilers.
set -euo pipefail
build="${1:-build}"
jobs="${JOBS:-$(nproc)}"
(
  cd "$build"
  if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)" --timeout 300
  else
    ctest --output-on-failure -j "$(nproc)" --timeout 300
  fi
)
clang_build="$build/clang"
CC=clang CXX=clang++ cmake -S . -B "$clang_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DROLVENA_BENCH=OFF >/dev/null
cmake --build "$clang_build" -j "$jobs" --target golden_tests
(cd "$clang_build" && ctest --output-on-failure -R GoldenRideTest --no-tests=error --timeout 300)
