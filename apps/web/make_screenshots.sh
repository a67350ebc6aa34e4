#!/usr/bin/env bash
# The pictures of the game that a browser's install sheet shows (the manifest's screenshots), taken
# from the desktop build's own frames at a phone's shape: the title, and the expert autopilot in a
# wheelie. Run by hand after the look of the game changes; the pictures are committed.
#   apps/web/make_screenshots.sh [BUILD]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
game="${1:-build}/apps/desktop/rolvena"
out="$here/shell/screenshots"
size=432x768  # the offscreen driver's display is 1024x768: a taller window would be shrunk
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
mkdir -p "$out"
# A real EGL context with no X server; no sound device.
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
"$game" --window "$size" --frames 90 --screenshot "$out/title.png" --data-dir "$data/title" >/dev/null
# 1500 frames into seed 3 the expert rides at 98 m with the front wheel high.
"$game" --window "$size" --autopilot expert --seed 3 --frames 1500 --screenshot "$out/ride.png" \
  --data-dir "$data/ride" >/dev/null
echo "screenshots: $out"
