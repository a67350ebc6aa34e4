#!/usr/bin/env python3
"""The site's file packages, made twice from the same files in two scratch folders, are the same
bytes: their hashed names, and so what a returning player's browser keeps, change only with the
files."""
import importlib.util
import sys
import tempfile
from pathlib import Path

module_spec = importlib.util.spec_from_file_location("make_site", sys.argv[1])
make_site = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(make_site)

with tempfile.TemporaryDirectory() as resources, tempfile.TemporaryDirectory() as one, \
        tempfile.TemporaryDirectory() as two:
    resources = Path(resources)
    (resources / "images").mkdir()
    (resources / "images" / "a.plist").write_text("<plist/>")
    (resources / "fonts.txt").write_bytes(bytes(range(256)))
    names = ["fonts.txt", "images/a.plist"]
    made = [make_site.make_package(resources, names, Path(out), "title") for out in (one, two)]
    (data_one, script_one), (data_two, script_two) = made
    failures = []
    if data_one.read_bytes() != data_two.read_bytes():
        failures.append("the two packages' data differ")
    if script_one.read_bytes() != script_two.read_bytes():
        failures.append("the two packages' loaders differ")
    for folder in (one, two):
        if folder in script_one.read_text() + script_two.read_text():
            failures.append(f"a loader names the scratch folder {folder}")
    if failures:
        sys.exit("site packages: " + "; ".join(sorted(set(failures))))
print("site packages: the same bytes from two scratch folders")
