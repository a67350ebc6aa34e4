#!/usr/bin/env bash
# Builds the libraries the browser build links, from Debian's source packages, into a cache:
#   scripts/web-deps.sh CACHE_DIR [--recipes]
# Each library is built once (a stamp file marks it done, holding a hash of the step's recipe, so that
# a changed recipe builds it again) with only the features the game uses, static, into CACHE_DIR/prefix. Emscripten's own ports cannot be used: Debian freezes its cache.
# A step runs in a bash of its own with -e armed (a function called under `||` would run with -e
# off), its whole output in CACHE_DIR/obj-NAME.log: its first failing command stops it, and it
# writes no stamp, so the next run builds it again from scratch.
set -euo pipefail
cache="$(mkdir -p "$1" && cd "$1" && pwd)"
prefix="$cache/prefix"
src="$cache/src"
stamps="$cache/stamps"
jobs="${JOBS:-4}"
mkdir -p "$prefix/include" "$prefix/lib" "$src" "$stamps"
export cache prefix src stamps jobs
export NODE_PATH=/usr/share/nodejs  # emcc's own scripts need Debian's node modules

log() { echo "web-deps: $*"; }

# apt-get source needs a deb-src entry; mirror the machine's Debian entries when there is none
# (deb822 stanzas of debian.sources, or one-line entries of sources.list).
ensure_deb_src() {
  if grep -rqs '^\s*\(Types:.*deb-src\|deb-src\)' /etc/apt/sources.list /etc/apt/sources.list.d/; then return; fi
  local sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  log "adding a deb-src entry for Debian's sources"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: deb$/Types: deb-src/' |
      $sudo tee /etc/apt/sources.list.d/rolvena-deb-src.sources >/dev/null
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^\s*deb\s/deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/rolvena-deb-src.list >/dev/null
  fi
  if ! grep -rqs '^\s*\(Types:.*deb-src\|deb-src\)' /etc/apt/sources.list.d/; then
    echo "web-deps: no Debian entry in /etc/apt/sources.list or sources.list.d/debian.sources to mirror as deb-src;" \
      "add a deb-src entry for apt-get source" >&2
    exit 1
  fi
  $sudo apt-get update -qq || { echo "web-deps: apt-get update failed after adding the deb-src entry" >&2; exit 1; }
}

# The unpacked source of Debian's package $1, if there is one.
source_dir() {
  local dir
  for dir in "$src/$1"-[0-9]*; do
    if [ -d "$dir" ]; then echo "$dir"; return; fi
  done
}

# Unpacks Debian's source of each package given that is not unpacked yet.
fetch_sources() {
  local pkg missing=()
  for pkg in "$@"; do [ -n "$(source_dir "$pkg")" ] || missing+=("$pkg"); done
  [ ${#missing[@]} -eq 0 ] && return
  ensure_deb_src
  for pkg in "${missing[@]}"; do
    log "fetching Debian's source of $pkg"
    if ! (cd "$src" && apt-get source -qq "$pkg") >"$cache/src-$pkg.log" 2>&1 || [ -z "$(source_dir "$pkg")" ]; then
      echo "web-deps: apt-get source $pkg failed; see $cache/src-$pkg.log" >&2
      tail -n 5 "$cache/src-$pkg.log" >&2
      exit 1
    fi
  done
}

# The directory of Debian's source of $1, or a failure (in a step: its end).
fetch() {
  local dir; dir="$(source_dir "$1")"
  [ -n "$dir" ] || { echo "web-deps: no source of $1 in $src" >&2; return 1; }
  echo "$dir"
}

# Every library at -Oz with link-time optimisation (bitcode in the archives, optimised with the game
# when it links): with the game's own code the same, the program is 73 KB less brotli (931,147 ->
# 858,177) with no first-frame or ride-frame cost measured in the page.
cmake_build() {
  local name="$1" dir="$2"; shift 2
  emcmake cmake -S "$dir" -B "$cache/obj/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-Oz -flto -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-Oz -flto -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$cache/obj/$name" -j "$jobs"
  cmake --install "$cache/obj/$name"
}

# The hash of a step's recipe: its function and the helpers it calls.
recipe() { declare -f "$1" fetch source_dir cmake_build write_pc | sha256sum | cut -c1-16; }

# step NAME FUNCTION: runs FUNCTION once (until its stamp holds this recipe's hash), from a clean
# object directory.
step() {
  local name="$1" fn="$2"
  [ "$(cat "$stamps/$name" 2>/dev/null)" = "$(recipe "$fn")" ] && return
  log "building $name"
  local start=$SECONDS status=0 steplog="$cache/obj-$name.log"
  # A failed build may have installed part of its outputs: the old stamp must not vouch for them.
  rm -rf "${cache:?}/obj/$name" "$stamps/$name"
  # A new bash: -e holds there whatever context this function was called in.
  bash -euo pipefail -c "$fn" >"$steplog" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "web-deps: step $name failed (exit $status); see $steplog:" >&2
    tail -n 15 "$steplog" | sed 's/^/  | /' >&2
    return 1
  fi
  recipe "$fn" >"$stamps/$name"
  log "$name done in $((SECONDS - start)) s"
}

# SDL's own iconv (UTF-8, UTF-16, UTF-32, Latin-1: all an MP3's tags use) instead of the C library's,
# whose tables for the East Asian encodings are 120 KB of the program that barely compress.
build_sdl2() {
  local dir; dir="$(fetch libsdl2)"
  cmake_build sdl2 "$dir" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF -DSDL_SYSTEM_ICONV=OFF
}

# Only the modules the game's TrueType font needs: its driver and tables, the auto-hinter (the font
# has no hinting instructions of its own, so FreeType hints it with the auto-hinter, as Debian's does
# on the desktop) and the anti-aliasing rasteriser. FreeType compiles every module and registers the
# ones its module list names; the list is named by a header forced into each file, since FreeType's
# own include directory comes first on the command line.
build_freetype() {
  local dir; dir="$(fetch freetype)"
  local config="$cache/obj/freetype-modules"
  mkdir -p "$config"
  printf '%s\n' "FT_USE_MODULE( FT_Module_Class, autofit_module_class )" \
    "FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )" \
    "FT_USE_MODULE( FT_Module_Class, sfnt_module_class )" \
    "FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )" >"$config/rolvena-ftmodule.h"
  printf '#define FT_CONFIG_MODULES_H "%s"\n' "$config/rolvena-ftmodule.h" >"$config/rolvena-ftconfig.h"
  cmake_build freetype "$dir" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DCMAKE_C_FLAGS="-include $config/rolvena-ftconfig.h" \
    -DCMAKE_C_FLAGS_RELEASE="-Oz -flto -DNDEBUG"
  # The library must register those four and no other (the list once went unread, silently).
  local names=(autofitter truetype sfnt smooth bdf cff pcf pfr psaux pshinter psnames raster1 sdf bsdf ot-svg
    t1cid type1 type42 winfonts)
  printf '%s\n' '#include <ft2build.h>' '#include FT_FREETYPE_H' '#include FT_MODULE_H' '#include <stdio.h>' \
    'int main(int argc, char** argv) {' '  FT_Library library;' '  if (FT_Init_FreeType(&library)) return 1;' \
    '  for (int i = 1; i < argc; ++i) if (FT_Get_Module(library, argv[i])) printf("%s ", argv[i]);' \
    '  printf("\n");' '  return 0;' '}' >"$config/modules.c"
  emcc -Oz -I"$prefix/include/freetype2" "$config/modules.c" -L"$prefix/lib" -lfreetype -sSINGLE_FILE=1 -o "$config/modules.js"
  local registered; registered="$(node "$config/modules.js" "${names[@]}")"
  [ "$registered" = "autofitter truetype sfnt smooth " ] || {
    echo "FreeType registers: $registered" >&2
    return 1
  }
}

# Both install a pkg-config file only when shared; the static libraries get one written here.
build_sdl2_ttf() {
  local dir; dir="$(fetch libsdl2-ttf)"
  cmake_build sdl2_ttf "$dir" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
    -DSDL2TTF_INSTALL=ON
  write_pc SDL2_ttf 2.20.1 "-lSDL2_ttf -lfreetype" "-I\${prefix}/include/SDL2" sdl2
}

# The game's sounds are MP3 (and WAV, built in): every other decoder stays out.
build_sdl2_mixer() {
  local dir; dir="$(fetch libsdl2-mixer)"
  cmake_build sdl2_mixer "$dir" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
    -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_WAVPACK=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_INSTALL=ON
  write_pc SDL2_mixer 2.6.2 -lSDL2_mixer "-I\${prefix}/include/SDL2" sdl2
}

# The amalgamation is generated on the host, then compiled for the browser: one thread, no extensions,
# and without the features the settings store never calls (each option one that leaves the SQL grammar
# as it is, so the generated amalgamation still holds). -Os was 354 KB less than -O2 in the program;
# the store is not on the frame's path.
build_sqlite3() {
  local options=(-DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0
    -DSQLITE_OMIT_DEPRECATED -DSQLITE_OMIT_SHARED_CACHE -DSQLITE_OMIT_PROGRESS_CALLBACK -DSQLITE_OMIT_DECLTYPE
    -DSQLITE_OMIT_JSON -DSQLITE_OMIT_UTF16 -DSQLITE_OMIT_COMPLETE -DSQLITE_OMIT_TRACE -DSQLITE_OMIT_GET_TABLE
    -DSQLITE_OMIT_AUTHORIZATION -DSQLITE_OMIT_INTROSPECTION_PRAGMAS -DSQLITE_OMIT_COMPILEOPTION_DIAGS
    -DSQLITE_OMIT_DESERIALIZE -DSQLITE_OMIT_INCRBLOB -DSQLITE_OMIT_TCL_VARIABLE -DSQLITE_MAX_EXPR_DEPTH=0)
  local dir; dir="$(fetch sqlite3)"
  local obj="$cache/obj/sqlite3"
  mkdir -p "$obj"
  (cd "$obj" && "$dir/configure" && make sqlite3.c)
  emcc -Oz -flto "${options[@]}" -c "$obj/sqlite3.c" -o "$obj/sqlite3.o"
  emar rcs "$prefix/lib/libsqlite3.a" "$obj/sqlite3.o"
  cp "$obj/sqlite3.h" "$prefix/include/"
  write_pc sqlite3 3.40.1 -lsqlite3
}

build_pugixml() {
  local dir; dir="$(fetch pugixml)"
  mkdir -p "$cache/obj/pugixml"
  em++ -Oz -flto -c "$dir/src/pugixml.cpp" -o "$cache/obj/pugixml/pugixml.o"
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
  emcc -Oz -flto -I"$prefix/include/stb" -c "$cache/obj/stb/stb.c" -o "$cache/obj/stb/stb.o"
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

export -f log fetch source_dir cmake_build write_pc build_sdl2 build_freetype build_sdl2_ttf build_sdl2_mixer \
  build_sqlite3 build_pugixml build_stb

# --recipes: each step's name and the hash its stamp holds once built, and nothing built.
if [ "${2:-}" = "--recipes" ]; then
  for name in sdl2 stb pugixml sqlite3 freetype sdl2_ttf sdl2_mixer; do echo "$name $(recipe "build_$name")"; done
  exit 0
fi

fetch_sources libsdl2 freetype libsdl2-ttf libsdl2-mixer sqlite3 pugixml
# SDL's configure runs some 300 checks one after another (minutes): the others build meanwhile.
# It runs in a process group of its own (job control), so that a failure elsewhere ends all of it.
set -m
step sdl2 build_sdl2 &
sdl2=$!
set +m
trap 'if [ -n "${sdl2:-}" ]; then kill -- "-$sdl2" 2>/dev/null || true; fi' EXIT
step stb build_stb
step pugixml build_pugixml
step sqlite3 build_sqlite3
step freetype build_freetype
status=0; wait "$sdl2" || status=$?
sdl2=""
[ "$status" -eq 0 ] || exit "$status"
step sdl2_ttf build_sdl2_ttf
step sdl2_mixer build_sdl2_mixer
