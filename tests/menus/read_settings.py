#!/usr/bin/python3
"""Prints the value of KEY in a settings file, read as the file's format
describes it: '#' lines and blank lines are comments, every other line is
"key = value", split at its first '=' with the blanks around both parts
dropped. Exits 1 when the file or the key is missing."""
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: read_settings.py FILE KEY")
    try:
        with open(sys.argv[1], encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        sys.exit(1)
    values = {}
    for line in lines:
        text = line.strip()
        if not text or text.startswith("#") or "=" not in text:
            continue
        key, value = text.split("=", 1)
        values[key.strip()] = value.strip()
    if sys.argv[2] not in values:
        sys.exit(1)
    print(values[sys.argv[2]])


main()
