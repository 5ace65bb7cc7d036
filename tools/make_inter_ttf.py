#!/usr/bin/python3
"""Turns Debian's Inter (OpenType with CFF outlines) into TrueType files.

The frontend loads Inter-Regular.ttf, Inter-SemiBold.ttf and Inter-Bold.ttf
from its fonts folder. fonts-inter ships CFF .otf files only, so each face's
cubic outlines are converted to quadratic glyf outlines here; every other
table (metrics, cmap, GSUB, GPOS, GDEF) is kept, so shaping and kerning stay
as the package has them. All three faces get the family name "Inter" (the
package's SemiBold calls itself "Inter Semi Bold" in its legacy names) and
keep the weights 400, 600 and 700. The OFL licence goes beside them.

Usage: make_inter_ttf.py OUT_DIR [--source-dir DIR] [--copyright FILE]
"""

import argparse
import os
import sys

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

# (source file, output file, weight, style name)
FACES = [
    ("Inter-Regular.otf", "Inter-Regular.ttf", 400, "Regular"),
    ("Inter-SemiBold.otf", "Inter-SemiBold.ttf", 600, "SemiBold"),
    ("Inter-Bold.otf", "Inter-Bold.ttf", 700, "Bold"),
]

FAMILY = "Inter"
# Largest distance, in font units (2816 to the em), between a cubic curve
# and its quadratic replacement: far below a pixel at any size the UI uses.
MAX_ERROR = 1.0


def convert_outlines(font):
    glyph_order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    glyf = newTable("glyf")
    glyf.glyphOrder = glyph_order
    glyf.glyphs = {}
    for name in glyph_order:
        pen = TTGlyphPen(glyph_set)
        # CFF winds outer contours counter-clockwise, TrueType clockwise.
        glyph_set[name].draw(Cu2QuPen(pen, MAX_ERROR, reverse_direction=True))
        glyf.glyphs[name] = pen.glyph()
    for tag in ("CFF ", "CFF2", "VORG"):
        if tag in font:
            del font[tag]
    font["glyf"] = glyf
    font["loca"] = newTable("loca")
    font["head"].glyphDataFormat = 0

    maxp = newTable("maxp")
    maxp.tableVersion = 0x00010000
    maxp.numGlyphs = len(glyph_order)
    for field in ("maxPoints", "maxContours", "maxCompositePoints", "maxCompositeContours",
                  "maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions", "maxComponentElements",
                  "maxComponentDepth"):
        setattr(maxp, field, 0)
    maxp.maxZones = 1
    font["maxp"] = maxp

    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = glyph_order
    font.sfntVersion = "\x00\x01\x00\x00"


def set_names(font, weight, style):
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    name = font["name"]
    postscript = f"{FAMILY}-{style}"
    full = f"{FAMILY} {style}" if style != "Regular" else f"{FAMILY} Regular"
    # Regular and Bold are the legacy style-linked styles; SemiBold is not,
    # but naming it "Inter" too keeps one family for every matcher.
    values = {1: FAMILY, 2: style, 4: full, 6: postscript, 16: FAMILY, 17: style}
    platforms = {(r.platformID, r.platEncID, r.langID) for r in name.names}
    for platform_id, encoding_id, language_id in platforms:
        for name_id, value in values.items():
            name.setName(value, name_id, platform_id, encoding_id, language_id)
    # Names such as "Inter Semi Bold" under other ids would give fontconfig a
    # second family; the typographic ids above hold the same text now.
    name.names = [r for r in name.names if r.nameID not in (21, 22)]


def licence_text(copyright_path):
    """The OFL-1.1 paragraph of Debian's copyright file, unfolded."""
    lines = open(copyright_path, encoding="utf-8").read().splitlines()
    body = []
    inside = False
    for line in lines:
        if line.strip() == "License: OFL-1.1":
            inside = True
            continue
        if inside:
            if not line.startswith(" "):
                break
            text = line[1:]
            body.append("" if text == "." else text)
    if not body:
        sys.exit(f"make_inter_ttf: no OFL-1.1 licence in {copyright_path}")
    header = [
        "Inter",
        "Copyright 2016-2022 The Inter Project Authors (https://github.com/rsms/inter)",
        "",
        "The TrueType files beside this one were converted from Debian's fonts-inter",
        "package (OpenType/CFF) by the project's build; outlines and tables are",
        "otherwise unchanged.",
        "",
        "This Font Software is licensed under the SIL Open Font License, Version 1.1.",
        "",
    ]
    return "\n".join(header + body) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir")
    parser.add_argument("--source-dir", default="/usr/share/fonts/opentype/inter")
    parser.add_argument("--copyright", default="/usr/share/doc/fonts-inter/copyright")
    args = parser.parse_args()

    os.makedirs(args.out_dir, exist_ok=True)
    for source, output, weight, style in FACES:
        path = os.path.join(args.source_dir, source)
        if not os.path.isfile(path):
            sys.exit(f"make_inter_ttf: {path} is missing (install fonts-inter)")
        font = TTFont(path)
        convert_outlines(font)
        set_names(font, weight, style)
        target = os.path.join(args.out_dir, output)
        font.save(target + ".part")
        os.replace(target + ".part", target)
    with open(os.path.join(args.out_dir, "Inter-LICENSE.txt"), "w", encoding="utf-8") as out:
        out.write(licence_text(args.copyright))


if __name__ == "__main__":
    main()
