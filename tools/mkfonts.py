#!/usr/bin/env python3
"""Writes KEB's stroke fonts from the Hershey fonts of Debian's
hershey-fonts-data package.

    tools/mkfonts.py [HERSHEY_DIR] [OUT_DIR]

HERSHEY_DIR defaults to /usr/share/hershey-fonts, OUT_DIR to kebaux/fonts
beside this script. Four files are written:

    simplx  from rowmans.jhf  (Roman simplex)
    duplex  from rowmand.jhf  (Roman duplex)
    complx  from timesr.jhf   (Roman complex)
    triplx  from rowmant.jhf  (Roman triplex)

File layout (text, fixed columns):
  line 1      "%3d%3d%3d%3d%5d": cell width, font height range, base line,
              cap height, number of stroke values (a multiple of 12)
  lines 2-17  the character table, codes 1..128, eight entries per line of
              "%4d%3d%3d": first stroke (1-based), left edge, right edge
  lines 18-   the strokes, "%6d" (index of the line's first value) and
              twelve values "%6d"
A stroke value is op * 4096 + dx * 64 + dy with dx, dy in 0..63 (y up);
op 0 moves, 1 draws, 2 moves and ends the character, 3 draws and ends it.
The Hershey files hold the 96 codes 32..127; every other code gets an empty
character (one ending move, no width).
"""
import os
import sys

FONTS = [("simplx", "rowmans"), ("duplex", "rowmand"), ("complx", "timesr"), ("triplx", "rowmant")]
NCODES = 128
PAD = 2 * 4096  # an ending move; never reached


def glyphs(path):
    """The glyphs of a .jhf file in file order: (left, right, strokes), where
    strokes is a list of pen paths, each a list of (x, y), y downward."""
    out = []
    with open(path, encoding="ascii") as f:
        text = f.read()
    for line in text.split("\n"):
        if not line.strip():
            continue
        count = int(line[5:8])
        body = line[8:]
        if len(body) != 2 * count:
            raise SystemExit("%s: glyph line of unexpected length" % path)
        left, right = ord(body[0]) - 82, ord(body[1]) - 82
        paths, cur = [], []
        for j in range(1, count):
            pair = body[2 * j:2 * j + 2]
            if pair == " R":
                if cur:
                    paths.append(cur)
                cur = []
                continue
            cur.append((ord(pair[0]) - 82, ord(pair[1]) - 82))
        if cur:
            paths.append(cur)
        out.append((left, right, paths))
    return out


def convert(src):
    gl = glyphs(src)
    if len(gl) != 96:
        raise SystemExit("%s: expected 96 glyphs, found %d" % (src, len(gl)))
    xs = [x for l, r, ps in gl for x in (l, r)] + [x for _, _, ps in gl for p in ps for x, _ in p]
    ys = [y for _, _, ps in gl for p in ps for _, y in p]
    xmin, ymin, ymax = min(xs), min(ys), max(ys)

    def code_glyph(c):
        return gl[c - 32] if 32 <= c <= 127 else None

    # Cell width: the advance of a digit; base line and cap height from "H".
    zero = code_glyph(ord("0"))
    cellwidth = zero[1] - zero[0]
    h = code_glyph(ord("H"))
    hy = [y for p in h[2] for _, y in p]
    base, top = max(hy), min(hy)
    fntbas = ymax - base
    capheight = base - top

    strokes = []
    table = []
    empty = None
    for c in range(1, NCODES + 1):
        g = code_glyph(c)
        if g is None:
            if empty is None:
                empty = len(strokes) + 1
                strokes.append(2 * 4096 + 0 * 64 + fntbas)
            table.append((empty, 0, 0))
            continue
        left, right, paths = g
        first = len(strokes) + 1
        if not paths:
            strokes.append(2 * 4096 + (left - xmin) * 64 + fntbas)
        else:
            for p in paths:
                for k, (x, y) in enumerate(p):
                    dx, dy = x - xmin, ymax - y
                    assert 0 <= dx < 64 and 0 <= dy < 64
                    strokes.append((0 if k == 0 else 1) * 4096 + dx * 64 + dy)
            strokes[-1] += 2 * 4096
        table.append((first, left - xmin, right - xmin))
    while len(strokes) % 12:
        strokes.append(PAD)

    lines = ["%3d%3d%3d%3d%5d" % (cellwidth, ymax - ymin, fntbas, capheight, len(strokes))]
    for i in range(0, NCODES, 8):
        lines.append("".join("%4d%3d%3d" % e for e in table[i:i + 8]))
    for i in range(0, len(strokes), 12):
        lines.append("%6d" % (i + 1) + "".join("%6d" % s for s in strokes[i:i + 12]))
    return "\n".join(lines) + "\n", len(strokes)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/hershey-fonts"
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "kebaux", "fonts")
    os.makedirs(out, exist_ok=True)
    for name, hershey in FONTS:
        text, n = convert(os.path.join(src, hershey + ".jhf"))
        with open(os.path.join(out, name), "w", encoding="ascii", newline="\n") as f:
            f.write(text)
        print("%s: %d stroke values" % (name, n))


if __name__ == "__main__":
    main()
