#!/usr/bin/python3
"""Write DECIMATE's anti-alias filters kebaux/fir/dec2 ... dec7.

Each is a symmetric FIR filter in KEB's coefficient-file format: a
Kaiser-windowed ideal low-pass (windowed sinc) for decimation by M, with its
cut-off in the middle of the transition band from 0.8 to 1.0 times the new
Nyquist frequency 0.5/M (in cycles per input sample), scaled to unit gain at
0 Hz. Kaiser's formulas give the window for 66 dB of stop-band attenuation,
which keeps the pass band flat within 0.1 dB up to 0.8 of the new Nyquist
frequency and the response at least 60 dB down from the new Nyquist
frequency on; the script checks both on a fine frequency grid and stops if
either fails. The file holds the centre tap and the taps at offsets 1 ..
n-1 (at most 255 values).

    tools/firdec.py [DIRECTORY]      (default: kebaux/fir)
"""
import math
import os
import sys

import numpy as np

ATTEN_DB = 66.0


def design(m):
    passband, stopband = 0.8 * 0.5 / m, 0.5 / m
    width = stopband - passband
    beta = 0.1102 * (ATTEN_DB - 8.7)
    length = int(math.ceil((ATTEN_DB - 7.95) / (14.36 * width))) + 1
    if length % 2 == 0:
        length += 1
    half = (length - 1) // 2
    k = np.arange(-half, half + 1)
    cutoff = (passband + stopband) / 2
    taps = 2 * cutoff * np.sinc(2 * cutoff * k) * np.kaiser(length, beta)
    taps /= taps.sum()
    return taps[half:], passband, stopband


def response(half_taps, f):
    k = np.arange(1, len(half_taps))
    return half_taps[0] + 2 * np.cos(2 * np.pi * np.outer(f, k)) @ half_taps[1:]


def check(m, half_taps, passband, stopband):
    if len(half_taps) > 255:
        sys.exit(f"dec{m}: {len(half_taps)} coefficients")
    f = np.linspace(0, passband, 2000)
    ripple = np.max(np.abs(20 * np.log10(np.abs(response(half_taps, f)))))
    f = np.linspace(stopband, 0.5, 20000)
    stop = np.max(20 * np.log10(np.abs(response(half_taps, f)) + 1e-300))
    if ripple > 0.1 or stop > -60.0:
        sys.exit(f"dec{m}: pass-band ripple {ripple:.3f} dB, stop band {stop:.1f} dB")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "kebaux", "fir")
    os.makedirs(out, exist_ok=True)
    for m in range(2, 8):
        half_taps, passband, stopband = design(m)
        check(m, half_taps, passband, stopband)
        lines = [f"FIR-FILT decimation by {m}: Kaiser-windowed sinc, cut-off {0.45 / m:.6f}",
                 f" 1.0 {len(half_taps)}"]
        for i in range(0, len(half_taps), 4):
            lines.append(" ".join(f"{v: .9e}" for v in half_taps[i:i + 4]))
        with open(os.path.join(out, f"dec{m}"), "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
