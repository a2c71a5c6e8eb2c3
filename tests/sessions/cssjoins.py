#!/usr/bin/env python3
"""Checks the joins of a CSS 3.0 flat set that WRITECSS wrote against the
KEB files it came from, read with their own reader (kebfixture.py) and the
tables' published columns (css30.py).

  cssjoins.py joins BASE FILE ...   FILE ... the files of memory in order
                                    (the n-th waveform row is the n-th file)
  cssjoins.py setid BASE TABLE FIELD VALUE [TAGNAME]
                                    writes VALUE into FIELD of every row of
                                    BASE.TABLE (of wftag rows of TAGNAME only
                                    when given): a set made to hold given ids
  cssjoins.py same FILE ... -- FILE ...
                                    the station names, network, place and
                                    picks of the first files equal those of
                                    the second, file by file

For `joins`, every waveform row must hold its file's samples and time,
and stand for its station, network and channel: the names the tables give
or those its remarks keep ("Original station name ..."). Every arrival and
assoc stands under the station and channel of the waveform its tag names,
and its remark names the pick field that holds its time; each file's picks
have an arrival each. Each station (name, network, place) has one name in
the tables, each name stands for one station, and no name the tables made
is a file's own station name; no two waveform rows share an id. A
channel is a station, channel name, location code and orientation: each
waveform row's file has the location code its remarks keep ("Location
code ...", none when they keep none) and the CMPAZ, CMPINC and STDP of
the sitechan row of its station and channel, and one channel has one
channel name; one sitechan row stands for
a station and channel, and its chanid is that of every waveform and
arrival row of the channel and of no other channel. No site row and no
affiliation row comes twice, no station name has two networks, and no
station or channel name holds a blank. No two rows of a table share its
id (event, origin, arrival), every id fits its 8-digit column, and each
file with an event (EVLA, EVLO or O) is joined through its "evid" tag to
one event of its KEVNM whose preferred origin is at its EVLA, EVLO and
origin time; the files of one named origin share one origin row, no
waveform is tagged to two events and every event prefers an origin of its
own. No row names a row the set does not hold (an assoc row's arrival and
origin, a tag's event or arrival, an origin's event), no assoc row comes
twice, and each pick of a file with an event has one assoc row with its
event's preferred origin. Prints "joins ok" or each fault found.
"""
import calendar
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "formats"))
import css30  # noqa: E402
import kebfixture  # noqa: E402

UNDEF = -12345
PICKS = ["A"] + [f"T{i}" for i in range(10)] + ["F"]


def rows(base, table):
    path = f"{base}.{table}"
    if not os.path.exists(path):
        return []
    with open(path, encoding="latin-1") as f:
        return [css30.fields(table, l.rstrip("\n")) for l in f if l.strip()]


def text(h, name):
    v = h[name].rstrip(" ")
    return "" if v.startswith("-12345") else v


def read_keb(path):
    with open(path, "rb") as f:
        data = f.read()
    h = kebfixture.unpack(data)
    n = int(h["NPTS"])
    h["_samples"] = struct.unpack(">%df" % n, data[632:632 + 4 * n])
    return h


def reference(h):
    parts = [int(h[k]) for k in ("NZYEAR", "NZJDAY", "NZHOUR", "NZMIN", "NZSEC", "NZMSEC")]
    if UNDEF in parts:
        return 0.0
    y, d, hh, mm, ss, ms = parts
    return calendar.timegm((y, 1, 1, hh, mm, ss)) + (d - 1) * 86400 + kebfixture.f32(ss + ms / 1000.0) - ss


def own_names(remarks, commid):
    sta = net = chan = None
    for r in remarks.get(commid, []):
        t = r["remark"]
        if t.startswith("Location code ") or t == "No location code":
            continue
        if t.startswith("No original station name") or t.startswith("Original station name "):
            body = t[len("Original station name "):] if t.startswith("Original") else t[len("No original station name"):]
            if body.endswith(", no network"):
                name, n = body[:-len(", no network")], ""
            else:
                name, _, n = body.rpartition(", network ")
            sta, net = ("" if t.startswith("No") else name), n
        elif t == "No original channel name":
            chan = ""
        elif t.startswith("Original channel name "):
            chan = t[len("Original channel name "):]
    return sta, net, chan


def location(remarks, commid):
    for r in remarks.get(commid, []):
        if r["remark"].startswith("Location code "):
            return r["remark"][len("Location code "):]
    return ""


def number(v):
    return None if v is None or abs(v - UNDEF) < 1e-3 else v


def orientation_faults(where, sc, h):
    """The file's CMPAZ, CMPINC and STDP against its sitechan row."""
    faults = []
    if sc is None:
        if any(number(h[f]) is not None for f in ("CMPAZ", "CMPINC", "STDP")):
            faults.append(f"{where}: no sitechan row for the file's orientation")
        return faults
    hang, vang, edepth = float(sc["hang"]), float(sc["vang"]), float(sc["edepth"])
    inc, az, dp = number(h["CMPINC"]), number(h["CMPAZ"]), number(h["STDP"])
    if inc is not None and abs(vang - inc) > 0.05:
        faults.append(f"{where}: sitechan vang {vang} for CMPINC {inc}")
    # A vertical channel reads back CMPAZ 0 whatever its hang.
    if az is not None and not (inc == 0 and az == 0) and abs(hang - az) > 0.05:
        faults.append(f"{where}: sitechan hang {hang} for CMPAZ {az}")
    if dp is not None and abs(edepth * 1000.0 - dp) > 0.05:
        faults.append(f"{where}: sitechan edepth {edepth} for STDP {dp}")
    return faults


def channel_faults(base, wfdisc):
    """Rows that come twice, and channel ids that do not join."""
    faults = []
    for table, key in (("site", lambda r: tuple(v for k, v in r.items() if k != "lddate")),
                       ("affiliation", lambda r: (r["net"], r["sta"])),
                       ("sitechan", lambda r: (r["sta"], r["chan"], r["ondate"]))):
        seen = set()
        for r in rows(base, table):
            k = key(r)
            if k in seen:
                faults.append(f"{table} row {k} twice")
            seen.add(k)
    channel_of = {}
    for table in ("sitechan", "wfdisc", "arrival"):
        for r in rows(base, table):
            if r["sta"] == "-" or r["chan"] == "-":
                continue
            c, i = (r["sta"], r["chan"]), int(r["chanid"])
            if channel_of.setdefault(i, c) != c:
                faults.append(f"chanid {i} of {table} {c} is that of {channel_of[i]}")
    ids = {}
    for table in ("sitechan", "wfdisc", "arrival"):
        for r in rows(base, table):
            if r["sta"] != "-" and r["chan"] != "-":
                ids.setdefault((r["sta"], r["chan"]), set()).add(int(r["chanid"]))
    for c, i in sorted(ids.items()):
        if len(i) > 1 or min(i) <= 0:
            faults.append(f"channel {c} under chanids {sorted(i)}")
    return faults


def joins(base, files):
    faults = []
    heads = [read_keb(f) for f in files]
    wfdisc = rows(base, "wfdisc")
    remarks = {}
    for r in rows(base, "remark"):
        remarks.setdefault(int(r["commid"]), []).append(r)
    sitechan = {}
    for c in rows(base, "sitechan"):
        sitechan.setdefault((c["sta"], c["chan"]), c)
    site = {}
    for s in rows(base, "site"):
        site.setdefault(s["sta"], (float(s["lat"]), float(s["lon"])))
    networks = {}
    for a in rows(base, "affiliation"):
        networks.setdefault(a["sta"], set()).add(a["net"])
    if len(wfdisc) != len(heads):
        faults.append(f"{len(wfdisc)} waveform rows for {len(heads)} files")
    by_wfid = {}
    stations = {}  # table name -> set of (name, network, place)
    names = {}  # (name, network, place) -> set of table names
    own_stations = {text(h, "KSTNM") for h in heads} - {""}
    made = set()
    channel_names = {}  # (table station, own channel, location, orientation) -> table channel names
    for k, (w, h, path) in enumerate(zip(wfdisc, heads, files), 1):
        if int(w["wfid"]) in by_wfid:
            faults.append(f"row {k}: waveform id {w['wfid']} of another row")
        by_wfid[int(w["wfid"])] = (w, h)
        where = f"row {k} ({path})"
        sample_file = os.path.join(w["dir"], w["dfile"])
        if not os.path.exists(sample_file):
            sample_file = os.path.join(os.path.dirname(base) or ".", w["dir"], w["dfile"])
        with open(sample_file, "rb") as f:
            f.seek(int(w["foff"]))
            n = int(w["nsamp"])
            got = struct.unpack(">%df" % n, f.read(4 * n))
        if list(got) != list(h["_samples"]):
            faults.append(f"{where}: samples differ")
        t = reference(h) + kebfixture.f32(h["B"])
        if abs(float(w["time"]) - t) > 1e-3:
            faults.append(f"{where}: time {w['time']} for {t:.5f}")
        sta, net, chan = own_names(remarks, int(w["commid"]))
        if sta is None:
            sta = w["sta"] if w["sta"] != "-" else ""
            net = sorted(networks.get(w["sta"], {""}))[0]
        if chan is None:
            chan = w["chan"] if w["chan"] != "-" else ""
        if (sta, net, chan) != (text(h, "KSTNM"), text(h, "KNETWK"), text(h, "KCMPNM")):
            faults.append(f"{where}: stands for {sta}/{net}/{chan}, the file is "
                          f"{text(h, 'KSTNM')}/{text(h, 'KNETWK')}/{text(h, 'KCMPNM')}")
        if location(remarks, int(w["commid"])) != text(h, "KHOLE"):
            faults.append(f"{where}: location code {location(remarks, int(w['commid']))!r}, "
                          f"the file's {text(h, 'KHOLE')!r}")
        faults += orientation_faults(where, sitechan.get((w["sta"], w["chan"])), h)
        channel = (w["sta"], text(h, "KCMPNM"), text(h, "KHOLE")) + tuple(
            None if number(h[f]) is None else round(h[f], 3) for f in ("CMPAZ", "CMPINC", "STDP"))
        channel_names.setdefault(channel, set()).add(w["chan"])
        if w["sta"] != sta:
            made.add(w["sta"])
        if h["STLA"] != UNDEF and h["STLO"] != UNDEF:
            place = (round(h["STLA"], 4), round(h["STLO"], 4))
            key = (sta, net, place)
            stations.setdefault(w["sta"], set()).add(key)
            names.setdefault(key, set()).add(w["sta"])
            if w["sta"] in site and (round(site[w["sta"]][0], 4), round(site[w["sta"]][1], 4)) != place:
                faults.append(f"{where}: site of {w['sta']} at {site[w['sta']]}, the file at {place}")
    for t, ids in sorted(stations.items()):
        if len(ids) > 1:
            faults.append(f"name {t} stands for {sorted(ids)}")
    for key, ts in sorted(names.items()):
        if len(ts) > 1:
            faults.append(f"station {key} under names {sorted(ts)}")
    for c, ns in sorted(channel_names.items(), key=str):
        if len(ns) > 1:
            faults.append(f"channel {c[:3]} under names {sorted(ns)}")
    for t in sorted(made & own_stations):
        faults.append(f"made name {t} is a file's own station name")
    arrivals = {int(a["arid"]): a for a in rows(base, "arrival")}
    arid_wf = {}
    for g in rows(base, "wftag"):
        if g["tagname"].lower() == "arid":
            arid_wf.setdefault(int(g["tagid"]), []).append(int(g["wfid"]))
    for arid, a in sorted(arrivals.items()):
        wfids = arid_wf.get(arid, [])
        if len(wfids) != 1 or wfids[0] not in by_wfid:
            faults.append(f"arrival {arid} is tagged to waveforms {wfids}")
            continue
        w, h = by_wfid[wfids[0]]
        if (a["sta"], a["chan"]) != (w["sta"], w["chan"]):
            faults.append(f"arrival {arid} under {a['sta']}/{a['chan']}, its waveform {w['sta']}/{w['chan']}")
        if int(a["chanid"]) != int(w["chanid"]):
            faults.append(f"arrival {arid} of chanid {a['chanid']}, its waveform's {w['chanid']}")
        field = None
        for r in remarks.get(int(a["commid"]), []):
            if r["remark"].startswith("Pick of header field "):
                field = r["remark"][len("Pick of header field "):]
        if field not in PICKS:
            faults.append(f"arrival {arid}: no pick field")
        elif h[field] == UNDEF or abs(reference(h) + kebfixture.f32(h[field]) - float(a["time"])) > 1e-3:
            faults.append(f"arrival {arid}: {field} of its file is not at {a['time']}")
    for s in rows(base, "assoc"):
        a = arrivals.get(int(s["arid"]))
        if a is None or s["sta"] != a["sta"]:
            faults.append(f"assoc of arrival {s['arid']} under {s['sta']}")
    picks = sum(1 for h in heads for p in PICKS if h[p] != UNDEF)
    if picks != len(arrivals):
        faults.append(f"{len(arrivals)} arrivals for {picks} picks")
    return (faults + channel_faults(base, wfdisc) + event_faults(base, wfdisc, heads, files) + id_faults(base) +
            assoc_faults(base, wfdisc, heads, files))


# The id columns of the tables KEB writes, each 8 digits wide.
ID_COLUMNS = {"wfdisc": ["wfid", "chanid", "commid"], "event": ["evid", "prefor", "commid"],
              "origin": ["orid", "evid", "commid"], "arrival": ["arid", "chanid", "commid"],
              "assoc": ["arid", "orid", "commid"], "wftag": ["tagid", "wfid"], "sitechan": ["chanid"],
              "remark": ["commid", "lineno"], "sensor": ["chanid", "inid"], "instrument": ["inid"]}


def id_faults(base):
    """Ids that leave their column, rows that share an id, names with a
    blank inside and station names of two networks."""
    faults = []
    for table, columns in ID_COLUMNS.items():
        for r in rows(base, table):
            for c in columns:
                v = r.get(c, "")
                if not v.lstrip("-").isdigit() or len(v) > 8:
                    faults.append(f"{table}.{c} {v!r} is no id of its column")
    for table, key in (("event", "evid"), ("origin", "orid"), ("arrival", "arid")):
        seen = set()
        for r in rows(base, table):
            if r[key] in seen:
                faults.append(f"{table} {key} {r[key]} twice")
            seen.add(r[key])
    for table in ("wfdisc", "site", "sitechan", "affiliation", "arrival"):
        for r in rows(base, table):
            for c in ("sta", "chan"):
                if " " in r.get(c, ""):
                    faults.append(f"{table} {c} {r[c]!r} holds a blank")
    nets = {}
    for a in rows(base, "affiliation"):
        nets.setdefault(a["sta"], set()).add(a["net"])
    for sta, n in sorted(nets.items()):
        if len(n) > 1:
            faults.append(f"station {sta} in networks {sorted(n)}")
    return faults


def event_faults(base, wfdisc, heads, files):
    """Each file's event against the event and origin its tag joins it to;
    a waveform tagged to one event at most, each event preferring an origin
    of its own, and the files of one named origin (KEVNM, place, depth,
    time and magnitude alike) joined to one origin row."""
    faults = []
    events = {r["evid"]: r for r in rows(base, "event")}
    origins = {r["orid"]: r for r in rows(base, "origin")}
    tags = {}
    for g in rows(base, "wftag"):
        if g["tagname"].lower() == "evid":
            tags.setdefault(g["wfid"], []).append(g["tagid"])
    for wfid, evids in sorted(tags.items()):
        if len(set(evids)) > 1:
            faults.append(f"waveform {wfid} tagged to events {sorted(set(evids))}")
    for e in events.values():
        og = origins.get(e["prefor"])
        if og is not None and og["evid"] != e["evid"]:
            faults.append(f"event {e['evid']} prefers origin {og['orid']} of event {og['evid']}")
    one_origin = {}  # the files' origin values -> the origins they are joined to
    for k, (w, h, path) in enumerate(zip(wfdisc, heads, files), 1):
        where = f"row {k} ({path})"
        evla, evlo, o = number(h["EVLA"]), number(h["EVLO"]), number(h["O"])
        if evla is None and evlo is None and o is None:
            continue
        evids = tags.get(w["wfid"], [])
        if not evids or evids[0] not in events:
            faults.append(f"{where}: no event joined (tags {evids})")
            continue
        e = events[evids[0]]
        if text(h, "KEVNM"):
            key = (text(h, "KEVNM"),) + tuple(None if number(h[f]) is None else round(h[f], 4)
                                             for f in ("EVLA", "EVLO", "EVDP", "MAG", "IMAGTYP"))
            key += (None if o is None else round(reference(h) + kebfixture.f32(o), 3),)
            one_origin.setdefault(key, set()).add(e["prefor"])
        if text(h, "KEVNM") and e["evname"] != text(h, "KEVNM")[:15]:
            faults.append(f"{where}: event {e['evid']} named {e['evname']!r}, the file's {text(h, 'KEVNM')!r}")
        og = origins.get(e["prefor"])
        if og is None:
            faults.append(f"{where}: event {e['evid']} has no preferred origin {e['prefor']}")
            continue
        if evla is not None and abs(float(og["lat"]) - evla) > 1e-3:
            faults.append(f"{where}: origin {og['orid']} at lat {og['lat']}, the file's {evla}")
        if evlo is not None and abs(float(og["lon"]) - evlo) > 1e-3:
            faults.append(f"{where}: origin {og['orid']} at lon {og['lon']}, the file's {evlo}")
        if o is not None and abs(float(og["time"]) - (reference(h) + kebfixture.f32(o))) > 1e-3:
            faults.append(f"{where}: origin {og['orid']} at {og['time']}, the file's "
                          f"{reference(h) + kebfixture.f32(o):.5f}")
    for key, orids in sorted(one_origin.items(), key=str):
        if len(orids) > 1:
            faults.append(f"files of one origin of {key[0]} under origins {sorted(orids)}")
    return faults


def assoc_faults(base, wfdisc, heads, files):
    """Rows that name a row the set does not hold (an assoc row's arrival or
    origin, an "evid" or "arid" tag's event or arrival, an origin's event),
    assoc rows twice, and the picks of a file with an event without their
    one assoc row with its event's preferred origin."""
    faults = []
    events = {int(r["evid"]): r for r in rows(base, "event")}
    orids = {int(r["orid"]) for r in rows(base, "origin")}
    arids = {int(r["arid"]) for r in rows(base, "arrival")}
    assocs = {}
    for r in rows(base, "assoc"):
        key = (int(r["arid"]), int(r["orid"]))
        if key[0] not in arids or key[1] not in orids:
            faults.append(f"assoc row of arrival {key[0]} and origin {key[1]}, not both in the set")
        if key in assocs:
            faults.append(f"assoc row of arrival {key[0]} and origin {key[1]} twice")
        assocs[key] = r
    evid_tags, arid_tags = {}, {}
    for g in rows(base, "wftag"):
        name, tagid = g["tagname"].lower(), int(g["tagid"])
        if name == "evid":
            evid_tags.setdefault(int(g["wfid"]), []).append(tagid)
            if tagid not in events:
                faults.append(f"evid tag {tagid} of waveform {g['wfid']} names no event of the set")
        elif name == "arid":
            arid_tags.setdefault(int(g["wfid"]), []).append(tagid)
            if tagid not in arids:
                faults.append(f"arid tag {tagid} of waveform {g['wfid']} names no arrival of the set")
    for r in rows(base, "origin"):
        if int(r["evid"]) not in events:
            faults.append(f"origin {r['orid']} of event {r['evid']}, not in the set")
    for k, (w, h, path) in enumerate(zip(wfdisc, heads, files), 1):
        if all(number(h[f]) is None for f in ("EVLA", "EVLO", "O")):
            continue
        evids = evid_tags.get(int(w["wfid"]), [])
        if not evids or evids[0] not in events:
            continue  # event_faults tells
        prefor = int(events[evids[0]]["prefor"])
        for arid in arid_tags.get(int(w["wfid"]), []):
            n = sum(1 for a, o in assocs if a == arid and o == prefor)
            if n != 1:
                faults.append(f"row {k} ({path}): arrival {arid} has {n} assoc rows with its event's origin {prefor}")
    return faults


def same(first, second):
    faults = []
    if len(first) != len(second):
        return [f"{len(first)} files against {len(second)}"]
    fields = ["KSTNM", "KNETWK", "KCMPNM", "KHOLE", "STLA", "STLO", "STEL", "CMPAZ", "CMPINC", "STDP"]
    for p in PICKS:
        fields += [p, "KA" if p == "A" else ("KF" if p == "F" else "K" + p)]
    for a, b in zip(first, second):
        ha, hb = read_keb(a), read_keb(b)
        for f in fields:
            va, vb = ha[f], hb[f]
            if f == "STDP" and va == UNDEF and vb == 0.0:
                continue  # the tables' null depth is 0
            if isinstance(va, float) and va != UNDEF and vb != UNDEF:
                if abs(va - vb) > 1e-3:
                    faults.append(f"{b}: {f} {vb} for {va}")
            elif va != vb:
                faults.append(f"{b}: {f} {vb!r} for {va!r}")
    return faults


def set_field(base, table, field, value, tagname=None):
    """Every row of BASE.TABLE (of that tag name) with VALUE in FIELD, in its columns."""
    col, width, _, kind, form = next(f for f in css30.TABLES[table][1] if f[2] == field)
    path = f"{base}.{table}"
    if not os.path.exists(path):
        return
    with open(path, encoding="latin-1") as f:
        lines = f.read().split("\n")
    def chosen(l):
        return l and (tagname is None or css30.fields(table, l)["tagname"] == tagname)
    out = [l[:col] + css30.fmt(kind, form, width, value) + l[col + width:] if chosen(l) else l for l in lines]
    with open(path, "w", encoding="latin-1") as f:
        f.write("\n".join(out))


def main():
    if len(sys.argv) in (6, 7) and sys.argv[1] == "setid":
        set_field(*sys.argv[2:])
        return 0
    if len(sys.argv) > 2 and sys.argv[1] == "joins":
        faults = joins(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) > 2 and sys.argv[1] == "same" and "--" in sys.argv:
        cut = sys.argv.index("--")
        faults = same(sys.argv[2:cut], sys.argv[cut + 1:])
    else:
        sys.exit(__doc__)
    for f in faults:
        print(f)
    print("joins ok" if not faults else f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
