#!/usr/bin/python3
"""Write the table of Bessel low-pass prototype poles, src/signal/bessel_roots.inc.

The poles of an order-n Bessel filter are the roots of the reverse Bessel
polynomial theta_n(s) = sum_k (2n-k)! / (2^(n-k) k! (n-k)!) s^k. KEB scales
them so that the amplitude response is 1/sqrt(2) at 1 rad/s (the -3 dB corner
at the cutoff), the normalisation of its published table for orders 1 to 8.
Orders 1 to 8 keep the published values; the script recomputes them and
stops if any differs by more than 1e-5, then adds orders 9 and 10 from the
polynomials. One entry per conjugate pair (the member with positive
imaginary part), pairs from the one nearest the imaginary axis outwards, the
real pole of an odd order last.

    tools/besselroots.py [OUTPUT]     (default: src/signal/bessel_roots.inc)
"""
import math
import os
import sys

import numpy as np

# The published table, orders 1 to 8: (real, imaginary) per entry.
PUBLISHED = {
    1: [(-1.0, 0.0)],
    2: [(-1.1016013, 0.6360098)],
    3: [(-1.0474091, 0.9992645), (-1.3226758, 0.0)],
    4: [(-0.9952088, 1.2571058), (-1.3700679, 0.4102497)],
    5: [(-0.9576766, 1.4711244), (-1.3808774, 0.7179096), (-1.502316, 0.0)],
    6: [(-0.9306565, 1.6618633), (-1.3818581, 0.9714719), (-1.5714904, 0.3208964)],
    7: [(-0.9098678, 1.8364514), (-1.3789032, 1.1915667), (-1.6120388, 0.5892445),
        (-1.6843682, 0.0)],
    8: [(-0.892871, 1.9983286), (-1.3738431, 1.3883585), (-1.6369417, 0.8227968),
        (-1.7574108, 0.2728679)],
}


def reverse_bessel(n):
    """Coefficients of theta_n, highest power first."""
    c = [math.factorial(2 * n - k) // (2 ** (n - k) * math.factorial(k) * math.factorial(n - k))
         for k in range(n + 1)]
    return [float(v) for v in reversed(c)]


def polished_roots(coef):
    """Roots of the polynomial, each refined by Newton steps on the polynomial."""
    p = np.poly1d(coef)
    dp = p.deriv()
    roots = []
    for r in np.roots(coef):
        for _ in range(20):
            r = r - p(r) / dp(r)
        roots.append(complex(r))
    return roots


def magnitude_normalised(n):
    coef = reverse_bessel(n)
    p = np.poly1d(coef)
    h0 = abs(p(0))

    def excess(w):  # |H(iw)|^2 - 1/2 with H = theta(0) / theta(s)
        return (h0 / abs(p(1j * w))) ** 2 - 0.5

    lo, hi = 1e-3, 1e3
    for _ in range(200):  # bisection on a monotone response
        mid = math.sqrt(lo * hi)
        if excess(mid) > 0:
            lo = mid
        else:
            hi = mid
    corner = math.sqrt(lo * hi)
    roots = [r / corner for r in polished_roots(coef)]
    pairs = sorted((r for r in roots if r.imag > 1e-9), key=lambda r: -r.real)
    real = [r for r in roots if abs(r.imag) <= 1e-9]
    return [(r.real, r.imag) for r in pairs] + [(r.real, 0.0) for r in real]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "src", "signal", "bessel_roots.inc")
    table = {}
    for n in range(1, 11):
        computed = magnitude_normalised(n)
        if n in PUBLISHED:
            for (a, b), (c, d) in zip(PUBLISHED[n], computed):
                if abs(a - c) > 1e-5 or abs(b - d) > 1e-5:
                    sys.exit(f"order {n}: published ({a}, {b}) differs from computed ({c}, {d})")
            table[n] = PUBLISHED[n]
        else:
            table[n] = [(round(a, 7), round(b, 7)) for a, b in computed]
    lines = ["// Written by tools/besselroots.py; do not edit.",
             "// Bessel prototype poles of orders 1 to 10, cutoff (-3 dB) at 1 rad/s:",
             "// {order, real part, imaginary part}, one entry per pair or real pole."]
    for n in range(1, 11):
        for a, b in table[n]:
            lines.append(f"{{{n}, {a!r}, {b!r}}},")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
