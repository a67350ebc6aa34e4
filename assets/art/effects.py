"""Crash smoke, the rock, the best-distance marker and the confetti piece."""

import math

from lib import (INK, LINE, circle, fmt, group, label, line, path, poly, radial_gradient, rect, rgb,
                 shade, star_points, svg)


def smoke_svg(k):
    """Frame k of 6: a puff that grows and fades."""
    t = (k - 1) / 5.0
    grow = 0.45 + 0.55 * t
    fade = 1.0 - 0.8 * t * t
    blobs = [(0, 4, 14), (-13, -2, 10), (13, -3, 11), (-6, 12, 10), (8, 13, 9), (0, -10, 10),
             (-16, 9, 7), (17, 8, 7)]
    body = ""
    for i, (x, y, r) in enumerate(blobs):
        rr = r * (0.7 + 0.3 * math.sin(i * 1.7 + t * 3) ** 2)
        body += circle(x * (0.8 + 0.4 * t), y * (0.8 + 0.4 * t), rr, "#f4f1ea", INK, LINE / grow)
    for i, (x, y, r) in enumerate(blobs[:5]):
        body += circle(x * (0.8 + 0.4 * t) - 2, y * (0.8 + 0.4 * t) + 2, r * 0.45, "#ffffff", None)
    # a few sparks early in the crash
    sparks = ""
    if k <= 3:
        for i in range(6):
            a = math.radians(i * 60 + 20)
            r1, r2 = 20 + 6 * k, 25 + 7 * k
            sparks = sparks + line([(r1 * math.cos(a), r1 * math.sin(a)), (r2 * math.cos(a), r2 * math.sin(a))],
                                   "#ffb020", 2.4)
    puff = group(body, "scale(%s)" % fmt(grow))
    return svg(64, 64, group(sparks + puff, "translate(32 32)", 'opacity="%s"' % fmt(fade)))


def rock_svg():
    """A round stone: drawn at 2x its screen size, with a thicker line to match."""
    cx = cy = 22
    pts_ = []
    for i in range(12):
        a = math.radians(i * 30)
        r = 19.5 + (1.2 if i % 3 == 0 else -0.6) + (0.8 if i in (4, 5) else 0)
        pts_.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    body = poly(pts_, "#8f8a86", INK, 3.6)
    body += path("M 9 27 Q 12 36 22 38 Q 33 38 37 28 Q 30 34 21 33 Q 13 32 9 27 Z", "#6e6965", None)
    body += path("M 12 15 Q 16 8 24 8", "none", "#c9c5c0", 3.0)
    body += line([(26, 20), (30, 24), (29, 28)], INK, 2.0)
    body += circle(16, 26, 1.8, "#6e6965", None)
    return svg(44, 44, body)


def check_point_svg():
    """The best-distance line, hung from its top: a striped rope with a hook."""
    body = ""
    body += rect(3, 0, 4, 400, "#ffffff", INK, 1.6)
    for y in range(8, 400, 16):
        body += rect(3, y, 4, 8, "#ff4d3d", None)
    body += rect(3, 0, 4, 400, "none", INK, 1.6)
    body += circle(5, 5, 3.6, "#ffd23f", INK, 1.6)
    return svg(10, 400, body)


def best_sign_svg():
    """A 'BEST' sign standing on its bottom edge."""
    body = rect(27, 26, 6, 19, "#a86a32", INK, LINE)
    body += rect(3, 4, 54, 26, "#ffd23f", INK, LINE, r=5)
    body += rect(6, 7, 48, 20, "none", "#ffffff", 1.2, r=3, extra='opacity="0.7"')
    body += label("BEST", 15, 30, 22.5, "#e8402f", INK, 2.6, shadow=False)
    return svg(60, 45, body)


def best_star_svg():
    defs = radial_gradient("glow", [(0, "#fff6b0", 0.95), (0.55, "#ffe060", 0.5), (1, "#ffd23f", 0)])
    body = circle(15, 15, 15, "url(#glow)", None)
    body += poly(star_points(15, 15.5, 10.5, 4.6), "#ffe34d", INK, 1.8)
    body += circle(12.5, 12.5, 1.6, "#ffffff", None)
    return svg(30, 30, body, defs)


def confetti_svg():
    """White so the particle colours tint it; 16 x 16 pt."""
    body = poly(star_points(8, 8.6, 7.4, 3.4), "#ffffff", "#b8b8b8", 0.8)
    return svg(16, 16, body)


def pictures():
    out = {"main_effect_smoke_%d.png" % k: smoke_svg(k) for k in range(1, 7)}
    out["main_enemy_rock.png"] = rock_svg()
    out["main_check_point.png"] = check_point_svg()
    out["main_best_1.png"] = best_sign_svg()
    out["main_best_2.png"] = best_star_svg()
    out["particle/particle_confetti.png"] = confetti_svg()
    return out
