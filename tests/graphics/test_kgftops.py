#!/usr/bin/env python3
"""kgftops against Ghostscript.

    test_kgftops.py KGFTOPS KEBAUX

KGF files are written here with Python's struct (independently of KEB's
writer), converted, rendered by Ghostscript at 72 dpi, and the colours are
read at the pixels where the page mapping puts each item. A drawing wider
than high comes out upright on a landscape page image of 792 x 612 points:
a KGF unit u lies 36 + 0.0225 u points from its lower-left corner, so the
point (u, v) is at column 36 + 0.0225 u, row 612 - (36 + 0.0225 v). A
drawing higher than wide comes out upright on a portrait page image of
612 x 792 points, the KGF page's middle on the page's middle.
Without KEBAUX the colour table is read from the kebaux folder beside the
program's build directory; when there is none the warning says how to set
KEBAUX. Malformed files end kgftops with status 1 and a message.
"""
import os
import shutil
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


def render(work, kgf, program=None, env=None):
    src = os.path.join(work, "in.kgf")
    ps = os.path.join(work, "out.ps")
    ppm = os.path.join(work, "out.ppm")
    with open(src, "wb") as f:
        f.write(kgf)
    p = subprocess.run([program or KGFTOPS, src, ps], capture_output=True, text=True,
                       env=env if env is not None else dict(os.environ, KEBAUX=AUX))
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


def at(img, col, row):
    w, h, px = img
    i = (int(row) * w + int(col)) * 3
    return tuple(px[i:i + 3])


def pixel(img, u, v):
    return at(img, 36 + 0.0225 * u, 612 - (36 + 0.0225 * v))


def isdark(img, col, row):
    return sum(at(img, col, row)) < 300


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
    check(image and image[:2] == (792, 612), "the landscape drawing on an upright landscape page: %r"
          % (image[:2] if image else None,))
    check("%%BoundingBox: 36 36 756 576" in ps and "%%DocumentMedia: Letter 792 612 " in ps
          and "/PageSize [792 612]" in ps and "%%Orientation: Portrait" in ps, "landscape page comments")

    # A tall drawing, as a view space higher than wide leaves it: a box
    # 12000 units wide and the KGF page's 24000 high about the page's
    # middle, with a short horizontal bar at its top. Upright on a portrait
    # page at 0.03 points a unit: the box spans columns 126 to 486 and rows
    # 36 to 756, the bar lies in the top right, not the bottom left.
    tall = [-9, 1, 20, -3, 2, 10000, 0, 22000, 0, 22000, 23999, 10000, 23999, 10000, 0,
            -3, 2, 18000, 22000, 21000, 22000]
    p, image = render(work, records(tall + [-2, 0]))
    check(p.returncode == 0, "kgftops converts a tall drawing: " + p.stderr)
    if image:
        check(image[:2] == (612, 792), "a tall drawing on a portrait page: %r" % (image[:2],))
        for col, row in ((126, 396), (486, 396), (306, 756), (306, 36)):
            check(isdark(image, col, row), "the tall box's side at column %d, row %d" % (col, row))
        check(not isdark(image, 306, 396), "the tall box is empty inside")
        check(isdark(image, 306 + 0.03 * 3500, 792 - (36 + 0.03 * 22000)), "the bar at the top right")
        check(not isdark(image, 306 - 0.03 * 3500, 36 + 0.03 * 2000), "nothing at the bottom left")
    with open(os.path.join(work, "out.ps")) as f:
        ps = f.read()
    check("%%BoundingBox: 126 36 486 756" in ps and "/PageSize [612 792]" in ps
          and "%%Orientation: Portrait" in ps, "portrait page comments")

    # Without KEBAUX: the colour table of the kebaux folder beside the
    # program's build directory, as the start script finds it; with none
    # there, black and a warning that says how to set KEBAUX.
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "build"))
    os.makedirs(os.path.join(tree, "kebaux", "ctables"))
    shutil.copy(KGFTOPS, os.path.join(tree, "build", "kgftops"))
    red = records([-9, 1, 20, -4, 1, 1, -3, 2, 4000, 12000, 28000, 12000, -2, 0])
    noaux = {k: v for k, v in os.environ.items() if k != "KEBAUX"}
    for table, want in (("1 1 1\n1 0 0\n", (255, 0, 0)), (None, (0, 0, 0))):
        if table:
            with open(os.path.join(tree, "kebaux", "ctables", "default"), "w") as f:
                f.write(table)
        else:
            os.remove(os.path.join(tree, "kebaux", "ctables", "default"))
        p, image = render(work, red, os.path.join(tree, "build", "kgftops"), noaux)
        check(p.returncode == 0 and image and pixel(image, 16000, 12000) == want,
              "colour 1 without KEBAUX: got %r, want %r" % (image and pixel(image, 16000, 12000), want))
        if table:
            check(p.stderr == "", "no warning with the table beside the program: %r" % p.stderr)
        else:
            check("drawing in black" in p.stderr and "set KEBAUX" in p.stderr,
                  "the warning says how to set KEBAUX: %r" % p.stderr)

    # Malformed files: cut short, an operand count past its record, an
    # unknown operation, image bytes missing.
    bad = {
        "truncated": kgf[:len(head) - 6],
        "count past record": records([-3, 5, 100, 100]),
        "unknown operation": records([-3, 2, 1, 1, -20, 0]),
        "image cut short": records([-13, 10, 10, 0, 0]),
    }
    # The page a malformed frame would have replaced stays as it was, and
    # nothing else is left in its folder.
    mine = b"%!PS-Adobe-3.0\n% the user's own page\n"
    for name, data in bad.items():
        ps = os.path.join(work, "out.ps")
        with open(ps, "wb") as f:
            f.write(mine)
        before = sorted(os.listdir(work))
        p, _ = render(work, data)
        check(p.returncode == 1, name + ": status 1, got %d" % p.returncode)
        check("malformed" in p.stderr, name + ": a message, got %r" % p.stderr)
        with open(ps, "rb") as f:
            check(f.read() == mine, name + ": the older out.ps is kept")
        check(sorted(os.listdir(work)) == before, name + ": no file left beside: %r" % os.listdir(work))

sys.exit(1 if failures else 0)
