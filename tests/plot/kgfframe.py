"""Reads the frame files of the KGF device with Python's struct module,
for the checks that look at what a frame draws.

A frame is a run of records, each a big-endian word count n followed by 2n
big-endian 16-bit items. An item of 0 or more is a point (it and the next
item, x and y); -1 is filler; any other is an operation, followed by its
argument count and its arguments. An image is the operation -13 (width,
height, x, y) at the end of its record; its width x height x 3 colour
bytes fill the records after it, at most 10000 bytes to a record.
"""
import struct

import numpy as np

IMAGE_PIECE = 10000  # colour bytes of an image in one record


def read(path):
    """(items, images) of a frame: its items in drawing order with the
    image records taken out, and its images as (width, height, x, y,
    pixels), pixels an array of rows x width x 3 bytes in the frame's
    order."""
    data = open(path, "rb").read()
    recs, p = [], 0
    while p + 4 <= len(data):
        (n,) = struct.unpack(">I", data[p:p + 4])
        recs.append(data[p + 4:p + 4 + 4 * n])
        p += 4 + 4 * n
    items, images, i = [], [], 0
    while i < len(recs):
        rec = recs[i]
        shorts = list(struct.unpack(">%dh" % (len(rec) // 2), rec[:len(rec) // 2 * 2]))
        i += 1
        at = [k for k, v in enumerate(shorts[:-4]) if v == -13 and all(u == -1 for u in shorts[k + 5:])]
        if not at:
            items.extend(shorts)
            continue
        k = at[-1]
        items.extend(shorts[:k])
        w, h, x, y = shorts[k + 1:k + 5]
        need, got = 3 * w * h, b""
        while len(got) < need and i < len(recs):
            got += recs[i][:min(need - len(got), IMAGE_PIECE)]
            i += 1
        images.append((w, h, x, y, np.frombuffer(got, dtype=np.uint8).reshape(h, w, 3)))
    return items, images


def items(path):
    """The items of a frame, its images taken out."""
    return read(path)[0]


def images(path):
    """The images of a frame: (width, height, x, y, pixels)."""
    return read(path)[1]


def walk(its):
    """A frame's items as ("pt", x, y) for a point and (opcode, args) for
    an operation, in order."""
    out, i = [], 0
    while i < len(its):
        v = its[i]
        if v >= 0:
            out.append(("pt", v, its[i + 1]))
            i += 2
        elif v == -1:
            i += 1
        else:
            count = its[i + 1]
            out.append((v, tuple(its[i + 2:i + 2 + count])))
            i += 2 + count
    return out


def text(args):
    """The characters of a hardware text (-5): args[5] of them, two to an
    item after the first six arguments."""
    raw = b"".join(struct.pack(">h", w) for w in args[6:])
    return raw[:args[5]].decode("latin-1")


def records(path, attribute=-7):
    """The polylines of one KGF frame, each with the line style it was drawn
    in: [(style, [(x, y)...])], and its hardware texts with their first four
    arguments: [(a0, a1, a2, a3, text)], in drawing order. With attribute
    -4 each polyline carries the colour it was drawn in instead."""
    lines, texts, cur, style = [], [], None, 1
    for op in walk(items(path)):
        v = op[0]
        if v == "pt":
            if cur is not None:
                cur.append(op[1:])
        elif v == -3:
            cur = [op[1][:2]]
            lines.append((style, cur))
        elif v == attribute:
            style = op[1][0]
        elif v == -5:
            args = op[1]
            texts.append((args[0], args[1], args[2], args[3], text(args)))
    return lines, texts
