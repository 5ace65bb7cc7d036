#!/usr/bin/python3
"""An independent drawing of the overlay rasteriser's rules, in float32 and
exact integer arithmetic, checked against the C++ renderer byte for byte.

It makes random cases (flat, Gouraud, textured, translucent, degenerate,
quads whose shared diagonal crosses pixel centres, runs of glyph-like quads
at sub-pixel positions, sub-pixel translations, scissors beyond the target,
texture coordinates beyond [0, 1]), has the replay program draw them
through SoftRenderer, draws them itself and compares every pixel.

  soft_renderer_oracle.py --replay PATH [--cases N] [--seed S] [--sse2]
"""
import argparse
import os
import random
import struct
import subprocess
import sys
import tempfile

import numpy as np

F = np.float32


# ---------------------------------------------------------------- the rules

def store(dst, src):
    """The store rule on arrays of uint32 words (dst changed in place where
    the mask-free rule applies): alpha 255 replaces, 0 keeps, else over."""
    src = np.asarray(src, dtype=np.uint32)
    src = np.broadcast_to(src, dst.shape)
    alpha = (src >> 24) & 0xFF
    out = np.zeros(dst.shape, dtype=np.uint32)
    for shift in (0, 8, 16, 24):
        d = (dst >> shift) & 0xFF
        s = (src >> shift) & 0xFF
        c = np.minimum(255, s + (d * (255 - alpha) + 127) // 255)
        out |= (c & 0xFF) << shift
    opaque = alpha == 255
    out = np.where(opaque, src, out)
    out = np.where(src == 0, dst, out)
    return out.astype(np.uint32)


def rasterize(target, width, height, scissor, v, translation, texture):
    """One triangle. v: three (x, y, colour word, u, v) with float32 values."""
    tx, ty = F(translation[0]), F(translation[1])
    xs = [F(p[0]) + tx for p in v]
    ys = [F(p[1]) + ty for p in v]
    x0, x1, x2 = xs
    y0, y1, y2 = ys
    area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
    if abs(area) < F(1e-6):
        return
    left = int(np.floor(min(xs)))
    right = int(np.ceil(max(xs)))
    top = int(np.floor(min(ys)))
    bottom = int(np.ceil(max(ys)))
    ll, lt, lr, lb = 0, 0, width, height
    if scissor is not None:
        ll, lt = max(scissor[0], 0), max(scissor[1], 0)
        lr, lb = min(scissor[2], width), min(scissor[3], height)
    left, top = max(left, ll), max(top, lt)
    right, bottom = min(right, lr), min(bottom, lb)
    if left >= right or top >= bottom:
        return
    colours = [p[2] for p in v]
    flat = colours[0] == colours[1] == colours[2]
    if flat and texture is None:
        s = colours[0]
        if s == 0:
            return
        edges = [(x0, y0, x1, y1), (x1, y1, x2, y2), (x2, y2, x0, y0)]
        for y in range(top, bottom):
            yc = F(y) + F(0.5)
            crossings = []
            for xa, ya, xb, yb in edges:
                if ya <= yc < yb or yb <= yc < ya:
                    crossings.append((yc - ya) * (xb - xa) / (yb - ya) + xa)
            if not crossings:
                continue
            first = max(int(np.ceil(min(crossings) - F(0.5))), left)
            end = min(int(np.ceil(max(crossings) - F(0.5))), right)
            if first < end:
                row = target[y * width + first:y * width + end]
                target[y * width + first:y * width + end] = store(row, s)
        return
    r = F(1) / area
    yc = (np.arange(top, bottom, dtype=np.float32) + F(0.5))[:, None]
    xc = (np.arange(left, right, dtype=np.float32) + F(0.5))[None, :]
    w0 = ((x1 - xc) * (y2 - yc) - (x2 - xc) * (y1 - yc)) * r
    w1 = ((x2 - xc) * (y0 - yc) - (x0 - xc) * (y2 - yc)) * r
    w2 = F(1) - w0 - w1
    inside = (w0 >= 0) & (w1 >= 0) & (w2 >= 0)
    if flat:
        src = np.full(w0.shape, colours[0], dtype=np.uint32)
    else:
        src = np.zeros(w0.shape, dtype=np.uint32)
        for shift in (0, 8, 16, 24):
            c = [F((col >> shift) & 0xFF) for col in colours]
            value = c[0] * w0 + c[1] * w1 + c[2] * w2 + F(0.5)
            value = np.where(inside, value, F(0))
            src |= np.trunc(value).astype(np.int64).astype(np.uint32) << shift
    if texture is not None and texture[0] > 0 and texture[1] > 0:
        tw, th, pixels = texture
        u = F(v[0][3]) * w0 + F(v[1][3]) * w1 + F(v[2][3]) * w2
        t = F(v[0][4]) * w0 + F(v[1][4]) * w1 + F(v[2][4]) * w2
        u = np.where(inside, u, F(0))
        t = np.where(inside, t, F(0))
        col = np.clip(np.trunc(u * F(tw)), 0, tw - 1).astype(np.int64)
        row = np.clip(np.trunc(t * F(th)), 0, th - 1).astype(np.int64)
        texel = pixels[row * tw + col]
        out = np.zeros(w0.shape, dtype=np.uint32)
        for shift in (0, 8, 16, 24):
            tc = (texel >> shift) & 0xFF
            sc = (src >> shift) & 0xFF
            out |= ((tc * sc + 127) // 255).astype(np.uint32) << shift
        src = out
    box = target.reshape(height, width)[top:bottom, left:right]
    stored = store(box, src)
    box[...] = np.where(inside, stored, box)


# ---------------------------------------------------------------- the cases

def random_colour(rng, kind):
    if kind == "zero":
        return 0
    a = rng.choice([0, 1, 64, 128, 200, 254, 255, rng.randrange(256)])
    # premultiplied: no channel above alpha
    r, g, b = (rng.randrange(a + 1) for _ in range(3))
    return r | g << 8 | b << 16 | a << 24


def make_case(rng):
    width, height = rng.randrange(1, 49), rng.randrange(1, 49)
    scissor = None
    if rng.random() < 0.4:
        scissor = [rng.randrange(-8, width + 8) for _ in range(2)]
        scissor += [rng.randrange(-8, width + 16), rng.randrange(-8, height + 16)]
    texture = None
    if rng.random() < 0.5:
        tw, th = rng.choice([(0, 0), (1, 1), (4, 4), (rng.randrange(1, 17), rng.randrange(1, 17))])
        pixels = np.array([random_colour(rng, "any") for _ in range(tw * th)], dtype=np.uint32)
        texture = (tw, th, pixels)
    geometries = []
    for _ in range(rng.randrange(1, 5)):
        kind = rng.choice(["flat", "flat", "gouraud", "textured", "degenerate", "quad", "glyphs", "square"])
        colour = random_colour(rng, "zero" if rng.random() < 0.05 else "any")

        def point():
            if rng.random() < 0.3:  # on the pixel grid or its centres
                return F(rng.randrange(-4, width + 5) + rng.choice([0, 0.5])), \
                    F(rng.randrange(-4, height + 5) + rng.choice([0, 0.5]))
            return F(rng.uniform(-10, width + 10)), F(rng.uniform(-10, height + 10))

        def vertex(p, c):
            return (p[0], p[1], c, F(rng.uniform(-0.5, 1.5)), F(rng.uniform(-0.5, 1.5)))

        if kind == "glyphs":
            # a run of axis-aligned quads at sub-pixel pen positions, their
            # texture coordinates on texel edges, as shaped text lands
            tw, th = (texture[0], texture[1]) if texture is not None and texture[0] > 0 else (8, 8)
            x, y = F(rng.uniform(-4, width)), F(rng.choice([rng.randrange(-2, height), rng.uniform(-2, height)]))
            w, h = rng.randrange(1, 13), rng.randrange(1, 13)
            advance = F(rng.uniform(0.5, w + 1))
            verts, indices = [], []
            for n in range(rng.randrange(1, 5)):
                gx = F(x + F(n) * advance)
                cu, cv = rng.randrange(tw), rng.randrange(th)
                u0, v0 = F(cu) / F(tw), F(cv) / F(th)
                u1, v1 = F(cu + 1) / F(tw), F(cv + 1) / F(th)
                base = len(verts)
                verts += [(gx, y, colour, u0, v0), (F(gx + F(w)), y, colour, u1, v0),
                          (F(gx + F(w)), F(y + F(h)), colour, u1, v1), (gx, F(y + F(h)), colour, u0, v1)]
                indices += [base, base + 1, base + 2, base, base + 2, base + 3]
        elif kind == "square":
            # corners on the grid or its centres, so that the shared diagonal
            # runs through pixel centres, which both halves then cover
            x = F(rng.randrange(-4, width + 1) + rng.choice([0, 0.5]))
            y = F(rng.randrange(-4, height + 1) + rng.choice([0, 0.5]))
            side = F(rng.randrange(1, 21))
            corners = [(x, y), (x + side, y), (x + side, y + side), (x, y + side)]
            verts = [vertex(p, colour) for p in corners]
            indices = rng.choice([[0, 1, 2, 0, 2, 3], [0, 1, 3, 1, 2, 3]])
        elif kind == "quad":
            x, y = point()
            w, h = F(rng.uniform(0, width)), F(rng.uniform(0, height))
            corners = [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
            verts = [vertex(p, colour) for p in corners]
            indices = [0, 1, 2, 0, 2, 3]
        elif kind == "degenerate":
            a, b = point(), point()
            mid = (F((a[0] + b[0]) / 2), F((a[1] + b[1]) / 2))
            verts = [vertex(a, colour), vertex(b, colour), vertex(mid, colour)]
            indices = [0, 1, 2]
        else:
            colours = [colour] * 3 if kind != "gouraud" else [random_colour(rng, "any") for _ in range(3)]
            verts = [vertex(point(), c) for c in colours]
            indices = [0, 1, 2] if rng.random() < 0.8 else [0, 2, 1, 0]
        textured = texture is not None and kind in ("textured", "quad", "gouraud", "glyphs", "square") and \
            rng.random() < 0.7
        translation = (F(0), F(0)) if rng.random() < 0.3 else (F(rng.uniform(-2, 2)), F(rng.uniform(-2, 2)))
        geometries.append((translation, textured, verts, indices))
    return width, height, scissor, texture, geometries


def write_case(out, case):
    width, height, scissor, texture, geometries = case
    out.write(struct.pack("<II", width, height))
    out.write(struct.pack("<i4i", 1 if scissor else 0, *(scissor or [0, 0, 0, 0])))
    if texture is None:
        out.write(struct.pack("<iii", 0, 0, 0))
    else:
        out.write(struct.pack("<iii", 1, texture[0], texture[1]))
        out.write(texture[2].astype("<u4").tobytes())
    out.write(struct.pack("<I", len(geometries)))
    for translation, textured, verts, indices in geometries:
        out.write(struct.pack("<ffiI", translation[0], translation[1], 1 if textured else 0, len(verts)))
        for x, y, c, u, v in verts:
            out.write(struct.pack("<ffIff", x, y, c, u, v))
        out.write(struct.pack("<I", len(indices)))
        out.write(struct.pack("<%di" % len(indices), *indices))


def draw_case(case):
    width, height, scissor, texture, geometries = case
    target = np.zeros(width * height, dtype=np.uint32)
    for translation, textured, verts, indices in geometries:
        for i in range(0, len(indices) - 2, 3):
            tri = [verts[indices[i]], verts[indices[i + 1]], verts[indices[i + 2]]]
            rasterize(target, width, height, scissor, tri, translation, texture if textured else None)
    return target


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--replay", required=True)
    parser.add_argument("--cases", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--sse2", action="store_true", help="have the renderer keep to its four-pixel rows")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    cases = [make_case(rng) for _ in range(args.cases)]
    with tempfile.TemporaryDirectory() as folder:
        case_file = os.path.join(folder, "cases.bin")
        result_file = os.path.join(folder, "targets.bin")
        with open(case_file, "wb") as out:
            out.write(struct.pack("<I", len(cases)))
            for case in cases:
                write_case(out, case)
        subprocess.run([args.replay, case_file, result_file] + (["--sse2"] if args.sse2 else []), check=True)
        with open(result_file, "rb") as result:
            drawn = result.read()
    offset = 0
    for number, case in enumerate(cases):
        width, height = case[0], case[1]
        size = width * height * 4
        theirs = np.frombuffer(drawn[offset:offset + size], dtype="<u4")
        offset += size
        ours = draw_case(case)
        if theirs.shape != ours.shape or not np.array_equal(theirs, ours):
            bad = np.nonzero(theirs != ours)[0] if theirs.shape == ours.shape else [0]
            at = int(bad[0])
            print("case %d (%dx%d) differs first at pixel (%d, %d): renderer %08x, rules %08x; %d pixels differ"
                  % (number, width, height, at % width, at // width, int(theirs[at]) if len(theirs) > at else 0,
                     int(ours[at]), len(bad)))
            print("case:", case)
            return 1
    if offset != len(drawn):
        print("the replay wrote %d bytes, expected %d" % (len(drawn), offset))
        return 1
    print("%d cases drawn identically" % len(cases))
    return 0


if __name__ == "__main__":
    sys.exit(main())
