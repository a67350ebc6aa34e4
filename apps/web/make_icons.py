#!/usr/bin/python3
"""Draws the installable page's icons from the game's own art: the rider on the road, on the sky.
The maskable ones keep the rider inside the circle that every mask shape leaves whole (80 % of the
icon's width), with sky and road out to the edges.

    make_icons.py RESOURCES_DIR OUT_DIR
        (writes icon-192.png, icon-512.png, icon-maskable-192.png and icon-maskable-512.png for installing,
         and icon-32.png for the browser's tab)
"""
import json
import plistlib
import re
import sys
from pathlib import Path

from PIL import Image, ImageDraw

SIZES = (192, 512)
TAB_SIZE = 32
ATLAS = "images/main_gameimage_2"
FRAME = "main_player_1.png"
SKY = (120, 200, 250)
ROAD_SHARE = 0.22     # of the icon's height, the road band at the bottom
RIDER_SHARE = 0.62    # of the icon's height, the rider
MASKABLE_RIDER_SHARE = 0.5  # the rider's box, centred, then lies within the safe circle (radius 0.4)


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


def icon(rider, size, palette, maskable=False):
    image = Image.new("RGBA", (size, size), SKY + (255,))
    draw = ImageDraw.Draw(image)
    band = max(2, size // 24)
    share = MASKABLE_RIDER_SHARE if maskable else RIDER_SHARE
    scale = size * share / max(rider.width, rider.height) if maskable else size * share / rider.height
    scaled = rider.resize((max(1, int(rider.width * scale)), int(rider.height * scale)), Image.LANCZOS)
    # The maskable rider stands centred; the plain one on a road of a fixed share of the icon.
    road_top = (size + scaled.height) // 2 - band if maskable else int(size * (1 - ROAD_SHARE))
    draw.rectangle((0, road_top, size, size), fill=tuple(palette["road"]["earth"]))
    draw.rectangle((0, road_top, size, road_top + band), fill=tuple(palette["road"]["surface"]))
    image.alpha_composite(scaled, ((size - scaled.width) // 2, road_top + band - scaled.height))
    return image.convert("RGB")


def main():
    resources, out = Path(sys.argv[1]), Path(sys.argv[2])
    palette = json.loads((Path(__file__).resolve().parents[2] / "assets/art/palette.json").read_text())
    out.mkdir(parents=True, exist_ok=True)
    rider = frame_image(resources)
    for size in SIZES:
        icon(rider, size, palette).save(out / f"icon-{size}.png")
        icon(rider, size, palette, maskable=True).save(out / f"icon-maskable-{size}.png")
    # The tab's: fetched with the page, so a small one.
    icon(rider, TAB_SIZE, palette).save(out / f"icon-{TAB_SIZE}.png")


if __name__ == "__main__":
    main()
