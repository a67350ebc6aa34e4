"""Skies, the scrolling scenery strips of the three sets, and the full-screen
backgrounds of the menus.

Strips tile side by side: every skyline is a sum of sines whose periods divide
the strip width, outlines are drawn past both edges, and every object near an
edge is drawn a second time one strip width away.
"""

import math
import random

from lib import (INK, LINE, circle, ellipse, fmt, group, line, linear_gradient, path, poly, rect, rgb,
                 shade, star_points, svg, PALETTE)

STRIP_W = 320.0

# Heights are points above a strip's bottom. The road's level surface stands at 30% of the
# screen height less 29 pt: 116 pt on a 320 x 480 screen, 142 pt on 320 x 569, 99 pt on
# 320 x 427 (its dips go ~19 pt lower). The near strips stand their objects at 134 pt, so
# that they start just above the road on a short screen and are hardly cut on a tall one;
# the meadow below carries small things only. The far hills rise behind.
NEAR_H = 210.0
NEAR_GROUND = 134.0
FAR_H = 280.0

SETS = {
    1: {  # sunny meadow, day
        "sky": [(0, "#3fb4ec"), (0.55, "#8fd6f6"), (1, "#d8f4ff")],
        "far": [("#a9dca0", 222, [(2, 14, 0.3), (3, 8, 1.9), (5, 4, 0.7)]),
                ("#72c45e", 184, [(1, 10, 2.1), (4, 9, 0.2), (7, 3, 1.1)])],
        "ground": "#58b040",
    },
    2: {  # orange dusk
        "sky": [(0, "#3b2a6e"), (0.45, "#c8507a"), (0.75, "#f58a4a"), (1, "#ffc878")],
        "far": [("#9a5a86", 234, [(2, 20, 1.2), (5, 10, 0.4), (9, 4, 2.0)]),
                ("#6e3c6e", 186, [(1, 8, 0.7), (3, 6, 2.5), (8, 3, 0.1)])],
        "town": 168,
        "ground": "#4a2a4c",
    },
    3: {  # night
        "sky": [(0, "#070f33"), (0.6, "#142a66"), (1, "#2c4a8c")],
        "far": [("#24386e", 218, [(2, 12, 2.4), (3, 9, 0.9), (6, 4, 1.4)]),
                ("#17264f", 182, [(1, 9, 1.3), (4, 7, 2.9), (7, 3, 0.5)])],
        "town": 164,
        "ground": "#121d40",
    },
}


def skyline(base, waves, x):
    return base + sum(a * math.sin(2 * math.pi * n * x / STRIP_W + ph) for n, a, ph in waves)


def band(height, base, waves, colour, outline=True, step=2.0):
    """Filled land from the bottom of a strip of `height` points up to a
    periodic skyline (heights measured from the bottom)."""
    xs = [i * step for i in range(int(STRIP_W / step) + 1)]
    top = [(x, height - skyline(base, waves, x)) for x in xs]
    out = poly(top + [(STRIP_W, height + 2), (0, height + 2)], colour, None)
    if outline:
        xs2 = [-8 + i * step for i in range(int((STRIP_W + 16) / step) + 1)]
        out += line([(x, height - skyline(base, waves, x)) for x in xs2], INK, LINE)
    return out


def wrapped(x, width, draw):
    """Draw an object at x, and again one strip away when it crosses an edge."""
    out = draw(x)
    if x - width / 2 < 0:
        out += draw(x + STRIP_W)
    if x + width / 2 > STRIP_W:
        out += draw(x - STRIP_W)
    return out


# --- scenery objects (y is the ground line in SVG coordinates) ---------------

def tree(x, y, s, crown, trunk="#8a5a2b", lights=None):
    out = rect(x - 3 * s, y - 22 * s, 6 * s, 23 * s, trunk, INK, LINE)
    for dx, dy, r in ((-9, -30, 11), (9, -31, 10), (0, -42, 13)):
        out += circle(x + dx * s, y + dy * s, r * s, crown, INK, LINE)
    for dx, dy, r in ((-9, -30, 11), (9, -31, 10), (0, -42, 13)):
        out += circle(x + dx * s, y + dy * s, r * s - LINE / 2, crown, None)
    out += circle(x - 4 * s, y - 46 * s, 4 * s, rgb(shade(crown, 0.3)), None)
    return out


def pine(x, y, s, colour):
    out = rect(x - 2.5 * s, y - 10 * s, 5 * s, 11 * s, "#5a3a22", INK, LINE)
    out += poly([(x - 14 * s, y - 10 * s), (x, y - 52 * s), (x + 14 * s, y - 10 * s)], colour, INK, LINE)
    return out


def bush(x, y, s, colour):
    out = ""
    for dx, r in ((-8, 7), (8, 7), (0, 9)):
        out += circle(x + dx * s, y - 3 * s, r * s, colour, INK, LINE)
    for dx, r in ((-8, 7), (8, 7), (0, 9)):
        out += circle(x + dx * s, y - 3 * s, r * s - LINE / 2, colour, None)
    return rect(x - 15 * s, y - 4 * s, 30 * s, 6 * s, colour, None) + out


def house(x, y, w, h, wall, roof, window, lit=False, door=True):
    out = rect(x - w / 2, y - h, w, h + 1, wall, INK, LINE)
    out += poly([(x - w / 2 - 4, y - h), (x, y - h - w * 0.45), (x + w / 2 + 4, y - h)], roof, INK, LINE)
    win = "#ffe07a" if lit else window
    out += rect(x - w / 2 + 5, y - h + 6, 8, 8, win, INK, 1.5)
    out += rect(x + w / 2 - 13, y - h + 6, 8, 8, win, INK, 1.5)
    if door:
        out += rect(x - 4, y - 14, 8, 14.5, rgb(shade(wall, -0.35)), INK, 1.5)
    return out


def fence(x0, x1, y, colour, k=1.0):
    """A picket fence standing on y, 21 * k points tall."""
    r1, r2 = y - 14 * k, y - 7 * k
    out = ""
    for ry in (r1, r2):
        out += line([(x0 - 4, ry), (x1 + 4, ry)], INK, 4.6) + line([(x0 - 4, ry), (x1 + 4, ry)], colour, 2.2)
    x = x0
    while x <= x1:
        out += poly([(x - 2.5, y + 1), (x - 2.5, y - 18 * k), (x, y - 21 * k), (x + 2.5, y - 18 * k), (x + 2.5, y + 1)],
                    colour, INK, 1.6)
        x += 12
    return out


def lamp(x, y, glow=True):
    out = ""
    if glow:
        out += circle(x + 6, y - 46, 13, "#ffd24a", None, extra='opacity="0.35"')
        out += circle(x + 6, y - 46, 8, "#ffe88a", None, extra='opacity="0.45"')
    out += line([(x, y), (x, y - 44), (x + 6, y - 46)], INK, 4.4) + line([(x, y), (x, y - 44), (x + 6, y - 46)], "#445070", 2.0)
    out += circle(x + 6, y - 45, 3.5, "#fff1a8", INK, 1.5)
    return out


def tufts(gy, colour, seed, count=14):
    """Grass tufts on the meadow below the objects, at 3-15 pt under the ground line."""
    rnd = random.Random(seed)
    out = ""
    for i in range(count):
        x = rnd.uniform(0, STRIP_W)
        dy = 3 + (i % 5) * 3
        k = rnd.uniform(0.8, 1.2)

        def draw(xx, dy=dy, k=k):
            y = gy(xx) + dy
            blades = [(xx - 3 * k, y - 4 * k), (xx, y - 6 * k), (xx + 3 * k, y - 4 * k)]
            return "".join(line([(xx + (b[0] - xx) * 0.3, y), b], colour, 1.3) for b in blades)
        out += wrapped(x, 8, draw)
    return out


def town(height, base, colour, lit, seed):
    """A row of block buildings for the far strips, with a few lit windows."""
    rnd = random.Random(seed)
    out = ""
    x = 4.0
    blocks = []
    while x < STRIP_W - 6:
        w = rnd.uniform(12, 24)
        h = rnd.uniform(14, 38)
        blocks.append((x, w, h))
        x += w + rnd.uniform(0, 4)
    for x, w, h in blocks:
        top = height - base - h
        out += rect(x, top, w, h + 30, colour, INK, 1.6)
        for wy in range(int(top + 4), int(height - base - 4), 7):
            for wx in range(int(x + 3), int(x + w - 4), 6):
                if rnd.random() < lit:
                    out += rect(wx, wy, 3, 3.5, "#ffd36a", None)
    return out


# --- pictures ---------------------------------------------------------------

def sky_svg(n):
    w, h = 320, 576
    s = SETS[n]
    defs = linear_gradient("sky", s["sky"])
    body = rect(0, 0, w, h, "url(#sky)", None)
    rnd = random.Random(100 + n)
    if n == 1:
        defs += '<radialGradient id="halo"><stop offset="0.5" stop-color="#fff6b8" stop-opacity="0.8"/>' \
                '<stop offset="1" stop-color="#fff6b8" stop-opacity="0"/></radialGradient>'
        body += circle(238, 120, 60, "url(#halo)", None)
        body += circle(238, 120, 30, "#ffd93f", INK, LINE)
        body += circle(230, 112, 9, "#fff0a0", None)
        for cx, cy, k in ((70, 90, 1.0), (150, 190, 0.8), (280, 235, 0.7), (40, 250, 0.6)):
            body += cloud(cx, cy, k, "#ffffff")
    elif n == 2:
        defs += '<radialGradient id="halo"><stop offset="0.3" stop-color="#ffe0a0" stop-opacity="0.9"/>' \
                '<stop offset="1" stop-color="#ff9a50" stop-opacity="0"/></radialGradient>'
        body += circle(96, 280, 110, "url(#halo)", None)
        defs += '<clipPath id="sun"><circle cx="96" cy="280" r="41"/></clipPath>'
        body += circle(96, 280, 42, "#ffb347", None)
        body += group(rect(40, 266, 112, 5, "#f58a4a", None) + rect(40, 281, 112, 4, "#f58a4a", None) +
                      rect(40, 294, 112, 3, "#f58a4a", None), extra='clip-path="url(#sun)"')
        body += circle(96, 280, 42, "none", INK, LINE)
        for cx, cy, k in ((230, 120, 1.0), (60, 160, 0.7), (270, 230, 0.6)):
            body += cloud(cx, cy, k, "#f7a5a0")
        for i in range(12):
            x, y = rnd.uniform(5, 315), rnd.uniform(5, 90)
            body += circle(x, y, rnd.uniform(0.6, 1.3), "#ffffff", None, extra='opacity="0.8"')
    else:
        for i in range(70):
            x, y = rnd.uniform(3, 317), rnd.uniform(3, 330)
            r = rnd.uniform(0.5, 1.4)
            body += circle(x, y, r, "#ffffff", None, extra='opacity="%s"' % fmt(rnd.uniform(0.5, 1)))
        for i in range(7):
            x, y = rnd.uniform(15, 305), rnd.uniform(15, 280)
            body += poly(star_points(x, y, 4.2, 1.6, 4, 0), "#fff7c2", None)
        defs += '<radialGradient id="halo"><stop offset="0.45" stop-color="#dfe8ff" stop-opacity="0.5"/>' \
                '<stop offset="1" stop-color="#dfe8ff" stop-opacity="0"/></radialGradient>'
        body += circle(236, 118, 56, "url(#halo)", None)
        body += circle(236, 118, 26, "#f6f0c8", INK, LINE)
        body += circle(226, 110, 5, "#ddd4a4", None) + circle(244, 126, 7, "#ddd4a4", None)
        body += circle(240, 106, 3, "#ddd4a4", None)
        for cx, cy, k in ((70, 200, 0.8), (290, 250, 0.6)):
            body += cloud(cx, cy, k, "#2d457f")
    return svg(w, h, body, defs)


def cloud(cx, cy, k, colour):
    parts = [(-18, 4, 11), (0, -2, 15), (18, 3, 11), (8, 8, 10), (-8, 8, 10)]
    out = rect(cx - 26 * k, cy + 2 * k, 52 * k, 14 * k, colour, INK, LINE, r=7 * k)
    for dx, dy, r in parts:
        out += circle(cx + dx * k, cy + dy * k, r * k, colour, INK, LINE)
    for dx, dy, r in parts:
        out += circle(cx + dx * k, cy + dy * k, r * k - LINE / 2, colour, None)
    out += rect(cx - 25 * k + 1, cy + 2 * k, 50 * k - 2, 14 * k - 1, colour, None, r=6 * k)
    return out


def far_svg(n):
    w, h = 320, FAR_H
    s = SETS[n]
    body = ""
    back, front = s["far"]
    body += band(h, back[1], back[2], back[0])
    if n == 2:
        body += town(h, s["town"], "#55305e", 0.12, 7)
    if n == 3:
        body += town(h, s["town"], "#1c2b5a", 0.3, 11)
    body += band(h, front[1], front[2], front[0])
    if n == 1:  # a few far trees on the front hills
        for x in (40, 120, 205, 290):
            y = h - skyline(front[1], front[2], x) + 3
            body += wrapped(x, 20, lambda xx, y=y: pine(xx, y, 0.45, "#4a9a44"))
    return svg(w, h, body)


def near_svg(n):
    w, h = 320, NEAR_H
    s = SETS[n]
    waves = [(1, 3, 0.5), (3, 2, 1.7)]
    gy = lambda x: h - skyline(NEAR_GROUND, waves, x)
    objects = ""
    if n == 1:
        objects += wrapped(30, 40, lambda x: tree(x, gy(x) + 2, 1.0, "#3f9e3a"))
        objects += wrapped(92, 60, lambda x: fence(x - 24, x + 24, gy(x) + 2, "#ffffff", 1.35))
        objects += wrapped(165, 50, lambda x: house(x, gy(x) + 2, 44, 30, "#e8453c", "#8a3a2a", "#aee4ff"))
        objects += wrapped(232, 40, lambda x: bush(x, gy(x) + 2, 1.0, "#4aa843"))
        objects += wrapped(286, 40, lambda x: tree(x, gy(x) + 2, 0.85, "#52b246"))
        flowers = ""
        rnd = random.Random(5)
        for i in range(16):
            x = rnd.uniform(0, STRIP_W)
            col = rnd.choice(["#ffffff", "#ffe04a", "#ff7aa8"])
            dy = 3 + (i % 4) * 4
            flowers += wrapped(x, 4, lambda xx, col=col, dy=dy: circle(xx, gy(xx) + dy, 1.6, col, None))
    elif n == 2:
        objects += wrapped(40, 50, lambda x: house(x, gy(x) + 2, 40, 34, "#6a3c5c", "#3f2240", "#3f2240", lit=True))
        objects += wrapped(112, 40, lambda x: tree(x, gy(x) + 2, 0.9, "#5c3a5e", "#3a2238"))
        objects += wrapped(180, 60, lambda x: house(x, gy(x) + 2, 52, 26, "#7a4462", "#4a2848", "#4a2848", lit=True))
        objects += wrapped(250, 40, lambda x: pine(x, gy(x) + 2, 0.9, "#4e2e52"))
        objects += wrapped(296, 40, lambda x: bush(x, gy(x) + 2, 0.9, "#5a3658"))
        # telegraph poles with a sagging wire, period 160
        pole_top = h - NEAR_GROUND - 62
        for px in (146.0, 306.0):
            objects += wrapped(px, 10, lambda x: line([(x, gy(x) + 2), (x, pole_top)], INK, 4.4)
                               + line([(x, gy(x) + 2), (x, pole_top)], "#3a2238", 2.0))
        wire = [(x, pole_top + 2 + 8 * math.sin(math.pi * ((x - 146) % 160) / 160)) for x in range(-10, 331, 4)]
        objects += line(wire, INK, 1.2)
        flowers = ""
    else:
        objects += wrapped(36, 60, lambda x: house(x, gy(x) + 2, 46, 32, "#2a3a6e", "#1a2550", "#1a2550", lit=True))
        objects += wrapped(100, 20, lambda x: lamp(x, gy(x) + 2))
        objects += wrapped(150, 40, lambda x: tree(x, gy(x) + 2, 0.9, "#1f3a52", "#1a2236"))
        objects += wrapped(214, 60, lambda x: house(x, gy(x) + 2, 40, 40, "#33437a", "#1f2a58", "#1f2a58", lit=True))
        objects += wrapped(272, 20, lambda x: lamp(x, gy(x) + 2))
        objects += wrapped(302, 30, lambda x: pine(x, gy(x) + 2, 0.8, "#1c3350"))
        flowers = ""
    ground = band(h, NEAR_GROUND, waves, s["ground"])
    grass = tufts(gy, rgb(shade(s["ground"], -0.3 if n == 1 else 0.18)), 40 + n)
    return svg(w, h, objects + ground + grass + flowers)


def title_back_1_svg():
    """Far scenery of the title: sky and hills, no round shapes (it is
    stretched on tall screens)."""
    w, h = 320, 480
    s = SETS[1]
    defs = linear_gradient("sky", s["sky"])
    body = rect(0, 0, w, h, "url(#sky)", None)
    # cloud bars kept out of the icon row and the best label (60-100 pt from the top)
    for y, x0, x1 in ((114, 24, 124), (128, 64, 164), (150, 190, 300), (162, 220, 320), (230, 0, 90)):
        body += rect(x0, y, x1 - x0, 9, "#ffffff", None, r=4.5, extra='opacity="0.75"')
    back, front = s["far"]
    lift = 40  # the title's hills stand higher than the play screen's, behind its meadow
    body += group(band(300, back[1] + lift, back[2], back[0]) + band(300, front[1] + lift, front[2], front[0]),
                  "translate(0 %s)" % fmt(h - 300 - 10))
    body += rect(0, h - 12, w, 12, front[0], None)
    return svg(w, h, body, defs)


def title_back_2_svg():
    """Near layer of the title: trees and a house on a meadow; its bottom is
    road earth so tall screens show earth under the unscaled front picture."""
    w, h = 320, 480
    s = SETS[1]
    gl = 150
    waves = [(1, 4, 0.3), (2, 3, 2.0)]
    gy = lambda x: h - skyline(gl, waves, x)
    objects = tree(28, gy(28) + 2, 1.1, "#3f9e3a")
    objects += house(266, gy(266) + 2, 46, 32, "#e8453c", "#8a3a2a", "#aee4ff")
    # nothing low between the trees: the buttons cover the meadow there
    objects += tree(306, gy(306) + 2, 0.8, "#52b246")
    body = objects + band(h, gl, waves, s["ground"])
    body += rect(0, h - 62, w, 62, rgb(PALETTE["road"]["earth"]), None)
    return svg(w, h, body)


def road_band(w, h, surface_y):
    """Road cross-section across a picture: surface band over earth to the
    bottom edge, with the colours the road pieces use."""
    rd = PALETTE["road"]
    t = rd["surface_thickness_pt"]
    top = [(x, surface_y(x)) for x in range(-6, int(w) + 7, 4)]
    body = poly(top + [(w + 6, h + 4), (-6, h + 4)], rgb(rd["earth"]), None)
    body += poly(top + [(x, y + t) for x, y in reversed(top)], rgb(rd["surface"]), None)
    body += line([(x, y + t) for x, y in top], rgb(shade(rd["surface"], -0.3)), 1.2)
    body += line([(x, y + 2) for x, y in top], rgb(rd["surface_light"]), 1.6)
    body += line(top, INK, rd["outline_thickness_pt"])
    rnd = random.Random(3)
    for i in range(26):
        x = rnd.uniform(0, w)
        y = rnd.uniform(surface_y(x) + t + 5, h - 3)
        body += ellipse(x, y, rnd.uniform(1.5, 3.5), rnd.uniform(1, 2), rgb(rd["earth_speck"]), None)
    return body


def help_back_svg():
    w, h = 320, 480
    defs = linear_gradient("bg", [(0, "#ffe27a"), (1, "#ffb040")])
    body = rect(0, 0, w, h, "url(#bg)", None)
    stripes = ""
    for i in range(-10, 20):
        x = i * 40
        stripes += poly([(x, 0), (x + 20, 0), (x + 20 + h * 0.6, h), (x + h * 0.6, h)], "#ffffff", None)
    body += group(stripes, extra='opacity="0.18"')
    return svg(w, h, body, defs)


def ending_back_svg():
    w, h = 320, 480
    defs = linear_gradient("bg", [(0, "#2a3f8f"), (0.6, "#4f6fd0"), (1, "#86b4f0")])
    body = rect(0, 0, w, h, "url(#bg)", None)
    stripes = ""
    for i in range(-10, 20):
        x = i * 44
        stripes += poly([(x, 0), (x + 22, 0), (x + 22 - h * 0.5, h), (x - h * 0.5, h)], "#ffffff", None)
    body += group(stripes, extra='opacity="0.07"')
    rnd = random.Random(21)
    colours = ["#ffd23f", "#ff5d5d", "#6bd66b", "#5fd0ff", "#ff9de0"]
    for i in range(40):
        x, y = rnd.uniform(0, w), rnd.uniform(0, h * 0.55)
        a = rnd.uniform(0, 180)
        body += group(rect(-3, -1.5, 6, 3, rnd.choice(colours), None), "translate(%s %s) rotate(%s)" % (
            fmt(x), fmt(y), fmt(a)), 'opacity="0.8"')
    # meadow hills along the bottom, flat enough to stretch
    body += group(band(300, 70, [(1, 8, 0.4), (2, 5, 2.2)], "#72c45e"), "translate(0 %s)" % fmt(h - 300))
    return svg(w, h, body, defs)


def pictures():
    out = {}
    for n in (1, 2, 3):
        out["main_back_%d_1.png" % n] = sky_svg(n)
        out["main_back_%d_2.png" % n] = far_svg(n)
        out["main_back_%d_3.png" % n] = near_svg(n)
    out["title_back_1.png"] = title_back_1_svg()
    out["title_back_2.png"] = title_back_2_svg()
    out["help_back.png"] = help_back_svg()
    out["new/ending_back.png"] = ending_back_svg()
    return out
