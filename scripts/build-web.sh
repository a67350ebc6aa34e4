#!/usr/bin/env bash
# Builds the browser version into BUILD/web (page, rolvena.js/.wasm/.data, icons, service worker):
#   scripts/build-web.sh [BUILD]
# The libraries come from BUILD/web-deps (built there once); the game compiles in BUILD/web-build.
set -euo pipefail
trap 'echo "build-web: failed (line $LINENO: $BASH_COMMAND)" >&2' ERR
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(mkdir -p "${1:-build}" && cd "${1:-build}" && pwd)"
export NODE_PATH=/usr/share/nodejs  # emcc's own scripts need Debian's node modules
bash "$here/web-deps.sh" "$build/web-deps"
# Warnings are errors here when they are in the native build of the same directory (CI).
werror="$(sed -n 's/^ROLVENA_WERROR:BOOL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
emcmake cmake -S "$root" -B "$build/web-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DROLVENA_TESTS=OFF -DROLVENA_BENCH=OFF -DROLVENA_WERROR="${werror:-OFF}" \
  -DROLVENA_WEB_DEPS="$build/web-deps/prefix" -DROLVENA_WEB_SITE="$build/web" >/dev/null
cmake --build "$build/web-build" -j "${JOBS:-4}"
echo "web: $build/web"
