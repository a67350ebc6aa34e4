"""The bicycle with its rider, its wheel, and a whole bicycle for illustrations.

Drawn in body coordinates: points, origin at the body centre, y up, the
bicycle facing +x. The geometry below is what the physics body and the wheel
joints are built around, so it must not drift.
"""

import math

from lib import INK, LINE, PALETTE, circle, ellipse, fmt, group, line, path, poly, rgb, shade, svg, tube

BIKE = PALETTE["bike"]
REAR_AXLE = (-20.0, -30.0)
FRONT_AXLE = (22.0, -30.0)
BRACKET = (-1.0, -29.0)
SEAT = (-10.0, -4.0)
HEAD_TOP = (15.0, 0.0)
WHEEL_R = 13.75
CRANK_R = 7.0
HIP = (-9.0, -1.0)
SHOULDER = (-3.0, 22.0)
HEAD = (2.0, 33.0)
GRIP = (17.0, 3.0)
THIGH, SHIN = 17.5, 18.5
UPPER_ARM, FOREARM = 14.0, 14.5
CANVAS = (80, 96)


def add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


def two_link(root, tip, l1, l2, bend):
    """Middle joint of a two-bone limb from root to tip; bend +1 turns the joint
    counter-clockwise of the root-tip line (knees forward), -1 clockwise."""
    dx, dy = tip[0] - root[0], tip[1] - root[1]
    d = min(math.hypot(dx, dy), l1 + l2 - 0.01)
    a = math.acos(max(-1.0, min(1.0, (l1 * l1 + d * d - l2 * l2) / (2 * l1 * d))))
    u = math.atan2(dy, dx) + bend * a
    return (root[0] + l1 * math.cos(u), root[1] + l1 * math.sin(u))


def crank_angle(frame):
    """Frames 1..8 are one clockwise pedal turn, 45 degrees apart."""
    return math.radians(60.0 - (frame - 1) * 45.0)


def pedal(theta):
    return (BRACKET[0] + CRANK_R * math.cos(theta), BRACKET[1] + CRANK_R * math.sin(theta))


def leg(theta, far):
    skin_c = shade(BIKE["shorts"], -0.35) if far else BIKE["shorts"]
    shoe_c = shade(BIKE["shoe"], -0.3) if far else BIKE["shoe"]
    sock = shade(BIKE["skin"], -0.25) if far else BIKE["skin"]
    p = pedal(theta)
    knee = two_link(HIP, p, THIGH, SHIN, +1)
    ankle = lerp(knee, p, 0.86)
    out = tube(HIP, knee, rgb(skin_c), 6.5)
    out += tube(knee, ankle, rgb(sock), 4.5)
    # shoe: a short rounded bar along the pedal, toe forward
    out += tube(add(p, (-2.6, 0.6)), add(p, (3.4, 0.2)), rgb(shoe_c), 3.6)
    return out


def crank(theta, far):
    p = pedal(theta)
    metal = shade(BIKE["metal"], -0.3) if far else BIKE["metal"]
    out = tube(BRACKET, p, rgb(metal), 2.0, 0.9)
    out += tube(add(p, (-2.5, 0)), add(p, (2.5, 0)), rgb(shade(BIKE["tyre"], 0.2)), 1.6, 0.9)
    return out


def arm(far):
    c = shade(BIKE["jersey"], -0.3) if far else BIKE["jersey"]
    sk = shade(BIKE["skin"], -0.25) if far else BIKE["skin"]
    sh = add(SHOULDER, (1.5, -1.0)) if far else SHOULDER
    elbow = two_link(sh, GRIP, UPPER_ARM, FOREARM, -1)
    out = tube(sh, elbow, rgb(c), 5.0)
    out += tube(elbow, GRIP, rgb(sk), 4.0)
    out += circle(GRIP[0], GRIP[1], 2.3, rgb(sk), INK, 1.5)
    return out


def frame_tubes():
    fc = rgb(BIKE["frame"])
    seat_top = (-9.0, -9.0)
    head_low = (13.5, -9.0)
    head_hi = (14.8, -3.5)
    out = ""
    # wheel stubs: the hubs the wheels turn on
    for ax in (REAR_AXLE, FRONT_AXLE):
        out += circle(ax[0], ax[1], 2.6, rgb(BIKE["metal"]), INK, 1.4)
    out += tube(REAR_AXLE, BRACKET, fc, 3.0)        # chain stay
    out += tube(REAR_AXLE, seat_top, fc, 3.0)       # seat stay
    out += tube(BRACKET, add(seat_top, (0.2, 1.0)), fc, 3.6)  # seat tube
    out += tube(seat_top, head_hi, fc, 3.6)         # top tube
    out += tube(BRACKET, head_low, fc, 4.2)         # down tube
    out += tube(head_low, add(head_hi, (0.3, 1.5)), fc, 4.6)  # head tube
    out += tube(head_low, FRONT_AXLE, rgb(shade(BIKE["metal"], -0.15)), 2.8)  # fork
    # seat post and saddle
    out += tube(seat_top, SEAT, rgb(BIKE["metal"]), 2.2)
    out += path("M %s %s q 3 3.2 12 1.2 q -1 -2.4 -6 -2.2 z" % (fmt(SEAT[0] - 6), fmt(SEAT[1] + 0.4)),
                rgb(shade(BIKE["tyre"], 0.1)), INK, 1.5)
    # stem and handlebar
    out += tube(add(head_hi, (0.3, 1.5)), HEAD_TOP, rgb(BIKE["metal"]), 2.2)
    out += tube(HEAD_TOP, add(GRIP, (0.5, 0)), rgb(shade(BIKE["tyre"], 0.15)), 2.2)
    return out


def drivetrain():
    out = line([add(REAR_AXLE, (0, 2.0)), add(BRACKET, (0, 4.3))], rgb(shade(BIKE["metal"], -0.45)), 1.2)
    out += line([add(REAR_AXLE, (0, -2.0)), add(BRACKET, (0, -4.3))], rgb(shade(BIKE["metal"], -0.45)), 1.2)
    out += circle(BRACKET[0], BRACKET[1], 4.5, rgb(BIKE["metal"]), INK, 1.5)
    out += circle(BRACKET[0], BRACKET[1], 1.6, rgb(shade(BIKE["metal"], -0.4)), None)
    return out


def torso_and_head():
    jc = rgb(BIKE["jersey"])
    out = tube(add(HIP, (0, -0.5)), add(HIP, (1, 2)), rgb(BIKE["shorts"]), 10.0)
    out += tube(add(HIP, (0.4, 1.5)), SHOULDER, jc, 10.5)
    # a stripe across the jersey
    out += line([lerp(HIP, SHOULDER, 0.55), lerp(HIP, SHOULDER, 0.62)], rgb(BIKE["frame"]), 10.0, cap="butt")
    hx, hy = HEAD
    out += circle(hx, hy - 0.5, 7.2, rgb(BIKE["skin"]), INK, LINE)
    out += circle(hx + 4.2, hy - 0.4, 1.1, rgb(INK), None)          # eye
    out += line([(hx + 3.6, hy - 3.6), (hx + 5.4, hy - 3.2)], INK, 0.9)  # smile
    # helmet: dome over the top of the head with a peak forward
    helmet = ("M %s %s A 8.4 8.4 0 0 0 %s %s L %s %s Q %s %s %s %s Z" %
              (fmt(hx - 8.2), fmt(hy - 0.2), fmt(hx + 7.6), fmt(hy + 1.8),
               fmt(hx + 10.2), fmt(hy + 1.2), fmt(hx + 1.0), fmt(hy - 0.4), fmt(hx - 8.2), fmt(hy - 0.2)))
    out += path(helmet, rgb(BIKE["helmet"]), INK, LINE)
    out += line([(hx - 3.5, hy + 6.5), (hx + 3.5, hy + 6.0)], rgb(shade(BIKE["helmet"], 0.5)), 1.3)
    return out


def player_body(frame):
    """Frame and rider in body coordinates (y up), no wheels."""
    th = crank_angle(frame)
    far = th + math.pi
    parts = [
        arm(True),
        leg(far, True),
        crank(far, True),
        frame_tubes(),
        drivetrain(),
        torso_and_head(),
        crank(th, False),
        leg(th, False),
        arm(False),
    ]
    return "".join(parts)


def wheel_body(r=WHEEL_R):
    """One wheel centred on the origin; the orange reflector and the valve make
    its turning visible."""
    k = r / WHEEL_R
    out = circle(0, 0, 12.8 * k, rgb(BIKE["tyre"]), INK, 1.8 * k)
    out += circle(0, 0, 10.0 * k, "#e9eef2", rgb(shade(BIKE["metal"], -0.35)), 1.6 * k)
    spokes = ""
    for i in range(8):
        a = math.radians(i * 45 + 10)
        spokes += line([(1.8 * k * math.cos(a), 1.8 * k * math.sin(a)),
                        (9.4 * k * math.cos(a), 9.4 * k * math.sin(a))],
                       rgb(shade(BIKE["metal"], -0.3)), 0.9 * k)
    out += spokes
    # reflector on one spoke, valve on the rim
    out += group(poly([(-1.6 * k, 4.2 * k), (1.6 * k, 4.2 * k), (1.6 * k, 8.0 * k), (-1.6 * k, 8.0 * k)],
                      "#ff8c1a", INK, 0.9 * k), "rotate(10)")
    out += poly([(-1.0 * k, -10.4 * k), (1.0 * k, -10.4 * k), (0.8 * k, -12.6 * k), (-0.8 * k, -12.6 * k)],
                rgb(BIKE["metal"]), INK, 0.7 * k)
    out += circle(0, 0, 2.4 * k, rgb(BIKE["frame"]), INK, 1.0 * k)
    return out


def whole_bike(frame=1, angle=0.0, wheel_turn=0.0):
    """A complete bicycle (wheels behind the frame for readability in small
    illustrations) in body coordinates, nose raised by `angle` degrees about
    the rear axle."""
    wheels = ""
    for ax in (REAR_AXLE, FRONT_AXLE):
        wheels += group(wheel_body(), "translate(%s %s) rotate(%s)" % (fmt(ax[0]), fmt(ax[1]), fmt(wheel_turn)))
    body = wheels + player_body(frame)
    rx, ry = REAR_AXLE
    return group(body, "rotate(%s %s %s)" % (fmt(angle), fmt(rx), fmt(ry)))


def y_up(body, x, y, scale=1.0):
    """Place body-coordinate drawing at (x, y) of a y-down SVG canvas."""
    return group(body, "translate(%s %s) scale(%s %s)" % (fmt(x), fmt(y), fmt(scale), fmt(-scale)))


def player_svg(frame):
    w, h = CANVAS
    return svg(w, h, y_up(player_body(frame), w / 2, h / 2))


def wheel_svg():
    return svg(28, 28, y_up(wheel_body(), 14, 14))


def pictures():
    out = {"main_player_%d.png" % k: player_svg(k) for k in range(1, 9)}
    out["main_player_1_wheel.png"] = wheel_svg()
    return out
