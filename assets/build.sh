#!/usr/bin/env bash
# Rebuilds the game's pictures, atlases, sounds, font, particle and shaders
# into Resources/. Needs Debian's librsvg2-bin, python3-pil, python3-numpy,
# python3-fonttools, fonts-dejavu-core, fonts-vlgothic, sox, lame, optipng, nodejs/npm.
# Intermediate files go to build/assets/ (road pictures from the road tool are
# read from build/assets/png/).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ASSETS="$ROOT/assets"
BUILD="$ROOT/build/assets"
RES="$ROOT/Resources"
PY=/usr/bin/python3   # Debian's python, the one that sees PIL, numpy, fontTools
JOBS="$(nproc 2>/dev/null || echo 2)"

current=start
step() { current="$*"; printf '== %s\n' "$*"; }
trap 'echo "assets: step $current failed (line $LINENO: $BASH_COMMAND); its output is above" >&2' ERR

# 1. Road pieces (pictures and shape files) first: the pack step takes their PNGs.
if [ -f "$ASSETS/roads/build.sh" ]; then
  step roads
  bash "$ASSETS/roads/build.sh"
fi

# 2. Render: one SVG per picture at 2x, then rsvg-convert -z 1.
step render
rm -rf "$BUILD/svg" "$BUILD/art_png"
mkdir -p "$BUILD/svg" "$BUILD/art_png"
"$PY" "$ASSETS/art/make_svgs.py" "$BUILD/svg"
(cd "$BUILD/svg" && find . -name '*.svg' | sed 's|^\./||; s|\.svg$||' | LC_ALL=C sort |
  xargs -P "$JOBS" -I{} sh -c 'mkdir -p "$(dirname "$0/{}")" && rsvg-convert -z 1 "{}.svg" -o "$0/{}.png"' \
  "$BUILD/art_png")

# 3. Pack the atlases.
step pack
if [ ! -d "$ASSETS/pack/node_modules/free-tex-packer-core" ]; then
  (cd "$ASSETS/pack" && npm ci --no-audit --no-fund --loglevel=error)
fi
mkdir -p "$BUILD/png"
rm -rf "$BUILD/images"
node "$ASSETS/pack/pack.js" "$BUILD/art_png" "$BUILD/images" "$BUILD/png"
# Only a finished pack replaces the atlases: a failed one leaves Resources/images as it was.
mkdir -p "$RES/images"
find "$RES/images" \( -name '*.plist' -o -name '*.png' \) -delete
cp -R "$BUILD/images/." "$RES/images/"

# 4. Sounds: synthesize, encode, check the loops come back gap-free.
step sounds
rm -rf "$BUILD/wav"
"$PY" "$ASSETS/sounds/synth.py" "$BUILD/wav"
mkdir -p "$RES/sounds"
# The music, at 22.05 kHz, takes -V 2: in the band it keeps it is as close to the source as the
# 44.1 kHz -V 4 it replaces, in 40 % fewer bytes.
for wav in "$BUILD/wav"/*.wav; do
  name="$(basename "$wav" .wav)"
  case "$name" in BGM_*) quality=2 ;; *) quality=4 ;; esac
  lame --quiet -V "$quality" "$wav" "$RES/sounds/$name.mp3"
done
"$PY" "$ASSETS/sounds/check_loops.py" "$BUILD/wav" "$RES/sounds"

# 5. Font: VL PGothic under the name the game loads, with its licence, and line metrics that keep
#    stacked labels (a caption over its number) apart; cut down to the characters the game can draw
#    (4 MB of Japanese glyphs to some 30 KB: the page loads it before the title).
step font
mkdir -p "$RES/fonts" "$BUILD/fonts"
"$PY" "$ASSETS/fonts/line_metrics.py" /usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf \
  "$BUILD/fonts/Quelto_Basic-full.ttf" 1.1 0.38
"$PY" "$ASSETS/fonts/subset_font.py" "$BUILD/fonts/Quelto_Basic-full.ttf" "$RES/fonts/Quelto_Basic.ttf" \
  "$ROOT/Classes" "$ROOT/apps"
cp /usr/share/doc/fonts-vlgothic/copyright "$RES/fonts/LICENSE-VLGothic"

# 6. Particle shower and its texture.
step particle
mkdir -p "$RES/particle"
"$PY" "$ASSETS/particle/make_particle.py" "$RES/particle/ending_particle.plist"
cp "$BUILD/art_png/particle/particle_confetti.png" "$RES/particle/particle_confetti.png"

# 7. Every picture recompressed without loss: the same colour type, bit depth and pixels, a third
#    fewer bytes (the page loads the atlases before its title).
step png
find "$RES" -name '*.png' -print0 | LC_ALL=C sort -z | xargs -0 -n 1 -P "$JOBS" optipng -quiet -o2 -nc -nb -nx
# Then where each is opaque, for a page whose browser decodes the pictures out of the engine's sight.
find "$RES" -name '*.png' -print0 | LC_ALL=C sort -z | xargs -0 "$PY" "$ASSETS/opacity/write_opacity.py"

# 8. Shaders.
step shaders
mkdir -p "$RES/data"
cp "$ASSETS/shaders/gray.vsh" "$ASSETS/shaders/gray.fsh" "$RES/data/"

step done
