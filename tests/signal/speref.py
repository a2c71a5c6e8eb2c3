#!/usr/bin/python3
"""Fixtures and NumPy/SciPy references of the spectral-estimation sessions
(tests/sessions/signal_spe_*.session), computed when they run.

  speref.py write FILE KIND N DELTA SEED
      A KEB file of N samples (KSTNM ABC, KCMPNM BHZ, NWFID 1): KIND white
      (standard normal), ar2 (x_t = 1.2 x_(t-1) - 0.8 x_(t-2) + e_t) or
      ramp (1, 2, ...) with a sine added.
  speref.py cor DATA COR NWIN WLEN [ORDER]
      Whether the correlation file COR (WRITECOR) equals the Hamming-
      windowed, stochastically scaled autocorrelation of DATA's samples over
      NWIN windows of WLEN samples (zero lag times 1.00001), after a
      prewhitening of ORDER when given, within 1e-5 of the zero lag.
  speref.py pds DATA SPE NWIN WLEN LAGS
      Whether the spectrum file SPE (WRITESPE after PDS) equals the
      Hamming lag-windowed periodogram of LAGS lags of that correlation.
  speref.py flat SPE DB       whether the spectrum varies by less than DB dB
  speref.py peak SPE          the bin of the spectrum's largest value and the
                              bin of the ar2 fixture's resonance
  speref.py whiten DATA NEW ORDER
      Whether NEW's samples are DATA's through the prediction-error filter
      of ORDER that the Levinson recursion gives for DATA's
      autocorrelation, in extended precision.
  speref.py component DATA FILE KIND
      Whether FILE holds frequencies 0 .. Nyquist of NumPy's FFT of DATA's
      samples, times DELTA as the program scales it, as KIND: am (amplitude), ph (phase), rl or im.
  speref.py same A B TOL      whether the samples of two files agree within
                              TOL of the largest
  speref.py head FILE FIELD ...   header fields (NPTS as integers, reals %.6g)
  speref.py plotted FRAME.kgf
      The points of the frame's curve (its polylines of more than two
      vertices, joined where they overlap) and the x values of the first and
      last, read off the x axis's tick labels.
"""
import os
import struct
import sys

sys.dont_write_bytecode = True  # imports write nothing into the source tree
import numpy as np
from scipy import signal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import exactref  # noqa: E402
import kebfixture  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plot"))
import kgfcheck  # noqa: E402

A1, A2 = 1.2, -0.8


def read(path):
    data = open(path, "rb").read()
    h = kebfixture.unpack(data)
    n = h["NPTS"]
    return h, np.array(struct.unpack(">%df" % n, data[632:632 + 4 * n]), dtype=np.float64)


def write(path, kind, n, delta, seed):
    rng = np.random.default_rng(seed)
    if kind == "white":
        x = rng.standard_normal(n)
    elif kind == "ar2":
        x = signal.lfilter([1.0], [1.0, -A1, -A2], rng.standard_normal(n + 500))[500:]
    else:
        x = np.arange(1, n + 1) + 10 * np.sin(0.3 * np.arange(n))
    x = x.astype(np.float32)
    kebfixture.write(path, ["KSTNM=ABC", "KCMPNM=BHZ", "NWFID=1", f"DELTA={delta}",
                            "DATA=" + ",".join(repr(float(v)) for v in x)])


def prewhiten(x, order):
    # The filter solves a Toeplitz system of lags: in extended precision
    # (exactref), whatever its conditioning; the filter itself in double.
    a = exactref.levinson(exactref.lags(x, order + 1), order)
    return signal.lfilter(a, [1.0], x)


def correlation(x, delta, nwin, wlen):
    """The circular autocorrelation of nfft values as the program lays it
    out, and nfft."""
    n = len(x)
    ov = 0
    if nwin * wlen > n:
        ov = (nwin * wlen - n) // (nwin - 1)
        if nwin * wlen - ov * (nwin - 1) > n:
            ov += 1
    nfft = 8
    while nfft < 2 * wlen - 1:
        nfft *= 2
    w = signal.get_window("hamming", wlen, fftbins=False)
    w = w * np.sqrt(delta / (nwin * np.sum(w * w)))
    power = np.zeros(nfft)
    for k in range(nwin):
        start = k * (wlen - ov)
        power += np.abs(np.fft.fft(x[start:start + wlen] * w, nfft)) ** 2
    acf = np.fft.ifft(power).real
    acf[0] *= 1.00001
    return acf, nfft


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "write":
        write(args[0], args[1], int(args[2]), float(args[3]), int(args[4]))
    elif cmd in ("cor", "pds"):
        h, x = read(args[0])
        nwin, wlen = int(args[2]), int(args[3])
        order = int(args[4]) if cmd == "cor" and len(args) > 4 else 0
        if order:
            x = prewhiten(x, order)[order:]
        acf, nfft = correlation(x, h["DELTA"], nwin, wlen)
        hc, got = read(args[1])
        if cmd == "cor":
            want = acf[:2 * wlen - 1]
            err = np.max(np.abs(got - want)) / want[0]
            print("cor", "ok" if len(got) == len(want) and err < 1e-5 else "differs %g" % err, "nfft", nfft)
        else:
            lags = int(args[4])
            nspec = 2 * (len(got) - 1)
            half = lags // 2
            win = signal.get_window("hamming", lags, fftbins=False)
            seq = np.zeros(nspec)
            seq[:half + 1] = acf[:half + 1] * win[half:]
            seq[nspec - half:] = acf[nfft - half:] * win[:half]
            want = np.abs(np.fft.fft(seq).real)[:nspec // 2 + 1]
            err = np.max(np.abs(got - want)) / np.max(want)
            print("pds", "ok" if err < 1e-4 else "differs %g" % err)
    elif cmd == "flat":
        _, s = read(args[0])
        db = 10 * np.log10(s.max() / s.min())
        print("flat" if db < float(args[1]) else "varies by %.2f dB" % db)
    elif cmd == "peak":
        h, s = read(args[0])
        resonance = np.arccos(A1 * (A2 - 1) / (4 * A2)) / (2 * np.pi)  # cycles per sample
        nspec = 2 * (len(s) - 1)
        print("peak", int(np.argmax(s)), "resonance", int(round(resonance * nspec)))
    elif cmd == "whiten":
        _, x = read(args[0])
        _, y = read(args[1])
        want = prewhiten(x, int(args[2]))
        err = np.max(np.abs(y - want)) / np.max(np.abs(want))
        print("whiten", "ok" if err < 1e-4 else "differs %g" % err)
    elif cmd == "plotted":
        lines, texts = kgfcheck.ops(args[0])
        points = []
        for line in (l for l in lines if len(l) > 2):
            # Blocks of the curve repeat the last two points of the one before.
            skip = next((k for k in (2, 1) if len(points) >= k and points[-k:] == line[:k]), 0)
            points.extend(line[skip:])
        # Tick labels of the x axis: centred below it, all at one height.
        ticks = [t for t in texts if (t[0], t[1]) == (2, 3)]
        b, a = np.polyfit([float(t[4]) for t in ticks], [t[2] for t in ticks], 1)
        first, last = (round((points[i][0] - a) / b, 3) + 0.0 for i in (0, -1))
        print("points %d from %.3f to %.3f" % (len(points), first, last))
    elif cmd == "component":
        h, x = read(args[0])
        _, got = read(args[1])
        spec = h["DELTA"] * np.fft.fft(x)[:len(x) // 2 + 1]
        want = {"am": np.abs(spec), "ph": np.angle(spec), "rl": spec.real, "im": spec.imag}[args[2]]
        err = np.max(np.abs(got - want)) / np.max(np.abs(want))
        print(args[2], "ok" if len(got) == len(want) and err < 1e-5 else "differs %g" % err)
    elif cmd == "same":
        _, x = read(args[0])
        _, y = read(args[1])
        err = np.max(np.abs(x - y)) / np.max(np.abs(x))
        print("same" if len(x) == len(y) and err < float(args[2]) else "differs %g" % err)
    elif cmd == "head":
        h, _ = read(args[0])
        print(" ".join("%s=%s" % (f, h[f] if isinstance(h[f], int) else "%.6g" % h[f]) for f in args[1:]))


if __name__ == "__main__":
    main()
