#!/usr/bin/python3
"""What each library costs in rolvena.wasm: links the browser build once more with function names
kept (--profiling-funcs), and sums the code of each function by the library that defines it.

usage: wasm_libraries.py WEB_BUILD_DIR

Prints one line a library (code bytes of its functions, and their share of all code), then the
data segments and the rest of the file. Functions that no library archive defines are the C and
C++ runtime (libc, libc++, malloc) that emscripten links in.
"""
import collections
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

LIBRARIES = {  # archive name -> line in the table
    "librolvena_game.a": "game (Classes/)",
    "libbox2d.a": "Box2D",
    "libSDL2.a": "SDL2",
    "libSDL2_ttf.a": "SDL2_ttf",
    "libfreetype.a": "FreeType",
    "libSDL2_mixer.a": "SDL2_mixer (dr_mp3)",
    "libsqlite3.a": "SQLite",
    "libpugixml.a": "pugixml",
    "libstb.a": "stb_image / stb_image_write",
}


def leb(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def sections(data):
    at = 8
    while at < len(data):
        kind = data[at]
        size, body = leb(data, at + 1)
        yield kind, data[body:body + size], body + size - at
        at = body + size


def function_sizes(wasm):
    data = wasm.read_bytes()
    imported, bodies, names, other = 0, [], {}, collections.Counter()
    for kind, body, total in sections(data):
        if kind == 2:  # imports: functions among them come first in the index space
            count, at = leb(body, 0)
            for _ in range(count):
                for _ in range(2):
                    length, at = leb(body, at)
                    at += length
                what = body[at]
                at += 1
                if what == 0:
                    imported += 1
                    _, at = leb(body, at)
                elif what == 1:
                    at += 1
                    flags, at = leb(body, at)
                    _, at = leb(body, at)
                    if flags & 1:
                        _, at = leb(body, at)
                elif what == 2:
                    flags, at = leb(body, at)
                    _, at = leb(body, at)
                    if flags & 1:
                        _, at = leb(body, at)
                else:
                    at += 2
            other["imports"] += total
        elif kind == 10:
            count, at = leb(body, 0)
            for _ in range(count):
                size, start = leb(body, at)
                bodies.append(start + size - at)
                at = start + size
        elif kind == 11:
            other["data segments"] += total
        elif kind == 0:
            length, at = leb(body, 0)
            if body[at:at + length] == b"name":
                at += length
                while at < len(body):
                    sub = body[at]
                    size, start = leb(body, at + 1)
                    if sub == 1:
                        count, p = leb(body, start)
                        for _ in range(count):
                            index, p = leb(body, p)
                            length, p = leb(body, p)
                            names[index] = body[p:p + length].decode("utf-8", "replace")
                            p += length
                    at = start + size
        else:
            other[f"section {kind}"] += total
    sizes = {names.get(imported + i, f"#{imported + i}"): size for i, size in enumerate(bodies)}
    return sizes, other


def defined_symbols(archive):
    out = subprocess.run(["llvm-nm", "--defined-only", "-j", "-C", str(archive)], capture_output=True, text=True).stdout
    return {line.strip() for line in out.splitlines() if line.strip() and not line.endswith(":")}


def link_with_names(web_build, out_dir):
    commands = subprocess.run(["ninja", "-C", str(web_build), "-t", "commands", "apps/web/built/rolvena.js"],
                              capture_output=True, text=True, check=True).stdout.splitlines()
    link = commands[-1].removeprefix(": && ").removesuffix(" && :")
    link = re.sub(r"-o \S*rolvena\.js", f"--profiling-funcs -o {out_dir}/rolvena.js", link)
    subprocess.run(link, shell=True, cwd=web_build, check=True, env={**os.environ, "NODE_PATH": "/usr/share/nodejs"})
    inputs = re.findall(r"(\S+\.(?:a|o))(?=\s|$)", link)
    return Path(out_dir) / "rolvena.wasm", [Path(web_build, a) for a in inputs]


def main():
    web_build = Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory() as scratch:
        wasm, archives = link_with_names(web_build, scratch)
        sizes, other = function_sizes(wasm)
        owner = {}
        for archive in archives:
            if archive.suffix == ".o":
                label = "web app (apps/web)"
            else:
                label = LIBRARIES.get(archive.name, "engine (engine/)" if archive.name.startswith("librolvena_") else archive.name)
            for symbol in defined_symbols(archive):
                owner.setdefault(symbol, label)
        totals = collections.Counter()
        for name, size in sizes.items():
            totals[owner.get(name, "C/C++ runtime and emscripten's glue")] += size
        code = sum(totals.values())
        print(f"rolvena.wasm with names: {wasm.stat().st_size} bytes, code {code}")
        print("| library | code bytes | share |")
        print("|---|---:|---:|")
        for label, size in totals.most_common():
            print(f"| {label} | {size} | {100 * size / code:.1f} % |")
        for label, size in other.most_common():
            print(f"| ({label}) | {size} | |")


if __name__ == "__main__":
    main()
