"""Prints the value that a settings file gives one key, read as a person
or another program reads the file: "key = value" lines, "#" comments,
blanks around key and value dropped. Exit status 1 when the key is absent.

    read_setting.py FILE KEY
"""
import sys


def main():
    path, key = sys.argv[1], sys.argv[2].encode()
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    value = None
    for line in lines:
        line = line.strip()
        if not line or line.startswith(b"#") or b"=" not in line:
            continue
        name, _, rest = line.partition(b"=")
        if name.strip() == key:
            value = rest.strip()
    if value is None:
        return 1
    sys.stdout.buffer.write(value)
    return 0


if __name__ == "__main__":
    sys.exit(main())
