#!/usr/bin/env python3
"""Seeds of the display-list and texture fuzzers, written from the
parameter and texture formats: OUT/list holds TA parameter words (polygon
headers of each vertex form, sprites, a modifier volume, tile clips, list
ends) in the list fuzzer's input form, OUT/texture holds texture words and
data of each pixel format (twiddled, scan order, stride, VQ, mipmapped,
paletted) in the texture fuzzer's input form."""
import os
import struct
import sys

POLYGON, SPRITE, VERTEX, TILE_CLIP = 4 << 29, 5 << 29, 7 << 29, 1 << 29
END_OF_STRIP = 1 << 28
TEXTURED, OFFSET, GOURAUD, UV16 = 1 << 3, 1 << 2, 1 << 1, 1
PACKED, FLOATING, INTENSITY = 0 << 4, 1 << 4, 2 << 4
OPAQUE, OPAQUE_VOLUME, TRANSLUCENT, PUNCH_THROUGH = 0, 1, 2, 4


def f(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def words(*ws):
    assert len(ws) % 8 == 0
    return list(ws)


def header(kind, list_type, control, *rest):
    rest = list(rest) + [0] * (7 - len(rest))
    return words(kind | list_type << 24 | control, *rest)


def strip(vertex, corners):
    out = []
    for i, (x, y) in enumerate(corners):
        pcw = VERTEX | (END_OF_STRIP if i == len(corners) - 1 else 0)
        out += vertex(pcw, x, y)
    return out


def packed(pcw, x, y):
    return words(pcw, f(x), f(y), f(0.5), 0, 0, 0xFF808080, 0)


def textured_packed(pcw, x, y):
    return words(pcw, f(x), f(y), f(0.25), f(x / 640), f(y / 480), 0xFFFFFFFF, 0x10101010)


def floating(pcw, x, y):
    return words(pcw, f(x), f(y), f(0.75), f(1.0), f(0.5), f(0.25), f(0.125))


def intensity(pcw, x, y):
    return words(pcw, f(x), f(y), f(0.5), 0, 0, f(0.8), f(0.2))


def textured_floating(pcw, x, y):
    # Two halves: position and coordinates, then base and offset colours.
    return words(pcw, f(x), f(y), f(0.5), f(0.1), f(0.9), 0, 0) + words(*[f(0.5)] * 8)


END = words(0, 0, 0, 0, 0, 0, 0, 0)
TRIANGLE = [(10.0, 10.0), (200.0, 10.0), (10.0, 200.0), (200.0, 200.0)]
TSP = 0x20800000 | 3 << 3 | 3  # 64x64, blending
TCW = 0x08000000 | 0x100        # RGB565 twiddled at 2 KB


def lists():
    opaque = header(POLYGON, OPAQUE, GOURAUD | PACKED, 0x80000000, TSP, TCW) + strip(packed, TRIANGLE) + END
    textured = (header(POLYGON, OPAQUE, TEXTURED | OFFSET | PACKED, 0x80000000, TSP, TCW) +
                strip(textured_packed, TRIANGLE) + END)
    uv16 = (header(POLYGON, PUNCH_THROUGH, TEXTURED | UV16 | PACKED, 0, TSP, TCW) +
            strip(lambda p, x, y: words(p, f(x), f(y), f(0.5), 0x3C003C00, 0, 0xFFFFFFFF, 0), TRIANGLE) + END)
    floats = header(POLYGON, TRANSLUCENT, FLOATING, 0, TSP, 0) + strip(floating, TRIANGLE) + END
    face = (header(POLYGON, OPAQUE, INTENSITY, 0, TSP, 0, f(1.0), f(1.0), f(0.5), f(0.25)) +
            strip(intensity, TRIANGLE) + END)
    long_face = (header(POLYGON, OPAQUE, TEXTURED | OFFSET | INTENSITY, 0, TSP, TCW) +
                 words(*[f(0.5)] * 8) + strip(intensity, TRIANGLE) + END)
    two_halves = header(POLYGON, OPAQUE, TEXTURED | FLOATING, 0, TSP, TCW) + strip(textured_floating, TRIANGLE) + END
    sprite = (header(SPRITE, TRANSLUCENT, TEXTURED, 0, TSP, TCW, 0xFFFFFFFF, 0x00000000) +
              words(VERTEX | END_OF_STRIP, f(0), f(0), f(1), f(64), f(0), f(1), f(64)) +
              words(f(64), f(1), f(0), f(64), 0, 0x00003C00, 0x3C003C00, 0x3C000000) + END)
    volume = (header(POLYGON, OPAQUE_VOLUME, 0, 0x20000000) +
              words(VERTEX, f(0), f(0), f(1), f(100), f(0), f(1), f(0)) +
              words(f(100), f(1), 0, 0, 0, 0, 0, 0) + END)
    clip = words(TILE_CLIP, 0, 0, 0, 1, 1, 10, 8) + opaque
    return {'opaque': opaque, 'textured': textured, 'uv16': uv16, 'floating': floats, 'intensity': face,
            'intensity-long': long_face, 'two-halves': two_halves, 'sprite': sprite, 'modifier-volume': volume,
            'tile-clip': clip, 'two-lists': opaque + floats}


def list_input(body, previous=None):
    """Registers (parameter base, background tag and depth, shadow scale,
    fog density), flags, split, then the two frames' words."""
    previous = previous if previous is not None else body
    split = len(previous) * 255 // (len(previous) + len(body))
    head = struct.pack('<IIIII', 0, 0x01000000, f(0.0001), 0x80, 0x0000FF07) + bytes([0, split, 0, 0])
    return head + b''.join(struct.pack('<I', w) for w in previous + body)


def textures():
    """(name, tcw, tsp, bytes of data)."""
    size8 = 0  # 8x8
    out = []
    for fmt, name in enumerate(['argb1555', 'rgb565', 'argb4444', 'yuv422', 'bump']):
        out.append((name + '-twiddled', fmt << 27, size8, 128))
        out.append((name + '-scan', fmt << 27 | 1 << 26, size8, 128))
    out.append(('rgb565-stride', 1 << 27 | 1 << 26 | 1 << 25, 1 << 3 | 1, 512))
    out.append(('argb1555-vq', 1 << 30, 1 << 3 | 1, 2048 + 64))
    out.append(('rgb565-mipmapped', 1 << 31 | 1 << 27, 1 << 3 | 1, 2 * (256 + 64 + 16 + 4 + 1 + 1)))
    out.append(('argb4444-vq-mipmapped', 1 << 31 | 1 << 30 | 2 << 27, 1 << 3 | 1, 2048 + 128))
    out.append(('pal4', 5 << 27 | 3 << 21, size8, 32))
    out.append(('pal8', 6 << 27 | 2 << 25, size8, 64))
    out.append(('pal8-mipmapped', 1 << 31 | 6 << 27, 1 << 3 | 1, 256 + 64 + 16 + 4 + 1 + 1))
    return out


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f_:
        f_.write(data)


def main():
    out = sys.argv[1]
    for name, body in lists().items():
        write(os.path.join(out, 'list', name), list_input(body))
    write(os.path.join(out, 'list', 'changed-frame'), list_input(lists()['textured'], lists()['opaque']))
    for name, tcw, tsp, size in textures():
        # texture words, video memory size, mip level shift, palette format
        data = bytes((i * 37 + 11) & 0xFF for i in range(size))
        for shift, palette in ((0, 1), (1, 3)):
            head = struct.pack('<III', tcw, tsp, 0x800000) + bytes([shift, palette, 0, 0])
            write(os.path.join(out, 'texture', '%s-%d' % (name, shift)), head + data)
    head = struct.pack('<III', 1 << 27 | 0x1000, 0, 0x8100) + bytes(4)
    write(os.path.join(out, 'texture', 'rgb565-at-memory-end'), head + bytes(range(128)))


if __name__ == '__main__':
    main()
