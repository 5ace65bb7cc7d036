#!/usr/bin/python3
"""Reads a hud_overrides.ini as its format says, apart from the program's own
reader: '#' starts a comment, each other non-blank line holds key=value
tokens, rect=x0,y0,x1,y1 and anchor=NAME required, tcw=... and full=1
optional. Prints one line per override: x0 y0 x1 y1 anchor (coordinates as
whole numbers); exits 1 with a message on a line it cannot read."""
import sys

ANCHORS = {"auto", "left", "center", "right", "stretch"}


def read(path):
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.split("#", 1)[0].split()
            if not text:
                continue
            fields = dict(token.split("=", 1) for token in text)
            rect = [float(v) for v in fields["rect"].split(",")]
            anchor = fields["anchor"]
            if len(rect) != 4 or anchor not in ANCHORS or set(fields) - {"rect", "anchor", "tcw", "full"}:
                raise ValueError("%s:%d: not an override" % (path, number))
            entries.append((rect, anchor))
    return entries


def main():
    try:
        entries = read(sys.argv[1])
    except (OSError, ValueError, KeyError) as error:
        print("read_hud_overrides: %s" % error, file=sys.stderr)
        return 1
    for rect, anchor in entries:
        print("%d %d %d %d %s" % (*(round(v) for v in rect), anchor))
    return 0


if __name__ == "__main__":
    sys.exit(main())
