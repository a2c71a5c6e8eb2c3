"""RESP files for the tests: a writer of the text form of the response
blockettes, the test's own reader of such files, and the response of a
channel's stages computed with SciPy (freqs_zpk for poles and zeros,
freqz at each stage's input rate), relating output to displacement in
metres."""
import numpy as np
from scipy.signal import freqs_zpk, freqz

TWOPI = 2 * np.pi


def write(path, channels):
    """channels: dicts with sta, net, loc, cha, start, end (None: open),
    stages: list of dicts (n, kind 'A'|'B'|'D'|'F', units, a0, zeros, poles,
    num, den, sym, rate, corr, gain), extra: raw lines added to the epoch."""
    out = []
    for c in channels:
        out += ["#\t\t======== CHANNEL RESPONSE DATA ========",
                "B050F03     Station:     %s" % c["sta"], "B050F16     Network:     %s" % c["net"],
                "B052F03     Location:    %s" % c["loc"], "B052F04     Channel:     %s" % c["cha"],
                "B052F22     Start date:  %s" % c["start"],
                "B052F23     End date:    %s" % (c["end"] or "No Ending Time")]
        for s in c["stages"]:
            n = s["n"]
            if s["kind"] in "AB":
                out += ["B053F03     Transfer function type:                %s" % s["kind"],
                        "B053F04     Stage sequence number:                 %d" % n,
                        "B053F05     Response in units lookup:              %s - in" % s.get("units", "V"),
                        "B053F06     Response out units lookup:             V - Volts",
                        "B053F07     A0 normalization factor:               %r" % s["a0"],
                        "B053F08     Normalization frequency:               1.0",
                        "B053F09     Number of zeroes:                      %d" % len(s["zeros"]),
                        "B053F14     Number of poles:                       %d" % len(s["poles"]),
                        "#\t\tComplex zeroes:", "#\t\t  i  real          imag          real_error    imag_error"]
                out += ["B053F10-13 %4d %r %r 0 0" % (i, z.real, z.imag) for i, z in enumerate(s["zeros"])]
                out += ["#\t\tComplex poles:"]
                out += ["B053F15-18 %4d %r %r 0 0" % (i, p.real, p.imag) for i, p in enumerate(s["poles"])]
            elif s["kind"] == "D":
                out += ["B054F03     Transfer function type:                D",
                        "B054F04     Stage sequence number:                 %d" % n,
                        "B054F05     Response in units lookup:              %s - in" % s.get("units", "COUNTS"),
                        "B054F06     Response out units lookup:             COUNTS - Digital Counts",
                        "B054F07     Number of numerators:                  %d" % len(s["num"]),
                        "B054F10     Number of denominators:                %d" % len(s["den"]),
                        "#\t\tNumerator coefficients:", "#\t\t  i, coefficient,  error"]
                out += ["B054F08-09 %4d %r 0" % (i, v) for i, v in enumerate(s["num"])]
                out += ["B054F11-12 %4d %r 0" % (i, v) for i, v in enumerate(s["den"])]
            elif s["kind"] == "F":
                out += ["B061F03     Stage sequence number:                 %d" % n,
                        "B061F04     Response Name:                         fir",
                        "B061F05     Symmetry Code:                         %s" % s["sym"],
                        "B061F06     Response in units lookup:              %s - in" % s.get("units", "COUNTS"),
                        "B061F07     Response out units lookup:             COUNTS - Digital Counts",
                        "B061F08     Number of Coefficients:                %d" % len(s["num"]),
                        "#\t\ti, FIR Coefficient"]
                out += ["B061F09    %4d %r" % (i, v) for i, v in enumerate(s["num"])]
            if "rate" in s:
                out += ["B057F03     Stage sequence number:                 %d" % n,
                        "B057F04     Input sample rate:                     %r" % s["rate"],
                        "B057F05     Decimation factor:                     1",
                        "B057F06     Decimation offset:                     0",
                        "B057F07     Estimated delay (seconds):             %r" % s.get("corr", 0.0),
                        "B057F08     Correction applied (seconds):          %r" % s.get("corr", 0.0)]
            out += ["B058F03     Stage sequence number:                 %d" % n,
                    "B058F04     Gain:                                  %r" % s.get("gain", 1.0),
                    "B058F05     Frequency of gain:                     1.0 HZ",
                    "B058F06     Number of calibrations:                0"]
        out += c.get("extra", [])
        out += ["B058F03     Stage sequence number:                 0",
                "B058F04     Sensitivity:                           1.234E+09",
                "B058F05     Frequency of sensitivity:              1.0 HZ"]
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def read(path):
    """The channel epochs of a RESP file, in the form write takes."""
    chans, stage = [], None
    for line in open(path):
        if not line.startswith("B"):
            continue
        key, w = line[:7], line.split()
        val = line.split(":", 1)[1].strip() if ":" in line else ""
        if key == "B050F03":
            chans.append({"sta": val, "stages": {}, "end": None})
            continue
        c = chans[-1]
        st = c["stages"].setdefault(stage, {"n": stage}) if stage is not None else None
        if key == "B050F16":
            c["net"] = val
        elif key == "B052F03":
            c["loc"] = val
        elif key == "B052F04":
            c["cha"] = val
        elif key == "B052F22":
            c["start"] = val
        elif key == "B052F23":
            c["end"] = None if val.startswith("No") else val
        elif key in ("B053F03", "B054F03"):
            kind = val[0]
        elif key in ("B053F04", "B054F04", "B061F03", "B057F03", "B058F03"):
            stage = int(val)
            st = c["stages"].setdefault(stage, {"n": stage})
            if key in ("B053F04", "B054F04"):
                st.update(kind=kind, zeros=[], poles=[], num=[], den=[])
            elif key == "B061F03":
                st.update(kind="F", num=[], den=[])
        elif key in ("B053F05", "B054F05", "B061F06"):
            st["units"] = val.split()[0]
        elif key == "B053F07":
            st["a0"] = float(val)
        elif key == "B053F10":
            st["zeros"].append(complex(float(w[2]), float(w[3])))
        elif key == "B053F15":
            st["poles"].append(complex(float(w[2]), float(w[3])))
        elif key == "B054F08":
            st["num"].append(float(w[2]))
        elif key == "B054F11":
            st["den"].append(float(w[2]))
        elif key == "B061F05":
            st["sym"] = val[0]
        elif key == "B061F09" and len(w) >= 3 and w[1].isdigit():
            st["num"].append(float(w[2]))
        elif key == "B057F04":
            st["rate"] = float(val)
        elif key == "B057F08":
            st["corr"] = float(val)
        elif key == "B058F04" and stage != 0:
            st["gain"] = float(val.split()[0])
    for c in chans:
        c["stages"] = [s for n, s in sorted(c["stages"].items()) if n >= 1]
    return chans


def response(stages, f):
    """Output per metre of ground displacement at the frequencies f (Hz)."""
    f = np.asarray(f, float)
    h = np.ones(f.size, complex)
    for s in stages:
        g = s.get("gain", 1.0) * np.ones(f.size, complex)
        if s["kind"] in "AB":
            w = TWOPI * f if s["kind"] == "A" else f
            g = g * freqs_zpk(s["zeros"], s["poles"], s["a0"], worN=w)[1]
        else:
            b = list(s["num"])
            if s["kind"] == "F" and s.get("sym") == "B":
                b = b + b[-2::-1]
            elif s["kind"] == "F" and s.get("sym") == "C":
                b = b + b[::-1]
            if b or s.get("den"):
                g = g * freqz(b or [1.0], s.get("den") or [1.0], worN=f, fs=s["rate"])[1]
        g = g * np.exp(1j * TWOPI * f * s.get("corr", 0.0))
        h = h * g
    units = stages[0]["units"].upper()
    length, _, per = units.partition("/")
    h = h / {"M": 1.0, "CM": 1e-2, "MM": 1e-3, "NM": 1e-9}[length]
    power = {"": 0, "S": 1, "S**2": 2}[per]
    return h * (1j * TWOPI * f) ** power


def deconvolve(x, dt, h_of_f):
    """FROM the response TO NONE, as TRANSFER does it: nanometres."""
    nfft = 1
    while nfft < len(x):
        nfft *= 2
    f = np.fft.rfftfreq(nfft, dt)
    h = h_of_f(f)
    d = h.real ** 2 + h.imag ** 2
    inv = np.where(d > 2.0 ** -126, np.conj(h) / np.where(d > 0, d, 1), 0)
    return np.fft.irfft(np.fft.rfft(x, nfft) * inv, nfft)[:len(x)] * 1e9
