"""Exit 0 when the X window's _NET_WM_ICON (read with xprop) holds the PNG's
pixels: width, height, then one ARGB word a pixel, top row first.

usage: icon_matches.py DISPLAY WINDOW PICTURE.png
"""
import os
import subprocess
import sys

from PIL import Image


def icon_words(display, window):
    out = subprocess.run(["xprop", "-display", display, "-id", window, "-notype", "32c", "_NET_WM_ICON"],
                         capture_output=True, text=True, check=False).stdout
    if "=" not in out:
        return []
    return [int(word) for word in out.split("=", 1)[1].replace(",", " ").split()]


def picture_words(path):
    picture = Image.open(path).convert("RGBA")
    words = [picture.width, picture.height]
    for r, g, b, a in picture.getdata():
        words.append(a << 24 | r << 16 | g << 8 | b)
    return words


def main():
    display, window, path = sys.argv[1:4]
    shown, wanted = icon_words(display, window), picture_words(path)
    if shown == wanted:
        return 0
    print(f"icon {shown[:8]}... is not {wanted[:8]}...", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
