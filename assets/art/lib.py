"""Small SVG toolkit for Rolvena's pictures.

Every picture is written as an SVG whose width and height are twice its size in
points and whose viewBox is in points, so `rsvg-convert -z 1` yields the 2x
pixels and all drawing code works in points. Text is turned into outline paths
with fontTools, so the rendering never depends on the fonts installed.
"""

import json
import math
import os

from fontTools.ttLib import TTFont
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "palette.json")) as f:
    PALETTE = json.load(f)

INK = PALETTE["outline"]          # the dark outline of every shape
LINE = PALETTE["line_pt"]         # outline width in points (4 px at 2x)
FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def rgb(c):
    """Palette colours are [r, g, b] lists or '#rrggbb' strings."""
    if isinstance(c, str):
        return c
    return "#%02x%02x%02x" % tuple(c)


def svg(w, h, body, defs=""):
    """A picture of w x h points, 2w x 2h pixels."""
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
        'viewBox="0 0 %g %g">\n<defs>%s</defs>\n%s\n</svg>\n'
        % (round(w * 2), round(h * 2), w, h, defs, body)
    )


def fmt(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def pts(points):
    return " ".join("%s,%s" % (fmt(x), fmt(y)) for x, y in points)


def style(fill="none", stroke=INK, sw=LINE, extra="", cap="round"):
    s = 'fill="%s"' % rgb(fill)
    if stroke:
        s += ' stroke="%s" stroke-width="%s" stroke-linejoin="round" stroke-linecap="%s"' % (
            rgb(stroke), fmt(sw), cap)
    else:
        s += ' stroke="none"'
    return s + (" " + extra if extra else "")


def circle(cx, cy, r, fill, stroke=INK, sw=LINE, extra=""):
    return '<circle cx="%s" cy="%s" r="%s" %s/>' % (fmt(cx), fmt(cy), fmt(r), style(fill, stroke, sw, extra))


def ellipse(cx, cy, rx, ry, fill, stroke=INK, sw=LINE, extra=""):
    return '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" %s/>' % (
        fmt(cx), fmt(cy), fmt(rx), fmt(ry), style(fill, stroke, sw, extra))


def rect(x, y, w, h, fill, stroke=INK, sw=LINE, r=0, extra=""):
    return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" %s/>' % (
        fmt(x), fmt(y), fmt(w), fmt(h), fmt(r), style(fill, stroke, sw, extra))


def poly(points, fill, stroke=INK, sw=LINE, extra=""):
    return '<polygon points="%s" %s/>' % (pts(points), style(fill, stroke, sw, extra))


def line(points, stroke=INK, sw=LINE, extra="", cap="round"):
    return '<polyline points="%s" %s/>' % (pts(points), style("none", stroke, sw, extra, cap))


def path(d, fill, stroke=INK, sw=LINE, extra=""):
    return '<path d="%s" %s/>' % (d, style(fill, stroke, sw, extra))


def tube(a, b, colour, width, outline=LINE):
    """A rounded bar from a to b with a dark outline: drawn as a wide dark line
    under a narrower coloured one."""
    return (line([a, b], INK, width + 2 * outline * 0.75) +
            line([a, b], colour, width))


def group(body, transform="", extra=""):
    t = ' transform="%s"' % transform if transform else ""
    return "<g%s%s>%s</g>" % (t, (" " + extra) if extra else "", body)


def linear_gradient(gid, stops, x1=0, y1=0, x2=0, y2=1):
    s = "".join('<stop offset="%s" stop-color="%s"/>' % (fmt(o), rgb(c)) for o, c in stops)
    return ('<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s">%s</linearGradient>'
            % (gid, fmt(x1), fmt(y1), fmt(x2), fmt(y2), s))


def radial_gradient(gid, stops, cx=0.5, cy=0.5, r=0.5):
    s = "".join('<stop offset="%s" stop-color="%s" stop-opacity="%s"/>' % (fmt(o), rgb(c), fmt(a))
                for o, c, a in stops)
    return '<radialGradient id="%s" cx="%s" cy="%s" r="%s">%s</radialGradient>' % (
        gid, fmt(cx), fmt(cy), fmt(r), s)


def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    out = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180.0 / n)
        out.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return out


# --- text as outlines -------------------------------------------------------

_font = None


def _load_font():
    global _font
    if _font is None:
        tt = TTFont(FONT_FILE)
        _font = (tt, tt.getGlyphSet(), tt.getBestCmap(), tt["hmtx"], tt["head"].unitsPerEm)
    return _font


def text_width(text, size, spacing=0.0):
    tt, gs, cmap, hmtx, upm = _load_font()
    adv = sum(hmtx[cmap[ord(ch)]][0] for ch in text)
    return adv * size / upm + spacing * (len(text) - 1)


def text_d(text, size, x, y, anchor="middle", spacing=0.0):
    """Path data of `text` with its baseline at y; x is the left end, the middle
    or the right end depending on anchor."""
    tt, gs, cmap, hmtx, upm = _load_font()
    k = size / upm
    w = text_width(text, size, spacing)
    if anchor == "middle":
        x -= w / 2
    elif anchor == "end":
        x -= w
    pen = SVGPathPen(gs)
    cx = x
    for ch in text:
        name = cmap[ord(ch)]
        tp = TransformPen(pen, (k, 0, 0, -k, cx, y))
        gs[name].draw(tp)
        cx += hmtx[name][0] * k + spacing
    return pen.getCommands()


def label(text, size, x, y, fill="#ffffff", outline=INK, ow=None, anchor="middle", spacing=0.0,
          shadow=True):
    """Cartoon lettering: a dark outline stroke behind a bright fill, and a
    small drop shadow so it stands out on any colour."""
    d = text_d(text, size, x, y, anchor, spacing)
    ow = ow if ow is not None else max(2.0, size * 0.16)
    out = ""
    if shadow:
        out += '<path d="%s" transform="translate(0 %s)" %s/>' % (
            d, fmt(size * 0.08), style(INK, INK, ow, 'opacity="0.35"'))
    out += '<path d="%s" %s/>' % (d, style(INK, outline, ow))
    out += '<path d="%s" %s/>' % (d, style(fill, None))
    return out


def fit_size(text, size, max_w, spacing=0.0):
    """The largest size up to `size` at which the text fits in max_w points."""
    w = text_width(text, size, spacing)
    return size if w <= max_w else size * max_w / w


def shade(c, f):
    """Lighter (f > 0) or darker (f < 0) version of a colour."""
    if isinstance(c, str):
        c = [int(c[i:i + 2], 16) for i in (1, 3, 5)]
    if f >= 0:
        return [round(v + (255 - v) * f) for v in c]
    return [round(v * (1 + f)) for v in c]
