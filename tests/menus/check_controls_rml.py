#!/usr/bin/python3
"""Reads the controls tab's RML with Python's own XML parser.

Usage: check_controls_rml.py FONT FILE...

Each FILE is one builder's output. It must parse as XML once wrapped in a
root, hold no whitespace between elements, give every id once and write the
attributes id, class, act in that order. Every character drawn in the
prompt font (the text of .cicon, .tg, .bglyph, .glyph and .ctrash) must be
a code point FONT maps. Prints one line per problem; silent and status 0
when every file is right.
"""

import re
import sys
import xml.etree.ElementTree as ET

from fontTools.ttLib import TTFont

ORDER = ["id", "class", "act"]
GLYPH_CLASSES = {"cicon", "tg", "bglyph", "glyph", "ctrash"}


def check(name, text, cmap, problems):
    if re.search(r">\s+<", text):
        problems.append(f"{name}: whitespace between elements")
    try:
        root = ET.fromstring("<root>" + text + "</root>")
    except ET.ParseError as error:
        problems.append(f"{name}: {error}")
        return
    ids = set()
    for node in root.iter():
        keys = list(node.attrib)
        want = [k for k in ORDER if k in keys]
        if keys != want:
            problems.append(f"{name}: <{node.tag}> attributes {keys}, not {want}")
        if "id" in node.attrib:
            if node.attrib["id"] in ids:
                problems.append(f"{name}: id {node.attrib['id']} twice")
            ids.add(node.attrib["id"])
        classes = set(node.attrib.get("class", "").split())
        if classes & GLYPH_CLASSES:
            for ch in "".join(node.itertext()):
                if ord(ch) not in cmap:
                    problems.append(f"{name}: U+{ord(ch):04X} is not in the prompt font")


def main(argv):
    cmap = TTFont(argv[1]).getBestCmap()
    problems = []
    for path in argv[2:]:
        with open(path, encoding="utf-8") as handle:
            check(path, handle.read(), cmap, problems)
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
