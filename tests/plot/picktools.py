"""Fixtures and independent references for the picking tests.

  traces(prefix="")   writes ev.keb (seeded Gaussian noise, sigma 0.05, and from
                      t0 = 10 s a 5 Hz wavelet of amplitude 2.5 decaying over 3 s,
                      100 Hz, 3000 samples), mirror.keb (its negative) and
                      sine.keb (a steady 1 Hz sine): stations EVS, MIR, SIN
  load(name)          (header, samples) of a KEB file
  card(h)             the HYPO phase card APK writes for a picked header, formed
                      with Python's % formatting from the header fields
  apf_line(...)       one line of the alphanumeric pick file, with its empty line

Every number is formed here from the headers alone, never taken from the
program's output.
"""
import datetime
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import kebfixture  # noqa: E402

T0 = 10.0
REFERENCE = ["NZYEAR=2024", "NZJDAY=60", "NZHOUR=23", "NZMIN=59", "NZSEC=50", "NZMSEC=250"]


def f32(x):
    return float(np.float32(x))


def write(name, data, fields):
    kebfixture.write(name, fields + ["DATA=" + ",".join(repr(float(v)) for v in data)])


def event(n=3000):
    rng = np.random.default_rng(7)
    t = np.arange(n) * 0.01
    tt = np.clip(t - T0, 0, None)
    sig = np.where(t >= T0, 2.5 * np.exp(-tt / 3.0) * np.sin(2 * np.pi * 5 * tt), 0.0)
    return (0.05 * rng.standard_normal(n) + sig).astype(np.float32)


def traces(reference=True, prefix=""):
    common = ["DELTA=0.01", "B=0", "KCMPNM=BHZ", "KEVNM=QUAKE ONE", "CMPAZ=0", "CMPINC=0"]
    if reference:
        common += REFERENCE
    ev = event()
    t = np.arange(len(ev)) * 0.01
    write(prefix + "ev.keb", ev, common + ["KSTNM=EVS", "NWFID=1"])
    write(prefix + "mirror.keb", -ev, common + ["KSTNM=MIR", "NWFID=2"])
    write(prefix + "sine.keb", np.sin(2 * np.pi * t).astype(np.float32), common + ["KSTNM=SIN", "NWFID=3"])


def load(name):
    data = open(name, "rb").read()
    h = kebfixture.unpack(data)
    return h, np.frombuffer(data[632:632 + 4 * h["NPTS"]], ">f4").astype(np.float32)


def pick_time(h, seconds):
    """Reference date and time plus seconds (a float32 header time), as
    (year, day of year, hour, minute, whole seconds, milliseconds)."""
    s = float(np.float32(seconds))
    whole = int(s) if s >= 0 else -int(-s)
    ms = int((s - whole) * 1000.0)
    total_ms = (((h["NZHOUR"] * 60 + h["NZMIN"]) * 60 + h["NZSEC"] + whole) * 1000 + h["NZMSEC"] + ms)
    days, rest = divmod(total_ms, 86400000)
    year, doy = h["NZYEAR"], h["NZJDAY"] + days
    while doy > (366 if year % 4 == 0 and (year % 100 or year % 400 == 0) else 365):
        doy -= 366 if year % 4 == 0 and (year % 100 or year % 400 == 0) else 365
        year += 1
    hour, rest = divmod(rest, 3600000)
    minute, rest = divmod(rest, 60000)
    return year, doy, hour, minute, rest // 1000, rest % 1000


def card(h):
    year, doy, hour, minute, sec, ms = pick_time(h, h["A"])
    date = datetime.date(year, 1, 1) + datetime.timedelta(days=doy - 1)
    psec = f32(sec + ms * 0.001)
    dur = ""
    if h["F"] != -12345.0:
        dur = ("%5.1f" % f32(np.float32(h["F"]) - np.float32(h["A"]))).strip()
    # An onset without a description (KA undefined) leaves the card's
    # descriptor blank.
    desc = "" if h["KA"].strip() == "-12345" else h["KA"][:8]
    return ("%.4s%-4.4s %2d%2d%2d%2d%2d%5.2f       %.5s%.4s   %.4s%.3s                    %.5s"
            % (h["KSTNM"][:8], desc, year % 100, date.month, date.day, hour, minute, psec,
               " " * 5, " " * 8, " " * 8, " " * 8, dur.ljust(5)))


def apf_line(h, filename, ident, t, amp, source, qual, standard=True, tail=None):
    """A pick line as the alphanumeric pick file holds it: the main part by
    the layout (B, C with a defined reference; D, E without), the tail and
    the empty line after it. tail is None for a plain line, or the
    (dt, amp2) pair of a PTP line."""
    ident, source, qual = ident.ljust(8), source.ljust(8), qual.ljust(8)
    dated = h["NZYEAR"] != -12345
    if dated:
        year, doy, hour, minute, sec, ms = pick_time(h, t)
        secs = f32(sec + ms * 0.001)
    if standard and dated:
        main = ("%16s%8s%7.2f%7.2f%4s%5d%3d%3d%3d%6.2f %10.4g %1s %3s"
                % (h["KEVNM"], h["KSTNM"], h["CMPAZ"], h["CMPINC"], ident, year, doy, hour, minute, secs,
                   amp, source, qual))
        main += "B" if tail else " B"
    elif standard:
        main = ("%16s%8s%7.2f%7.2f%4s          %10.4g %10.4g %1s %3sD"
                % (h["KEVNM"], h["KSTNM"], h["CMPAZ"], h["CMPINC"], ident, t, amp, source, qual))
    elif dated:
        main = ("%32s      %4s%5d%3d%3d%3d%6.2f %10.4g %1s %3sC"
                % (filename, ident, year, doy, hour, minute, secs, amp, source, qual))
    else:
        main = "%32s      %4s          %10.4g %10.4g %1s %3sE" % (filename, ident, t, amp, source, qual)
    if tail:
        main += "%6.3f%10.4g" % tail
    return main + "\n\n"
