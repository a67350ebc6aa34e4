#!/usr/bin/env bash
# Runs every test of the build; the window tests get a virtual X display of their own.
set -euo pipefail
build="${1:-build}"
cd "$build"
if command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)" --timeout 300
else
  ctest --output-on-failure -j "$(nproc)" --timeout 300
fi
