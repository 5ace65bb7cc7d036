#!/usr/bin/python3
"""Our PNG codec against Pillow: files Pillow writes decode to Pillow's own
RGBA; what we refuse gets our message; files we write pass pngcheck and read
back identically in Pillow."""
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image, PngImagePlugin

probe = sys.argv[1]
work = tempfile.mkdtemp(prefix="korvo_png_")
failures = []
checks = 0


def check(name, ok, detail=""):
    global checks
    checks += 1
    if not ok:
        failures.append(f"{name}: {detail}")


def ours(path):
    raw = os.path.join(work, "out.raw")
    run = subprocess.run([probe, "decode", path, raw], capture_output=True, text=True)
    if run.returncode != 0:
        return None, run.stdout.strip()
    w, h = map(int, run.stdout.split())
    with open(raw, "rb") as f:
        return (w, h, f.read()), None


def picture(mode, size=(37, 23), seed=1):
    rnd = random.Random(seed)
    bands = {"L": 1, "LA": 2, "RGB": 3, "RGBA": 4, "P": 1}[mode]
    data = bytes(rnd.randrange(256) if mode != "P" else rnd.randrange(200)
                 for _ in range(size[0] * size[1] * bands))
    image = Image.frombytes(mode, size, data)
    if mode == "P":
        image.putpalette([rnd.randrange(256) for _ in range(256 * 3)])
    return image


def chunks(path):
    with open(path, "rb") as f:
        data = f.read()
    out, at = [], 8
    while at < len(data):
        length, = struct.unpack(">I", data[at:at + 4])
        out.append((data[at + 4:at + 8], data[at + 8:at + 8 + length]))
        at += 12 + length
    return data[:8], out


def write_chunks(path, signature, parts):
    with open(path, "wb") as f:
        f.write(signature)
        for kind, body in parts:
            f.write(struct.pack(">I", len(body)) + kind + body)
            f.write(struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


# Files Pillow writes, in every colour type we accept, decode to Pillow's RGBA.
accepted = {
    "grey": (picture("L"), {}),
    "grey key": (picture("L"), {"transparency": 17}),
    "grey alpha": (picture("LA"), {}),
    "rgb": (picture("RGB"), {}),
    "rgb key": (picture("RGB", seed=2), {"transparency": (1, 2, 3)}),
    "rgba": (picture("RGBA", size=(300, 200)), {}),
    "palette": (picture("P"), {}),
    "palette alpha": (picture("P", seed=3), {"transparency": bytes([0, 64, 128, 255, 7])}),
    "with text": (picture("RGB"), {"pnginfo": PngImagePlugin.PngInfo()}),
    "compressed hard": (picture("RGBA"), {"compress_level": 9}),
    "stored": (picture("RGBA"), {"compress_level": 0}),
}
accepted["with text"][1]["pnginfo"].add_text("Comment", "made by the test")
for name, (image, options) in accepted.items():
    path = os.path.join(work, name.replace(" ", "_") + ".png")
    image.save(path, **options)
    got, error = ours(path)
    want = Image.open(path).convert("RGBA")
    check(name, got is not None, error)
    if got:
        check(name, got[:2] == want.size, f"size {got[:2]} != {want.size}")
        check(name, got[2] == want.tobytes(), "pixels differ from Pillow's RGBA")

# The same file with its image data split over several chunks, an ancillary
# chunk among them.
path = os.path.join(work, "rgba.png")
signature, parts = chunks(path)
idat = b"".join(body for kind, body in parts if kind == b"IDAT")
rest = [(k, b) for k, b in parts if k not in (b"IDAT", b"IEND")]
thirds = [idat[:len(idat) // 3], idat[len(idat) // 3:2 * len(idat) // 3], idat[2 * len(idat) // 3:]]
split = rest + [(b"IDAT", thirds[0]), (b"tIME", bytes(7)), (b"IDAT", thirds[1]),
                (b"IDAT", thirds[2]), (b"IEND", b"")]
split_path = os.path.join(work, "split.png")
write_chunks(split_path, signature, split)
got, error = ours(split_path)
check("split IDAT", got is not None and got[2] == Image.open(path).convert("RGBA").tobytes(), error)

# What we refuse, with our message.
refused = []
image = Image.frombytes("I;16", (4, 4), bytes(range(32)))
refused.append(("16-bit grey", image, {}, "png: only 8-bit channels are supported"))
refused.append(("1-bit", Image.new("1", (8, 8)), {}, "png: only 8-bit channels are supported"))
refused.append(("4-bit palette", picture("P"), {"bits": 4}, "png: only 8-bit channels are supported"))
for name, image, options, message in refused:
    path = os.path.join(work, name.replace(" ", "_") + ".png")
    image.save(path, **options)
    got, error = ours(path)
    check(name, got is None and error == message, f"got {error!r}")

# Interlacing: Pillow does not write it; set the header's flag by hand.
signature, parts = chunks(os.path.join(work, "rgb.png"))
ihdr = parts[0][1]
parts[0] = (b"IHDR", ihdr[:12] + b"\x01")
path = os.path.join(work, "interlaced.png")
write_chunks(path, signature, parts)
got, error = ours(path)
check("interlaced", error == "png: interlaced images are not supported", f"got {error!r}")

# Files we write: pngcheck passes them and Pillow reads our pixels back.
rnd = random.Random(9)
for w, h in [(1, 1), (64, 64), (333, 17)]:
    pixels = bytes(rnd.randrange(256) if i % 7 else 0 for i in range(w * h * 4))
    raw = os.path.join(work, "in.raw")
    with open(raw, "wb") as f:
        f.write(pixels)
    path = os.path.join(work, f"ours_{w}x{h}.png")
    run = subprocess.run([probe, "encode", raw, str(w), str(h), path])
    check(f"encode {w}x{h}", run.returncode == 0, "encode failed")
    checked = subprocess.run(["pngcheck", path], capture_output=True, text=True)
    check(f"pngcheck {w}x{h}", checked.returncode == 0, checked.stdout + checked.stderr)
    back = Image.open(path)
    check(f"Pillow reads {w}x{h}", back.mode == "RGBA" and back.size == (w, h) and back.tobytes() == pixels,
          f"mode {back.mode} size {back.size}")

for f in failures:
    print("FAIL", f)
print(f"{checks - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
