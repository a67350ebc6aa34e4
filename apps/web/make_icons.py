#!/usr/bin/python3
"""Draws the installable page's icons from the game's own art: the rider on the road, on the sky.

    make_icons.py RESOURCES_DIR OUT_DIR     (writes icon-192.png and icon-512.png)
"""
import json
import plistlib
import re
import sys
from pathlib import Path

from PIL import Image, ImageDraw

SIZES = (192, 512)
ATLAS = "images/main_gameimage_2"
FRAME = "main_player_1.png"
SKY = (120, 200, 250)
ROAD_SHARE = 0.22     # of the icon's height, the road band at the bottom
RIDER_SHARE = 0.62    # of the icon's height, the rider


def numbers(text):
    return [int(float(n)) for n in re.findall(r"-?\d+(?:\.\d+)?", text)]


def frame_image(resources):
    with open(resources / f"{ATLAS}.plist", "rb") as f:
        atlas = plistlib.load(f)
    entry = atlas["frames"][FRAME]
    x, y, w, h = numbers(entry["frame"])
    sheet = Image.open(resources / f"{ATLAS}.png").convert("RGBA")
    if entry.get("rotated"):
        return sheet.crop((x, y, x + h, y + w)).rotate(90, expand=True)
    return sheet.crop((x, y, x + w, y + h))


def icon(rider, size, palette):
    image = Image.new("RGBA", (size, size), SKY + (255,))
    draw = ImageDraw.Draw(image)
    road_top = int(size * (1 - ROAD_SHARE))
    draw.rectangle((0, road_top, size, size), fill=tuple(palette["road"]["earth"]))
    band = max(2, size // 24)
    draw.rectangle((0, road_top, size, road_top + band), fill=tuple(palette["road"]["surface"]))
    scale = size * RIDER_SHARE / rider.height
    scaled = rider.resize((max(1, int(rider.width * scale)), int(rider.height * scale)), Image.LANCZOS)
    image.alpha_composite(scaled, ((size - scaled.width) // 2, road_top + band - scaled.height))
    return image.convert("RGB")


def main():
    resources, out = Path(sys.argv[1]), Path(sys.argv[2])
    palette = json.loads((Path(__file__).resolve().parents[2] / "assets/art/palette.json").read_text())
    out.mkdir(parents=True, exist_ok=True)
    rider = frame_image(resources)
    for size in SIZES:
        icon(rider, size, palette).save(out / f"icon-{size}.png")


if __name__ == "__main__":
    main()
