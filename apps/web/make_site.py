#!/usr/bin/python3
"""Writes the site around the built game:

    make_site.py SHELL_DIR BUILT_DIR RESOURCES_DIR SITE_DIR

- the Resources in two packages made by emscripten's file packager: what the launch and the title
  read and the title draws, and the rest (the music, the other pictures),
  which the page loads behind the title;
- the game's code and the packages under names that carry a hash of their bytes (kept by the
  browser for good), and the loader that names them;
- the page, and a service worker that lists every file under a version made from their contents;
- a brotli and a gzip copy beside every file that they make smaller.
"""
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

COPIED = ("index.html", "apps.html", "manifest.webmanifest")
ICONS = ("icon-32.png", "icon-192.png", "icon-512.png", "icon-maskable-192.png", "icon-maskable-512.png")
# For the install sheet only (apps/web/make_screenshots.sh): not kept for offline play.
SCREENSHOTS = ("screenshots/title.png", "screenshots/ride.png")
FILE_PACKAGER = "/usr/share/emscripten/tools/file_packager.py"
# Read only once a ride starts or ends (the launch preloads the rest), and the sounds (the music the
# page starts once it is in, the effects that only a press plays; a phone plays no sound before the
# first touch anyway): behind the title.
REST = ("sounds/", "images/ending_gameimage_new.plist", "images/ending_gameimage_new.png", "images/loading/",
        "particle/")
# The only pictures the title draws. The launch reads every atlas's plist, but the engine takes the
# size of a picture still to come from its atlas and reads it when it is first drawn; and the page
# holds every press until the rest is in: the help, the ride's and its prompt's pictures go behind.
TITLE_PICTURES = ("images/title_gameimage.png", "images/title_btn_moreapps.png")
PACKAGE_ID = re.compile(r'"package_uuid": "[^"]*"')
HASHED = re.compile(r"\.[0-9a-f]{12}\.[a-z0-9]+$")
KEEP_RATIO = 0.9  # a compressed copy is written when it is at most this share of the file,
KEEP_BYTES = 32 * 1024  # or this much smaller (the package of pictures and music: 7 % is 120 KB)


def package_files(resources):
    title, rest = [], []
    for path in sorted(resources.rglob("*")):
        if not path.is_file() or path.suffix == ".md":
            continue
        name = path.relative_to(resources).as_posix()
        later = any(name == r or (r.endswith("/") and name.startswith(r)) for r in REST)
        later = later or (path.suffix == ".png" and name not in TITLE_PICTURES)
        (rest if later else title).append(name)
    return title, rest


def make_package(resources, names, out_dir, stem):
    """file_packager's .data and its loader script for `names`, mounted under /res."""
    data, script = out_dir / f"{stem}.data", out_dir / f"{stem}.js"
    # Named from out_dir: the loader keeps the name it is given, and a scratch folder's would
    # make each build's loader, and so its hashed name and the service worker's version, new.
    args = [sys.executable, FILE_PACKAGER, data.name, f"--js-output={script.name}", "--no-node", "--export-name=Module"]
    args += ["--preload"] + [f"{resources.resolve() / name}@/res/{name}" for name in names]
    subprocess.run(args, check=True, cwd=out_dir, stdout=subprocess.DEVNULL)
    # The packager names each package by a random id (read only by its IndexedDB cache, which the
    # page does not use): the data's digest instead, the same for the same files.
    loader = script.read_text()
    loader, ids = PACKAGE_ID.subn(f'"package_uuid": "sha256-{hashlib.sha256(data.read_bytes()).hexdigest()}"', loader)
    if ids != 1:
        sys.exit(f"make_site: {script.name} names its package {ids} times, not once")
    script.write_text(loader)
    return data, script


def hashed_copy(source, site, stem, suffix):
    digest = hashlib.sha256(source.read_bytes()).hexdigest()[:12]
    name = f"{stem}.{digest}{suffix}"
    shutil.copyfile(source, site / name)
    return name


def worth(packed, raw):
    return packed <= KEEP_RATIO * raw or raw - packed >= KEEP_BYTES


def compress(path):
    raw = path.read_bytes()
    copies = []
    packed = gzip.compress(raw, compresslevel=9, mtime=0)
    if worth(len(packed), len(raw)):
        Path(f"{path}.gz").write_bytes(packed)
        copies.append(Path(f"{path}.gz"))
    subprocess.run(["brotli", "-q", "11", "-f", "-o", f"{path}.br", str(path)], check=True)
    if worth(os.path.getsize(f"{path}.br"), len(raw)):
        copies.append(Path(f"{path}.br"))
    else:
        os.remove(f"{path}.br")
    return copies


def main():
    shell, built, resources, site = (Path(a) for a in sys.argv[1:5])
    for old in site.iterdir():  # the files of older builds, and what the site held before hashed names
        if HASHED.search(old.name.removesuffix(".br").removesuffix(".gz")) or old.suffix in (".br", ".gz") or \
                old.name in ("rolvena.js", "rolvena.wasm", "rolvena.data"):
            old.unlink()
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        title_names, rest_names = package_files(resources)
        packages = {}
        for key, names in (("title", title_names), ("rest", rest_names)):
            data, script = make_package(resources, names, scratch, key)
            packages[key] = {"data": hashed_copy(data, site, key, ".data"), "dataBytes": data.stat().st_size,
                             "loader": hashed_copy(script, site, key + "-files", ".js"),
                             "loaderBytes": script.stat().st_size}
        packages["rest"]["files"] = [f"/res/{name}" for name in rest_names]  # the game knows them as to come
    files = {
        "code": hashed_copy(built / "rolvena.js", site, "rolvena", ".js"),
        "codeBytes": (built / "rolvena.js").stat().st_size,
        "wasm": hashed_copy(built / "rolvena.wasm", site, "rolvena", ".wasm"),
        "wasmBytes": (built / "rolvena.wasm").stat().st_size,
        **packages,
    }
    loader = (shell / "loader.js").read_text().replace("@FILES@", json.dumps(files))
    (site / "loader.js").write_text(loader)
    for name in COPIED + SCREENSHOTS:
        (site / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(shell / name, site / name)

    listed = ["./"] + list(COPIED) + ["loader.js"] + list(ICONS)
    listed += [files["code"], files["wasm"]] + [p[k] for p in packages.values() for k in ("loader", "data")]
    digest = hashlib.sha256()
    for name in listed[1:]:
        digest.update((site / name).read_bytes())
    worker = (shell / "sw.js").read_text()
    worker = worker.replace("@VERSION@", digest.hexdigest()[:16]).replace("@FILES@", json.dumps(listed))
    (site / "sw.js").write_text(worker)
    for name in listed[1:] + ["sw.js"]:
        compress(site / name)


if __name__ == "__main__":
    main()
