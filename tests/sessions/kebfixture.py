#!/usr/bin/env python3
"""Writes and inspects KEB binary data files for the tests, with Python's
struct module only: an independent reader and writer of the file layout
(158 big-endian words of header, then the components).

  kebfixture.py write FILE [FIELD=VALUE ...]
      A fresh header (every field undefined; NVHDR 6, LEVEN, LOVROK and
      LCALDA true, IFTYPE 1 (ITIME), DELTA 1, B 0) changed by the fields
      given; texts are padded with blanks. Extra keys:
        DATA=ramp (the default: 1, 2, ... NPTS) or DATA=v1,v2,...
        DATA2=...       a second component (the same forms)
        NPTS=n          the length when DATA is ramp (10 by default)
        ORDER=little    write every number least significant byte first
        TRUNCATE=n      cut the file to its first n bytes
      E, DEPMIN, DEPMAX and DEPMEN (B and E from the second component of
      an unevenly spaced file) are computed as the program computes them
      (single precision) unless given.
  kebfixture.py many DIR COUNT NPTS [FIELD=VALUE ...]
                                     COUNT files DIR/f0000.keb ... of NPTS samples,
                                     station S0000 ... (or the KSTNM given), channel BHZ
                                     (or the KCMPNM given), NWFID 1 ...
  kebfixture.py show FILE [FIELD ...]  the named header fields (all when none)
  kebfixture.py data FILE [COMPONENT]  the samples of component 1 (or 2)
  kebfixture.py diff A B               the header fields that differ; whether the samples do
"""
import os
import math
import struct
import sys

FLOATS = (["DELTA", "DEPMIN", "DEPMAX", "SCALE", "ODELTA", "B", "E", "O", "A", "FMT"]
          + [f"T{i}" for i in range(10)] + ["F"] + [f"RESP{i}" for i in range(10)]
          + ["STLA", "STLO", "STEL", "STDP", "EVLA", "EVLO", "EVEL", "EVDP", "MAG"]
          + [f"USER{i}" for i in range(10)]
          + ["DIST", "AZ", "BAZ", "GCARC", "SB", "SDELTA", "DEPMEN", "CMPAZ", "CMPINC",
             "XMINIMUM", "XMAXIMUM", "YMINIMUM", "YMAXIMUM", "ADJTM"]
          + [f"FHDR{i}" for i in range(65, 71)])
INTS = ["NZYEAR", "NZJDAY", "NZHOUR", "NZMIN", "NZSEC", "NZMSEC", "NVHDR", "NORID", "NEVID",
        "NPTS", "NSNPTS", "NWFID", "NXSIZE", "NYSIZE", "NHDR15"]
ENUMS = (["IFTYPE", "IDEP", "IZTYPE", "IHDR4", "IINST", "ISTREG", "IEVREG", "IEVTYP", "IQUAL",
          "ISYNTH", "IMAGTYP", "IMAGSRC"] + [f"IHDR{i}" for i in range(13, 21)])
LOGICALS = ["LEVEN", "LPSPOL", "LOVROK", "LCALDA", "LHDR5"]
TEXTS = (["KSTNM", "KEVNM", "KHOLE", "KO", "KA"] + [f"KT{i}" for i in range(10)]
         + ["KF", "KUSER0", "KUSER1", "KUSER2", "KCMPNM", "KNETWK", "KDATRD", "KINST"])
NUMERIC = FLOATS + INTS + ENUMS + LOGICALS
assert len(FLOATS) == 70 and len(NUMERIC) == 110 and len(TEXTS) == 23
UNDEF = -12345


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def textwidth(name):
    return 16 if name == "KEVNM" else 8


def fresh():
    h = {n: float(UNDEF) for n in FLOATS}
    h.update({n: UNDEF for n in INTS + ENUMS})
    h.update({n: 0 for n in LOGICALS})
    h.update({n: "-12345" for n in TEXTS})
    h.update(NVHDR=6, LEVEN=1, LOVROK=1, LCALDA=1, IFTYPE=1, DELTA=1.0, B=0.0)
    return h


def samples(spec, npts):
    if spec == "ramp":
        return [float(i + 1) for i in range(npts)]
    return [float(v) for v in spec.split(",") if v != ""]


def extrema(values):
    """The extrema and mean READ takes: over the finite values, the sum in
    double rounded once; over all the values when none is finite."""
    if not values:
        return 0.0, 0.0, 0.0
    vals = [f32(v) for v in values]
    finite = [v for v in vals if math.isfinite(v)] or vals
    total = 0.0
    for v in finite:
        total += v
    return min(finite), max(finite), f32(total / len(finite))


def pack(h, comps, order=">"):
    out = bytearray()
    for n in FLOATS:
        out += struct.pack(order + "f", h[n])
    for n in INTS + ENUMS + LOGICALS:
        out += struct.pack(order + "i", int(h[n]))
    for n in TEXTS:
        out += str(h[n]).encode("latin-1").ljust(textwidth(n), b" ")[:textwidth(n)]
    assert len(out) == 632
    for c in comps:
        out += struct.pack(order + "%df" % len(c), *c)
    return bytes(out)


def unpack(data):
    h = {}
    vals = struct.unpack(">70f40i", data[:440])
    for n, v in zip(NUMERIC, vals):
        h[n] = v
    pos = 440
    for n in TEXTS:
        w = textwidth(n)
        h[n] = data[pos:pos + w].decode("latin-1")
        pos += w
    return h


def write(path, args):
    h = fresh()
    given = set()
    extra = {}
    for a in args:
        key, value = a.split("=", 1)
        key = key.upper()
        if key in ("DATA", "DATA2", "ORDER", "TRUNCATE"):
            extra[key] = value
        elif key in FLOATS:
            h[key] = float(value)
        elif key in INTS + ENUMS + LOGICALS:
            h[key] = int(value)
        elif key in TEXTS:
            h[key] = value
        else:
            sys.exit(f"kebfixture: no header field {key}")
        given.add(key)
    npts = h["NPTS"] if "NPTS" in given else 10
    comps = [samples(extra.get("DATA", "ramp"), npts)]
    if "DATA2" in extra:
        comps.append(samples(extra["DATA2"], npts))
    if "NPTS" not in given:
        h["NPTS"] = len(comps[0])
    lo, hi, mean = extrema(comps[0])
    for key, value in (("DEPMIN", lo), ("DEPMAX", hi), ("DEPMEN", mean)):
        if key not in given:
            h[key] = value
    if not h["LEVEN"] and len(comps) > 1:
        lo2, hi2, _ = extrema(comps[1])
        h["B"] = h["B"] if "B" in given else lo2
        h["E"] = h["E"] if "E" in given else hi2
    if "E" not in given and h["LEVEN"]:
        h["E"] = f32(f32(h["B"]) + f32(f32(h["DELTA"]) * f32(float(h["NPTS"] - 1))))
    data = pack(h, comps, "<" if extra.get("ORDER") == "little" else ">")
    if "TRUNCATE" in extra:
        data = data[:int(extra["TRUNCATE"])]
    with open(path, "wb") as f:
        f.write(data)


def show_value(name, value):
    if name in FLOATS:
        return "%.7g" % value
    if name in TEXTS:
        return repr(value)
    return str(value)


def main():
    cmd, rest = sys.argv[1], sys.argv[2:]
    if cmd == "write":
        write(rest[0], rest[1:])
    elif cmd == "many":
        directory, count, npts = rest[0], int(rest[1]), int(rest[2])
        os.makedirs(directory, exist_ok=True)
        h = fresh()
        h["NPTS"] = npts
        comp = [float((i % 1000) - 500) for i in range(npts)]
        h["DEPMIN"], h["DEPMAX"], h["DEPMEN"] = extrema(comp)
        h["E"] = f32(f32(h["DELTA"]) * f32(float(npts - 1)))
        for a in rest[3:]:  # further header fields, the same in every file
            key, value = a.split("=", 1)
            key = key.upper()
            h[key] = value if key in TEXTS else float(value) if key in FLOATS else int(value)
        data = pack(h, [comp])
        given = {a.split("=", 1)[0].upper() for a in rest[3:]}
        for i in range(count):
            # Each file its own station (unless one is given for all) and
            # waveform id, as a workset keeps them.
            if "KSTNM" not in given:
                h["KSTNM"] = "S%04d" % i
            if "KCMPNM" not in given:
                h["KCMPNM"] = "BHZ"
            h["NWFID"] = i + 1
            with open(os.path.join(directory, "f%04d.keb" % i), "wb") as f:
                f.write(pack(h, [comp])[:632] + data[632:])
    elif cmd == "show":
        with open(rest[0], "rb") as f:
            h = unpack(f.read())
        for n in (rest[1:] or NUMERIC + TEXTS):
            print(n, "=", show_value(n.upper(), h[n.upper()]))
    elif cmd == "data":
        with open(rest[0], "rb") as f:
            data = f.read()
        h = unpack(data)
        c = int(rest[1]) if len(rest) > 1 else 1
        n = h["NPTS"]
        start = 632 + 4 * n * (c - 1)
        values = struct.unpack(">%df" % n, data[start:start + 4 * n])
        print(" ".join("%g" % v for v in values))
    elif cmd == "diff":
        with open(rest[0], "rb") as f:
            a = f.read()
        with open(rest[1], "rb") as f:
            b = f.read()
        ha, hb = unpack(a), unpack(b)
        for n in NUMERIC + TEXTS:
            if ha[n] != hb[n] and not (ha[n] != ha[n] and hb[n] != hb[n]):  # NaN in both is the same
                print(n, show_value(n, ha[n]), "->", show_value(n, hb[n]))
        if a[632:] != b[632:]:
            print("samples differ")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
