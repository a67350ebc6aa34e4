"""Writes one SVG per picture: make_svgs.py OUT_DIR [MODULE...]

The SVG path mirrors the frame name ("new/ending_back.png" becomes
OUT_DIR/new/ending_back.svg)."""

import importlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

MODULES = ["rider", "effects", "scenery", "ui", "screens"]


def main():
    out_dir = sys.argv[1]
    modules = sys.argv[2:] or MODULES
    count = 0
    for name in modules:
        for frame, text in sorted(importlib.import_module(name).pictures().items()):
            target = os.path.join(out_dir, frame[:-len(".png")] + ".svg")
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "w") as f:
                f.write(text)
            count += 1
    print("wrote %d svg files to %s" % (count, out_dir))


if __name__ == "__main__":
    main()
