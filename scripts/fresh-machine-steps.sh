#!/usr/bin/env bash
# What a new user runs on a bare Debian, in a fresh clone: scripts/check-fresh-machine.sh runs it as
# root inside a minimal debootstrap root. JOBS is passed on to make; FRESH_TESTS=per-label runs every
# build of make test but only one test of each label; FRESH_WERROR=ON makes warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"
flags="-DROLVENA_WERROR=${FRESH_WERROR:-OFF}"
started=$SECONDS
step() { echo; echo "== check-fresh: $* (at $((SECONDS - started)) s)"; }

if [ "${FRESH_TESTS:-all}" = per-label ]; then
  step "make test, one test of each label"
  ROLVENA_TESTS_PER_LABEL=1 make test JOBS="$jobs" CMAKE_FLAGS="$flags"
else
  step "make test"
  make test JOBS="$jobs" CMAKE_FLAGS="$flags"
fi

# A test directory that finds none of its tools leaves its tests out: every label must have some.
step "every test label has tests"
for label in unit game e2e jni web layers build assets ranking; do
  count="$(cd build && ctest -N -L "^$label\$" | sed -n 's/^Total Tests: //p')"
  if [ "${count:-0}" -eq 0 ]; then
    echo "check-fresh: no $label tests in the build" >&2
    exit 1
  fi
  echo "$label: $count tests"
done

step "make deb"
make deb JOBS="$jobs"
ls build/*.deb

step "make assets: the same Resources/"
make assets
if [ -n "$(git status --porcelain -- Resources)" ]; then
  git status --short -- Resources
  echo "check-fresh: make assets changed Resources/" >&2
  exit 1
fi

step "make run, without a display"
status=0
make run ARGS="--frames 1" JOBS="$jobs" >build/run.log 2>&1 || status=$?
cat build/run.log
if [ "$status" -eq 0 ] || ! grep -q 'no display to open a window on' build/run.log; then
  echo "check-fresh: make run did not get as far as opening a window" >&2
  exit 1
fi
echo "check-fresh: every step done in $((SECONDS - started)) s"
