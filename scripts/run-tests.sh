#!/usr/bin/env bash
# Runs every test of the build; the window tests get a virtual X display of their own. Then the
# golden ride again, built with clang: the simulation must end in the same state under both compilers.
# Last, the unit and game suites built with AddressSanitizer and UndefinedBehaviorSanitizer. Both
# extra builds take the main build's ROLVENA_WERROR. ROLVENA_TESTS_PER_LABEL=1 runs only the last
# test of each label in the first run (where time is short: the fresh-machine check in CI); the
# builds are the same.
set -euo pipefail
trap 'echo "run-tests: failed (line $LINENO: $BASH_COMMAND)" >&2' ERR
build="${1:-build}"
jobs="${JOBS:-$(nproc)}"
werror="$(sed -n 's/^ROLVENA_WERROR:BOOL=//p' "$build/CMakeCache.txt")"
werror="${werror:-OFF}"
(
  cd "$build"
  select=()
  if [ "${ROLVENA_TESTS_PER_LABEL:-0}" = 1 ]; then
    picked="$(for label in $(ctest --print-labels | sed -n 's/^  //p'); do
      ctest -N -L "^$label\$" | sed -n 's/^ *Test *#\([0-9]*\):.*/\1/p' | tail -n 1
    done | paste -sd, -)"
    select=(-I "0,0,0,$picked")
  fi
  if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)" --timeout 300 "${select[@]}"
  else
    ctest --output-on-failure -j "$(nproc)" --timeout 300 "${select[@]}"
  fi
)
clang_build="$build/clang"
CC=clang CXX=clang++ cmake -S . -B "$clang_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DROLVENA_BENCH=OFF \
  -DROLVENA_WERROR="$werror" >/dev/null
cmake --build "$clang_build" -j "$jobs" --target golden_tests
(cd "$clang_build" && ctest --output-on-failure -R GoldenRideTest --no-tests=error --timeout 300)

asan_build="$build/asan"
# -O1 and line tables only: it compiles in under two thirds of the time of -O2 -g, and ASan still
# names every line.
cmake -S . -B "$asan_build" -G Ninja -DROLVENA_SANITIZE=ON -DROLVENA_BENCH=OFF -DROLVENA_WERROR="$werror" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
cmake --build "$asan_build" -j "$jobs" --target unit_and_game_tests
(
  cd "$asan_build"
  export UBSAN_OPTIONS=print_stacktrace=1
  ctest --output-on-failure -j "$(nproc)" --timeout 300 -L '^(unit|game)$' --no-tests=error
)
