#!/usr/bin/env bash
# Builds the libraries the browser build links, from Debian's source packages, into a cache:
#   scripts/web-deps.sh CACHE_DIR
# Each library is built once (a stamp file marks it done) with only the features the game uses,
# static, into CACHE_DIR/prefix. Emscripten's own ports cannot be used: Debian freezes its cache.
set -euo pipefail
cache="$(mkdir -p "$1" && cd "$1" && pwd)"
prefix="$cache/prefix"
src="$cache/src"
stamps="$cache/stamps"
jobs="${JOBS:-4}"
mkdir -p "$prefix/include" "$prefix/lib" "$src" "$stamps"
export NODE_PATH=/usr/share/nodejs  # emcc's own scripts need Debian's node modules

log() { echo "web-deps: $*"; }

# apt-get source needs a deb-src entry; mirror the machine's Debian entry when there is none.
ensure_deb_src() {
  if grep -rqs '^\s*\(Types:.*deb-src\|deb-src\)' /etc/apt/sources.list /etc/apt/sources.list.d/; then return; fi
  local sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  log "adding a deb-src entry for Debian's sources"
  sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null \
    | sed 's/^Types: deb$/Types: deb-src/' | $sudo tee /etc/apt/sources.list.d/rolvena-deb-src.sources >/dev/null
  $sudo apt-get update -qq
}

# Unpacks Debian's source of $1 (once) and prints its directory.
fetch() {
  local pkg="$1"
  local dir
  dir="$(find "$src" -maxdepth 1 -mindepth 1 -type d -name "$pkg-[0-9]*" | head -n 1)"
  if [ -z "$dir" ]; then
    (cd "$src" && apt-get source -qq "$pkg" >/dev/null 2>&1) || { echo "web-deps: apt-get source $pkg failed" >&2; exit 1; }
    dir="$(find "$src" -maxdepth 1 -mindepth 1 -type d -name "$pkg-[0-9]*" | head -n 1)"
  fi
  echo "$dir"
}

cmake_build() {
  local name="$1" dir="$2"; shift 2
  emcmake cmake -S "$dir" -B "$cache/obj/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$cache/obj-$name.log" 2>&1
  cmake --build "$cache/obj/$name" -j "$jobs" >>"$cache/obj-$name.log" 2>&1
  cmake --install "$cache/obj/$name" >>"$cache/obj-$name.log" 2>&1
}

step() {
  local name="$1"; shift
  [ -f "$stamps/$name" ] && return
  log "building $name"
  local start=$SECONDS
  "$@" || { echo "web-deps: $name failed; see $cache/obj-$name.log" >&2; exit 1; }
  touch "$stamps/$name"
  log "$name done in $((SECONDS - start)) s"
}

build_sdl2() {
  cmake_build sdl2 "$(fetch libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF
}

build_freetype() {
  cmake_build freetype "$(fetch freetype)" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

# Both install a pkg-config file only when shared; the static libraries get one written here.
build_sdl2_ttf() {
  cmake_build sdl2_ttf "$(fetch libsdl2-ttf)" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
    -DSDL2TTF_INSTALL=ON
  write_pc SDL2_ttf 2.20.1 "-lSDL2_ttf -lfreetype" "-I\${prefix}/include/SDL2" sdl2
}

# The game's sounds are MP3 (and WAV, built in): every other decoder stays out.
build_sdl2_mixer() {
  cmake_build sdl2_mixer "$(fetch libsdl2-mixer)" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
    -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_WAVPACK=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_INSTALL=ON
  write_pc SDL2_mixer 2.6.2 -lSDL2_mixer "-I\${prefix}/include/SDL2" sdl2
}

# The amalgamation is generated on the host, then compiled for the browser: one thread, no extensions.
build_sqlite3() {
  local dir; dir="$(fetch sqlite3)"
  local obj="$cache/obj/sqlite3"
  mkdir -p "$obj"
  if [ ! -f "$obj/sqlite3.c" ]; then
    (cd "$obj" && "$dir/configure" >/dev/null && make -s sqlite3.c >/dev/null) >"$cache/obj-sqlite3.log" 2>&1
  fi
  emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -c "$obj/sqlite3.c" -o "$obj/sqlite3.o"
  emar rcs "$prefix/lib/libsqlite3.a" "$obj/sqlite3.o"
  cp "$obj/sqlite3.h" "$prefix/include/"
  write_pc sqlite3 3.40.1 -lsqlite3
}

build_pugixml() {
  local dir; dir="$(fetch pugixml)"
  mkdir -p "$cache/obj/pugixml"
  em++ -O2 -c "$dir/src/pugixml.cpp" -o "$cache/obj/pugixml/pugixml.o"
  emar rcs "$prefix/lib/libpugixml.a" "$cache/obj/pugixml/pugixml.o"
  cp "$dir/src/pugixml.hpp" "$dir/src/pugiconfig.hpp" "$prefix/include/"
  write_pc pugixml 1.13 -lpugixml
}

# stb is header-only in its source; Debian's libstb holds the decoder and writer code natively.
build_stb() {
  mkdir -p "$prefix/include/stb" "$cache/obj/stb"
  cp /usr/include/stb/stb_image.h /usr/include/stb/stb_image_write.h "$prefix/include/stb/"
  printf '#define STB_IMAGE_IMPLEMENTATION\n#include "stb_image.h"\n#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include "stb_image_write.h"\n' \
    >"$cache/obj/stb/stb.c"
  emcc -O2 -I"$prefix/include/stb" -c "$cache/obj/stb/stb.c" -o "$cache/obj/stb/stb.o"
  emar rcs "$prefix/lib/libstb.a" "$cache/obj/stb/stb.o"
}

# write_pc NAME VERSION LIBS [EXTRA_CFLAGS [REQUIRES]]
write_pc() {
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/$1.pc" <<EOF
prefix=$prefix
Name: $1
Description: $1 for the browser build
Version: $2
Requires: ${5:-}
Libs: -L\${prefix}/lib $3
Cflags: -I\${prefix}/include ${4:-}
EOF
}

ensure_deb_src
for pkg in libsdl2 freetype libsdl2-ttf libsdl2-mixer sqlite3 pugixml; do fetch "$pkg" >/dev/null; done
# SDL's configure runs some 300 checks one after another (minutes): the others build meanwhile.
step sdl2 build_sdl2 &
sdl2=$!
step stb build_stb
step pugixml build_pugixml
step sqlite3 build_sqlite3
step freetype build_freetype
wait "$sdl2" || exit 1
step sdl2_ttf build_sdl2_ttf
step sdl2_mixer build_sdl2_mixer
