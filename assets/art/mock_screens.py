#!/usr/bin/python3
"""Mock screenshots from the packed atlases, to judge the pictures together.

usage: mock_screens.py OUT_DIR [IMAGES_DIR]

Writes play_480.png, play_568.png (set n of the scenery for n = 1..3 side by
side), title_480.png, title_569.png, result_480.png and pause_480.png, laid
out the way the screens place their nodes, at 2x.
"""

import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import contact_sheet  # noqa: E402

S = 2  # pixels per point


class Screen:
    def __init__(self, w, h, frames):
        self.w, self.h = w, h
        self.im = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 255))
        self.frames = frames

    def put(self, name, x, y, anchor=(0.5, 0.5), scale=(1.0, 1.0), rotate=0.0):
        """Place a frame like a sprite: (x, y) in points, y up from the bottom."""
        pic = self.frames[name]
        if scale != (1.0, 1.0):
            pic = pic.resize((max(1, round(pic.width * scale[0])), max(1, round(pic.height * scale[1]))),
                             Image.LANCZOS)
        ax, ay = anchor[0] * pic.width, (1 - anchor[1]) * pic.height
        if rotate:
            pic = pic.rotate(rotate, resample=Image.BICUBIC, expand=True, center=(ax, ay))
        px = round(x * S - ax)
        py = round((self.h - y) * S - ay)
        layer = Image.new("RGBA", self.im.size, (0, 0, 0, 0))
        layer.paste(pic, (px, py))
        self.im.alpha_composite(layer)

    def fill(self, colour, x, y, w, h):
        layer = Image.new("RGBA", self.im.size, (0, 0, 0, 0))
        box = Image.new("RGBA", (round(w * S), round(h * S)), colour)
        layer.paste(box, (round(x * S), round((self.h - y - h) * S)))
        self.im.alpha_composite(layer)

    def size(self, name):
        p = self.frames[name]
        return p.width / S, p.height / S


def road_surface(frames, n, x_pt):
    """Height in points of the road surface of piece n at x (first opaque row)."""
    pic = frames["main_road_%d.png" % n]
    col = min(pic.width - 1, max(0, round(x_pt * S)))
    alpha = pic.getchannel("A")
    for y in range(pic.height):
        if alpha.getpixel((col, y)) > 128:
            return (pic.height - y) / S
    return 0


def play(frames, h, set_no, scroll=0.0):
    sc = Screen(320, h, frames)
    sc.put("main_back_%d_1.png" % set_no, 160, h / 2)
    for name, off in (("main_back_%d_2.png", 0.05), ("main_back_%d_3.png", 0.1)):
        w, _ = sc.size(name % set_no)
        x = -(scroll * off) % w - w
        while x < 320:
            sc.put(name % set_no, x, 0, (0, 0))
            x += w
    # the world sits at (80, -50); the first piece at (-319.5, 0.3 H)
    base_y = -50 + 0.3 * 480
    for i, n in enumerate((1, 2)):
        name = "main_road_%d.png" % n
        x = 80 - 319.5 + 640 * i
        sc.put(name, x, base_y, (0, 0))
        sc.fill((129, 67, 0, 255), x, base_y - 1136, 640, 1136)
    bike_x = 80 + 0
    surf = base_y + road_surface(frames, 1, bike_x - (80 - 319.5))
    axle_y = surf + 13.75
    body_y = axle_y + 30
    sc.put("main_player_3.png", bike_x, body_y)
    for dx in (-20, 22):
        sc.put("main_player_1_wheel.png", bike_x + dx, axle_y)
    sc.put("main_frame_score.png", 310, h - 5, (1, 1))
    sc.put("main_frame_pause.png", 30, h - 5 - 18)
    return sc.im


def title(frames, h):
    sc = Screen(320, h, frames)
    k = h / 480.0
    sc.put("title_back_1.png", 160, h / 2, scale=(1, k))
    sc.put("title_back_2.png", 160, h / 2, scale=(1, k))
    sc.put("title_back_3.png", 160, h / 2)
    sc.put("title_title.png", 160, 0.575 * h)
    for names, y in ((("title_btn_start.png", "title_btn_worldranking.png"), 0.3 * h),
                     (("title_btn_moreapps.png", "title_btn_quelto.png"), 0.17 * h)):
        w0, w1 = sc.size(names[0])[0], sc.size(names[1])[0]
        total = w0 + 20 + w1
        sc.put(names[0], 160 - total / 2 + w0 / 2, y)
        sc.put(names[1], 160 + total / 2 - w1 / 2, y)
        if names[1] == "title_btn_quelto.png":
            bw, bh = sc.size(names[1])
            sc.put("title_new.png", 160 + total / 2 - sc.size("title_new.png")[0] * 0.25, y + bh / 2)
    iw, ih = sc.size("title_icon_share.png")
    cx = ((iw + 10) * 3 - 10) * 0.5 + 10
    cy = h - ih * 0.5 - 60
    for i, name in enumerate(("title_icon_speaker_on.png", "title_icon_share.png", "title_icon_help.png")):
        sc.put(name, cx - (iw + 10) + i * (iw + 10), cy)
    return sc.im


def result(frames, h):
    sc = Screen(320, h, frames)
    sc.put("new/ending_back.png", 160, h / 2, scale=(1, h / 480.0))
    names = ("new/ending_btn_title.png", "new/ending_btn_retry.png", "new/ending_btn_twitter.png")
    widths = [sc.size(n)[0] for n in names]
    x = 160 - (sum(widths) + 40) / 2
    for n, w in zip(names, widths):
        sc.put(n, x + w / 2, 270, (0.5, 0))
        x += w + 20
    pw, ph = sc.size("new/ending_detailback.png")
    py = h - 110 - ph / 2
    hb = sc.size(names[1])[1]
    if py - ph / 2 < 270 + hb:
        py = 270 + hb + 10 + ph / 2
    sc.put("new/ending_detailback.png", 160, py)
    bw, bh = sc.size("new/ending_newrecord.png")
    sc.put("new/ending_newrecord.png", (160 - pw / 2) + pw * 0.7, py + ph / 2 - bh * 0.9 * 0.3, scale=(0.9, 0.9))
    return sc.im


def pause(frames, h):
    sc = Screen(320, h, frames)
    sc.im = play(frames, h, 1)
    sc.fill((0, 0, 0, 128), 0, 0, 320, h)
    y = h * 0.3
    sc.put("main_pause.png", 160, y)
    w0 = sc.size("main_btn_backgame.png")[0]
    sc.put("main_btn_backgame.png", 160 - 7.5 - w0 / 2, y)
    sc.put("main_btn_backtitle.png", 160 + 7.5 + w0 / 2, y)
    sc.put("main_btn_quelto.png", 160, y - sc.size("main_btn_quelto.png")[1] - 10)
    return sc.im


def tap_to_start(frames, h):
    sc = Screen(320, h, frames)
    sc.im = play(frames, h, 1)
    sc.fill((0, 0, 0, 128), 0, 0, 320, h)
    sc.put("help_help.png", 160, h / 2)
    hh = sc.size("help_help.png")[1]
    sc.put("main_taptostart.png", 160, h / 2 + hh / 2, (0.5, 0))
    return sc.im


def main():
    out = sys.argv[1]
    images = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "..", "..", "Resources", "images")
    os.makedirs(out, exist_ok=True)
    found, problems = contact_sheet.load_frames(images)
    frames = {name: pic for name, _, pic in found}
    for h in (480, 568):
        row = Image.new("RGBA", (640 * 3, h * S))
        for n in (1, 2, 3):
            row.paste(play(frames, h, n, scroll=n * 900), (640 * (n - 1), 0))
        row.save(os.path.join(out, "play_%d.png" % h))
    for h in (480, 569):
        title(frames, h).save(os.path.join(out, "title_%d.png" % h))
    result(frames, 480).save(os.path.join(out, "result_480.png"))
    pause(frames, 480).save(os.path.join(out, "pause_480.png"))
    tap_to_start(frames, 480).save(os.path.join(out, "taptostart_480.png"))
    print("mock screens in %s" % out)


if __name__ == "__main__":
    main()
