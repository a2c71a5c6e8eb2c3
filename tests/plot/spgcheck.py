#!/usr/bin/env python3
"""Independent checks of SPECTROGRAM and SCALLOP results (NumPy, SciPy).

  spgcheck.py pds IN.keb OUT.keb ORDER
      Each column of OUT (a 3-D file of 512 rows) against a Blackman-Tukey
      estimate of the matching window of IN (window 2 s, slice 1 s): the
      Hamming-windowed autocorrelation scaled by DELTA/sum(w^2), zero lag
      times 1.00001, a triangular lag window of ORDER lags, the real part of
      the 1024-point FFT, bins 0-511. Prints the largest difference relative
      to the column's maximum.
  spgcheck.py times IN.keb OUT.keb
      XMINIMUM + k (k = 0 .. NXSIZE-1) against scipy.signal.spectrogram's t
      (nperseg = 2/DELTA, noverlap half of it) shifted by B.
  spgcheck.py peak OUT.keb
      The row of the largest value of every column, as a set.
  spgcheck.py scallop IN.keb OUT.keb NARROW WIDE MEAN|MEDIAN
      OUT against the narrow minus the wide running mean (or median) along
      each column of the spectrogram IN, ends held. Prints the largest
      difference relative to the largest value of the result.
  spgcheck.py image FRAME.kgf OUT.keb
      The images of a KGF frame drawn with the grey table (colour index i
      drawn as grey 255 - i): the colour bar (20 x 237, indexes falling
      from the top) and the image, whose pixels must be the colour indexes
      of OUT's matrix resampled to the image size (numpy.interp along the
      rows, then along the columns), mapped linearly from its extrema onto
      237 colours, top row first.
  spgcheck.py image FRAME.kgf OUT.keb BINARY
      As above for a frame drawn with BINARY: the resampled matrix's values
      above zero drawn with the last colour (236), the others with the
      first (0); at least 99 % of the pixels as such, the rest where the
      sign changes between neighbours (rounding at the zero crossings).
  spgcheck.py cbar FRAME.kgf OUT.keb [BINARY]
      The value scale of the colour bar (its hardware text labels right of
      the bar, GTEXT HARDWARE): the values it gives at the bar's lower and
      upper edge against the extremes of OUT's matrix resampled to the
      image's size (with BINARY, 0 and 1), within 1 % of their range.
  spgcheck.py faxis FRAME.kgf
      The axes of the image of a frame drawn with the grey table and
      without colour bar: the frequencies its labels (left of the image)
      give at the image's lower and upper edge, and at the row of pixels
      that is darkest on average (the largest values); the times its
      labels (below it) give at its left and right edge, and whether it
      lies inside the page (the page's 1000 x 750 pixels).
  spgcheck.py frames A.kgf B.kgf
      Whether two frames draw the same curves (polylines of ten vertices
      or more, each vertex within one page unit) and the same images pixel
      for pixel; then the texts of B.
  spgcheck.py make FILE NPTS DELTA NOISE [FIELD=VALUE ...]
      A 10 Hz sine with seeded Gaussian noise of the given size.
  spgcheck.py join OUT A B [FIELD=VALUE ...]
      OUT holds the samples of A followed by those of B (DELTA of A).
  spgcheck.py same A B TOL
      Whether the matrices of two 3-D files agree within TOL of their
      largest value.
  spgcheck.py func A B sqrt|lnsqrt
      Whether B's matrix is the square root (or the natural logarithm of
      the square root) of A's, within single precision.
  spgcheck.py zdata FILE.keb ZDATA
      Whether ZDATA holds the samples of FILE as big-endian float32.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kebfixture  # noqa: E402
import kgfframe  # noqa: E402


def load(path):
    data = open(path, "rb").read()
    h = kebfixture.unpack(data)
    return h, np.frombuffer(data[632:632 + 4 * int(h["NPTS"])], dtype=">f4").astype(np.float64)


def matrix(path):
    h, z = load(path)
    nx, ny = int(h["NXSIZE"]), int(h["NYSIZE"])
    return h, z[: nx * ny].reshape(ny, nx)


def kgfimages(path):
    """(width, height, rows x width x 3 bytes) of every image of a frame."""
    return [(w, h, pixels) for w, h, _, _, pixels in kgfframe.images(path)]


def drawing(path):
    """The items of a frame other than its texts and images: ("pt", x, y)
    for a point, (opcode, args) for the others; and its hardware texts."""
    ops = kgfframe.walk(kgfframe.items(path))
    return [op for op in ops if op[0] != -5], [kgfframe.text(op[1]) for op in ops if op[0] == -5]


def curves(items):
    """The polylines of ten vertices or more among a frame's items: the
    curves, where the axes and ticks are short lines."""
    out, cur = [], None
    for x in items:
        if x[0] == -3:
            cur = [tuple(x[1][:2])]
            out.append(cur)
        elif x[0] == "pt" and cur is not None:
            cur.append((x[1], x[2]))
        else:
            cur = None
    return [c for c in out if len(c) >= 10]


def frames(a, b):
    (ia, _), (ib, tb) = drawing(a), drawing(b)
    ca, cb = curves(ia), curves(ib)
    same = len(ca) == len(cb) and all(
        len(x) == len(y) and all(abs(p[0] - q[0]) <= 1 and abs(p[1] - q[1]) <= 1 for p, q in zip(x, y))
        for x, y in zip(ca, cb))
    ga, gb = kgfimages(a), kgfimages(b)
    images = len(ga) == len(gb) and all(x[0] == y[0] and x[1] == y[1] and np.array_equal(x[2], y[2])
                                        for x, y in zip(ga, gb))
    print("%d curves of %s vertices %s; %d images %s" % (
        len(cb), "/".join(str(len(c)) for c in cb), "the same" if same else "differ", len(gb),
        "the same" if images else "differ"))
    print("texts: " + " ".join(tb))


def resampled(path, w, h):
    """The matrix of a 3-D file resampled to w x h as the image is
    (numpy.interp along the rows, then along the columns)."""
    _, z = matrix(path)
    ny, nx = z.shape
    rows = np.array([np.interp(np.linspace(0, 1, w), np.linspace(0, 1, nx), r) for r in z]) if nx != w else z
    return np.array([np.interp(np.linspace(0, 1, h), np.linspace(0, 1, ny), c) for c in rows.T]).T \
        if ny != h else rows


def bt_column(x, delta, order):
    n = len(x)
    w = np.hamming(n)
    xw = (w * x).astype(np.float64)
    acf = np.correlate(xw, xw, mode="full")[n - 1:] * delta / np.sum(w * w)
    acf[0] *= 1.00001
    lag = np.zeros(1024)
    m = min(order, n)
    k = np.arange(m - 1)
    lag[: m - 1] = acf[: m - 1] * (1.0 - k / (m - 1))
    lag[1024 - (m - 1) + 1:] = lag[1: m - 1][::-1]
    return np.real(np.fft.fft(lag))[:512]


def main():
    what = sys.argv[1]
    if what == "pds":
        hin, x = load(sys.argv[2])
        _, z = matrix(sys.argv[3])
        order = int(sys.argv[4])
        delta = float(hin["DELTA"])
        wlen = int(round(2.0 / delta))
        worst = 0.0
        for j in range(z.shape[1]):
            ref = bt_column(x[j * wlen // 2: j * wlen // 2 + wlen], delta, order)
            worst = max(worst, np.max(np.abs(z[:, j] - ref)) / np.max(np.abs(ref)))
        print("pds within 1e-4:", worst < 1e-4)
    elif what == "times":
        from scipy.signal import spectrogram
        hin, x = load(sys.argv[2])
        hout, _ = load(sys.argv[3])
        delta = float(hin["DELTA"])
        wlen = int(round(2.0 / delta))
        _, t, _ = spectrogram(x, fs=1.0 / delta, nperseg=wlen, noverlap=wlen // 2)
        mine = float(hout["XMINIMUM"]) + np.arange(int(hout["NXSIZE"]))
        same = len(t) == len(mine) and np.allclose(mine, t + float(hin["B"]), atol=1e-4)
        print("columns", len(mine), "times equal scipy:", same)
    elif what == "peak":
        _, z = matrix(sys.argv[2])
        print("peak rows", sorted(set(int(r) for r in np.argmax(z, axis=0))))
    elif what == "scallop":
        _, s = matrix(sys.argv[2])
        _, out = matrix(sys.argv[3])
        narrow, wide, kind = int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]

        def run(col, w):
            h = w // 2
            n = len(col)
            y = np.empty(n)
            for i in range(h, n - h):
                seg = col[i - h: i + h + 1]
                y[i] = np.mean(seg) if kind == "MEAN" else np.median(seg)
            y[:h] = y[h]
            y[n - h:] = y[n - h - 1]
            return y

        ref = np.column_stack([run(s[:, j], narrow) - run(s[:, j], wide) for j in range(s.shape[1])])
        print("scallop within 1e-3:", np.max(np.abs(out - ref)) / np.max(np.abs(ref)) < 1e-3)
    elif what == "image":
        images = kgfimages(sys.argv[2])
        print("images", [(w, h) for w, h, _ in images])
        bar = [img for img in images if img[:2] == (20, 237)]
        if bar:
            idx = 255 - bar[0][2][:, :, 0].astype(int)
            print("colour bar falls 236 .. 0:", bool(np.all(idx == np.arange(236, -1, -1)[:, None])))
        w, h, pix = [img for img in images if img[:2] != (20, 237)][-1]
        full = resampled(sys.argv[3], w, h)
        got = 255 - pix[:, :, 0].astype(int)
        grey = bool(np.all(pix[:, :, 0] == pix[:, :, 1]) and np.all(pix[:, :, 0] == pix[:, :, 2]))
        if len(sys.argv) > 4 and sys.argv[4] == "BINARY":
            ref = np.where(full > 0, 236, 0)[::-1]
            both = bool(np.any(ref == 0) and np.any(ref == 236))
            only = bool(np.all((got == 0) | (got == 236)))
            print("pixels follow the sign of the matrix:", grey and both and only and np.mean(got == ref) > 0.99)
        else:
            lo, hi = full.min(), full.max()
            ref = np.clip(np.floor((full - lo) / (hi - lo) * 237), 0, 236).astype(int)[::-1]
            close = np.abs(got - ref) <= 1
            print("pixels follow the matrix:", grey and bool(np.all(close)) and np.mean(got == ref) > 0.99)
    elif what == "cbar":
        frame = sys.argv[2]
        places = [img[:4] for img in kgfframe.images(frame)]
        _, texts = kgfframe.records(frame)
        bars = [(w, h, x, y) for w, h, x, y in places if (w, h) == (20, 237)]
        unit = 24000.0 / 750.0
        _, _, bx, by = bars[0]
        labels = []
        for t in texts:
            try:
                value = float(t[4])
            except ValueError:
                continue
            if t[1] == 2 and t[2] > bx and by - 100 <= t[3] <= by + 237 * unit + 100:
                labels.append((t[3], value))
        fit = np.polyfit([a for a, _ in labels], [b for _, b in labels], 1)
        ends = np.polyval(fit, [by, by + 237 * unit])
        w, h, _, _ = [p for p in places if p[:2] != (20, 237)][-1]
        full = resampled(sys.argv[3], w, h)
        if len(sys.argv) > 4 and sys.argv[4] == "BINARY":
            full = np.where(full > 0, 1.0, 0.0)
        lo, hi = full.min(), full.max()
        near = abs(ends[0] - lo) <= 0.01 * (hi - lo) and abs(ends[1] - hi) <= 0.01 * (hi - lo)
        print("%d labels; the colour bar spans the result's range: %s" % (len(labels), bool(near)))
    elif what == "faxis":
        frame = sys.argv[2]
        places = [img[:4] for img in kgfframe.images(frame)]
        _, texts = kgfframe.records(frame)
        (w, h, pixels), = kgfimages(frame)
        _, _, x, y = places[0]
        unit = 24000.0 / 750.0
        top = y + h * unit
        labels = [(t[3], float(t[4])) for t in texts if t[:2] == (3, 2) and t[2] < x and y - 100 <= t[3] <= top + 100]
        fit = np.polyfit([a for a, _ in labels], [b for _, b in labels], 1)
        dark = int(np.argmin(pixels.astype(float).mean(axis=(1, 2))))
        ends = [round(float(v), 1) + 0.0 for v in np.polyval(fit, [y, top])]
        right = x + w * 32000.0 / 1000.0
        times = [(t[2], float(t[4])) for t in texts if t[:2] == (2, 3) and t[3] < y and x - 100 <= t[2] <= right + 100]
        tfit = np.polyfit([a for a, _ in times], [b for _, b in times], 1)
        tends = [round(float(v), 1) + 0.0 for v in np.polyval(tfit, [x, right])]
        print("frequency axis %.1f to %.1f at the image's edges; darkest row at %.0f"
              % (ends[0], ends[1], np.polyval(fit, top - (dark + 0.5) * unit)))
        print("time axis %.1f to %.1f at the image's edges; the image %s the page"
              % (tends[0], tends[1], "inside" if x >= 0 and right <= 32000 else "beyond"))
    elif what == "frames":
        frames(sys.argv[2], sys.argv[3])
    elif what == "make":
        path, npts, delta, noise = sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
        t = np.arange(npts) * delta
        y = np.sin(2 * np.pi * 10 * t) + noise * np.random.default_rng(7).standard_normal(npts)
        args = ["DELTA=%r" % delta, "DATA=" + ",".join("%.7g" % v for v in y)] + sys.argv[6:]
        kebfixture.write(path, args)
    elif what == "join":
        ha, a = load(sys.argv[3])
        _, b = load(sys.argv[4])
        y = np.concatenate([a, b])
        kebfixture.write(sys.argv[2], ["DELTA=%r" % float(ha["DELTA"]),
                                       "DATA=" + ",".join(repr(float(v)) for v in y)] + sys.argv[5:])
    elif what == "same":
        _, a = matrix(sys.argv[2])
        _, b = matrix(sys.argv[3])
        print("same matrix:", a.shape == b.shape and bool(np.max(np.abs(a - b)) <= float(sys.argv[4]) * np.max(np.abs(a))))
    elif what == "func":
        _, a = matrix(sys.argv[2])
        _, b = matrix(sys.argv[3])
        ref = np.sqrt(a) if sys.argv[4] == "sqrt" else np.log(np.sqrt(a))
        print(sys.argv[4], "equal:", bool(np.allclose(b, ref, rtol=1e-6, atol=1e-6 * np.max(np.abs(ref)))))
    elif what == "zdata":
        h, z = load(sys.argv[2])
        n = int(h["NXSIZE"]) * int(h["NYSIZE"])
        got = np.frombuffer(open(sys.argv[3], "rb").read(), dtype=">f4")
        print("zdata equal:", len(got) == n and np.array_equal(got, z[:n].astype(np.float32)))


if __name__ == "__main__":
    main()
