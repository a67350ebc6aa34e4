#!/usr/bin/python3
"""Turns the road profiles into shape files and pictures, and writes the bicycle's body.

One polyline per piece feeds both the physics polygons and the picture, so what the
player sees is what the wheels touch.

Usage: make_roads.py [--root REPO]   (default: two folders above this file)
"""
import argparse
import json
import math
import os
import sys

from PIL import Image, ImageDraw

PIECE_W_PT = 640          # every piece is 640 points wide (1280 px at 2x)
PIC_H_PX = 200            # one height for all pictures: 10 pieces fit a 2048 atlas column
BASE_PT = 22.0            # surface height at both ends; drop at the start = 100 - 69.25 - 22 = 8.75 pt
MIN_FLAT_PT = 64          # level run kept free at both ends so features never meet at a join
SAMPLE_PT = 4.0           # polyline spacing
MIN_EARTH_PT = 3.0        # deepest dip keeps this much earth above the picture's bottom
TOP_MARGIN_PT = 2.0
MAX_SURFACE_POINTS = 6    # a polygon is 2 bottom corners + up to 6 surface points (Box2D's 8)
EARTH = (129, 67, 0, 255)
SUPERSAMPLE = 2

DEFAULT_PALETTE = {"road_band": "#6cc644", "road_band_px": 14, "road_outline": "#2a1a0c",
                   "road_outline_px": 4}


# ---------------------------------------------------------------- profile features

def _cos_bump(t):
    """0 -> 1 -> 0 over t in [0, 1]."""
    return 0.5 * (1.0 - math.cos(2.0 * math.pi * t))


def _ease(t):
    """0 -> 1 over t in [0, 1], level at both ends."""
    return 0.5 * (1.0 - math.cos(math.pi * t))


def feature_height(f, x):
    kind = f["type"]
    x0 = f["x"]
    if kind == "bump":                        # cosine bump (height < 0: dip)
        length = f["len"]
        if x0 <= x <= x0 + length:
            return f["h"] * _cos_bump((x - x0) / length)
        return 0.0
    if kind == "rollers":                     # count cosine bumps back to back
        wl = f["wl"]
        end = x0 + wl * f["count"]
        if x0 <= x <= end:
            return f["h"] * _cos_bump(((x - x0) % wl) / wl)
        return 0.0
    if kind == "ramp":                        # eased rise, flat top, eased fall
        up, top, down = f["up"], f["top"], f["down"]
        if x < x0 or x > x0 + up + top + down:
            return 0.0
        if x < x0 + up:
            return f["h"] * _ease((x - x0) / up)
        if x <= x0 + up + top:
            return f["h"]
        return f["h"] * (1.0 - _ease((x - x0 - up - top) / down))
    raise ValueError("unknown feature type %r" % kind)


def feature_span(f):
    kind = f["type"]
    if kind == "bump":
        return f["x"], f["x"] + f["len"]
    if kind == "rollers":
        return f["x"], f["x"] + f["wl"] * f["count"]
    if kind == "ramp":
        return f["x"], f["x"] + f["up"] + f["top"] + f["down"]
    raise ValueError("unknown feature type %r" % kind)


def surface(profile):
    """The surface polyline in points: [(x, y)] from x = 0 to 640."""
    feats = profile["features"]
    xs = set(i * SAMPLE_PT for i in range(int(PIECE_W_PT / SAMPLE_PT) + 1))
    for f in feats:
        a, b = feature_span(f)
        xs.update((a, b))
    pts = []
    for x in sorted(xs):
        y = BASE_PT + sum(feature_height(f, x) for f in feats)
        pts.append((x, round(y, 3)))
    return drop_collinear(pts)


def drop_collinear(pts, tol=1e-3):
    """Leaves out points on a straight run; fewer polygons, fewer inner edges to snag on."""
    out = [pts[0]]
    for i in range(1, len(pts) - 1):
        a, b, c = out[-1], pts[i], pts[i + 1]
        cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
        if abs(cross) > tol:
            out.append(b)
    out.append(pts[-1])
    return out


def check_profile(pid, profile, pts):
    """Problems that would break a join, the picture or the start; empty when fine."""
    errors = []
    for f in profile["features"]:
        a, b = feature_span(f)
        if a < MIN_FLAT_PT or b > PIECE_W_PT - MIN_FLAT_PT:
            errors.append("piece %d: feature %s spans %g..%g, inside the level ends" % (pid, f["type"], a, b))
    top = PIC_H_PX / 2.0 - TOP_MARGIN_PT
    for x, y in pts:
        if y < MIN_EARTH_PT or y > top:
            errors.append("piece %d: surface %g at x %g leaves the picture" % (pid, y, x))
            break
    if pts[0] != (0, BASE_PT) or pts[-1] != (PIECE_W_PT, BASE_PT):
        errors.append("piece %d: ends are not at the base height" % pid)
    return errors


# ---------------------------------------------------------------- physics polygons

def _slope(p, q):
    return (q[1] - p[1]) / (q[0] - p[0])


def convex_pieces(pts):
    """Splits the area under the polyline into convex polygons of at most 8 points.

    A polygon closed by the bottom edge is convex while the surface slopes never rise
    from left to right; runs are cut there or at Box2D's vertex limit.
    """
    polys = []
    i = 0
    while i < len(pts) - 1:
        j = i + 1
        while (j + 1 < len(pts) and j - i + 1 < MAX_SURFACE_POINTS
               and _slope(pts[j], pts[j + 1]) <= _slope(pts[j - 1], pts[j]) + 1e-9):
            j += 1
        top = pts[i:j + 1]
        # counter-clockwise: bottom left, bottom right, then the surface right to left
        polys.append([(top[0][0], 0.0), (top[-1][0], 0.0)] + list(reversed(top)))
        i = j
    return polys


def _fmt(v):
    s = ("%.3f" % v).rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def point_str(x, y):
    return "{%s,%s}" % (_fmt(x), _fmt(y))


# ---------------------------------------------------------------- plist writing

def _xml_escape(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def plist_value(v, indent):
    pad = "\t" * indent
    if isinstance(v, bool):
        return pad + ("<true/>" if v else "<false/>")
    if isinstance(v, int):
        return pad + "<integer>%d</integer>" % v
    if isinstance(v, float):
        return pad + "<real>%s</real>" % _fmt(v)
    if isinstance(v, str):
        return pad + "<string>%s</string>" % _xml_escape(v)
    if isinstance(v, list):
        if not v:
            return pad + "<array/>"
        return "\n".join([pad + "<array>"] + [plist_value(x, indent + 1) for x in v] + [pad + "</array>"])
    if isinstance(v, dict):
        lines = [pad + "<dict>"]
        for k, x in v.items():
            lines.append(pad + "\t<key>%s</key>" % _xml_escape(k))
            lines.append(plist_value(x, indent + 1))
        lines.append(pad + "</dict>")
        return "\n".join(lines)
    raise TypeError(type(v))


def write_plist(path, root):
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
            '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
            '<plist version="1.0">\n' + plist_value(root, 0) + "\n</plist>\n")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def polygon_fixture(polygons, friction, density):
    return {
        "density": float(density),
        "friction": float(friction),
        "restitution": 0.0,
        "filter_categoryBits": 1,
        "filter_groupIndex": 0,
        "filter_maskBits": 65535,
        "isSensor": False,
        "fixture_type": "POLYGON",
        "polygons": [[point_str(x, y) for x, y in poly] for poly in polygons],
    }


def shape_file(bodies):
    return {"bodies": bodies, "metadata": {"format": 1, "ptm_ratio": 32.0}}


# ---------------------------------------------------------------- pictures

def hex_colour(s):
    s = s.lstrip("#")
    return tuple(int(s[i:i + 2], 16) for i in (0, 2, 4)) + (255,)


def load_palette(root):
    """Road colours from the art's palette ("road" block), so the road matches the rest."""
    palette = dict(DEFAULT_PALETTE)
    path = os.path.join(root, "assets", "art", "palette.json")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            road = json.load(f).get("road", {})
        as_hex = lambda rgb: "#%02x%02x%02x" % tuple(rgb[:3])
        if "surface" in road:
            palette["road_band"] = as_hex(road["surface"])
        if "surface_thickness_pt" in road:
            palette["road_band_px"] = int(round(road["surface_thickness_pt"] * 2))
        if "outline" in road:
            palette["road_outline"] = as_hex(road["outline"])
        if "outline_thickness_pt" in road:
            palette["road_outline_px"] = int(round(road["outline_thickness_pt"] * 2))
    return palette


def draw_piece(pts, palette):
    k = SUPERSAMPLE
    w, h = 1280 * k, PIC_H_PX * k
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    top = [(x * 2 * k, h - y * 2 * k) for x, y in pts]
    band = palette["road_band_px"] * k
    outline = palette["road_outline_px"] * k
    d.polygon(top + [(w, h), (0, h)], fill=EARTH)
    under = [(x, y + band) for x, y in reversed(top)]
    d.polygon(top + under, fill=hex_colour(palette["road_band"]))
    # the outline hangs below the surface line so the picture never rises above the physics
    d.line([(x, y + outline / 2.0) for x, y in top], fill=hex_colour(palette["road_outline"]),
           width=int(outline), joint="curve")
    return img.resize((1280, PIC_H_PX), Image.BOX)


# ---------------------------------------------------------------- bicycle body

def inset(poly, d):
    """Moves every edge of a counter-clockwise convex polygon inwards by d."""
    n = len(poly)
    lines = []
    for i in range(n):
        (x0, y0), (x1, y1) = poly[i], poly[(i + 1) % n]
        ex, ey = x1 - x0, y1 - y0
        length = math.hypot(ex, ey)
        nx, ny = -ey / length, ex / length            # inward normal for CCW order
        lines.append(((x0 + nx * d, y0 + ny * d), (ex, ey)))
    out = []
    for i in range(n):
        (p, r), (q, s) = lines[i - 1], lines[i]
        cross = r[0] * s[1] - r[1] * s[0]
        t = ((q[0] - p[0]) * s[1] - (q[1] - p[1]) * s[0]) / cross
        out.append((p[0] + t * r[0], p[1] + t * r[1]))
    return out


def player_polygons(body):
    cx, cy = body["head_centre"]
    r = body["head_radius"]
    head = [(cx + r * math.cos(math.pi * (i / 4.0 + 0.125)), cy + r * math.sin(math.pi * (i / 4.0 + 0.125)))
            for i in range(8)]
    polys = [body["frame"], body["torso"], head]
    return [inset([tuple(p) for p in poly], body["inset_pt"]) for poly in polys]


def player_body(body):
    polys = [[(2 * x, 2 * y) for x, y in poly] for poly in player_polygons(body)]  # points -> file units
    fixture = polygon_fixture(polys, body["friction"], body["density"])
    return {"main_player_1": {"anchorpoint": "{0.5,0.5}", "fixtures": [fixture]}}


# ---------------------------------------------------------------- main

def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", default=os.path.dirname(os.path.dirname(here)))
    args = ap.parse_args(argv)
    root = args.root

    with open(os.path.join(here, "profiles.json"), encoding="utf-8") as f:
        profiles = json.load(f)
    with open(os.path.join(here, "player.json"), encoding="utf-8") as f:
        player = json.load(f)

    pieces = {int(k): v for k, v in profiles["pieces"].items()}
    if sorted(pieces) != list(range(1, 31)):
        sys.exit("make_roads: profiles.json must describe pieces 1 to 30")
    palette = load_palette(root)
    data_dir = os.path.join(root, "Resources", "data")
    png_dir = os.path.join(root, "build", "assets", "png")
    os.makedirs(data_dir, exist_ok=True)
    os.makedirs(png_dir, exist_ok=True)

    errors = []
    for pid in range(1, 31):
        errors += check_profile(pid, pieces[pid], surface(pieces[pid]))
    if errors:
        sys.exit("make_roads:\n  " + "\n  ".join(errors))
    files = {1: {}, 2: {}, 3: {}}
    for pid in range(1, 31):
        pts = surface(pieces[pid])
        polys = [[(2 * x, 2 * y) for x, y in poly] for poly in convex_pieces(pts)]
        fixture = polygon_fixture(polys, profiles["friction"], 0.0)
        files[(pid - 1) // 10 + 1]["main_road_%d" % pid] = {"anchorpoint": "{0,0}", "fixtures": [fixture]}
        draw_piece(pts, palette).save(os.path.join(png_dir, "main_road_%d.png" % pid))
    for n, bodies in files.items():
        write_plist(os.path.join(data_dir, "road_%d.plist" % n), shape_file(bodies))
    write_plist(os.path.join(data_dir, "player.plist"), shape_file(player_body(player)))
    print("make_roads: 30 pieces, player body -> %s, pictures -> %s" % (data_dir, png_dir))


if __name__ == "__main__":
    main(sys.argv[1:])
