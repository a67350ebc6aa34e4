#!/usr/bin/python3
"""Writes the page around the built game: copies the shell, and a service worker that lists every
file of the site under a version made from their contents.

    make_site.py SHELL_DIR SITE_DIR
"""
import hashlib
import json
import shutil
import sys
from pathlib import Path

COPIED = ("index.html", "apps.html", "manifest.webmanifest")
BUILT = ("rolvena.js", "rolvena.wasm", "rolvena.data", "icon-192.png", "icon-512.png")


def main():
    shell, site = Path(sys.argv[1]), Path(sys.argv[2])
    for name in COPIED:
        shutil.copyfile(shell / name, site / name)
    files = ["./"] + list(COPIED) + list(BUILT)
    digest = hashlib.sha256()
    for name in files[1:]:
        digest.update((site / name).read_bytes())
    worker = (shell / "sw.js").read_text()
    worker = worker.replace("@VERSION@", digest.hexdigest()[:16]).replace("@FILES@", json.dumps(files))
    (site / "sw.js").write_text(worker)


if __name__ == "__main__":
    main()
