"""Synthetic coda records, parameter files and the KEB file reader the CODA
checks share.

    write_trace(path, samples, delta, dist, begin=0.0, station="ABC", wfid=1)
    read_trace(path)                 -> (header dict, component 1, component 2 or None)
    synthetic(seed, npts, delta)     -> decaying noise after a quiet start:
                                        log10 amplitude 3 - log10(t) - 0.002 t
                                        from 40 s on, 1 before
    parameter_file(path, bands, **globals_)
                                     one freq line per band (low, high, {key: value})
    run(keb, aux, workdir, lines, env=None) -> (stdout, stderr) of one run
"""
import os
import struct
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import kebfixture  # noqa: E402

QUIET = 40.0


def write_trace(path, samples, delta, dist, begin=0.0, station="ABC", wfid=1):
    h = kebfixture.fresh()
    values = [float(v) for v in np.asarray(samples, dtype=np.float32)]
    h.update(DELTA=delta, B=begin, NPTS=len(values), DIST=dist, KSTNM=station, KCMPNM="BHZ", NWFID=wfid)
    h["E"] = kebfixture.f32(begin + delta * (len(values) - 1))
    h["DEPMIN"], h["DEPMAX"], h["DEPMEN"] = kebfixture.extrema(values)
    with open(path, "wb") as f:
        f.write(kebfixture.pack(h, [values]))


def read_trace(path):
    with open(path, "rb") as f:
        data = f.read()
    h = kebfixture.unpack(data)
    n = h["NPTS"]
    y = np.frombuffer(data, dtype=">f4", count=n, offset=632).astype(np.float64)
    x = None
    if len(data) >= 632 + 8 * n and n > 0:
        x = np.frombuffer(data, dtype=">f4", count=n, offset=632 + 4 * n).astype(np.float64)
    return h, y, x


def synthetic(seed, npts, delta):
    rng = np.random.default_rng(seed)
    t = np.arange(npts) * delta
    lapse = np.maximum(t, 21.0)
    amplitude = np.where(t < QUIET, 1.0, 10.0 ** (3.0 - np.log10(lapse) - 0.002 * lapse))
    return (rng.standard_normal(npts) * amplitude).astype(np.float32)


def parameter_file(path, bands, **globals_):
    lines = ["%s %s" % (k, v) for k, v in globals_.items()]
    for low, high, keys in bands:
        lines.append("freq %g %g" % (low, high))
        lines += ["%s %s" % (k, v) for k, v in keys.items()]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def run(keb, aux, workdir, lines, env=None):
    e = dict(os.environ, KEBAUX=aux, KEBGRAPHICSDEVICE="kgf")
    e.update(env or {})
    p = subprocess.run([keb], input="\n".join(lines) + "\nquit\n", capture_output=True, text=True, cwd=workdir,
                       env=e, timeout=300)
    return p.stdout, p.stderr
