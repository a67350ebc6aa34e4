#!/usr/bin/env python3
"""Cuts a font down to the characters the game can draw (drawn_text.py), keeping everything that
decides how a glyph is measured and rendered: outlines, advances, hinting programs, gasp.

usage: subset_font.py IN.ttf OUT.ttf SOURCE_DIR...
"""
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont

sys.path.insert(0, str(Path(__file__).resolve().parent))
import drawn_text  # noqa: E402


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    source, target, dirs = sys.argv[1], sys.argv[2], sys.argv[3:]
    wanted = {ord(ch) for ch in drawn_text.drawn_characters(dirs)}
    font = TTFont(source, recalcTimestamp=False)
    missing = sorted(wanted - set(font.getBestCmap()))
    if missing:
        sys.exit("subset_font: the full font lacks " + " ".join(f"U+{c:04X}" for c in missing))
    options = subset.Options()
    options.hinting = True
    options.legacy_kern = True
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.notdef_outline = True
    options.recalc_timestamp = False
    options.recalc_bounds = False
    options.prune_unicode_ranges = False
    options.drop_tables += ["FFTM"]  # a font editor's timestamps
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=wanted)
    subsetter.subset(font)
    font.save(target)
    print(f"subset_font: {len(wanted)} characters, {len(font.getGlyphOrder())} glyphs, "
          f"{Path(target).stat().st_size} bytes")


if __name__ == "__main__":
    main()
