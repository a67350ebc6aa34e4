#!/usr/bin/env python3
"""The font check on sources of its own against the shipped font: a text with a character the font
lacks fails it, named with its file and line; texts of the font's characters pass.

usage: check_font_glyphs_test.py FONT"""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_font_glyphs.py")

# (source, what the check must print, or None when it passes)
CASES = [
    ('label("今回の結果");\nlabel("BEST 42m");\n', None),
    ('// 漢 in a comment is never drawn\nlabel("best");\n', None),
    ('label("ok");\nlabel("今回の漢字");\n', "Screen.cpp:2: {font} has no glyph for U+6F22 '漢'"),
    ('label(\n  "\\u00e9t\\u00e9");\n', "Screen.cpp:2: {font} has no glyph for U+00E9 'é'"),
]


def main():
    font = os.path.abspath(sys.argv[1])
    failures = 0
    for source, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "Screen.cpp"), "w", encoding="utf-8") as out:
                out.write(source)
            run = subprocess.run(["/usr/bin/python3", CHECK, font, root], capture_output=True, text=True)
            if expected is None:
                ok = run.returncode == 0
            else:
                ok = run.returncode == 1 and (os.path.join(root, expected.format(font=font))) in run.stdout
            if not ok:
                failures += 1
                print(f"FAIL for {source!r}: exit {run.returncode}\n{run.stdout}{run.stderr}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
