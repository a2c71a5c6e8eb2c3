#!/usr/bin/env python3
"""kgftops against Ghostscript.

    test_kgftops.py KGFTOPS KEBAUX

KGF files are written here with Python's struct (independently of KEB's
writer), converted, rendered by Ghostscript at 72 dpi, and the colours are
read at the pixels where the page mapping puts each item: a KGF unit u lies
36 + 0.0225 u points from the lower-left corner of the landscape drawing
area, so on the portrait page image (612 x 792 points) the point (u, v)
is at column 612 - (36 + 0.0225 v), row 792 - (36 + 0.0225 u).
Malformed files end kgftops with status 1 and a message.
"""
import os
import struct
import subprocess
import sys
import tempfile

KGFTOPS, AUX = sys.argv[1], sys.argv[2]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def records(*recs):
    out = b""
    for items in recs:
        items = list(items)
        if len(items) % 2:
            items.append(-1)
        out += struct.pack(">i", len(items) // 2) + struct.pack(">%dh" % len(items), *items)
    return out


def device_colours():
    table = []
    with open(os.path.join(AUX, "ctables", "default")) as f:
        for line in f:
            r, g, b = (float(v) for v in line.split()[:3])
            table.append((round(r * 255), round(g * 255), round(b * 255)))
    return table


def render(work, kgf):
    src = os.path.join(work, "in.kgf")
    ps = os.path.join(work, "out.ps")
    ppm = os.path.join(work, "out.ppm")
    with open(src, "wb") as f:
        f.write(kgf)
    p = subprocess.run([KGFTOPS, src, ps], capture_output=True, text=True, env=dict(os.environ, KEBAUX=AUX))
    if p.returncode != 0:
        return p, None
    g = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r72",
                        "-sOutputFile=" + ppm, ps], capture_output=True, text=True)
    check(g.returncode == 0, "Ghostscript renders the PostScript: " + g.stderr)
    with open(ppm, "rb") as f:
        data = f.read()
    # P6, width, height, maxval, then the pixels.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":  # a comment line
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    w, h = int(fields[1]), int(fields[2])
    return p, (w, h, data[pos:])


def pixel(img, u, v):
    w, h, px = img
    col = int(612 - (36 + 0.0225 * v))
    row = int(792 - (36 + 0.0225 * u))
    i = (row * w + col) * 3
    return tuple(px[i:i + 3])


with tempfile.TemporaryDirectory() as work:
    colours = device_colours()
    items = [-9, 1, 20]  # wide lines, so that a pixel lies surely on each
    # A horizontal line in each colour of the table, each in its own style.
    for c in range(len(colours)):
        y = 2000 + c * 2500
        items += [-4, 1, c, -7, 1, 1 + c % 6, -3, 2, 4000, y, 28000, y]
    # Dotted and dashed lines of every style, for the renderer only.
    for s in range(1, 7):
        items += [-7, 1, s, -3, 2, 4000, 1000 + 100 * s, 10000, 1000 + 100 * s]
    items += [-7, 1, 1, -4, 1, 7, -6, 2, 400, 600]
    text = b"KEB text"
    chars = [struct.unpack(">h", text[i:i + 2])[0] for i in range(0, len(text), 2)]
    items += [-5, 6 + len(chars), 1, 1, 3000, 22000, 0, len(text)] + chars
    head = records(items)
    # A 10 x 10 image: top half red, bottom half blue (first byte row on top).
    w = h = 10
    rows = [bytes((255, 0, 0)) * w] * 5 + [bytes((0, 0, 255)) * w] * 5
    img = b"".join(rows)
    imgrec = struct.pack(">i", (len(img) + 3) // 4) + img + b"\0" * ((4 - len(img) % 4) % 4)
    kgf = head + records([-13, w, h, 30000 - 320, 20000]) + imgrec + records([-2, 0])
    p, image = render(work, kgf)
    check(p.returncode == 0, "kgftops converts a good file: " + p.stderr)
    if image:
        for c, want in enumerate(colours):
            if want == (255, 255, 255):
                continue  # white on the white page shows nothing
            got = pixel(image, 16000, 2000 + c * 2500)
            check(got == want, "colour %d at its line: got %s, want %s" % (c, got, want))
        check(pixel(image, 16000, 2000 - 1200) == (255, 255, 255), "white between the lines")
        check(pixel(image, 30000 - 320 + 160, 20000 + 240) == (255, 0, 0), "the image's top half is red")
        check(pixel(image, 30000 - 320 + 160, 20000 + 80) == (0, 0, 255), "the image's bottom half is blue")
        dark = 0
        for u in range(3000, 5000, 40):
            for v in range(22000, 22600, 40):
                if sum(pixel(image, u, v)) < 300:
                    dark += 1
        check(dark > 5, "the text is drawn (%d dark pixels)" % dark)
    with open(os.path.join(work, "out.ps")) as f:
        ps = f.read()
    check("%%BoundingBox: 36 36 576 756" in ps and "%%Orientation: Landscape" in ps, "page comments")

    # Malformed files: cut short, an operand count past its record, an
    # unknown operation, image bytes missing.
    bad = {
        "truncated": kgf[:len(head) - 6],
        "count past record": records([-3, 5, 100, 100]),
        "unknown operation": records([-3, 2, 1, 1, -20, 0]),
        "image cut short": records([-13, 10, 10, 0, 0]),
    }
    for name, data in bad.items():
        p, _ = render(work, data)
        check(p.returncode == 1, name + ": status 1, got %d" % p.returncode)
        check("malformed" in p.stderr, name + ": a message, got %r" % p.stderr)

sys.exit(1 if failures else 0)
