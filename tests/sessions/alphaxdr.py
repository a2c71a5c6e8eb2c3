#!/usr/bin/env python3
"""An independent reference for KEB's alphanumeric and XDR data files, from
Python's own formatting, struct and xdrlib.

  alphaxdr.py alpha KEBFILE TEXTFILE [FORMAT [HEADERFORMAT]]
      Compares TEXTFILE with the alphanumeric form of the KEB binary file
      as Python formats it: samples with FORMAT ("%#15.7g" by default), the
      header's floats with HEADERFORMAT (FORMAT when not given), the
      integer words "%10d", the texts "%8s" and KEVNM "%17s". Prints "same"
      or the lines that differ.
  alphaxdr.py mkalpha KEBFILE TEXTFILE
      Writes that alphanumeric form of the KEB binary file to TEXTFILE.
  alphaxdr.py xdr KEBFILE XDRFILE
      Decodes XDRFILE with xdrlib; prints its counts, then "same" when its
      header and samples equal the KEB binary file's, or what differs.
  alphaxdr.py mkxdr OUT [FIELD=VALUE ...]
      Writes an XDR data file by hand: the header of kebfixture.py (its
      FIELD=VALUE forms), samples 1, 2, ... NPTS. Extra keys: FLOATS=n
      stores only the first n float words (with count n); SAMPLES=n stores
      n samples (with count n) whatever NPTS says.
"""
import os
import struct
import sys
import warnings

warnings.simplefilter("ignore", DeprecationWarning)
import xdrlib  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kebfixture as kf  # noqa: E402


def read_keb(path):
    data = open(path, "rb").read()
    h = kf.unpack(data)
    n = h["NPTS"]
    ncomp = (len(data) - 632) // (4 * n) if n > 0 else 0
    comps = [list(struct.unpack(">%df" % n, data[632 + 4 * n * c:632 + 4 * n * (c + 1)]))
             for c in range(ncomp)]
    return h, comps


def text_block(h):
    """The 216 bytes of a header's text slots in memory: 8 characters and a
    NUL each, KEVNM's 16 characters over two slots."""
    out = bytearray()
    for name in kf.TEXTS:
        v = h[name].encode("latin-1")
        if name == "KEVNM":
            out += v[:16].ljust(16) + b"\0" + b"\0"
        else:
            out += v[:8].ljust(8) + b"\0"
    assert len(out) == 216
    return bytes(out)


def alpha_text(kebfile, fmt="%#15.7g", hfmt=None):
    h, comps = read_keb(kebfile)
    lines = []
    fl = [h[n] for n in kf.FLOATS]
    for i in range(0, 70, 5):
        lines.append("".join((hfmt or fmt) % v for v in fl[i:i + 5]))
    words = [h[n] for n in kf.INTS + kf.ENUMS] + [1 if h[n] else 0 for n in kf.LOGICALS]
    for i in range(0, 40, 5):
        lines.append("".join("%10d" % v for v in words[i:i + 5]))
    lines.append("%8s%17s" % (h["KSTNM"], h["KEVNM"].rstrip("\0")))
    rest = [h[n] for n in kf.TEXTS[2:]]
    for i in range(0, 21, 3):
        lines.append("".join("%8s" % v for v in rest[i:i + 3]))
    for c in comps:
        for i in range(0, len(c), 5):
            lines.append("".join(fmt % v for v in c[i:i + 5]))
    return "\n".join(lines) + "\n"


def alpha(kebfile, textfile, fmt="%#15.7g", hfmt=None):
    want = alpha_text(kebfile, fmt, hfmt)
    got = open(textfile, encoding="latin-1").read()
    if got == want:
        print("same")
        return
    gl, wl = got.split("\n"), want.split("\n")
    for k in range(max(len(gl), len(wl))):
        g = gl[k] if k < len(gl) else "<none>"
        w = wl[k] if k < len(wl) else "<none>"
        if g != w:
            print("line %d: %r, expected %r" % (k + 1, g, w))


def xdr(kebfile, xdrfile):
    h, comps = read_keb(kebfile)
    u = xdrlib.Unpacker(open(xdrfile, "rb").read())
    counts = []
    n = u.unpack_uint()
    counts.append(n)
    floats = [u.unpack_float() for _ in range(n)]
    n = u.unpack_uint()
    counts.append(n)
    ints = [u.unpack_int() for _ in range(n)]
    text = u.unpack_opaque()
    counts.append(len(text))
    samples = []
    while u.get_position() < len(u.get_buffer()):
        n = u.unpack_uint()
        counts.append(n)
        samples.append([u.unpack_float() for _ in range(n)])
    print("counts", *counts)
    diffs = []
    for name, v in zip(kf.FLOATS, floats):
        if struct.pack(">f", v) != struct.pack(">f", h[name]):
            diffs.append("%s %r %r" % (name, v, h[name]))
    for name, v in zip(kf.INTS + kf.ENUMS + kf.LOGICALS, ints):
        if v != h[name]:
            diffs.append("%s %r %r" % (name, v, h[name]))
    if text != text_block(h):
        diffs.append("text %r" % text)
    if [[struct.pack(">f", v) for v in c] for c in samples] != \
       [[struct.pack(">f", v) for v in c] for c in comps]:
        diffs.append("samples")
    print("same" if not diffs else "\n".join(diffs))


def mkxdr(out, args):
    h = kf.fresh()
    nfloats, nsamples = 70, None
    for a in args:
        key, value = a.split("=", 1)
        key = key.upper()
        if key == "FLOATS":
            nfloats = int(value)
        elif key == "SAMPLES":
            nsamples = int(value)
        elif key in kf.FLOATS:
            h[key] = float(value)
        elif key in kf.TEXTS:
            h[key] = value
        else:
            h[key] = int(value)
    if nsamples is None:
        nsamples = h["NPTS"]
    p = xdrlib.Packer()
    p.pack_uint(nfloats)
    for n in kf.FLOATS[:nfloats]:
        p.pack_float(h[n])
    p.pack_uint(40)
    for n in kf.INTS + kf.ENUMS + kf.LOGICALS:
        p.pack_int(int(h[n]))
    p.pack_opaque(text_block(h))
    p.pack_uint(nsamples)
    for i in range(nsamples):
        p.pack_float(float(i + 1))
    open(out, "wb").write(p.get_buffer())


def main():
    cmd, rest = sys.argv[1], sys.argv[2:]
    if cmd == "alpha":
        alpha(*rest)
    elif cmd == "xdr":
        xdr(*rest)
    elif cmd == "mkalpha":
        open(rest[1], "w", encoding="latin-1").write(alpha_text(rest[0]))
    elif cmd == "mkxdr":
        mkxdr(rest[0], rest[1:])
    else:
        sys.exit("alphaxdr.py: unknown command " + cmd)


main()
