#!/usr/bin/env python3
"""Draws icon 128 (a music note on a luggage tag) as RGBA PNG files and as SVG.

Run from anywhere: python3 src/resources/icons/make-icons.py
The images are written to 128/ beside this script: 16.png and 32.png (built into the program),
48.png, 256.png and scalable.svg (installed as the desktop icon). Only the standard library is
used: shapes are sampled 8 x 8 times per pixel and the PNG is assembled with zlib; the SVG draws
the same shapes as they are at large sizes.
"""

import math
import os
import struct
import zlib

SAMPLES = 8

TAG_FILL = (242, 170, 52)
TAG_EDGE = (128, 72, 12)
NOTE = (28, 40, 84)


def rotate(x, y, angle, cx=0.5, cy=0.5):
    c, s = math.cos(angle), math.sin(angle)
    dx, dy = x - cx, y - cy
    return cx + c * dx - s * dy, cy + s * dx + c * dy


def segment_distance(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)
    t = max(0.0, min(1.0, t))
    qx, qy = ax + t * vx, ay + t * vy
    return math.hypot(px - qx, py - qy)


def inside_convex(px, py, poly):
    sign = 0
    for i in range(len(poly)):
        ax, ay = poly[i]
        bx, by = poly[(i + 1) % len(poly)]
        cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax)
        if cross != 0:
            if sign == 0:
                sign = 1 if cross > 0 else -1
            elif (cross > 0) != (sign > 0):
                return False
    return True


def fit(points, margin):
    """Scales and moves points so that their bounding box fills the square up to margin."""
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    scale = (1 - 2 * margin) / max(max(xs) - min(xs), max(ys) - min(ys))
    ox = 0.5 - scale * (min(xs) + max(xs)) / 2
    oy = 0.5 - scale * (min(ys) + max(ys)) / 2
    return lambda x, y: (ox + scale * x, oy + scale * y)


# The tag, pointing left before it is turned so that its point and hole face the top left.
TAG_ANGLE = math.radians(40)
_OUTLINE = [rotate(x, y, TAG_ANGLE) for x, y in
            [(0.04, 0.50), (0.26, 0.23), (0.96, 0.23), (0.96, 0.77), (0.26, 0.77)]]
_PLACE = fit(_OUTLINE, 0.02)
TAG = [_PLACE(x, y) for x, y in _OUTLINE]
HOLE = _PLACE(*rotate(0.19, 0.50, TAG_ANGLE))
HOLE_RADIUS = 0.06


def shade(px, py, size):
    """Colour and coverage of one sample point in the unit square."""
    edge = max(0.06, 1.2 / size)
    # Music note: a tilted oval head, a stem and a flag; strokes stay a pixel wide when small.
    hx, hy = px - 0.47, py - 0.66
    c, s = math.cos(math.radians(-25)), math.sin(math.radians(-25))
    ex, ey = c * hx - s * hy, s * hx + c * hy
    if (ex / 0.14) ** 2 + (ey / 0.10) ** 2 <= 1.0:
        return NOTE
    stem_x = 0.59
    stem = max(0.06, 1.5 / size)
    if stem_x - stem <= px <= stem_x and 0.22 <= py <= 0.64:
        return NOTE
    flag = [(stem_x - stem / 2, 0.24), (0.71, 0.34), (0.73, 0.44), (0.68, 0.52)]
    for i in range(len(flag) - 1):
        if segment_distance(px, py, *flag[i], *flag[i + 1]) <= max(0.04, 0.75 / size):
            return NOTE
    if math.hypot(px - HOLE[0], py - HOLE[1]) <= HOLE_RADIUS:
        return None
    if inside_convex(px, py, TAG):
        distance = min(segment_distance(px, py, *TAG[i], *TAG[(i + 1) % len(TAG)])
                       for i in range(len(TAG)))
        if distance <= edge or math.hypot(px - HOLE[0], py - HOLE[1]) <= HOLE_RADIUS + edge * 0.7:
            return TAG_EDGE
        return TAG_FILL
    return None


def render(size):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            r = g = b = a = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = shade((x + (sx + 0.5) / SAMPLES) / size,
                                   (y + (sy + 0.5) / SAMPLES) / size, size)
                    if colour is not None:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            if a == 0:
                row += bytes(4)
            else:
                row += bytes((r // a, g // a, b // a, (255 * a) // (SAMPLES * SAMPLES)))
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def svg():
    """The shapes of shade() at a large size (where no stroke is widened) on a 256 grid."""
    scale = 256

    def p(x, y):
        return "%.2f,%.2f" % (x * scale, y * scale)

    def colour(c):
        return "#%02x%02x%02x" % c

    edge = 0.06
    tag = " ".join(p(x, y) for x, y in TAG)
    hole = (HOLE[0] * scale, HOLE[1] * scale)
    stem_x, stem = 0.59, 0.06
    flag = [(stem_x - stem / 2, 0.24), (0.71, 0.34), (0.73, 0.44), (0.68, 0.52)]
    return "\n".join([
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        '<defs>',
        '<clipPath id="tag"><polygon points="%s"/></clipPath>' % tag,
        '<mask id="hole"><rect width="256" height="256" fill="#fff"/>'
        '<circle cx="%.2f" cy="%.2f" r="%.2f" fill="#000"/></mask>'
        % (hole[0], hole[1], HOLE_RADIUS * scale),
        '</defs>',
        # The tag: its fill, an edge inside its outline and a ring round the hole.
        '<g clip-path="url(#tag)" mask="url(#hole)">',
        '<polygon points="%s" fill="%s" stroke="%s" stroke-width="%.2f"/>'
        % (tag, colour(TAG_FILL), colour(TAG_EDGE), 2 * edge * scale),
        '<circle cx="%.2f" cy="%.2f" r="%.2f" fill="%s"/>'
        % (hole[0], hole[1], (HOLE_RADIUS + edge * 0.7) * scale, colour(TAG_EDGE)),
        '</g>',
        # The note: a tilted oval head, a stem and a flag.
        '<g fill="%s">' % colour(NOTE),
        '<ellipse cx="0" cy="0" rx="%.2f" ry="%.2f" transform="translate(%s) rotate(25)"/>'
        % (0.14 * scale, 0.10 * scale, p(0.47, 0.66).replace(",", " ")),
        '<rect x="%.2f" y="%.2f" width="%.2f" height="%.2f"/>'
        % ((stem_x - stem) * scale, 0.22 * scale, stem * scale, 0.42 * scale),
        '</g>',
        '<polyline points="%s" fill="none" stroke="%s" stroke-width="%.2f" '
        'stroke-linecap="round" stroke-linejoin="round"/>'
        % (" ".join(p(x, y) for x, y in flag), colour(NOTE), 0.08 * scale),
        '</svg>',
        ''])


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "128")
    os.makedirs(folder, exist_ok=True)
    for size in (16, 32, 48, 256):
        with open(os.path.join(folder, "%d.png" % size), "wb") as out:
            out.write(png(size, render(size)))
    with open(os.path.join(folder, "scalable.svg"), "w") as out:
        out.write(svg())


if __name__ == "__main__":
    main()
