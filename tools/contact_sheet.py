#!/usr/bin/python3
"""Contact sheet of every sprite frame the game ships.

usage: /usr/bin/python3 tools/contact_sheet.py OUT.png [IMAGES_DIR]

Reads every atlas plist under IMAGES_DIR (default Resources/images) and every
loose PNG there that no plist names as its texture, cuts each frame out of its
texture the way the game's atlas reader must (turning rotated frames back and
putting trimmed frames back into their full size), and lays them out on a
checkerboard with their names. A frame whose "offset" disagrees with its
"sourceColorRect" is reported and exits non-zero.
"""

import os
import plistlib
import re
import sys

from PIL import Image, ImageDraw, ImageFont

CELL = 220          # thumbnail box in pixels
LABEL_H = 28
COLUMNS = 8
NUM = r"(-?[\d.]+)"


def parse(s, count):
    vals = [float(v) for v in re.findall(NUM, s)]
    if len(vals) != count:
        raise ValueError("bad rectangle text %r" % s)
    return vals


def cut_frame(texture, info):
    """The untrimmed picture of one frame."""
    x, y, w, h = (int(v) for v in parse(info["frame"], 4))
    if info.get("rotated"):
        # stored turned clockwise: the texture holds h x w pixels
        piece = texture.crop((x, y, x + h, y + w)).rotate(90, expand=True)
    else:
        piece = texture.crop((x, y, x + w, y + h))
    sx, sy, sw, sh = (int(v) for v in parse(info["sourceColorRect"], 4))
    ow, oh = (int(v) for v in parse(info["sourceSize"], 2))
    full = Image.new("RGBA", (ow, oh), (0, 0, 0, 0))
    full.paste(piece, (sx, sy))
    problems = []
    if piece.size != (sw, sh):
        problems.append("frame size %s differs from sourceColorRect %s" % (piece.size, (sw, sh)))
    ox, oy = parse(info["offset"], 2)
    want = (sx + sw / 2 - ow / 2, oh / 2 - (sy + sh / 2))
    if abs(ox - want[0]) > 0.01 or abs(oy - want[1]) > 0.01:
        problems.append("offset %s, expected %s" % ((ox, oy), want))
    return full, problems


def load_frames(images_dir):
    frames, problems, textures = [], [], set()
    for root, _, files in sorted(os.walk(images_dir)):
        for name in sorted(files):
            if not name.endswith(".plist"):
                continue
            plist_path = os.path.join(root, name)
            with open(plist_path, "rb") as f:
                data = plistlib.load(f)
            tex_name = data["metadata"]["textureFileName"]
            tex_path = os.path.join(root, tex_name)
            textures.add(os.path.normpath(tex_path))
            texture = Image.open(tex_path).convert("RGBA")
            atlas = os.path.relpath(plist_path, images_dir)
            for frame_name in sorted(data["frames"]):
                picture, bad = cut_frame(texture, data["frames"][frame_name])
                frames.append((frame_name, atlas, picture))
                problems += ["%s %s: %s" % (atlas, frame_name, b) for b in bad]
    for root, _, files in sorted(os.walk(images_dir)):
        for name in sorted(files):
            p = os.path.normpath(os.path.join(root, name))
            if name.endswith(".png") and p not in textures:
                frames.append((os.path.relpath(p, images_dir), "(file)", Image.open(p).convert("RGBA")))
    return frames, problems


def checker(w, h, step=10):
    im = Image.new("RGBA", (w, h), (205, 205, 205, 255))
    d = ImageDraw.Draw(im)
    for y in range(0, h, step):
        for x in range((y // step % 2) * step, w, 2 * step):
            d.rectangle((x, y, x + step - 1, y + step - 1), fill=(245, 245, 245, 255))
    return im


def sheet(frames):
    rows = (len(frames) + COLUMNS - 1) // COLUMNS
    out = Image.new("RGBA", (COLUMNS * CELL, rows * (CELL + LABEL_H)), (60, 60, 70, 255))
    font = ImageFont.load_default()
    draw = ImageDraw.Draw(out)
    for i, (name, atlas, pic) in enumerate(frames):
        cx, cy = (i % COLUMNS) * CELL, (i // COLUMNS) * (CELL + LABEL_H)
        k = min(1.0, (CELL - 8) / max(pic.size))
        thumb = pic.resize((max(1, round(pic.width * k)), max(1, round(pic.height * k))), Image.LANCZOS)
        bg = checker(thumb.width, thumb.height)
        bg.alpha_composite(thumb)
        out.paste(bg, (cx + (CELL - thumb.width) // 2, cy + (CELL - thumb.height) // 2))
        draw.text((cx + 4, cy + CELL + 2), name, fill=(255, 255, 255, 255), font=font)
        draw.text((cx + 4, cy + CELL + 14), "%s %dx%d" % (atlas, pic.width, pic.height), fill=(170, 200, 255, 255),
                  font=font)
    return out


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    images = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "Resources", "images")
    frames, problems = load_frames(images)
    sheet(frames).save(sys.argv[1])
    print("%d frames on %s" % (len(frames), sys.argv[1]))
    for p in problems:
        print("problem: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
