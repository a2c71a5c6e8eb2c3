#!/usr/bin/env python3
"""CODA through the program against an independent computation with NumPy
and SciPy, on synthetic coda records (decaying noise after a quiet start).

    check_coda.py KEB KEBAUX

- Envelopes: scipy.signal.butter(2, band, 'bandpass', output='sos') applied
  forward then backward without padding, the magnitude of
  scipy.signal.hilbert, log10 (the mean of two components' logs with two
  files), one sample per second, the last 5 dropped, the 21-point running
  mean in place; equal within 0.02 away from the first and last 10 s.
- Fits: each band's amplitude (from its fit trace) within 0.02 of
  scipy.optimize.minimize (Nelder-Mead) of the same misfit from the same
  start simplex.
- Result table: Mw from the printed moment; mb, energies and stress
  recomputed from the log moments of the spectrum file left in memory
  (written with WRITE) within 1e-4 relative; rejected bands with Mo 0.00
  and their mark; one spectrum-file line per accepted band; NPTS of the
  spectrum file the number of accepted bands; CALIBRATE's headers.
"""
import math
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

sys.dont_write_bytecode = True  # nothing written into the source tree
from scipy import optimize, signal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import codafixture as cf  # noqa: E402

KEB, AUX = sys.argv[1], sys.argv[2]
DELTA, NPTS, DIST = 0.05, 8000, 100.0
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def smooth(y, h):
    y = y.copy()
    for i in range(h, len(y) - h):
        y[i] = np.mean(y[i - h:i + h + 1])
    return y


def log_envelope(x, low, high):
    sos = signal.butter(2, [low, high], "bandpass", fs=1.0 / DELTA, output="sos")
    y = signal.sosfilt(sos, x.astype(np.float64))
    y = signal.sosfilt(sos, y[::-1])[::-1]
    return np.log10(np.abs(signal.hilbert(y)))


def reference_envelope(traces, low, high):
    logs = np.mean([log_envelope(x, low, high) for x in traces], axis=0)
    step = int(round(1.0 / DELTA))
    m = int(NPTS * DELTA)
    resampled = logs[::step][:m - 1]
    return smooth(resampled[:len(resampled) - 5], 10)


def model(keys, lapse_count=4980):
    t = 20.0 + np.arange(1, lapse_count + 1)
    d = min(DIST, keys.get("dist_critical", 350.0))
    b = keys["b0"] + d * keys.get("b_slope", 0.0)
    return 1.0 - keys.get("gamma", 1.0) * np.log10(t) + b * t + keys.get("dist_order1", 0.0) * DIST \
        + keys.get("dist_order2", 0.0) * DIST ** 2


def misfit_factory(env, mod, i0, nmin):
    room = len(env) - i0

    def misfit(x):
        n = int(math.trunc(x[1])) if np.isfinite(x[1]) else 0
        penalty = 0.0
        if n < nmin:
            n, penalty = nmin + 10, 1000.0
        if n > room:
            n, penalty = max(room - 100, nmin), 1000.0
        if n >= 5000:
            n, penalty = 4900, 1000.0
        n = min(n, 4980, room)
        d = mod[:n] + x[0] - env[i0:i0 + n]
        return math.sqrt(penalty + float(np.dot(d, d))) / n ** 1.4
    return misfit


BASE = {"b0": -0.002, "gamma": 1.0, "vel0": 20, "min_length": 50, "max_residual": 0.5, "minimum_snr": -10}
BANDS = [(1, 2, dict(BASE, moment_correction=18.0, mb_weight=1)),
         (2, 3, dict(BASE, moment_correction=18.4, mb_weight=2)),
         (3, 4, dict(BASE, moment_correction=18.7)),
         (4, 6, dict(BASE, moment_correction=19.0)),
         (6, 8, dict(BASE, moment_correction=19.2, max_residual=1e-6)),
         (8, 9.5, dict(BASE, moment_correction=19.3, minimum_snr=99))]


def check_envelopes_and_fits(work, traces, names):
    cf.parameter_file(os.path.join(work, "test.input"), BANDS[:3], Mb_scale=1.0, Mb_constant=-15)
    out, err = cf.run(KEB, AUX, work, ["read " + " ".join(names), "coda"])
    check("begin=0.000000 delta=0.050000 dist=100.000000 ID=coda" in err, "start line: %r" % err)
    for low, high, keys in BANDS[:3]:
        h, env, _ = cf.read_trace(os.path.join(work, "coda.env_%.2f-%.2f" % (low, high)))
        ref = reference_envelope(traces, low, high)
        check(h["NPTS"] == len(ref) == int(NPTS * DELTA) - 6, "envelope length %d, reference %d" % (h["NPTS"], len(ref)))
        check(h["DELTA"] == 1.0 and h["B"] == 0.0, "envelope sampling")
        worst = float(np.max(np.abs(env[10:-10] - ref[10:-10])))
        check(worst < 0.02, "%s envelope %g-%g Hz within 0.02 of SciPy: %g" % (len(traces), low, high, worst))

        # The fit from the same start with SciPy's Nelder-Mead.
        start = keys["vel0"] + 20.0
        i0 = int(start)
        mod = model(keys)
        a0 = env[i0] - np.float32(mod[200])
        simplex = np.array([[a0 + 0.3, 200.0], [a0, 225.0], [a0, 200.0]])
        res = optimize.minimize(misfit_factory(env, mod, i0, int(keys["min_length"])), simplex[2],
                                method="Nelder-Mead", options={"initial_simplex": simplex, "xatol": 1e-4,
                                                               "fatol": 1e-7, "maxiter": 4000})
        fh, fit, _ = cf.read_trace(os.path.join(work, "coda.GFfit-%.2f_%.2f" % (low, high)))
        check(abs(fh["B"] - start) < 1e-4, "fit trace starts at the window start: %g" % fh["B"])
        amplitude = float(np.mean(fit - mod[:fh["NPTS"]]))
        check(abs(amplitude - res.x[0]) < 0.02,
              "%g-%g Hz amplitude %.4f within 0.02 of Nelder-Mead %.4f" % (low, high, amplitude, res.x[0]))
        row = [l for l in out.splitlines() if l.startswith(" A     %.2f" % ((low + high) / 2))]
        check(len(row) == 1 and abs(float(row[0].split()[2]) - amplitude) < 0.006,
              "table CodaAmp of %g-%g Hz: %r" % (low, high, row))


def check_table(work, trace):
    cf.write_trace(os.path.join(work, "z.keb"), trace, DELTA, DIST)
    cf.parameter_file(os.path.join(work, "ev.par"), BANDS, Mb_scale=0.9, Mb_constant=-14.5)
    out, err = cf.run(KEB, AUX, work, ["read z.keb", "coda file ev.par id ev", "write spec.keb"])
    lines = out.splitlines()
    k = lines.index(next(l for l in lines if l.endswith("Stat   Freq     CodaAmp     Mo      Resid        win    SNR")))
    rows = lines[k + 1:k + 1 + len(BANDS)]
    row = re.compile(r"^ ([APD])     (\d+\.\d\d)     (-?\d+\.\d\d)     (\d+\.\d\d)    (\S+?)([* ])    +(\d+)  +(-?\d+\.\d\d)([* ])$")
    parsed = [row.match(r) for r in rows]
    check(all(parsed), "rows in the table's format: %r" % rows)
    if not all(parsed):
        return
    marks = [(p.group(4), p.group(6), p.group(9)) for p in parsed]
    check(marks[4] == ("0.00", "*", " ") and marks[5] == ("0.00", " ", "*"),
          "rejected bands: Mo 0.00 and the mark of the failed test: %r" % marks[4:])
    check(all(m[0] != "0.00" for m in marks[:4]), "bands 1 to 4 accepted: %r" % marks)

    h, lm, fx = cf.read_trace(os.path.join(work, "spec.keb"))
    check(h["NPTS"] == 4 and h["IFTYPE"] == 4 and h["LEVEN"] == 0, "spectrum file in memory: NPTS 4, IXY, uneven")
    centres = np.array([(lo + hi) / 2 for lo, hi, _ in BANDS])
    check(np.allclose(fx, centres[:4]), "spectrum x: the centre frequencies")
    with open(os.path.join(work, "ev.spec")) as f:
        spec = f.read().splitlines()
    check(spec == [" %.2f     %.2f " % (c, v) for c, v in zip(centres[:4], lm)], "ev.spec lines: %r" % spec)

    moment = float(re.search(r"Moment= (\S+), Mw= (\S+) ", out).group(1))
    mw = float(re.search(r"Mw= (\S+) ", out).group(1))
    check(abs(moment - np.mean(lm)) < 2e-6, "moment the mean of bands 1 to 4: %g" % moment)
    check(abs(mw - (moment * 0.66666 - 10.7)) < 2e-6, "Mw = log moment x 0.66666 - 10.7: %g" % mw)
    weights = np.array([1.0, 2.0])
    mb = float(re.search(r"Mb= (\S+) ", out).group(1))
    mb_ref = np.mean(weights * lm[:2]) * 0.9 - 14.5
    check(abs(mb - mb_ref) <= 1e-4 * abs(mb_ref), "mb %g, recomputed %g" % (mb, mb_ref))

    allm = np.concatenate([lm, [0.0, 0.0]])
    k29 = math.sqrt(4.45e29)
    w = 2 * 3.141592654 * centres
    S = (10.0 ** allm / k29 * w) ** 2
    observed = sum((S[i] + S[i + 1]) * (w[i + 1] - w[i]) / 2 for i in range(len(S) - 1))
    low = w[0] * (10.0 ** np.mean(lm) * w[0] / k29) ** 2 / 3
    high = S[3] * w[3]
    total = (low + observed + high) * 1.07
    stress = 2 * 330000 * total / 10.0 ** np.mean(lm)
    got = [float(v) for v in re.search(r"Total Energy= (\S+) dyne-cm\nEnergies: Observed= (\S+) High= (\S+) "
                                       r"Low=(\S+) \nStress Drop= (\S+) bars", out).groups()]
    for name, value, ref in zip(["total", "observed", "high", "low", "stress"], got,
                                [total, observed, high, low, stress]):
        check(abs(value - ref) <= 1e-4 * abs(ref), "%s energy %g, recomputed %g" % (name, value, ref))
    with open(os.path.join(work, "ev.out")) as f:
        text = f.read()
    check(text.startswith("Stat ") and "Log Moment= %f, Mw= %f \n" % (moment, mw) in text,
          "ev.out holds the table with its moment line")

    # CALIBRATE: the file's header with a leading blank, two more columns.
    out, _ = cf.run(KEB, AUX, work, ["read z.keb", "coda file ev.par id cal calibrate"])
    check(any(l.endswith("> Stat   Freq     CodaAmp     Mo      Resid        win    SNR   b0  gamma")
              for l in out.splitlines()), "CALIBRATE header")
    with open(os.path.join(work, "cal.out")) as f:
        check(f.readline() == " Stat   Freq     CodaAmp     Mo      Resid        win    SNR   b0  gamma\n",
              "CALIBRATE file header with a leading blank")
        check(len(f.readline().split()) == 9, "CALIBRATE rows carry b0 and gamma")


def check_one_band(work, trace):
    # One accepted band: the moment spectrum is one point, drawn as one
    # symbol at its centre frequency (the frame read back, then rendered).
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plot"))
    import kgfcheck
    cf.write_trace(os.path.join(work, "z.keb"), trace, DELTA, DIST)
    cf.parameter_file(os.path.join(work, "one.par"), BANDS[:1])
    out, err = cf.run(KEB, AUX, work, ["setdevice kgf", "gtext hardware", "read z.keb", "coda file one.par id one"])
    kgfs = sorted(f for f in os.listdir(work) if f.endswith(".kgf"))
    check(len(kgfs) == 1, "one band: one moment-spectrum frame: %r %r" % (kgfs, (out + err)[-300:]))
    if len(kgfs) != 1:
        return
    lines, _ = kgfcheck.ops(os.path.join(work, kgfs[0]))
    slanted = [p for l in lines for a, b in zip(l, l[1:]) if a[0] != b[0] and a[1] != b[1] for p in (a, b)]
    xs, ys = [p[0] for p in slanted], [p[1] for p in slanted]
    check(slanted and max(xs) - min(xs) < 1000 and max(ys) - min(ys) < 1000,
          "one band: one symbol drawn: %r" % ((min(xs), max(xs), min(ys), max(ys)) if slanted else None,))
    kgftops = os.path.join(os.path.dirname(KEB), "kgftops")
    ps, png = os.path.join(work, "one.ps"), os.path.join(work, "one.png")
    r1 = subprocess.run([kgftops, os.path.join(work, kgfs[0]), ps], capture_output=True,
                        env=dict(os.environ, KEBAUX=AUX))
    r2 = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r20", "-o", png, ps],
                        capture_output=True)
    check(r1.returncode == 0 and r2.returncode == 0 and os.path.getsize(png) > 0,
          "one band: the spectrum through kgftops and Ghostscript")


def main():
    with tempfile.TemporaryDirectory() as work:
        z = cf.synthetic(1, NPTS, DELTA)
        n = cf.synthetic(2, NPTS, DELTA)
        cf.write_trace(os.path.join(work, "z.keb"), z, DELTA, DIST, station="ABC", wfid=1)
        cf.write_trace(os.path.join(work, "n.keb"), n, DELTA, DIST, station="ABC", wfid=2)
        check_envelopes_and_fits(work, [z], ["z.keb"])
        check_envelopes_and_fits(work, [z, n], ["z.keb", "n.keb"])
    with tempfile.TemporaryDirectory() as work:
        check_table(work, cf.synthetic(3, NPTS, DELTA))
    with tempfile.TemporaryDirectory() as work:
        check_one_band(work, cf.synthetic(3, NPTS, DELTA))
    print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
