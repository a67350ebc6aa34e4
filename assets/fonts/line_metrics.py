#!/usr/bin/env python3
"""Copies a TrueType font, giving it the line metrics the game's layouts are drawn for.

usage: line_metrics.py IN.ttf OUT.ttf ASCENT DESCENT   (em fractions, descent positive)

The screens stack a caption on its number at the number's height, with the anchors of their
layout: how far the glyphs sit from the label box's edges decides whether they touch. The box is
ascent + descent high, and the renderer takes the typographic metrics (this font asks for them),
so all three sets (hhea, typo, win) are set alike.
"""
import sys

from fontTools.ttLib import TTFont


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    source, target = sys.argv[1], sys.argv[2]
    # The source's timestamp stays, so a rebuild gives the same bytes.
    font = TTFont(source, recalcTimestamp=False)
    units = font["head"].unitsPerEm
    ascent = round(float(sys.argv[3]) * units)
    descent = round(float(sys.argv[4]) * units)
    hhea, os2 = font["hhea"], font["OS/2"]
    hhea.ascent, hhea.descent, hhea.lineGap = ascent, -descent, 0
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = ascent, -descent, 0
    os2.usWinAscent, os2.usWinDescent = ascent, descent
    font.save(target)


if __name__ == "__main__":
    main()
