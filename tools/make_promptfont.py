#!/usr/bin/python3
"""Draws the frontend's prompt font, promptfont.ttf.

The pages show controller buttons, keyboard keys and the three input devices
as glyphs of a font of their own ("promptfont", weight 400). Every glyph is
drawn here from simple shapes: key caps are rounded rectangles with a label,
face buttons discs with a letter cut out, shoulders and triggers tabs,
sticks rings with arrows, the d-pad a cross with the pressed arm filled.
Labels and printable ASCII use Inter's outlines, so the font carries Inter's
SIL OFL 1.1 notice and a family name of its own.

Usage: make_promptfont.py OUT_FILE [--inter FILE]
"""

import argparse
import math
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.reverseContourPen import ReverseContourPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

# Inter's em, so labels and ASCII keep Inter's proportions.
UPM = 2816
CAP_HEIGHT = 2048
# The footers set a prompt at 1.5 times the size of the hint text beside it
# (24dp beside 16dp). A key cap's label two thirds of Inter's cap height
# tall is then as tall as the hint's capitals, so with the label standing on
# the baseline and the cap centred on the label, the cap is centred on the
# hint's capitals too.
LABEL_HEIGHT = CAP_HEIGHT * 2 / 3
ICON_MIDDLE = LABEL_HEIGHT / 2
# Inter's line height, centred on the icons' middle, so that an icon alone
# in a line (the device toggle, the cards, the binding slots) sits in its
# middle.
LINE_HEIGHT = 2728 + 680
ASCENDER = round(ICON_MIDDLE + LINE_HEIGHT / 2)
DESCENDER = ASCENDER - LINE_HEIGHT
# The icon box: a square centred on the icons' middle.
BOX_BOTTOM = ICON_MIDDLE - 1350
BOX_TOP = ICON_MIDDLE + 1350
SIDE_BEARING = 140
STROKE = 170


class Outline:
    """Closed contours of on-curve and quadratic off-curve points.

    A contour is a list of (x, y, on_curve). Shapes are added "filled"
    (clockwise, as TrueType winds outer contours) or as "holes"
    (counter-clockwise); overlapping filled contours simply merge under the
    non-zero fill rule.
    """

    def __init__(self):
        self.contours = []
        self.labels = []  # (text, box, cut_out)

    def add(self, points, hole=False):
        # Primitives are built counter-clockwise.
        contour = list(points)
        if not hole:
            contour.reverse()
        while not contour[0][2]:
            contour.append(contour.pop(0))
        self.contours.append(contour)

    def draw(self, pen):
        for contour in self.contours:
            pen.moveTo(contour[0][:2])
            pending = []
            for x, y, on in contour[1:] + [contour[0]]:
                if on:
                    if pending:
                        pen.qCurveTo(*pending, (x, y))
                        pending = []
                    else:
                        pen.lineTo((x, y))
                else:
                    pending.append((x, y))
            pen.closePath()


def arc(cx, cy, r, start, end, steps):
    """Points of an arc from angle `start` to `end` (degrees, counter-
    clockwise), as quadratic segments of at most 45 degrees each."""
    points = []
    span = (end - start) / steps
    half = math.radians(span / 2)
    for i in range(steps):
        a0 = math.radians(start + span * i)
        mid = a0 + half
        control = r / math.cos(half)
        if i == 0:
            points.append((cx + r * math.cos(a0), cy + r * math.sin(a0), True))
        points.append((cx + control * math.cos(mid), cy + control * math.sin(mid), False))
        a1 = a0 + 2 * half
        points.append((cx + r * math.cos(a1), cy + r * math.sin(a1), True))
    return points


def circle(cx, cy, r):
    return arc(cx, cy, r, 0, 360, 8)[:-1]


def rounded_rect(x0, y0, x1, y1, r, top_only=False):
    r = min(r, (x1 - x0) / 2, (y1 - y0) / 2)
    points = []
    if top_only:
        points += [(x0, y0, True), (x1, y0, True)]
    else:
        points += arc(x1 - r, y0 + r, r, 270, 360, 2)
    points += arc(x1 - r, y1 - r, r, 0, 90, 2)
    points += arc(x0 + r, y1 - r, r, 90, 180, 2)
    if not top_only:
        points += arc(x0 + r, y0 + r, r, 180, 270, 2)
    return dedupe(points)


def polygon(*xy):
    return [(x, y, True) for x, y in xy]


def dedupe(points):
    out = []
    for p in points:
        if out and abs(out[-1][0] - p[0]) < 0.5 and abs(out[-1][1] - p[1]) < 0.5 and out[-1][2] and p[2]:
            continue
        out.append(p)
    if len(out) > 1 and out[0][:2] == out[-1][:2]:
        out.pop()
    return out


def triangle(cx, cy, size, direction):
    """A filled arrow head pointing left, right, up or down."""
    h = size / 2
    shapes = {
        "left": [(cx - h, cy), (cx + h, cy - h), (cx + h, cy + h)],
        "right": [(cx + h, cy), (cx - h, cy + h), (cx - h, cy - h)],
        "up": [(cx, cy + h), (cx - h, cy - h), (cx + h, cy - h)],
        "down": [(cx, cy - h), (cx + h, cy + h), (cx - h, cy + h)],
    }
    return polygon(*shapes[direction])


def ring_rect(outline, x0, y0, x1, y1, r, top_only=False):
    outline.add(rounded_rect(x0, y0, x1, y1, r, top_only))
    s = STROKE
    inner_r = max(r - s, 20)
    outline.add(rounded_rect(x0 + s, y0 + s, x1 - s, y1 - s, inner_r, top_only), hole=True)


def ring_circle(outline, cx, cy, r):
    outline.add(circle(cx, cy, r))
    outline.add(circle(cx, cy, r - STROKE), hole=True)


class Labeller:
    """Places Inter's outlines of a text, scaled to fit a box."""

    def __init__(self, font):
        self.glyph_set = font.getGlyphSet()
        self.cmap = font.getBestCmap()
        self.hmtx = font["hmtx"]

    def layout(self, text):
        placed = []
        x = 0
        for char in text:
            name = self.cmap[ord(char)]
            placed.append((name, x))
            x += self.hmtx[name][0]
        return placed, x

    def bounds(self, text):
        placed, _ = self.layout(text)
        pen = BoundsPen(self.glyph_set)
        for name, x in placed:
            self.glyph_set[name].draw(TransformPen(pen, (1, 0, 0, 1, x, 0)))
        return pen.bounds

    def draw(self, pen, text, box, cut_out):
        x0, y0, x1, y1 = box
        # Sized and centred by the cap height, so labels with and without
        # descenders share one size and one baseline.
        bx0, _, bx1, _ = self.bounds(text)
        by0, by1 = 0, CAP_HEIGHT
        scale = min((x1 - x0) / (bx1 - bx0), (y1 - y0) / (by1 - by0))
        dx = (x0 + x1) / 2 - scale * (bx0 + bx1) / 2
        dy = (y0 + y1) / 2 - scale * (by0 + by1) / 2
        placed, _ = self.layout(text)
        target = ReverseContourPen(pen) if cut_out else pen
        for name, x in placed:
            transform = (scale, 0, 0, scale, dx + scale * x, dy)
            self.glyph_set[name].draw(Cu2QuPen(TransformPen(target, transform), 1.0, reverse_direction=True))

    def natural_width(self, text, height):
        bx0, _, bx1, _ = self.bounds(text)
        return (bx1 - bx0) * height / CAP_HEIGHT


# --- the glyphs -----------------------------------------------------------

def key_cap(labeller, label=None, arrow=None):
    outline = Outline()
    inner = 2 * STROKE + 260
    if label is not None:
        width = max(BOX_TOP - BOX_BOTTOM, labeller.natural_width(label, LABEL_HEIGHT) + 2 * inner)
    else:
        width = BOX_TOP - BOX_BOTTOM
    x0, x1 = SIDE_BEARING, SIDE_BEARING + width
    ring_rect(outline, x0, BOX_BOTTOM, x1, BOX_TOP, 420)
    cy = (BOX_BOTTOM + BOX_TOP) / 2
    if arrow is not None:
        outline.add(triangle((x0 + x1) / 2, cy, 1100, arrow))
    else:
        outline.labels.append((label, (x0 + inner, cy - LABEL_HEIGHT / 2, x1 - inner, cy + LABEL_HEIGHT / 2), False))
    return outline, x1 + SIDE_BEARING


def centre():
    return SIDE_BEARING + (BOX_TOP - BOX_BOTTOM) / 2, (BOX_TOP + BOX_BOTTOM) / 2


def square_advance():
    return BOX_TOP - BOX_BOTTOM + 2 * SIDE_BEARING


def face_button(letter):
    cx, cy = centre()
    r = (BOX_TOP - BOX_BOTTOM) / 2
    outline = Outline()
    outline.add(circle(cx, cy, r))
    # The letter as tall as a key cap's, on the same baseline.
    outline.labels.append((letter, (cx - 700, cy - LABEL_HEIGHT / 2, cx + 700, cy + LABEL_HEIGHT / 2), True))
    return outline, square_advance()


def small_button(kind):
    """back, start and guide: a ring with a mark, the guide a full disc."""
    cx, cy = centre()
    r = (BOX_TOP - BOX_BOTTOM) / 2 - 150
    outline = Outline()
    if kind == "guide":
        outline.add(circle(cx, cy, r + 150))
        outline.add(circle(cx, cy, r - 180), hole=True)
        outline.add(circle(cx, cy, r - 420))
    else:
        ring_circle(outline, cx, cy, r)
        outline.add(triangle(cx, cy, 900, "left" if kind == "back" else "right"))
    return outline, square_advance()


def stick(side, direction=None, pressed=False):
    """A stick: a ring with its side's letter; an axis adds the arrow of its
    direction, a press fills the centre."""
    cx, cy = centre()
    r = (BOX_TOP - BOX_BOTTOM) / 2
    outline = Outline()
    ring_circle(outline, cx, cy, r)
    if pressed:
        outline.add(circle(cx, cy, r - STROKE - 130))
        outline.labels.append((side, (cx - 330, cy - 400, cx + 330, cy + 400), True))
    else:
        outline.labels.append((side, (cx - 300, cy - 360, cx + 300, cy + 360), False))
    if direction is not None:
        offset = r - STROKE - 300
        dx, dy = {"left": (-offset, 0), "right": (offset, 0), "up": (0, offset), "down": (0, -offset)}[direction]
        outline.add(triangle(cx + dx, cy + dy, 380, direction))
    return outline, square_advance()


def tab(label, height, filled):
    """Shoulders and triggers: a tab rounded on top, the label inside."""
    x0 = SIDE_BEARING
    x1 = SIDE_BEARING + BOX_TOP - BOX_BOTTOM
    y0 = ICON_MIDDLE - height / 2
    y1 = y0 + height
    outline = Outline()
    if filled:
        outline.add(rounded_rect(x0, y0, x1, y1, 700, top_only=True))
    else:
        ring_rect(outline, x0, y0, x1, y1, 700, top_only=True)
    cx = (x0 + x1) / 2
    cy = y0 + height * 0.42
    outline.labels.append((label, (cx - 700, cy - 420, cx + 700, cy + 420), filled))
    return outline, square_advance()


def dpad(pressed):
    cx, cy = centre()
    arm = 420  # half the arm's width
    reach = (BOX_TOP - BOX_BOTTOM) / 2
    outline = Outline()

    def cross(a, r):
        return polygon(
            (cx + a, cy - r), (cx + a, cy - a), (cx + r, cy - a), (cx + r, cy + a), (cx + a, cy + a),
            (cx + a, cy + r), (cx - a, cy + r), (cx - a, cy + a), (cx - r, cy + a), (cx - r, cy - a),
            (cx - a, cy - a), (cx - a, cy - r))

    outline.add(cross(arm, reach))
    outline.add(cross(arm - STROKE, reach - STROKE), hole=True)
    inset = arm - STROKE - 90
    near, far = arm - STROKE + 90, reach - STROKE - 90
    boxes = {
        "up": (cx - inset, cy + near, cx + inset, cy + far),
        "down": (cx - inset, cy - far, cx + inset, cy - near),
        "left": (cx - far, cy - inset, cx - near, cy + inset),
        "right": (cx + near, cy - inset, cx + far, cy + inset),
    }
    x0, y0, x1, y1 = boxes[pressed]
    outline.add(polygon((x0, y0), (x1, y0), (x1, y1), (x0, y1)))
    return outline, square_advance()


def pill(label, width, height):
    x0 = SIDE_BEARING
    x1 = x0 + width
    cy = (BOX_TOP + BOX_BOTTOM) / 2
    outline = Outline()
    ring_rect(outline, x0, cy - height / 2, x1, cy + height / 2, 380)
    cx = (x0 + x1) / 2
    outline.labels.append((label, (cx - width / 2 + 380, cy - 380, cx + width / 2 - 380, cy + 380), False))
    return outline, x1 + SIDE_BEARING


def controller():
    """The game pad: a body with two grips, the d-pad and two buttons cut out."""
    outline = Outline()
    x0 = SIDE_BEARING
    width = 3400
    x1 = x0 + width
    # The grips reach lower than the body reaches up: raised so that the
    # whole pad is centred.
    cy = ICON_MIDDLE + 50
    outline.add(rounded_rect(x0 + 250, cy - 300, x1 - 250, cy + 900, 600))
    outline.add(circle(x0 + 750, cy - 350, 650))
    outline.add(circle(x1 - 750, cy - 350, 650))
    dx = x0 + 900
    a, r = 110, 380
    outline.add(polygon(
        (dx + a, cy + 300 - r), (dx + a, cy + 300 - a), (dx + r, cy + 300 - a), (dx + r, cy + 300 + a),
        (dx + a, cy + 300 + a), (dx + a, cy + 300 + r), (dx - a, cy + 300 + r), (dx - a, cy + 300 + a),
        (dx - r, cy + 300 + a), (dx - r, cy + 300 - a), (dx - a, cy + 300 - a), (dx - a, cy + 300 - r)), hole=True)
    outline.add(circle(x1 - 1050, cy + 150, 170), hole=True)
    outline.add(circle(x1 - 700, cy + 450, 170), hole=True)
    return outline, x1 + SIDE_BEARING


def keyboard():
    outline = Outline()
    x0 = SIDE_BEARING
    x1 = x0 + 3400
    y0, y1 = BOX_BOTTOM + 300, BOX_TOP - 300
    ring_rect(outline, x0, y0, x1, y1, 300)
    key = 300
    gap = 120
    left = x0 + STROKE + 200
    for row in range(3):
        y = y1 - STROKE - 200 - key - row * (key + gap)
        columns = 7 if row < 2 else 2
        for column in range(columns):
            if row == 2 and column == 1:
                continue
            kx = left + column * (key + gap)
            outline.add(polygon((kx, y), (kx + key, y), (kx + key, y + key), (kx, y + key)))
        if row == 2:
            sx0 = left + key + gap
            sx1 = left + 5 * (key + gap) - gap
            outline.add(polygon((sx0, y), (sx1, y), (sx1, y + key), (sx0, y + key)))
            kx = left + 6 * (key + gap)
            outline.add(polygon((kx, y), (kx + key, y), (kx + key, y + key), (kx, y + key)))
    return outline, x1 + SIDE_BEARING


def cross_mark():
    """U+2717: two crossed bars."""
    cx, cy = centre()
    outline = Outline()
    half, reach = 150, 1050
    for angle in (45, 135):
        a = math.radians(angle)
        ux, uy = math.cos(a), math.sin(a)
        px, py = -uy, ux
        corners = [(-reach, -half), (reach, -half), (reach, half), (-reach, half)]
        outline.add(polygon(*[(cx + ux * u + px * v, cy + uy * u + py * v) for u, v in corners]))
    return outline, square_advance()


def glyph_table(labeller):
    """Code point -> (glyph name, builder). The code points are the ones the
    frontend's pages write for each control."""
    table = {}

    def put(code, name, make):
        table[code] = (name, make)

    # Pad buttons.
    for code, letter in ((0x21A7, "A"), (0x21A6, "B"), (0x21A4, "X"), (0x21A5, "Y")):
        put(code, f"pad_{letter.lower()}", lambda letter=letter: face_button(letter))
    put(0x21FA, "pad_back", lambda: small_button("back"))
    put(0x21F9, "pad_guide", lambda: small_button("guide"))
    put(0x21FB, "pad_start", lambda: small_button("start"))
    put(0x21BA, "pad_leftstick", lambda: stick("L", pressed=True))
    put(0x21BB, "pad_rightstick", lambda: stick("R", pressed=True))
    put(0x2198, "pad_leftshoulder", lambda: tab("LB", 1500, False))
    put(0x2199, "pad_rightshoulder", lambda: tab("RB", 1500, False))
    for code, direction in ((0x219F, "up"), (0x21A1, "down"), (0x219E, "left"), (0x21A0, "right")):
        put(code, f"pad_dp{direction}", lambda direction=direction: dpad(direction))
    put(0x21E5, "pad_misc1", lambda: pill("M1", 2700, 1500))
    for i in range(4):
        put(0x2276 + i, f"pad_paddle{i + 1}", lambda i=i: pill(f"P{i + 1}", 2700, 1500))
    put(0x21E7, "pad_touchpad", lambda: pill("TOUCH", 3600, 1700))
    # Pad axes: positive, then zero or negative.
    for side, plus_x, minus_x, plus_y, minus_y in (("L", 0x21C0, 0x21BC, 0x21C2, 0x21BE),
                                                    ("R", 0x21C1, 0x21BD, 0x21C3, 0x21BF)):
        name = "left" if side == "L" else "right"
        put(plus_x, f"pad_{name}x_plus", lambda side=side: stick(side, "right"))
        put(minus_x, f"pad_{name}x_minus", lambda side=side: stick(side, "left"))
        put(plus_y, f"pad_{name}y_plus", lambda side=side: stick(side, "down"))
        put(minus_y, f"pad_{name}y_minus", lambda side=side: stick(side, "up"))
    put(0x2196, "pad_lefttrigger_plus", lambda: tab("LT", 2200, True))
    put(0x21DC, "pad_lefttrigger_minus", lambda: tab("LT", 2200, False))
    put(0x2197, "pad_righttrigger_plus", lambda: tab("RT", 2200, True))
    put(0x21DD, "pad_righttrigger_minus", lambda: tab("RT", 2200, False))
    # Keys.
    for code, direction in ((0x23F4, "left"), (0x23F5, "right"), (0x23F6, "up"), (0x23F7, "down")):
        put(code, f"key_{direction}", lambda direction=direction: key_cap(labeller, arrow=direction))
    for code, label in ((0x242F, "Esc"), (0x2430, "PrtSc"), (0x2431, "ScrLk"), (0x2432, "Pause"),
                        (0x2434, "Ins"), (0x242C, "Caps"), (0x2435, "Home"), (0x2436, "PgUp"),
                        (0x2437, "Del"), (0x2438, "End"), (0x2439, "PgDn"), (0x243A, "Space"),
                        (0x242D, "Bksp"), (0x242B, "Tab"), (0x242E, "Enter"), (0x2433, "Num"),
                        (0x2429, "Shift")):
        put(code, f"key_{label.lower()}", lambda label=label: key_cap(labeller, label))
    for i in range(26):
        letter = chr(ord("A") + i)
        put(0xFF21 + i, f"key_{letter}", lambda letter=letter: key_cap(labeller, letter))
    for i in range(10):
        put(0xFF10 + i, f"key_{i}", lambda i=i: key_cap(labeller, str(i)))
    for i in range(12):
        put(0x2460 + i, f"key_f{i + 1}", lambda i=i: key_cap(labeller, f"F{i + 1}"))
    # Devices and the clear mark.
    put(0x243C, "device_controller", controller)
    put(0x243D, "device_keyboard", keyboard)
    put(0x2717, "clear", cross_mark)
    return table


def notdef():
    outline = Outline()
    outline.add(polygon((100, 0), (1300, 0), (1300, 2000), (100, 2000)))
    outline.add(polygon((250, 150), (1150, 150), (1150, 1850), (250, 1850)), hole=True)
    return outline, 1400


def build(out_path, inter_path):
    inter = TTFont(inter_path)
    labeller = Labeller(inter)
    inter_cmap = inter.getBestCmap()
    inter_glyphs = inter.getGlyphSet()

    glyph_order = [".notdef"]
    glyphs = {}
    advances = {}
    cmap = {}

    def render(outline):
        pen = TTGlyphPen(None)
        outline.draw(pen)
        for text, box, cut_out in outline.labels:
            labeller.draw(pen, text, box, cut_out)
        return pen.glyph()

    shape, advance = notdef()
    glyphs[".notdef"] = render(shape)
    advances[".notdef"] = advance

    # Printable ASCII in Inter's own outlines and advances: the pages write
    # "L", "R" and "W" in prompt-font elements.
    for code in range(0x20, 0x7F):
        name = f"ascii_{code:02x}"
        source = inter_cmap[code]
        pen = TTGlyphPen(None)
        inter_glyphs[source].draw(Cu2QuPen(pen, 1.0, reverse_direction=True))
        glyphs[name] = pen.glyph()
        advances[name] = inter["hmtx"][source][0]
        glyph_order.append(name)
        cmap[code] = name

    for code, (name, make) in sorted(glyph_table(labeller).items()):
        shape, advance = make()
        glyphs[name] = render(shape)
        advances[name] = int(round(advance))
        glyph_order.append(name)
        cmap[code] = name

    builder = FontBuilder(UPM, isTTF=True)
    builder.setupGlyphOrder(glyph_order)
    builder.setupCharacterMap(cmap)
    builder.setupGlyf(glyphs)
    metrics = {}
    for name in glyph_order:
        glyph = builder.font["glyf"][name]
        left = glyph.xMin if hasattr(glyph, "xMin") else 0
        metrics[name] = (advances[name], left)
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=ASCENDER, descent=DESCENDER, lineGap=0)
    notice = ("Glyph labels and ASCII drawn with outlines of Inter, "
              "Copyright 2016-2022 The Inter Project Authors (https://github.com/rsms/inter).")
    builder.setupNameTable({
        "copyright": "Copyright the Korvo project. " + notice,
        "familyName": "promptfont",
        "styleName": "Regular",
        "uniqueFontIdentifier": "promptfont-Regular-korvo",
        "fullName": "promptfont Regular",
        "psName": "promptfont-Regular",
        "version": "Version 1.000",
        "licenseDescription": ("This Font Software is licensed under the SIL Open Font License, Version 1.1. "
                               "This license is available with a FAQ at: https://openfontlicense.org"),
        "licenseInfoURL": "https://openfontlicense.org",
    })
    builder.setupOS2(
        usWeightClass=400,
        fsSelection=0x40 | 0x80,  # regular; use the typographic metrics
        sTypoAscender=ASCENDER, sTypoDescender=DESCENDER, sTypoLineGap=0,
        usWinAscent=ASCENDER, usWinDescent=-DESCENDER,
        sxHeight=1536, sCapHeight=CAP_HEIGHT, achVendID="KRVO", version=4)
    builder.setupPost()
    builder.font["OS/2"].recalcUnicodeRanges(builder.font)
    builder.font["head"].macStyle = 0

    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    builder.save(out_path + ".part")
    os.replace(out_path + ".part", out_path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_file")
    parser.add_argument("--inter", default="/usr/share/fonts/opentype/inter/Inter-Regular.otf")
    args = parser.parse_args()
    build(args.out_file, args.inter)


if __name__ == "__main__":
    main()
