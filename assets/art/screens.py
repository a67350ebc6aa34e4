"""Larger compositions: the logo, the title's front picture, the how-to-play
page and the panels of the pause and result screens."""

import math

from lib import (INK, LINE, PALETTE, circle, ellipse, fit_size, fmt, group, label, line, linear_gradient, path,
                 poly, rect, rgb, shade, star_points, svg, text_width)
import rider
from scenery import road_band
from ui import BTN


def logo_svg():
    """The word on a dirt swoosh, with the rider wheeling up its right end."""
    w, h = 280, 110
    word = "Rolvena"
    colours = ["#ff5a4a", "#ffb02e", "#ffe34d", "#6bd66b", "#4fc3ff", "#8f7bff", "#ff7ad0"]
    size = 44
    gap = 2.0
    total = text_width(word, size) + gap * (len(word) - 1)
    x = 8.0
    rd = PALETTE["road"]
    swoosh = lambda t: 96 - 22 * t * t          # surface height along the swoosh, t = x / w
    top = [(xx, swoosh(xx / w)) for xx in range(6, 276, 6)]
    body = poly(top + [(x2, y2 + 9 + 3 * (x2 / w)) for x2, y2 in reversed(top)], rgb(rd["earth"]), INK, LINE)
    body += line(top, rgb(rd["surface"]), 4.0)
    letters = ""
    for i, ch in enumerate(word):
        cw = text_width(ch, size)
        lift = 5 * math.sin(i / (len(word) - 1) * math.pi)
        rot = (-6 + i * 2)
        cx = x + cw / 2
        base = 62 - lift
        letters += group(label(ch, size, cx, base, colours[i], INK, 6.0),
                         "rotate(%s %s %s)" % (fmt(rot), fmt(cx), fmt(base - 18)))
        x += cw + gap
    body += letters
    scale = 0.42
    rear_x = 242.0
    ground = swoosh(rear_x / w) - 1.5
    bike = rider.whole_bike(frame=2, angle=32, wheel_turn=20)
    ox = rear_x + 20 * scale
    oy = ground - (rider.WHEEL_R + 30) * scale
    for i, yy in enumerate((-6, 2, 10)):
        body += line([(rear_x - 30 + i * 4, ground - 12 + yy), (rear_x - 16 + i * 4, ground - 12 + yy)],
                     "#ffffff", 2.4)
    body += rider.y_up(bike, ox, oy, scale)
    return svg(w, h, body)


def title_front_svg():
    """Road along the bottom with a few pebbles and flowers; transparent above
    (the buttons stand over the lower screen, so no rider here). The title
    centres this picture unscaled while it stretches the scenery behind it, so
    on a screen taller than 320 x 480 the road rises off the bottom edge: its
    earth reaches on below the 480-point screen, down to the bottom of an
    800-point one (320 x 800, the shape of the tallest phones)."""
    w, h = 320, 800
    below = (h - 480) / 2  # earth under the bottom edge of a 320 x 480 screen
    surf = lambda x: h - below - 40 - 5 * math.sin(2 * math.pi * x / 320 + 0.6)
    body = road_band(w, h, surf)
    for x, r in ((34, 4.5), (196, 3.5), (288, 5.0)):
        body += ellipse(x, surf(x) - r * 0.6, r * 1.3, r, "#9a948e", INK, 1.5)
    for x, col in ((70, "#ffffff"), (120, "#ffe04a"), (236, "#ff7aa8"), (306, "#ffffff")):
        y = surf(x)
        body += line([(x, y), (x, y - 7)], "#3f8a2a", 1.4) + circle(x, y - 8, 2.4, col, INK, 1.0)
    return svg(w, h, body)


def cell_ground(x, y, w):
    return line([(x, y), (x + w, y)], rgb(shade(PALETTE["road"]["surface"], -0.2)), 3.0)


def help_svg():
    w, h = 280, 300
    body = rect(3, 5, w - 6, h - 8, "#d9c7a0", INK, LINE, r=16)
    body += rect(3, 3, w - 6, h - 8, "#fff8e6", INK, LINE, r=16)
    body += rect(40, -2 + 10, w - 80, 30, rgb(BTN["orange"]), INK, LINE, r=10)
    body += label("HOW TO PLAY", 20, w / 2, 31, "#ffffff", INK, 3.2)
    cells = [
        (14, 48, "HOLD", "front wheel up", 26, "up", False),
        (144, 48, "RELEASE", "front wheel down", 8, "down", False),
        (14, 170, "NEVER LET", "front wheel touch", -4, None, True),
        (144, 170, "DON'T TIP", "over backwards", 78, None, True),
    ]
    for cx, cy, title, sub, angle, arrow, bad in cells:
        cw, ch = 122, 114
        body += rect(cx, cy, cw, ch, "#e8f6ff", INK, 1.6, r=10)
        gy = cy + 78
        body += line([(cx + 6, gy), (cx + cw - 6, gy)], rgb(PALETTE["road"]["surface"]), 4.0)
        scale = 0.62
        # the tipped-over rider lies back past his rear wheel: stand that one further right
        rear_x = cx + (60 if angle > 45 else 38)
        bike = rider.whole_bike(frame=1, angle=angle)
        # place the body so the rear axle stands on the ground line
        ox = rear_x + 20 * scale
        oy = gy - rider.WHEEL_R * scale - 30 * scale - 1.5
        body += rider.y_up(bike, ox, oy, scale)
        if arrow == "up":
            body += finger(cx + cw - 18, cy + 26, True)
        elif arrow == "down":
            body += finger(cx + cw - 18, cy + 26, False)
        if bad:
            mx, my = cx + cw - 20, cy + 20
            body += line([(mx - 8, my - 8), (mx + 8, my + 8)], INK, 7) + line([(mx - 8, my - 8), (mx + 8, my + 8)], "#ff4a3a", 4)
            body += line([(mx - 8, my + 8), (mx + 8, my - 8)], INK, 7) + line([(mx - 8, my + 8), (mx + 8, my - 8)], "#ff4a3a", 4)
        tsize = fit_size(title, 13, cw - 8)
        tcol = "#e8402f" if bad else "#2f9a2f"
        body += label(title, tsize, cx + cw / 2, cy + 96, tcol, INK, 1.2, shadow=False)
        ssize = fit_size(sub, 10.5, cw - 8)
        body += label(sub, ssize, cx + cw / 2, cy + 109, "#2b2118", "#fff8e6", 0.1, shadow=False)
    return svg(w, h, body)


def finger(x, y, pressed):
    """A fingertip on the screen (pressed) or lifted off it, with an arrow."""
    out = ""
    if pressed:
        out += circle(x, y + 12, 7, "#ffe34d", INK, 1.4, extra='opacity="0.9"')
        out += rect(x - 4.5, y - 10, 9, 22, rgb(rider.BIKE["skin"]), INK, 1.6, r=4.5)
        out += poly([(x - 20, y + 2), (x - 14, y - 10), (x - 8, y + 2)], "#6bd66b", INK, 1.4)
    else:
        out += rect(x - 4.5, y - 16, 9, 22, rgb(rider.BIKE["skin"]), INK, 1.6, r=4.5)
        out += line([(x - 9, y + 12), (x + 9, y + 12)], INK, 1.6)
        out += poly([(x - 20, y - 8), (x - 14, y + 4), (x - 8, y - 8)], "#4fc3ff", INK, 1.4)
    return out


def panel(w, h, title, colour, header_w=150):
    body = rect(3, 9, w - 6, h - 12, rgb(shade(colour, -0.45)), INK, LINE, r=18)
    body += rect(3, 6, w - 6, h - 12, "#fff8e6", INK, LINE, r=18)
    body += rect(9, 12, w - 18, h - 24, "none", rgb(shade(colour, 0.55)), 2.0, r=13)
    hx = (w - header_w) / 2
    body += rect(hx, 0, header_w, 30, rgb(colour), INK, LINE, r=10)
    body += rect(hx + 5, 3, header_w - 10, 7, rgb(shade(colour, 0.35)), None, r=3.5)
    body += label(title, fit_size(title, 20, header_w - 20), w / 2, 23, "#ffffff", INK, 3.2)
    return body


def pause_panel_svg():
    w, h = 280, 200
    body = panel(w, h, "PAUSE", BTN["blue"])
    return svg(w, h, body)


def result_panel_svg():
    """Result panel, 300 x 130 pt, small enough to stand above the result buttons on a
    320 x 480 screen, and tall enough that on a 320 x 427 one it is raised 10 pt above them
    rather than hanging down onto them. The game writes its labels from the panel's bottom edge upwards:
    the distance (white, centred, up to ~42 pt high) and the best (right end 10 pt inside
    the panel's right edge, ~28 pt high); the new-record badge covers the top right corner.
    So the lower 52 pt are dark road earth across the whole width, under a green surface
    on which a rider wheelies towards the finish flag; the header sits top left."""
    w, h = 300, 130
    rd = PALETTE["road"]
    earth = "#4a2a0e"
    surface_y = h - 52                 # top of the earth, from the panel's top
    body = rect(1, 6, w - 2, h - 7, "#fff8e6", INK, LINE, r=16)
    # the earth fills the bottom of the panel, its lower corners following the outline
    body += path("M 2 %s L %s %s L %s %s Q %s %s %s %s L 17 %s Q 2 %s 2 %s Z" % (
        fmt(surface_y), fmt(w - 2), fmt(surface_y), fmt(w - 2), fmt(h - 16), fmt(w - 2), fmt(h - 1),
        fmt(w - 17), fmt(h - 1), fmt(h - 1), fmt(h - 1), fmt(h - 16)), earth, None)
    specks = ((30, 108), (62, 96), (118, 118), (172, 92), (226, 112), (270, 98), (92, 122), (204, 122))
    for x, y in specks:
        body += ellipse(x, y, 2.6, 1.4, rgb(shade(earth, -0.25)), None)
    body += line([(2, surface_y + 1.5), (w - 2, surface_y + 1.5)], rgb(rd["surface"]), 5.0, cap="butt")
    body += line([(2, surface_y - 1.5), (w - 2, surface_y - 1.5)], INK, 1.6, cap="butt")
    body += line([(2, surface_y + 4.5), (w - 2, surface_y + 4.5)], rgb(shade(rd["surface"], -0.35)), 1.0,
                 cap="butt")
    body += rect(1, 6, w - 2, h - 7, "none", INK, LINE, r=16)
    # header, top left (the badge takes the top right)
    hx, hw = 12, 112
    body += rect(hx, 0, hw, 28, rgb(BTN["green"]), INK, LINE, r=9)
    body += rect(hx + 5, 3, hw - 10, 6, rgb(shade(BTN["green"], 0.35)), None, r=3)
    body += label("RESULT", fit_size("RESULT", 18, hw - 18), hx + hw / 2, 21, "#ffffff", INK, 3.0)
    # rider in a wheelie on the surface, speed lines behind
    scale = 0.4
    rear_x = w / 2 + 5
    ground = surface_y - 1.5
    for i, dy in enumerate((-16, -9, -2)):
        body += line([(rear_x - 36 + i * 3, ground + dy), (rear_x - 20 + i * 3, ground + dy)], "#b8ac96", 2.2)
    bike = rider.whole_bike(frame=2, angle=24, wheel_turn=30)
    body += rider.y_up(bike, rear_x + 20 * scale, ground - (rider.WHEEL_R + 30) * scale, scale)
    # finish flag at the right end of the road
    fx, ftop = w - 28, 34
    body += line([(fx, surface_y - 2), (fx, ftop)], INK, 2.6)
    for i in range(4):
        for j in range(3):
            c = "#ffffff" if (i + j) % 2 == 0 else "#2b2118"
            body += rect(fx + 1 + i * 4.5, ftop + j * 4.5, 4.5, 4.5, c, None)
    body += rect(fx + 1, ftop, 18, 13.5, "none", INK, 1.4)
    for i, (sx, sy) in enumerate(((w - 68, 56), (w - 50, 44), (w - 86, 42))):
        body += poly(star_points(sx, sy, 6.5 - i, 2.8 - i * 0.3), "#ffd23f", INK, 1.3)
    return svg(w, h, body)


def pictures():
    return {
        "title_title.png": logo_svg(),
        "title_back_3.png": title_front_svg(),
        "help_help.png": help_svg(),
        "main_pause.png": pause_panel_svg(),
        "new/ending_detailback.png": result_panel_svg(),
    }
