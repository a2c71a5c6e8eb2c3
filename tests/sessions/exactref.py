"""References in extended precision for the tests whose reference solves
or inverts a Toeplitz matrix of autocorrelation lags: prediction-error
filters (Levinson, PREWHITEN, WIENER), MEM and MLM.

On an offset the lags differ from one another far below a rounding of lag
0, and the Toeplitz matrix of 25 lags at an offset of 8e6 has a condition
number near 1e13: solved or inverted in double, the reference itself is off
by several single-precision roundings, by an amount that depends on the
BLAS and LAPACK NumPy happens to load. Here the lags are sums correctly
rounded to double (math.fsum, the products exact for samples that are
floats), and they go (taken exactly) through the recursion, the solution,
the inverse's diagonal sums and the spectrum's cosine sums in mpmath at 40
significant digits, of which the conditioning may cost 13; each value is
rounded to double once. Nothing here depends on BLAS or LAPACK.
"""
import math

import mpmath
import numpy as np

mpmath.mp.dps = 40

_turns = {}


def _cossin(nspec):
    """cos and sin of 2 pi k / nspec for k < nspec."""
    if nspec not in _turns:
        step = 2 * mpmath.pi / nspec
        _turns[nspec] = ([mpmath.cos(step * k) for k in range(nspec)],
                         [mpmath.sin(step * k) for k in range(nspec)])
    return _turns[nspec]


def _lags(acf, m):
    return [mpmath.mpf(float(v)) for v in acf[:m]]


def lags(x, count):
    """Lags 0 .. count-1 of the autocorrelation sum_j x[j] x[j+k] of x,
    each sum correctly rounded to double."""
    x = [float(v) for v in x]
    n = len(x)
    return np.array([math.fsum(x[j] * x[j + k] for j in range(n - k)) for k in range(count)])


def levinson(r, order):
    """The prediction-error filter [1, a_1 .. a_order] whose a solve the
    Toeplitz system of lags 0 .. order-1 against -lags 1 .. order (the
    Levinson recursion), rounded to double."""
    return _recursion(r, order)[0]


def errorpower(r, order):
    """The prediction error power of that filter, sum r_k a_k, rounded to
    double."""
    return _recursion(r, order)[1]


def _recursion(r, order):
    r = _lags(r, order + 1)
    a = [mpmath.mpf(1)]
    power = r[0]
    for k in range(1, order + 1):
        reflection = -mpmath.fdot(a, r[k:0:-1]) / power
        a = [a[j] + reflection * (a[k - j] if k - j < len(a) else 0) for j in range(k)] + [reflection]
        power *= 1 - reflection * reflection
    return np.array([float(v) for v in a]), float(power)


def mem(acf, m, nspec, count):
    """Bins 0 .. count-1 of the all-pole spectrum of order m - 1:
    P / |A(k)|^2, A the prediction-error filter that solves the Toeplitz
    system of lags 0 .. m-2 against lags 1 .. m-1, P its power."""
    r = _lags(acf, m)
    t = mpmath.matrix(m - 1, m - 1)
    for i in range(m - 1):
        for j in range(m - 1):
            t[i, j] = r[abs(i - j)]
    rhs = mpmath.matrix([-v for v in r[1:m]])
    a = [mpmath.mpf(1)] + list(mpmath.lu_solve(t, rhs))
    power = mpmath.fdot(r, a)
    c, s = _cossin(nspec)
    out = np.empty(count)
    for k in range(count):
        re = mpmath.fdot(a, [c[j * k % nspec] for j in range(m)])
        im = mpmath.fdot(a, [s[j * k % nspec] for j in range(m)])
        out[k] = float(power / (re * re + im * im))
    return out


def mlm(acf, m, nspec, count):
    """Bins 0 .. count-1 of the maximum-likelihood spectrum of m lags:
    m / (q_0 + 2 sum q_d cos(2 pi d k / nspec)), q_d the sum of diagonal d
    of the inverse Toeplitz matrix."""
    r = _lags(acf, m)
    t = mpmath.matrix(m, m)
    for i in range(m):
        for j in range(m):
            t[i, j] = r[abs(i - j)]
    inv = mpmath.inverse(t)
    q = [mpmath.fsum(inv[i, i + d] for i in range(m - d)) for d in range(m)]
    c, _ = _cossin(nspec)
    out = np.empty(count)
    for k in range(count):
        den = q[0] + 2 * mpmath.fdot(q[1:], [c[d * k % nspec] for d in range(1, m)])
        out[k] = float(m / den)
    return out
