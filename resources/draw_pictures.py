#!/usr/bin/env python3
"""Writes the SVG sources of the program's pictures, one file per picture and size.

Every shape is laid out on a 16-unit grid (32 for the dialog pictures) and each edge is
snapped to whole pixels of the target size, so that the pictures stay crisp at 16, 22, 32
and 48 pixels instead of being one drawing scaled by fractions.
Run:  python3 draw_pictures.py && ./render.sh
"""
import math
import os

SIZES = (16, 22, 32, 48)
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "svg")

GREY = ("#9a9a9a", "#5c5c5c")          # arrow fill, arrow edge
BALLS = {"blue": ("#8fb8ff", "#1f5fd8", "#0b2f80"),
         "green": ("#a6f29a", "#1fa81f", "#0a5a0a"),
         "red": ("#ffa08f", "#d82020", "#780808")}
LEVEL = ("#2cc12c", "#2cc12c", "#2cc12c", "#f2d21b", "#e02424")


class Canvas:
    def __init__(self, size, grid):
        self.s = size
        self.u = size / grid
        self.parts = []
        self.defs = []

    def p(self, v):
        """A grid coordinate snapped to the pixel grid."""
        return round(v * self.u)

    def rect(self, x0, y0, x1, y1, fill, rx=0.0, stroke=None):
        X0, Y0, X1, Y1 = self.p(x0), self.p(y0), self.p(x1), self.p(y1)
        if X1 <= X0:
            X1 = X0 + 1
        if Y1 <= Y0:
            Y1 = Y0 + 1
        extra = f' rx="{rx * self.u:.2f}"' if rx else ' shape-rendering="crispEdges"'
        if stroke:
            # An inside stroke of one pixel: keep it on the pixel centres.
            self.parts.append(
                f'<rect x="{X0 + 0.5}" y="{Y0 + 0.5}" width="{X1 - X0 - 1}" '
                f'height="{Y1 - Y0 - 1}" fill="{fill}" stroke="{stroke}" stroke-width="1"{extra}/>')
        else:
            self.parts.append(f'<rect x="{X0}" y="{Y0}" width="{X1 - X0}" height="{Y1 - Y0}" '
                              f'fill="{fill}"{extra}/>')

    def poly(self, points, fill, stroke=None):
        pts = " ".join(f"{self.p(x)},{self.p(y)}" for x, y in points)
        st = f' stroke="{stroke}" stroke-width="{max(1.0, self.u * 0.75):.2f}" stroke-linejoin="round"' if stroke else ""
        self.parts.append(f'<polygon points="{pts}" fill="{fill}"{st}/>')

    def ball(self, cx, cy, r, colours, name):
        light, mid, dark = colours
        gid = f"g{name}{len(self.defs)}"
        self.defs.append(
            f'<radialGradient id="{gid}" cx="0.38" cy="0.34" r="0.7">'
            f'<stop offset="0" stop-color="#ffffff"/><stop offset="0.18" stop-color="{light}"/>'
            f'<stop offset="0.65" stop-color="{mid}"/><stop offset="1" stop-color="{dark}"/>'
            f'</radialGradient>')
        # Centre and radius on whole or half pixels so that the rim lands on pixel edges.
        C = lambda v: round(v * self.u * 2) / 2
        R = round(r * self.u * 2) / 2
        self.parts.append(f'<circle cx="{C(cx)}" cy="{C(cy)}" r="{R - 0.5}" fill="url(#{gid})" '
                          f'stroke="{dark}" stroke-width="1"/>')

    def svg(self):
        return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.s}" height="{self.s}" '
                f'viewBox="0 0 {self.s} {self.s}">\n<defs>{"".join(self.defs)}</defs>\n'
                + "\n".join(self.parts) + "\n</svg>\n")


def level_bar(c):
    c.rect(0, 11, 16, 16, "#303030")
    for k, colour in enumerate(LEVEL):
        c.rect(1 + 3 * k, 12, 3 + 3 * k, 15, colour)


def arrow(c, up, down):
    # Built from pixel rows, not a polygon: slanted edges smear into grey at 16 pixels.
    width = c.p(7) | 1                      # odd, so that the tip is one pixel wide
    shaft = max(1, (width // 3) | 1)
    left = c.p(0.5)
    centre = left + width // 2
    top, bottom = c.p(0.5), c.p(10)
    head = (width + 1) // 2
    rows = []
    for k in range(head):
        if up:
            rows.append((top + k, centre - k, centre + k + 1))
        if down:
            rows.append((bottom - 1 - k, centre - k, centre + k + 1))
    shaft_top = top + head if up else top
    shaft_bottom = bottom - head if down else bottom
    for y in range(shaft_top, shaft_bottom):
        rows.append((y, centre - shaft // 2, centre + shaft // 2 + 1))
    for y, x0, x1 in rows:
        c.parts.append(f'<rect x="{x0}" y="{y}" width="{x1 - x0}" height="1" '
                       f'fill="{GREY[0]}" shape-rendering="crispEdges"/>')
    # A darker right edge gives the flat grey some body.
    for y, x0, x1 in rows:
        c.parts.append(f'<rect x="{x1 - 1}" y="{y}" width="1" height="1" '
                       f'fill="{GREY[1]}" shape-rendering="crispEdges"/>')


def state(size, up, down, ball):
    c = Canvas(size, 16)
    arrow(c, up, down)
    c.ball(11.5, 5, 4.5, BALLS[ball], ball)
    level_bar(c)
    return c.svg()


def microphone(size, dot):
    c = Canvas(size, 16)
    # The holder: a U under the head, a stem and a foot.
    c.rect(4, 7, 5, 11, "#404040")
    c.rect(12, 7, 13, 11, "#404040")
    c.rect(4, 10, 13, 11, "#404040")
    c.rect(8, 11, 9, 14, "#404040")
    c.rect(5, 14, 12, 15, "#404040")
    # The head with its grille.
    c.rect(6, 1, 11, 10, "#c8c8c8", rx=2.5, stroke="#505050")
    for y in (3, 5, 7):
        c.rect(7, y, 10, y + 1, "#7a7a7a")
    c.ball(3, 3, 2.5, BALLS[dot], dot)
    return c.svg()


def property_sheet(size):
    c = Canvas(size, 32)
    c.rect(5, 2, 25, 30, "#ffffff", stroke="#5a5a5a")
    c.rect(5, 2, 25, 7, "#2a5bd0")
    for y in (10, 14, 18):
        c.rect(8, y, 12, y + 2, "#8a8a8a")
        c.rect(13, y, 22, y + 2, "#c4c4c4")
    c.ball(23, 23, 7.5, BALLS["green"], "g")
    c.poly([(23, 18), (24, 23), (27, 25), (23, 24), (22, 23)], "#ffffff")
    return c.svg()


def hourglass(size):
    c = Canvas(size, 32)
    c.rect(6, 2, 26, 6, "#8a5a2b", stroke="#4a2c10")
    c.rect(6, 26, 26, 30, "#8a5a2b", stroke="#4a2c10")
    c.poly([(9, 6), (23, 6), (17, 16), (23, 26), (9, 26), (15, 16)], "#e8f2ff", "#6a7a8a")
    c.poly([(11, 8), (21, 8), (16, 14)], "#e0b040")
    c.poly([(16, 19), (21, 24), (11, 24)], "#e0b040")
    c.rect(15.5, 14, 16.5, 21, "#e0b040")
    return c.svg()


def svg(width, height, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n<defs>{defs}</defs>\n' + "\n".join(body) + "\n</svg>\n")


def crisp_rect(x, y, w, h, fill):
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{fill}" shape-rendering="crispEdges"/>'


def diskette():
    # 12 x 12 in 16 colours, exact to the pixel: the menu shows it unscaled.
    return svg(12, 12, [crisp_rect(0, 0, 12, 12, "#000000"), crisp_rect(1, 1, 10, 10, "#000080"),
                        crisp_rect(3, 1, 6, 4, "#ffffff"), crisp_rect(3, 7, 6, 4, "#c0c0c0"),
                        crisp_rect(6, 8, 2, 2, "#000080")])


def record_glyph():
    return svg(16, 16, ['<circle cx="8" cy="8" r="4.5" fill="#dc1e1e" stroke="#780000" stroke-width="1"/>'])


def mixer_glyph():
    body = []
    for i in range(3):
        x = 3.5 + 4.5 * i
        body.append(f'<line x1="{x}" y1="2" x2="{x}" y2="14" stroke="#464646" stroke-width="1"/>')
    for i, knob in enumerate((9, 4, 11)):
        body.append(f'<rect x="{1.5 + 4.5 * i}" y="{knob - 1.5}" width="4" height="3" '
                    f'fill="#285ac8" stroke="#464646" stroke-width="1"/>')
    return svg(16, 16, body)


def about_glyph():
    # A blue disc with a white "i".
    return svg(16, 16, ['<circle cx="8" cy="8" r="6.5" fill="#3c78dc" stroke="#143c96" stroke-width="1"/>',
                        '<rect x="7" y="4" width="2" height="2" fill="#ffffff"/>',
                        '<rect x="7" y="6.5" width="2" height="6.5" fill="#ffffff"/>'])


def about_banner():
    # A signal that rises above a threshold line and falls back: what the program watches.
    width, height = 411, 77
    points = []
    for x in range(60, width + 1):
        envelope = 26.0 if 170 < x < 330 else 5.0
        points.append(f"{x},{62 - envelope * (0.5 + 0.5 * math.sin((x - 60) * 0.35)):.2f}")
    defs = ('<linearGradient id="sky" x1="0" y1="0" x2="1" y2="0">'
            '<stop offset="0" stop-color="#c8dcf0"/><stop offset="1" stop-color="#f4f8fc"/>'
            '</linearGradient>')
    return svg(width, height, [
        f'<rect x="0" y="0" width="{width}" height="{height}" fill="url(#sky)"/>',
        f'<line x1="60" y1="50.5" x2="{width}" y2="50.5" stroke="#e07040" stroke-width="1" '
        'stroke-dasharray="4 2"/>',
        f'<polyline points="{" ".join(points)}" fill="none" stroke="#3060a0" '
        'stroke-opacity="0.55" stroke-width="1.5" stroke-linejoin="round"/>',
        crisp_rect(0, height - 1, width, 1, "#90a8c8")], defs)


def globe():
    # Beside the about box's web link.
    return svg(16, 16, ['<circle cx="8" cy="8" r="6.5" fill="#4080d0" stroke="#204080" stroke-width="1"/>',
                        '<ellipse cx="8" cy="8" rx="3" ry="6.5" fill="none" stroke="#e8f0ff" stroke-width="1"/>',
                        '<line x1="1.5" y1="8" x2="14.5" y2="8" stroke="#e8f0ff" stroke-width="1"/>'])


# Pictures of one size only, each named with it.
FIXED = {
    "save-12": diskette,
    "record-16": record_glyph,
    "mixer-16": mixer_glyph,
    "about-16": about_glyph,
    "banner-411x77": about_banner,
    "globe-16": globe,
}

PICTURES = {
    "state0": lambda s: state(s, True, True, "blue"),
    "state1": lambda s: state(s, True, False, "green"),
    "state2": lambda s: state(s, False, True, "red"),
    "state3": lambda s: microphone(s, "red"),
    "state4": lambda s: microphone(s, "blue"),
    "state5": lambda s: microphone(s, "green"),
    "property": property_sheet,
    "wait": hourglass,
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, draw in PICTURES.items():
        for size in SIZES:
            with open(os.path.join(OUT, f"{name}-{size}.svg"), "w") as f:
                f.write(draw(size))
    for name, draw in FIXED.items():
        with open(os.path.join(OUT, f"{name}.svg"), "w") as f:
            f.write(draw())
