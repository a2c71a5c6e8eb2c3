#!/usr/bin/env python3
"""An independent coder of PC-SUDS files, written from the published struct
layouts (little-endian, no padding): it builds the fixtures the tests read
and decodes the files the writer writes.

usage: suds.py fixture NAME OUT     write the named fixture (FIXTURES below)
       suds.py decode FILE          print every struct: id, lengths, fields
       suds.py check FILE           FILE must decode to the values of the
                                    fixture "every" (prints what differs)
"""
import struct
import sys

SI = "net:4s sta:5s comp:c inst:h"

# Struct id -> (code, fields "name:format"), in file order.
LAYOUTS = {
    28: ("DE", "alg:12s version:f evnum:i spare:i"),
    29: ("AD", "base:h device:h flags:h extbufs:h extmux:h timing:c trig:c"),
    26: ("TS", "net:4s begin:d c1:h c2:h thresh:h c3:h c4:h winc:h sweep:f aperture:f alg:c sj:c si:h"),
    27: ("ES", "net:4s begin:d c1:h c2:h thresh:h c3:h mindur:f maxdur:f alg:c sk:c sh:h"),
    5: ("SC", SI + " azim:h incid:h lat:d lon:d elev:f encl:c annot:c rec:c rockc:c rockt:h sitec:c"
              " senst:c dtype:c units:c pol:c status:c maxgain:f clip:f mvolts:f channel:h atodgain:h"
              " effective:i clockcorr:f delay:f"),
    7: ("DT", SI + " begin:d loctime:h type:c descr:c digby:h proc:h length:i rate:f min:f max:f noise:f"
              " numclip:i timecorr:d ratecorr:f"),
    6: ("MU", "net:4s begin:d loctime:h nchans:h rate:f type:c descr:c spare:h sweeps:i blocksize:i"),
    10: ("FE", SI + " phase:h onset:c motion:c snr:h source:c timq:c ampq:c ampu:c gain:h time:d amp:f"
               " period:f picked:i auth:h reader:h"),
    9: ("CA", SI + " maxgain:f norm:f pz:120f begin:i end:i"),
    20: ("CO", "refer:h item:h length:h unused:h"),
    32: ("CS", "type:h entries:h net:4s name:5s active:i inactive:i"),
    4: ("EQ", SI.replace(":", "1:") + " " + SI.replace(":", "2:") + " " + SI.replace(":", "3:") +
        " serial:8s model:h knob1:h knob2:h reason:h freq:f effective:i"),
    15: ("ER", "cov:10f"),
    12: ("EV", "auth:h number:i felt:h maxint:c type:c tect:c wave:c mech:c medium:c size:f"),
    25: ("TR", SI + " sta_:h lta:h asta:h alta:h value:h ntrig:h time:d"),
    13: ("ED", "name:20s country:16s state:16s loctime:h spare:h"),
    16: ("FO", "planes:6f pref:c spare:3s"),
    31: ("IN", SI + " serial:h comps:h channel:h senst:c type:c void:i consts:10f effective:i pre:f"
               " trig:h study:6s snserial:h"),
    19: ("LA", "vals:5f func:h spare:h"),
    8: ("LO", SI + " fileloc:4s tapeloc:4s beginloc:i"),
    17: ("MO", "types:c constr:c spare:2s moment:f tensor:6f"),
    14: ("OR", "number:i auth:h version:c status:c pref:c prog:c depctl:c conv:c region:i time:d lat:d lon:d"
               " depth:f errh:f errz:f rms:f model:6s gap:h near:f counts:8h mag:f weight:f magrms:f"
               " effective:i"),
    21: ("PR", "junk:h"),
    11: ("RE", "evnum:i " + SI + " phase:h timq:c ampq:c vals:6f"),
    22: ("SH", "junk:h"),
    30: ("TC", SI + " timecorr:d ratecorr:f sync:c prog:c effective:i spare:h"),
    18: ("VM", "net:4s name:6s spare:c type:c points:4d effective:i"),
    3: ("TE", "id:h spare:h"),
}
SIZES = {28: 24, 29: 12, 26: 36, 27: 32, 5: 76, 7: 64, 6: 32, 10: 48, 9: 508, 20: 8, 32: 21, 4: 60, 15: 40,
         12: 18, 25: 32, 13: 56, 16: 28, 31: 82, 19: 24, 8: 24, 17: 32, 14: 100, 21: 2, 11: 44, 22: 2, 30: 32,
         18: 48, 3: 4}
# Text fields whose last characters the reader drops: (id, field) -> characters kept.
HELD = {(5, "sta"): 4, (7, "sta"): 4, (10, "sta"): 4, (9, "sta"): 4, (25, "sta"): 4, (31, "sta"): 4, (8, "sta"): 4,
        (11, "sta"): 4, (30, "sta"): 4, (4, "sta1"): 4, (4, "sta2"): 4, (4, "sta3"): 4, (6, "net"): 3,
        (18, "net"): 3, (18, "name"): 5, (13, "name"): 19, (13, "country"): 15, (13, "state"): 15, (16, "spare"): 2,
        (31, "study"): 5, (17, "spare"): 1, (14, "model"): 5}
SAMPLE = {"i": "h", "q": "h", "s": "h", "u": "h", "2": "i", "l": "i", "f": "f", "d": "d"}
NULL_TIME = -2147472000


def fields(sid):
    """[(name, format)] with arrays expanded to name0, name1 ..."""
    out = []
    for item in LAYOUTS[sid][1].split():
        name, fmt = item.split(":")
        count = fmt[:-1]
        if fmt[-1] != "s" and count:
            out += [(f"{name}{k}", fmt[-1]) for k in range(int(count))]
        else:
            out.append((name, fmt))
    return out


def layout(sid):
    return "<" + "".join(f for _, f in fields(sid))


for _sid in LAYOUTS:
    assert struct.calcsize(layout(_sid)) == SIZES[_sid], (_sid, struct.calcsize(layout(_sid)))


def null_of(sid, name, fmt):
    if fmt == "c":
        return b"_"
    if fmt.endswith("s"):
        return b""
    if name in ("effective", "picked", "begin", "end", "active", "inactive", "time") or "time" == name[:4]:
        return NULL_TIME if fmt == "i" else float(NULL_TIME)
    return -32767 if fmt in "hi" else -32767.0


def zero_fields(sid):
    return {7: ("length", "timecorr", "ratecorr"), 6: ("loctime",), 20: ("length",), 32: ("entries",),
            29: ("flags",), 17: ("types",), 30: ("timecorr",)}.get(sid, ())


def pack_struct(sid, values):
    vals = []
    for name, fmt in fields(sid):
        v = values.get(name)
        if v is None:
            v = b"\0" if (name in zero_fields(sid) and fmt == "c") else (0 if name in zero_fields(sid) else null_of(sid, name, fmt))
        if fmt == "c" and isinstance(v, str):
            v = v.encode()
        if fmt.endswith("s") and isinstance(v, str):
            v = v.encode()
        vals.append(v)
    return struct.pack(layout(sid), *vals)


def record(sid, values=None, data=b"", struct_length=None, data_length=None, sync=b"S", machine=b"6"):
    """Tag, struct (padded or cut to struct_length) and data part."""
    body = pack_struct(sid, values or {}) if sid in LAYOUTS else b""
    if struct_length is None:
        struct_length = len(body)
    body = (body + b"\0" * struct_length)[:struct_length]
    if data_length is None:
        data_length = len(data)
    return sync + machine + struct.pack("<hii", sid, struct_length, data_length) + body + data


def samples(code, values):
    return struct.pack("<%d%s" % (len(values), SAMPLE[code]), *values)


def trace(sta, comp, code, values, **more):
    v = dict(sta=sta, comp=comp, type=code, length=len(values), rate=100.0, begin=1578618000.0, net="NT")
    v.update(more)
    key = code.decode()
    return record(7, v, samples(key, values) if key in SAMPLE else b"\1" * (2 * len(values)))


def decode(blob):
    """[(id, struct length, data length, fields dict, data bytes)]"""
    out, at = [], 0
    while at + 12 <= len(blob):
        sync, machine, sid, slen, dlen = struct.unpack_from("<cchii", blob, at)
        assert sync == b"S" and machine == b"6", at
        at += 12
        body = blob[at:at + slen]
        at += slen
        data = blob[at:at + dlen]
        at += dlen
        vals = {}
        if sid in LAYOUTS:
            names = [n for n, _ in fields(sid)]
            vals = dict(zip(names, struct.unpack(layout(sid), body[:SIZES[sid]])))
        out.append((sid, slen, dlen, vals, data))
    assert at == len(blob), (at, len(blob))
    return out


# ---- Fixtures -------------------------------------------------------------

T0 = 1578618000.0  # 2020-01-10 01:00:00


def every():
    """One struct of every kind the writer writes, in its order, with
    distinctive values; texts short enough to survive the reader."""
    order = [29, 9, 20, 32, 7, 28, 4, 15, 12, 27, 13, 10, 16, 31, 19, 8, 17, 14, 21, 11, 22, 5, 3, 30, 25, 26, 18]
    recs = []
    for k, sid in enumerate(order):
        vals = {}
        for j, (name, fmt) in enumerate(fields(sid)):
            if fmt == "c":
                vals[name] = bytes([ord("a") + (j + k) % 26])
            elif fmt.endswith("s"):
                width = int(fmt[:-1])
                keep = HELD.get((sid, name), width)
                vals[name] = (("%c%d" % (65 + k % 26, j)) * 9)[:min(keep, width)].encode()
            elif fmt in "hi":
                vals[name] = 100 * k + j
            else:
                vals[name] = k + j / 4.0
        data = b""
        if sid == 20:
            vals["length"] = 6
            data = b"hello\0"
        elif sid == 32:
            vals["entries"] = 2
            data = b"".join(struct.pack("<ihh4s5sch", 7 + e, e, 3 * e, b"NT", b"ST%d" % e, b"Z", e)
                            for e in range(2))
        elif sid == 7:
            vals["type"] = b"l"
            vals["length"] = 3
            vals["comp"] = b"Z"
            vals["sta"] = b"ABC"
            data = samples("l", [1, -70000, 2 ** 31 - 1])
        elif sid == 30:
            vals["sync"] = b"1"
        recs.append(record(sid, vals, data))
    return b"".join(recs)


def prompt():
    """The fixture READSUDS reads at the prompt."""
    r = record(14, dict(number=7, auth=6000, prog=b"h", time=T0 - 60.0, lat=10.0, lon=20.0, depth=15.0,
                        region=5, mag=3.5, counts5=ord("l")))
    r += record(12, dict(number=7, type=b"z")) + record(12, dict(number=7, type=b"E"))
    r += record(5, dict(net="NT", sta="STA1", comp=b"z", lat=11.0, lon=20.0, elev=500.0, channel=3, azim=0,
                        incid=0, effective=int(T0 - 3600)))
    r += record(5, dict(net="NT", sta="STB", comp=b"n", lat=10.0, lon=21.0, elev=100.0, channel=4, azim=90,
                        incid=90, effective=int(T0 - 3600)))
    r += trace("STA1", b"z", b"s", [1, -1, 3, 0], rate=100.0, begin=T0, inst=17)
    r += trace("STB", b"n", b"l", [100000, -5, 7], rate=50.0, begin=T0 + 1.0, inst=-32767)
    r += record(10, dict(net="NT", sta="STA1", comp=b"z", phase=51, time=T0 + 0.02))
    r += record(10, dict(net="NT", sta="STB", comp=b"n", phase=101, time=T0 + 1.5))
    r += record(30, dict(sync=b"1", timecorr=100.0, ratecorr=1.0))
    r += record(30, dict(sync=b"5", timecorr=0.5, ratecorr=0.0))
    return r


def mux(second=0.4):
    """Two 3-channel blocks of 4 and 2 samples per channel and three stations,
    the second `second` seconds after the first begins (0.4: right after
    it ends)."""
    r = b"".join(record(5, dict(net="NT", sta="M%d" % k, comp=b"z", lat=1.0, lon=2.0, elev=0.0)) for k in range(3))
    r += record(6, dict(net="NET", begin=T0, nchans=3, rate=10.0, type=b"s", blocksize=4),
                samples("s", list(range(12))))
    r += record(6, dict(net="NET", begin=T0 + second, nchans=3, rate=10.0, type=b"s", blocksize=2),
                samples("s", [100, 101, 102, 103, 104, 105]))
    return r


def north(azim):
    """Station S05's north channel at azimuth `azim`, and four samples of it."""
    r = record(5, dict(net="NT", sta="S05", comp=b"n", lat=40.31, lon=20.3, elev=0.0, channel=1, azim=azim,
                       incid=90, effective=int(T0 - 3600)))
    return r + trace("S05", b"n", b"s", [1, 2, 3, 4] if azim == 0 else [7, 8, 9, 10], begin=T0)


def two_stations():
    """Station S01 of network XB at 40N and of network IU at 10N in one
    file, a vertical trace of each."""
    out = b""
    for net, lat, values in (("XB", 40.0, [1, 2, 3, 4]), ("IU", 10.0, [5, 6, 7, 8])):
        out += record(5, dict(net=net, sta="S01", comp=b"z", lat=lat, lon=20.0, elev=100.0, channel=1, azim=0,
                              incid=0, effective=int(T0 - 3600)))
        out += trace("S01", b"z", b"s", values, begin=T0, net=net)
    return out


def muxgap():
    """The blocks of mux(), the second five seconds after the first begins
    (4.6 s after it ends)."""
    return mux(5.0)


FIXTURES = {
    "every": every,
    "muxgap": muxgap,
    "north0": lambda: north(0),
    "north5": lambda: north(5),
    "north05": lambda: north(0) + north(5),
    "north50": lambda: north(5) + north(0) + trace("S05", b"n", b"s", [11, 12], begin=T0 + 10),
    "twostations": two_stations,
    "prompt": prompt,
    "mux": mux,
    "empty": lambda: b"",
    "skip24": lambda: record(24, struct_length=10, data=b"x" * 100) + record(3, {"id": 7}),
    "sc80": lambda: record(5, {"sta": "ABCDE"}, struct_length=80),
    "sc70": lambda: record(5, {"sta": "ABC"}, struct_length=70),
    "dt199": lambda: record(7, dict(type=b"i", length=100), b"\0" * 199),
    "dt201": lambda: record(7, dict(type=b"i", length=100), b"\0" * 201),
    "dtshort": lambda: record(7, dict(type=b"i", length=100), b"\0" * 100, data_length=200),
    "outofsync": lambda: record(3, sync=b"X"),
    "notsuds": lambda: record(3, machine=b"7"),
    "comment0": lambda: record(20, dict(length=0), b"abc"),
    "comment9": lambda: record(20, dict(length=9), b"abc") + record(3),
    "chanset": lambda: record(32, dict(entries=3), b"\0" * 40),
    "announced": lambda: record(7, dict(sta="BIG", comp=b"z", type=b"s", length=1 << 28, rate=1.0)),
    "negative": lambda: record(24, struct_length=-4),
    "three": lambda: b"".join(trace("T%d" % k, b"z", b"s", [k, k]) for k in range(3)),
    "sites": lambda: b"".join(record(5, dict(sta=s, comp=c, lat=1.0, lon=2.0, elev=3.0, effective=e))
                              for s, c, e in (("ABCD", b"z", 1578614400), ("ABCE", b"z", 1578614400),
                                              ("XYZ", b"z", 1578614400), ("XYZ", b"n", 1578614400))),
}


def main(argv):
    if len(argv) == 4 and argv[1] == "fixture":
        with open(argv[3], "wb") as f:
            f.write(FIXTURES[argv[2]]())
    elif len(argv) == 3 and argv[1] == "decode":
        for sid, slen, dlen, vals, data in decode(open(argv[2], "rb").read()):
            print(sid, slen, dlen, " ".join(f"{k}={v!r}" for k, v in vals.items()), data.hex())
    elif len(argv) == 3 and argv[1] == "check":
        want = decode(every())
        got = decode(open(argv[2], "rb").read())
        bad = [f"{w[0]}: {w[3]} != {g[3]}" for w, g in zip(want, got) if w != g]
        if len(want) != len(got):
            bad.append(f"{len(got)} structs, expected {len(want)}")
        print("\n".join(bad) if bad else "same")
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
