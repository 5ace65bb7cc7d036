#!/usr/bin/python3
"""Where the built prompt font puts its key caps and buttons against the
hint text beside them in the footers: the label's letters on the text's
baseline, the cap centred on the text's capitals, and a lone icon centred
in its own line.

Usage: prompt_font_placement_test.py PROMPTFONT INTER FRONTEND_ASSET_DIR
"""

import os
import re
import sys
import unittest

from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont

PROMPT_FONT, INTER, ASSETS = sys.argv[1:4]

# Labels without descenders, so their lowest ink is the baseline.
LABELLED = {
    0x242E: "Enter",
    0x242F: "Esc",
    0xFF25: "E",
    0xFF21: "A",
    0x2460: "F1",
    0x21A7: "pad A",
    0x21A6: "pad B",
}
# Icons that stand alone in a line of their own (toggle, cards, slots).
ICONS = {0x243C: "controller", 0x243D: "keyboard", 0x2198: "LB", 0x2717: "clear"}

# (sheet, rule holding the hint's font size, rule holding the glyph's)
FOOTERS = [
    ("panel.rcss", "#phints", "#phints .glyph"),
    ("launcher.rcss", "#l-hints", "#l-hints .glyph"),
]

TOLERANCE_PX = 0.5


def font_size(sheet, selector):
    text = open(os.path.join(ASSETS, sheet), encoding="utf-8").read()
    match = re.search(r"(?:^|\})\s*" + re.escape(selector) + r"\s*\{([^}]*)\}", text)
    if match is None:
        raise AssertionError(f"{sheet}: no rule {selector}")
    size = re.search(r"font-size:\s*([0-9.]+)dp", match.group(1))
    if size is None:
        raise AssertionError(f"{sheet}: {selector} sets no font size")
    return float(size.group(1))


def contour_bounds(font, code):
    """The bounds of each contour of the glyph of a code point."""
    name = font.getBestCmap()[code]
    recording = RecordingPen()
    font.getGlyphSet()[name].draw(recording)
    bounds, pen = [], None
    for operator, operands in recording.value:
        if pen is None:
            pen = BoundsPen(None)
        getattr(pen, operator)(*operands)
        if operator in ("closePath", "endPath"):
            bounds.append(pen.bounds)
            pen = None
    return [b for b in bounds if b is not None]


def frame_and_label(font, code):
    """The outermost contour's bounds and the union of the label's: the
    contours well inside the frame that are not its inner edge."""
    bounds = contour_bounds(font, code)
    frame = max(bounds, key=lambda b: (b[2] - b[0]) * (b[3] - b[1]))
    height = frame[3] - frame[1]
    inside = [b for b in bounds if b[3] - b[1] < 0.8 * height]
    label = (min(b[0] for b in inside), min(b[1] for b in inside), max(b[2] for b in inside),
             max(b[3] for b in inside))
    return frame, label


def ink_bounds(font, code):
    bounds = contour_bounds(font, code)
    return (min(b[0] for b in bounds), min(b[1] for b in bounds), max(b[2] for b in bounds),
            max(b[3] for b in bounds))


class PromptPlacement(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prompt = TTFont(PROMPT_FONT)
        cls.inter = TTFont(INTER)
        cls.prompt_em = cls.prompt["head"].unitsPerEm
        inter_em = cls.inter["head"].unitsPerEm
        cls.inter_cap = cls.inter["OS/2"].sCapHeight / inter_em

    def test_labels_sit_on_the_hint_baseline_and_caps_centre_on_its_capitals(self):
        for sheet, hint_rule, glyph_rule in FOOTERS:
            text_px = font_size(sheet, hint_rule)
            glyph_px = font_size(sheet, glyph_rule)
            scale = glyph_px / self.prompt_em
            text_middle = self.inter_cap * text_px / 2
            for code, name in LABELLED.items():
                with self.subTest(sheet=sheet, glyph=name):
                    frame, label = frame_and_label(self.prompt, code)
                    self.assertLessEqual(abs(label[1] * scale), TOLERANCE_PX, f"label bottom {label[1]}")
                    frame_middle = (frame[1] + frame[3]) / 2 * scale
                    self.assertLessEqual(abs(frame_middle - text_middle), TOLERANCE_PX,
                                         f"cap middle {frame_middle:.2f} px, capitals' {text_middle:.2f} px")
                    label_middle = (label[1] + label[3]) / 2 * scale
                    self.assertLessEqual(abs(label_middle - frame_middle), TOLERANCE_PX, "label centred in its cap")

    def test_a_lone_icon_is_centred_in_its_line(self):
        hhea = self.prompt["hhea"]
        line_middle = (hhea.ascent + hhea.descent) / 2
        size_px = 48  # the cards' icons, the largest the sheets set
        for code, name in {**LABELLED, **ICONS}.items():
            with self.subTest(glyph=name):
                ink = ink_bounds(self.prompt, code)
                middle = (ink[1] + ink[3]) / 2
                self.assertLessEqual(abs(middle - line_middle) * size_px / self.prompt_em, TOLERANCE_PX,
                                     f"icon middle {middle}, line middle {line_middle}")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
