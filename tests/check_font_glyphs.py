#!/usr/bin/env python3
"""Fails when the game's font lacks a glyph for a character the game can draw (printable ASCII and
the characters of its sources' string literals), naming the character and where it is written.

usage: check_font_glyphs.py FONT SOURCE_DIR...
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "assets" / "fonts"))
import drawn_text  # noqa: E402
from fontTools.ttLib import TTFont  # noqa: E402


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    font, dirs = sys.argv[1], sys.argv[2:]
    cmap = TTFont(font, lazy=True).getBestCmap()
    wanted = drawn_text.drawn_characters(dirs)
    missing = sorted((place, ch) for ch, place in wanted.items() if ord(ch) not in cmap)
    for place, ch in missing:
        print(f"{place}: {font} has no glyph for U+{ord(ch):04X} {ch!r} (make assets rebuilds the font)")
    if missing:
        return 1
    print(f"{font}: all {len(wanted)} characters the game can draw have glyphs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
