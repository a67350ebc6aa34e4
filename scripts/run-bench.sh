#!/usr/bin/env bash
# Runs every benchmark of the build and prints their summary lines; the world's frame-to-step ratio,
# the figure the benchmarks are judged by, comes again as the very last line.
set -euo pipefail
trap 'echo "run-bench: failed (line $LINENO: $BASH_COMMAND)" >&2' ERR
build="${1:-build}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 | tee -a "$out"
done
# The browser build (make bench builds it): size, first frame and riding frames in headless Chromium.
web_client="$build/tests/web"
if [ -f "$build/web/sw.js" ] && [ -f "$web_client/package-lock.json" ] && [ -x /usr/bin/chromium ]; then
  echo "== bench_web"
  [ -d "$web_client/node_modules/puppeteer-core" ] ||
    (cd "$web_client" && npm ci --no-audit --no-fund --ignore-scripts --silent)
  NODE_PATH="$web_client/node_modules" ROLVENA_WEB_SITE="$(cd "$build/web" && pwd)" \
    node "$(dirname "$0")/../bench/web/bench_web.js" | tee -a "$out"
  # A first visit over make web-serve's server: Lighthouse (installed once into the build tree) and
  # the bytes the browser fetched.
  echo "== bench_web_load"
  lighthouse="$build/lighthouse/node_modules/.bin/lighthouse"
  if [ ! -x "$lighthouse" ]; then
    mkdir -p "$build/lighthouse"
    [ -f "$build/lighthouse/package.json" ] || echo '{"name": "rolvena-lighthouse", "private": true}' >"$build/lighthouse/package.json"
    (cd "$build/lighthouse" && npm i -E lighthouse@12.2.3 --no-audit --no-fund --ignore-scripts --silent)
  fi
  NODE_PATH="$web_client/node_modules" node "$(dirname "$0")/../bench/web/bench_load.js" "$build/web" "$lighthouse" | tee -a "$out"
fi
# The ranking server: verifications, place lookups on SQLite and PostgreSQL, submissions under load.
if [ -x "$build/bench/ranking/rolvena-ranking-bench" ]; then
  echo "== bench_ranking"
  bash "$(dirname "$0")/../bench/ranking/bench_ranking.sh" "$build" | tee -a "$out"
fi
grep '^frame update / physics step:' "$out" | tail -n 1 || true
