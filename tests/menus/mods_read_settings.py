#!/usr/bin/python3
"""Prints the value of one key of a settings file, as a reader of its own
format sees it: "key = value" lines, '#' comments, blanks around key and
value dropped. Prints "<missing>" when the key is not there.

Usage: mods_read_settings.py FILE KEY
"""

import sys


def main(path, key):
    value = "<missing>"
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if not line.strip() or line.lstrip().startswith("#") or "=" not in line:
                continue
            name, _, rest = line.partition("=")
            if name.strip() == key:
                value = rest.strip(" \t\r")
    print(value)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
