#!/usr/bin/python3
"""Draws the launcher's key art, frontend/art.png: dusk over open water, a
low sun with its reflection, two ridges of hills and a racer skimming
towards the horizon with its wake. The left part fades to transparent so
the menu column reads over the page's own backdrop.

The picture is the project's own and is drawn the same on every run
(fixed shapes, a seeded generator); it takes numpy and Pillow from the
system interpreter. Usage: make_launcher_art.py OUTPUT.png
"""
import math
import random
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

WIDTH, HEIGHT = 1280, 720
HORIZON = 430
SUN_X, SUN_Y, SUN_R = 930, 372, 92


def lerp(a, b, t):
    return a + (b - a) * t


def smoothstep(edge0, edge1, x):
    t = np.clip((x - edge0) / (edge1 - edge0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def gradient(stops, positions):
    """Colours at `positions` (0..1) along the (position, rgb) stops."""
    out = np.zeros(positions.shape + (3,), np.float64)
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        inside = (positions >= p0) & (positions <= p1)
        t = ((positions - p0) / (p1 - p0))[inside][:, None]
        out[inside] = np.array(c0) + (np.array(c1) - np.array(c0)) * t
    return out


def sky_and_water():
    ys = np.arange(HEIGHT, dtype=np.float64)
    sky = gradient([(0.0, (12, 16, 34)), (0.45, (40, 30, 78)), (0.78, (148, 62, 104)),
                    (0.93, (236, 112, 92)), (1.0, (255, 168, 110))], np.clip(ys / HORIZON, 0, 1))
    water = gradient([(0.0, (58, 40, 82)), (0.25, (26, 32, 64)), (1.0, (8, 12, 24))],
                     np.clip((ys - HORIZON) / (HEIGHT - HORIZON), 0, 1))
    column = np.where((ys < HORIZON)[:, None], sky, water)
    rgb = np.repeat(column[:, None, :], WIDTH, axis=1)

    # The sun's glow over both, strongest along the horizon.
    yy, xx = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float64)
    distance = np.hypot((xx - SUN_X) / 1.6, yy - SUN_Y)
    glow = np.exp(-(distance / 260.0) ** 2)[..., None]
    rgb = rgb + glow * np.array([120.0, 60.0, 30.0]) * 0.9
    return rgb


def ridge(seed, base, amplitude, wavelengths):
    rng = random.Random(seed)
    phases = [rng.random() * math.tau for _ in wavelengths]
    points = []
    for x in range(0, WIDTH + 8, 8):
        y = base
        for (wavelength, weight), phase in zip(wavelengths, phases):
            y -= amplitude * weight * (0.5 + 0.5 * math.sin(x / wavelength + phase))
        points.append((x, y))
    return points + [(WIDTH, HORIZON + 2), (0, HORIZON + 2)]


def draw_layer(base, draw_fn, blur=0.0):
    layer = Image.new("RGBA", base.size, (0, 0, 0, 0))
    draw_fn(ImageDraw.Draw(layer))
    if blur:
        # Blurred premultiplied, so edges do not darken towards the
        # transparent black around them.
        layer = layer.convert("RGBa").filter(ImageFilter.GaussianBlur(blur)).convert("RGBA")
    base.alpha_composite(layer)


def main(output):
    rgb = sky_and_water()
    picture = Image.fromarray(np.clip(rgb, 0, 255).astype(np.uint8), "RGB").convert("RGBA")

    # The sun, a soft disc cut by the far hills.
    draw_layer(picture, lambda d: d.ellipse((SUN_X - SUN_R, SUN_Y - SUN_R, SUN_X + SUN_R, SUN_Y + SUN_R),
                                            fill=(255, 214, 160, 255)), blur=2.5)
    draw_layer(picture, lambda d: d.ellipse((SUN_X - SUN_R - 30, SUN_Y - SUN_R - 30, SUN_X + SUN_R + 30,
                                             SUN_Y + SUN_R + 30), fill=(255, 170, 120, 70)), blur=28)

    far = ridge(7, HORIZON + 1, 70, [(97.0, 0.55), (41.0, 0.25), (17.0, 0.08)])
    near = ridge(11, HORIZON + 1, 44, [(151.0, 0.6), (53.0, 0.3), (23.0, 0.1)])
    draw_layer(picture, lambda d: d.polygon(far, fill=(92, 44, 96, 235)), blur=1.2)
    draw_layer(picture, lambda d: d.polygon([(x, y + 10) for x, y in near[:-2]] + near[-2:],
                                            fill=(38, 24, 58, 255)), blur=0.8)

    # The sun's road on the water: short bright streaks, denser near it.
    rng = random.Random(23)

    def streaks(d):
        for _ in range(340):
            depth = rng.random() ** 1.5
            y = HORIZON + 3 + depth * (HEIGHT - HORIZON - 8)
            spread = 30 + depth * 220
            x = SUN_X + (rng.random() - 0.5) * 2 * spread * rng.random() ** 0.6
            length = 4 + (8 + depth * 60) * rng.random()
            alpha = int(lerp(230, 30, depth) * (0.3 + 0.7 * rng.random()))
            thickness = 0.6 + depth * 2.2
            d.ellipse((x - length / 2, y - thickness / 2, x + length / 2, y + thickness / 2),
                      fill=(255, 200, 150, alpha))

    draw_layer(picture, streaks, blur=0.7)

    # The racer: a low wedge skimming towards the sun, its wake opening
    # behind it.
    cx, cy = 760, 560

    def wake(d):
        for i in range(24):
            t = i / 23
            spread = lerp(8, 250, t)
            y = cy + 12 + t * 150
            alpha = int(lerp(120, 0, t) * (1.0 - 0.5 * (i % 2)))
            d.line((cx - 20 - spread, y, cx - 28 - spread * 1.08, y + 3), fill=(214, 236, 255, alpha), width=3)
            d.line((cx + 20 + spread, y, cx + 28 + spread * 1.08, y + 3), fill=(214, 236, 255, alpha), width=3)
        # The wake's two edges, fading as they spread.
        for i in range(30):
            t0, t1 = i / 30, (i + 1) / 30
            alpha = int(lerp(130, 0, t0))
            for side in (-1, 1):
                d.line((cx + side * lerp(30, 270, t0), cy + 12 + 150 * t0, cx + side * lerp(30, 270, t1),
                        cy + 12 + 150 * t1), fill=(214, 236, 255, alpha), width=3)

    draw_layer(picture, wake, blur=1.6)
    draw_layer(picture, lambda d: d.ellipse((cx - 60, cy + 2, cx + 60, cy + 22), fill=(230, 244, 255, 90)), blur=6)
    draw_layer(picture, lambda d: d.polygon([(cx - 34, cy + 12), (cx, cy - 10), (cx + 34, cy + 12), (cx, cy + 6)],
                                            fill=(16, 18, 34, 255)), blur=0.6)
    draw_layer(picture, lambda d: d.polygon([(cx - 10, cy - 2), (cx, cy - 9), (cx + 10, cy - 2)],
                                            fill=(88, 180, 255, 255)), blur=0.5)
    draw_layer(picture, lambda d: d.line((cx - 30, cy + 11, cx + 30, cy + 11), fill=(255, 138, 90, 255), width=2),
               blur=0.6)

    # Fade into the page: transparent on the left where the menu sits,
    # darker towards the bottom where the hints and version are.
    pixels = np.asarray(picture).astype(np.float64)
    xs = np.arange(WIDTH, dtype=np.float64)[None, :]
    ys = np.arange(HEIGHT, dtype=np.float64)[:, None]
    alpha = smoothstep(0.30 * WIDTH, 0.72 * WIDTH, xs) * np.ones((HEIGHT, 1))
    shade = 1.0 - 0.55 * smoothstep(0.62 * HEIGHT, HEIGHT, ys) - 0.35 * (1.0 - smoothstep(0.0, 0.22 * HEIGHT, ys))
    pixels[..., :3] *= shade[..., None] if shade.ndim == 3 else shade[:, :, None]
    pixels[..., 3] = 255.0 * alpha
    Image.fromarray(np.clip(np.rint(pixels), 0, 255).astype(np.uint8), "RGBA").save(output, optimize=False)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_launcher_art.py OUTPUT.png")
    main(sys.argv[1])
