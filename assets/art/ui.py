"""Buttons, icons, badges, the score frame and the panels."""

import math

from lib import (INK, LINE, PALETTE, circle, fit_size, fmt, group, label, line, linear_gradient, path,
                 poly, rect, rgb, shade, star_points, svg, text_width)

BTN = PALETTE["buttons"]


# --- icons, each drawn in a box of side s centred on (cx, cy) ---------------

def icon_play(cx, cy, s, fill="#ffffff"):
    k = s / 2
    return poly([(cx - 0.55 * k, cy - 0.7 * k), (cx + 0.75 * k, cy), (cx - 0.55 * k, cy + 0.7 * k)], fill, INK, LINE)


def icon_trophy(cx, cy, s):
    k = s / 24.0
    g = "#ffd23f"
    out = path("M %s %s q -7 0 -6 6 q 1 5 7 5" % (fmt(cx - 6 * k), fmt(cy - 8 * k)), "none", INK, 4.2 * k)
    out += path("M %s %s q 7 0 6 6 q -1 5 -7 5" % (fmt(cx + 6 * k), fmt(cy - 8 * k)), "none", INK, 4.2 * k)
    out += path("M %s %s q -7 0 -6 6 q 1 5 7 5" % (fmt(cx - 6 * k), fmt(cy - 8 * k)), "none", g, 1.6 * k)
    out += path("M %s %s q 7 0 6 6 q -1 5 -7 5" % (fmt(cx + 6 * k), fmt(cy - 8 * k)), "none", g, 1.6 * k)
    out += rect(cx - 2 * k, cy + 2 * k, 4 * k, 6 * k, g, INK, 1.6)
    out += rect(cx - 7 * k, cy + 7 * k, 14 * k, 4.5 * k, "#c0852a", INK, 1.6, r=1)
    out += path("M %s %s L %s %s Q %s %s %s %s Q %s %s %s %s Z" % (
        fmt(cx - 8 * k), fmt(cy - 10 * k), fmt(cx + 8 * k), fmt(cy - 10 * k), fmt(cx + 8 * k), fmt(cy + 4 * k),
        fmt(cx), fmt(cy + 4 * k), fmt(cx - 8 * k), fmt(cy + 4 * k), fmt(cx - 8 * k), fmt(cy - 10 * k)), g, INK, 1.8)
    out += poly(star_points(cx, cy - 3.5 * k, 3.6 * k, 1.6 * k), "#fff3a0", None)
    return out


def icon_home(cx, cy, s, fill="#ffffff"):
    k = s / 24.0
    out = poly([(cx - 11 * k, cy - 1 * k), (cx, cy - 11 * k), (cx + 11 * k, cy - 1 * k), (cx + 8 * k, cy - 1 * k),
                (cx + 8 * k, cy + 10 * k), (cx - 8 * k, cy + 10 * k), (cx - 8 * k, cy - 1 * k)], fill, INK, LINE)
    out += rect(cx - 2.8 * k, cy + 3 * k, 5.6 * k, 7 * k, INK, None)
    return out


def icon_retry(cx, cy, s, fill="#ffffff"):
    k = s / 24.0
    r = 8.5 * k
    a0, a1 = math.radians(-60), math.radians(215)
    p0 = (cx + r * math.cos(a0), cy + r * math.sin(a0))
    p1 = (cx + r * math.cos(a1), cy + r * math.sin(a1))
    arc = "M %s %s A %s %s 0 1 1 %s %s" % (fmt(p0[0]), fmt(p0[1]), fmt(r), fmt(r), fmt(p1[0]), fmt(p1[1]))
    out = path(arc, "none", INK, 7.0 * k) + path(arc, "none", fill, 3.4 * k)
    tip = (p0[0] + 1 * k, p0[1] - 1 * k)
    out += poly([(tip[0] - 6 * k, tip[1] - 3 * k), (tip[0] + 5 * k, tip[1] - 5 * k), (tip[0] + 2 * k, tip[1] + 6 * k)],
                fill, INK, 1.8)
    return out


def icon_share(cx, cy, s, fill="#ffffff"):
    k = s / 24.0
    a, b, c = (cx + 7 * k, cy - 7 * k), (cx - 7 * k, cy), (cx + 7 * k, cy + 7 * k)
    out = line([a, b, c], INK, 5.6 * k) + line([a, b, c], fill, 2.4 * k)
    for p in (a, b, c):
        out += circle(p[0], p[1], 4.2 * k, fill, INK, 1.8)
    return out


def icon_speaker(cx, cy, s, on, fill="#ffffff"):
    k = s / 24.0
    out = poly([(cx - 10 * k, cy - 4 * k), (cx - 5 * k, cy - 4 * k), (cx + 2 * k, cy - 10 * k), (cx + 2 * k, cy + 10 * k),
                (cx - 5 * k, cy + 4 * k), (cx - 10 * k, cy + 4 * k)], fill, INK, LINE)
    if on:
        for r in (6.0, 10.5):
            d = "M %s %s A %s %s 0 0 1 %s %s" % (fmt(cx + 2 * k + r * k * 0.55), fmt(cy - r * k * 0.8), fmt(r * k),
                                                 fmt(r * k), fmt(cx + 2 * k + r * k * 0.55), fmt(cy + r * k * 0.8))
            out += path(d, "none", INK, 5.0 * k) + path(d, "none", fill, 2.0 * k)
    else:
        for a, b in (((cx + 6 * k, cy - 5 * k), (cx + 14 * k, cy + 5 * k)), ((cx + 6 * k, cy + 5 * k), (cx + 14 * k, cy - 5 * k))):
            out += line([a, b], INK, 6.0 * k) + line([a, b], "#ff5a4a", 3.0 * k)
    return out


def icon_help(cx, cy, s):
    return label("?", s * 0.95, cx, cy + s * 0.34, "#ffffff", INK, 3.0, shadow=False)


def icon_apps(cx, cy, s, fill="#ffffff"):
    k = s / 24.0
    out = ""
    for dx in (-5.5, 5.5):
        for dy in (-5.5, 5.5):
            out += rect(cx + dx * k - 4 * k, cy + dy * k - 4 * k, 8 * k, 8 * k, fill, INK, 1.8, r=2 * k)
    return out


def icon_pause(cx, cy, s):
    k = s / 24.0
    return (rect(cx - 7 * k, cy - 8 * k, 5 * k, 16 * k, "#ffffff", INK, 1.8, r=1.5) +
            rect(cx + 2 * k, cy - 8 * k, 5 * k, 16 * k, "#ffffff", INK, 1.8, r=1.5))


# --- buttons ---------------------------------------------------------------

def button_body(w, h, colour, r=None):
    """A chunky rounded button: a darker lip below a bright face with a shine."""
    r = r if r is not None else min(14, h * 0.3)
    lip = 4.0
    dark = rgb(shade(colour, -0.35))
    out = rect(2, 2 + lip, w - 4, h - 4 - lip, dark, INK, LINE, r=r)
    out += rect(2, 2, w - 4, h - 4 - lip, rgb(colour), INK, LINE, r=r)
    out += rect(7, 5, w - 14, (h - lip) * 0.28, rgb(shade(colour, 0.35)), None, r=min(r, (h - lip) * 0.14))
    return out


def text_button_svg(w, h, colour, text, icon=None, size=20):
    face_cy = (h - 4) / 2.0
    icon_s = 24 if icon else 0
    gap = 6 if icon else 0
    size = fit_size(text, size, w - 22 - icon_s - gap)
    tw = text_width(text, size)
    x0 = (w - (icon_s + gap + tw)) / 2
    body = button_body(w, h, colour)
    if icon:
        body += icon(x0 + icon_s / 2, face_cy, icon_s)
    body += label(text, size, x0 + icon_s + gap, face_cy + size * 0.36, "#ffffff", INK, max(2.6, size * 0.16),
                  anchor="start")
    return svg(w, h, body)


def small_button_svg(w, h, colour, text, icon):
    """Icon over a short word, for the three result buttons."""
    body = button_body(w, h, colour)
    body += icon(w / 2, 21, 26)
    size = fit_size(text, 14, w - 16)
    body += label(text, size, w / 2, h - 13, "#ffffff", INK, 2.6)
    return svg(w, h, body)


def round_icon_svg(colour, icon):
    """40 x 40 icon buttons of the title and the pause button."""
    body = circle(20, 22, 17, rgb(shade(colour, -0.35)), INK, LINE)
    body += circle(20, 19.5, 17, rgb(colour), INK, LINE)
    body += path("M 8 14 A 13 13 0 0 1 32 14", "none", rgb(shade(colour, 0.4)), 3.0)
    body += icon(20, 19.5, 22)
    return svg(40, 40, body)


def badge_svg(w, h, text, colour, size):
    body = rect(2, 4, w - 4, h - 6, rgb(shade(colour, -0.35)), INK, LINE, r=h * 0.35)
    body += rect(2, 2, w - 4, h - 6, rgb(colour), INK, LINE, r=h * 0.35)
    body += label(text, fit_size(text, size, w - 12), w / 2, (h - 4) / 2 + size * 0.38, "#ffffff", INK, 2.4,
                  shadow=False)
    return svg(w, h, body)


def new_record_svg():
    w, h = 130, 50
    ribbon = rgb(BTN["red"])
    dark = rgb(shade(BTN["red"], -0.4))
    body = poly([(2, 14), (18, 14), (18, 44), (10, 38), (2, 44)], dark, INK, LINE)
    body += poly([(w - 2, 14), (w - 18, 14), (w - 18, 44), (w - 10, 38), (w - 2, 44)], dark, INK, LINE)
    body += rect(12, 6, w - 24, 32, ribbon, INK, LINE, r=6)
    body += rect(16, 9, w - 32, 8, rgb(shade(BTN["red"], 0.3)), None, r=4)
    body += label("NEW RECORD!", fit_size("NEW RECORD!", 17, w - 34), w / 2, 28.5, "#ffe34d", INK, 2.8)
    for x, y in ((8, 8), (w - 8, 6)):
        body += poly(star_points(x, y, 5.5, 2.4), "#ffe34d", INK, 1.2)
    return svg(w, h, body)


def score_frame_svg():
    """Dark plate for the white score number (drawn right-aligned 10 pt from
    the right end); a little flag marks it as distance."""
    w, h = 130, 36
    body = rect(2, 4, w - 4, h - 6, "#1a140f", INK, LINE, r=10, extra='opacity="0.55"')
    body += rect(2, 2, w - 4, h - 6, "#3b2f26", INK, LINE, r=10, extra='fill-opacity="0.82"')
    body += rect(6, 5, w - 12, 6, "#ffffff", None, r=3, extra='opacity="0.12"')
    fx, fy = 14, 8
    body += line([(fx, fy), (fx, fy + 20)], "#ffffff", 2.0)
    flag = ""
    for i in range(3):
        for j in range(2):
            c = "#ffffff" if (i + j) % 2 == 0 else "#2b2118"
            flag += rect(fx + 1 + i * 4, fy + j * 4, 4, 4, c, None)
    body += flag + rect(fx + 1, fy, 12, 8, "none", "#ffffff", 1.0)
    return svg(w, h, body)


def pause_button_svg():
    return round_icon_svg(BTN["blue"], icon_pause)


def tap_to_start_svg():
    w, h = 240, 44
    size = fit_size("TAP TO START", 30, w - 12, 1.0)
    body = label("TAP TO START", size, w / 2, 22 + size * 0.36, "#ffe34d", INK, 4.6, spacing=1.0)
    return svg(w, h, body)


def pictures():
    b = BTN
    out = {
        "main_frame_score.png": score_frame_svg(),
        "main_frame_pause.png": pause_button_svg(),
        "main_taptostart.png": tap_to_start_svg(),
        "title_btn_start.png": text_button_svg(130, 56, b["green"], "START", icon_play, 24),
        "title_btn_worldranking.png": text_button_svg(130, 56, b["orange"], "RANKING", icon_trophy, 19),
        "title_btn_quelto.png": text_button_svg(130, 56, b["purple"], "OUR APPS", icon_apps, 18),
        "title_btn_moreapps.png": text_button_svg(130, 56, b["blue"], "MORE APPS", None, 19),
        "title_icon_speaker_on.png": round_icon_svg(b["cyan"], lambda x, y, s: icon_speaker(x, y, s, True)),
        "title_icon_speaker_off.png": round_icon_svg([140, 150, 160], lambda x, y, s: icon_speaker(x, y, s, False)),
        "title_icon_share.png": round_icon_svg(b["green"], icon_share),
        "title_icon_help.png": round_icon_svg(b["orange"], icon_help),
        "title_new.png": badge_svg(44, 24, "NEW", b["red"], 14),
        "main_btn_backgame.png": text_button_svg(130, 56, b["green"], "RESUME", icon_play, 20),
        "main_btn_backtitle.png": text_button_svg(130, 56, b["blue"], "TITLE", icon_home, 17),  # as RESUME beside it
        "main_btn_quelto.png": text_button_svg(130, 56, b["purple"], "OUR APPS", icon_apps, 18),
        "new/ending_btn_title.png": small_button_svg(88, 60, b["blue"], "TITLE", icon_home),
        "new/ending_btn_retry.png": small_button_svg(88, 60, b["green"], "RETRY", icon_retry),
        "new/ending_btn_twitter.png": small_button_svg(88, 60, b["cyan"], "SHARE", icon_share),
        "new/ending_newrecord.png": new_record_svg(),
    }
    return out
