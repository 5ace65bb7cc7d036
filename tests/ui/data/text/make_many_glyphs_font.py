#!/usr/bin/python3
"""Writes a TrueType font with 65,535 glyphs (the most a font can hold),
for the text tests: "A" maps to the last glyph, "B" to glyph 1, the rest of
the glyphs are empty but for every 4096th, a square.

Usage: make_many_glyphs_font.py OUT_FILE
"""

import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

COUNT = 65535


def square():
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, 700))
    pen.lineTo((600, 700))
    pen.lineTo((600, 0))
    pen.closePath()
    return pen.glyph()


def main():
    names = [".notdef"] + [f"g{i}" for i in range(1, COUNT)]
    empty = TTGlyphPen(None).glyph()
    filled = square()
    glyphs = {name: (filled if i % 4096 == 1 or i == COUNT - 1 else empty) for i, name in enumerate(names)}
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({ord("A"): names[-1], ord("B"): names[1]})
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics({name: (700, 100 if glyphs[name] is filled else 0) for name in names})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "Many", "styleName": "Regular"})
    builder.setupOS2(usWeightClass=400)
    builder.setupPost(keepGlyphNames=False)
    builder.save(sys.argv[1])


if __name__ == "__main__":
    main()
