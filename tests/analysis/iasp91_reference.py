#!/usr/bin/env python3
"""Independent travel times of the iasp91 model for the tests.

    iasp91_reference.py MODEL.tsv WAVE DEPTH DIST...

For each distance (degrees) prints the time in seconds of the ray of the
given wave (P or S) from a source at DEPTH km that turns in the mantle
below 120 km: the ray integrals

    X(p) = int p / (r sqrt(eta^2 - p^2)) dr,  T(p) = int eta^2 / (r sqrt(eta^2 - p^2)) dr

(eta = r / v) over both legs, by SciPy quadrature of the model's velocity
polynomials shell by shell, with p solved for the distance. No tables, no
tau interpolation.
"""
import math
import warnings
import sys

from scipy import integrate, optimize

R = 6371.0


def shells(path):
    out = []
    for line in open(path):
        if line.startswith("#") or not line.strip():
            continue
        v = [float(x) for x in line.split()]
        out.append((v[0], v[1], v[2:6], v[6:10]))
    return sorted(out, key=lambda s: -s[1])


def main():
    # Evaluations at the very ends of the bracket meet the turning-point
    # singularity head on; the solution itself is well inside.
    warnings.simplefilter("ignore", integrate.IntegrationWarning)
    model = shells(sys.argv[1])
    wave = sys.argv[2]
    depth = max(float(sys.argv[3]), 0.011)
    dists = [float(x) for x in sys.argv[4:]]
    rs = R - depth

    def vel(shell, r):
        c = shell[2] if wave == "P" else shell[3]
        x = r / R
        return c[0] + x * (c[1] + x * (c[2] + x * c[3]))

    def eta(shell, r):
        return r / vel(shell, r)

    mantle = [s for s in model if s[0] >= 3482.0]

    def turning(p):
        for s in mantle:
            rb, rt = s[0], s[1]
            if eta(s, rt) <= p:
                return rt, None
            if eta(s, rb) <= p:
                return optimize.brentq(lambda r: eta(s, r) - p, rb, rt, xtol=1e-12), s
        raise ValueError("no turning point")

    def leg(p, rtop, kind):
        # One leg from the turning radius up to rtop, shell by shell; near
        # the turning point r = rt + u^2 removes the square-root singularity.
        rt, _ = turning(p)
        total = 0.0
        for s in mantle:
            lo, hi = max(s[0], rt), min(s[1], rtop)
            if hi <= lo:
                continue

            def f(u):
                r = lo + u * u
                e = eta(s, r)
                q = math.sqrt(max(e * e - p * p, 1e-300))
                g = p if kind == "x" else e * e
                return g / (r * q) * 2.0 * u

            total += integrate.quad(f, 0.0, math.sqrt(hi - lo), epsabs=1e-11, epsrel=1e-11, limit=200)[0]
        return total

    def xof(p):
        return leg(p, R, "x") + leg(p, rs, "x")

    def tof(p):
        return leg(p, R, "t") + leg(p, rs, "t")

    cmb = [s for s in mantle if s[0] == 3482.0][0]
    plo = eta(cmb, 3482.0) * (1 + 1e-9)
    phi = min(eta(s, s[0]) for s in mantle if s[0] >= 5611.0)
    src = [s for s in mantle if s[0] < rs <= s[1]][0]
    phi = min(phi, eta(src, rs))
    for d in dists:
        target = math.radians(d)
        p = optimize.brentq(lambda q: xof(q) - target, plo, phi * (1 - 1e-9), xtol=1e-10)
        print("%.4f" % tof(p))


if __name__ == "__main__":
    main()
