#!/usr/bin/env python3
"""READDB against a generated catalogue, on both paths.

  test_catalogue.py KEB KEBAUX

A catalogue of a few thousand events, waveforms and stations (events
crowded around 180 degrees, around both poles, on the edge of a circle and
of a station's distance range; stations across 180 degrees, some moved
between two epochs, some with two site rows valid at once from a day on,
at two places) goes into two databases of the private cluster (the
one KEB_DBCLUSTER_ENV names): one with the search-link view, one without.
Each selection runs through the program on both, and the waveform ids that
come into memory are compared with those an independent computation in
this script picks: point-in-box tests and the great-circle distance on the
sphere of 6371 km after the geocentric latitude correction 0.996647, the
formula the schema gives km_distance, and the azimuth on that sphere; a
station is where its header puts it, by the site row of the latest ondate
of those valid on the waveform's day, and warning 3012 names each station
of the selection that had two. Then the caps (MAXROWS and memory's
1000 files, with their warnings), a station with two site rows valid on
one day (the place of each header, the warning), MAXROWS kept for the next
selection, the refusals (values out of range, a MAXROWS that is no whole
number, a slashed date with no month, SRCDIST without one station, outlines
without area, rings round a pole among them, a missing table), the assoc
rows and the phase of each arrival written (that of its association with
its own event's origin, when another event's gives another; no row of an
origin the selection did not read, and no row naming a row the written set
does not hold), READDB MORE of
a waveform already in memory and of a file whose waveform id the selection
gives another waveform,
and a server connection that ends in the middle of a selection: a view the
selection reads last ends its own server process, so the loss comes at the
same point every run.
"""
import datetime
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

KEB, KEBAUX = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
HERE = os.path.dirname(os.path.abspath(__file__))
FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL:", what)


# ---- The cluster -----------------------------------------------------------

def cluster():
    with open(os.environ["KEB_DBCLUSTER_ENV"]) as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


C = cluster()


def psql(sql, database, admin=False):
    env = dict(os.environ, PGHOST=C["PGHOST"], PGPORT=C["PGPORT"], PGPASSFILE=C["PGPASSFILE"],
               PGUSER=C["KEB_PG_ADMIN"] if admin else C["KEB_PG_USER"], PGDATABASE=database)
    for name in ("PGSERVICE", "PGSERVICEFILE", "PGPASSWORD"):
        env.pop(name, None)
    subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", "-"], input=sql, text=True, env=env,
                   check=True, capture_output=True)


# ---- The catalogue -----------------------------------------------------------

Q = 0.996647
R = 6371.0


def colat(lat):
    return math.pi / 2 - math.atan(Q * math.tan(math.radians(lat)))


def km(lat1, lon1, lat2, lon2):
    c1, c2 = colat(lat1), colat(lat2)
    x = math.sin(c1) * math.sin(c2) * math.cos(math.radians(lon1) - math.radians(lon2)) + math.cos(c1) * math.cos(c2)
    return math.radians(math.degrees(math.acos(max(-1.0, min(1.0, x))))) * R


def azimuth(lat1, lon1, lat2, lon2):
    """Degrees clockwise from north at point 1 towards point 2, on the same
    sphere of geocentric latitudes."""
    p1, p2 = math.pi / 2 - colat(lat1), math.pi / 2 - colat(lat2)
    dl = math.radians(lon2 - lon1)
    az = math.atan2(math.sin(dl) * math.cos(p2), math.cos(p1) * math.sin(p2) - math.sin(p1) * math.cos(p2) * math.cos(dl))
    return math.degrees(az) % 360.0


def destination(lat, lon, bearing, dist):
    """The geographic point `dist` km from (lat, lon) along `bearing` on the
    sphere of geocentric latitudes."""
    psi = math.pi / 2 - colat(lat)
    d = dist / R
    b = math.radians(bearing)
    psi2 = math.asin(math.sin(psi) * math.cos(d) + math.cos(psi) * math.sin(d) * math.cos(b))
    lon2 = math.radians(lon) + math.atan2(math.sin(b) * math.sin(d) * math.cos(psi),
                                          math.cos(d) - math.sin(psi) * math.sin(psi2))
    lat2 = math.degrees(math.atan2(math.sin(psi2), Q * math.cos(psi2)))
    lon2 = (math.degrees(lon2) + 180.0) % 360.0 - 180.0
    return lat2, lon2


def r4(v):
    return round(v, 4)


def away(v):
    """Keeps a coordinate off the lines the test's boxes and ranges are drawn
    on (multiples of 5 degrees), where the program's single precision and
    this script's double precision may disagree."""
    near = round(v / 5.0) * 5.0
    if abs(v - near) < 0.002:
        v = near + (0.003 if v >= near else -0.003)
    return r4(v)


def jdate(t):
    d = datetime.datetime.fromtimestamp(t, datetime.timezone.utc)
    return d.year * 1000 + d.timetuple().tm_yday


T0 = 946684800.0   # 2000-01-01
MOVE_JDATE = 2005001  # moved stations change place on 2005-01-01

CIRCLE = (0.0, 178.0, 1500.0)

# Events within 1e-5 degrees of SRCLON 179.99995 -179.99995, and within
# 1e-6 degrees (0.11 m) of the edges of the box EDGE_BOX.
BOUND_EVENTS = [(10.0, 179.99996), (11.0, -179.99996), (12.0, 180.0), (13.0, -180.0),
                (10.0, 179.99994), (11.0, -179.99994)]
EDGE_BOX = (-1.0, 179.995, 1.0, 179.999)
EDGE_EVENTS = [(0.5, 179.995 - 1e-6), (0.5, 179.995 + 1e-6), (-0.5, 179.999 - 1e-6), (-0.5, 179.999 + 1e-6),
               (1.0 + 1e-6, 179.997), (1.0 - 1e-6, 179.997)]
DIST_STATION = "GA095"
# A station with two site rows open at once from 2007 on, far apart: every
# selection by its place judges a waveform by the row its header takes.
OVERLAP_STATION = "OVL"
OVERLAP_ROWS = [(2005001, -1, 46.66, -104.08), (2007001, -1, 35.63, 173.44)]
TWO_SITES = "SHR"
TWO_SITES_YEARS = (0.3, 3.0, 6.0, 9.0)  # after 2000-01-01: two before its second row begins, two after


def catalogue(seed=118):
    rnd = random.Random(seed)
    # Stations: (name, [(ondate, offdate, lat, lon)], edepth)
    stations = []
    for k in range(150):
        name = f"S{k:03d}"
        if k < 30:  # across 180
            lat, lon = rnd.uniform(-40, 40), rnd.choice([1, -1]) * rnd.uniform(165, 180)
        else:
            lat, lon = math.degrees(math.asin(rnd.uniform(-1, 1))), rnd.uniform(-180, 180)
        lat, lon = away(lat), away(lon)
        epochs = [(1990001, -1, lat, lon)]
        if k % 7 == 0:  # moved: a second place from 2005 on, across 180 for some
            lat2, lon2 = away(lat + rnd.uniform(-8, 8)), away(((lon + rnd.uniform(-12, 12)) + 180) % 360 - 180)
            epochs = [(1990001, MOVE_JDATE - 1, lat, lon), (MOVE_JDATE, -1, lat2, lon2)]
        stations.append((name, epochs, r4(rnd.uniform(0, 0.3))))
    # The station of the distance range: moved, its range edge crowded.
    stations.append((DIST_STATION, [(1990001, MOVE_JDATE - 1, -20.0, 140.0), (MOVE_JDATE, -1, -19.5, 141.25)], 0.05))

    events = []  # (lat, lon, depth, mb, time)

    def event(lat, lon):
        events.append((lat, lon, r4(rnd.uniform(0, 700)), r4(rnd.uniform(3, 7)),
                       r4(T0 + rnd.uniform(0, 10 * 365.25 * 86400))))

    for _ in range(700):
        event(away(math.degrees(math.asin(rnd.uniform(-1, 1)))), away(rnd.uniform(-180, 180)))
    for _ in range(250):
        event(away(rnd.uniform(-40, 40)), away(rnd.choice([1, -1]) * rnd.uniform(165, 180)))
    for _ in range(120):
        event(away(rnd.uniform(80, 90)), away(rnd.uniform(-180, 180)))
        event(away(rnd.uniform(-90, -80)), away(rnd.uniform(-180, 180)))
    # A tenth of a metre and a few metres either side of the bounds the
    # checks below draw near 180 degrees: a bound that lost digits, or a
    # polygon tested in single precision, takes the wrong side of these.
    for lat, lon in BOUND_EVENTS + EDGE_EVENTS:
        event(lat, lon)
    # On the circle's edge, on every bearing: within 5 km of its radius.
    for _ in range(250):
        lat, lon = destination(CIRCLE[0], CIRCLE[1], rnd.uniform(0, 360), CIRCLE[2] + rnd.uniform(-5, 5))
        event(r4(lat), r4(lon))
    first_edge = len(events)
    # On the edge of 8580 km from the distance station's later place.
    for _ in range(200):
        lat, lon = destination(-19.5, 141.25, rnd.uniform(0, 360), 8580 + rnd.uniform(-5, 5))
        event(r4(lat), r4(lon))

    # Waveforms: (wfid, station, time, evid); each event one or two.
    waveforms = []
    wfid = 100
    for evid, ev in enumerate(events, start=1):
        count = 2 if evid % 3 == 0 else 1
        for _ in range(count):
            name = DIST_STATION if evid > first_edge else stations[rnd.randrange(150)][0]
            waveforms.append((wfid, name, ev[4] + rnd.uniform(10, 600), evid))
            wfid += 1
    # More at the distance station, from its earlier place.
    for evid in rnd.sample(range(1, first_edge + 1), 250):
        t = T0 + rnd.uniform(0, 4 * 365.25 * 86400)
        waveforms.append((wfid, DIST_STATION, t, evid))
        wfid += 1
    # Stations with two site rows valid at once from some day on (every
    # tenth of the first 150, its second row at another place), and the
    # station of the place selections: waveforms of every event of its
    # years, before and after its second row begins.
    more = random.Random(seed + 1)
    for k in range(0, 150, 10):
        name, epochs, edepth = stations[k]
        on, _, lat, lon = epochs[-1]
        later = (more.randrange(on + 1000, 2009001, 1000) + more.randrange(0, 300), -1,
                 away(more.uniform(-60, 60)), away(more.uniform(-180, 180)))
        stations[k] = (name, epochs + [later], edepth)
    stations.append((OVERLAP_STATION, OVERLAP_ROWS, 0.05))
    for evid in more.sample(range(1, first_edge + 1), 150):
        t = events[evid - 1][4] + more.uniform(10, 600)
        if jdate(t) >= OVERLAP_ROWS[0][0]:
            waveforms.append((wfid, OVERLAP_STATION, t, evid))
            wfid += 1
    # A station with two site rows valid from 2005 on, and its waveforms
    # before and after, of events that no selection below takes.
    stations.append((TWO_SITES, [(1990001, -1, 10.0, 10.0), (MOVE_JDATE, -1, 12.0, 14.0)], 0.05))
    quiet = [evid for evid, ev in enumerate(events, start=1) if 40 <= ev[0] <= 60 and 20 <= ev[1] <= 80]
    for k, years in enumerate(TWO_SITES_YEARS):
        waveforms.append((wfid, TWO_SITES, T0 + years * 365.25 * 86400, quiet[k]))
        wfid += 1
    return stations, events, waveforms


def site_at(stations, name, jd):
    """The station's place on the day: of its rows valid then, the one of
    the latest ondate."""
    for st, epochs, _ in stations:
        if st == name:
            valid = [(on, lat, lon) for on, off, lat, lon in epochs if jd >= on and (jd <= off or off < 0)]
            if valid:
                return max(valid)[1:]
    raise KeyError(name)


def doubled_stations(stations, waveforms):
    """The stations of the waveforms that have more than one site row valid
    on a waveform's day (warning 3012 names each once)."""
    epochs = {st: rows for st, rows, _ in stations}
    return sorted({wf[1] for wf in waveforms
                   if sum(1 for on, off, _, _ in epochs[wf[1]] if on <= jdate(wf[2]) and (jdate(wf[2]) <= off or off < 0)) > 1})


def warnings_faults(out, selected):
    """What the output of a selection warns or errs of beyond warning 3012
    naming the stations of two site rows among the selected waveforms."""
    named = sorted(re.findall(r" WARNING 3012: Station has more than one site row valid on a waveform's day; "
                              r"headers take the one of the latest ondate: (\S+)\n", out))
    rest = re.sub(r" WARNING 3012: [^\n]*\n", "", out)
    faults = []
    if named != selected:
        faults.append(f"3012 names {named}, the selection's stations of two rows are {selected}")
    if "WARNING" in rest or "ERROR" in rest:
        faults.append(rest[-600:])
    return faults


def load(database, stations, events, waveforms, wdir):
    rows = ["SET search_path = css;",
            "TRUNCATE wfdisc, wftag, event, origin, arrival, assoc, site, sitechan;"]
    with open(os.path.join(wdir, "all.w"), "wb") as f:
        for wf in waveforms:
            f.write(struct.pack(">4f", wf[0], wf[0], wf[0], wf[0]))
    copy = lambda table, cols, data: rows.append(
        f"COPY {table} ({cols}) FROM stdin;\n" + "".join("\t".join(str(v) for v in r) + "\n" for r in data) + "\\.")
    copy("site", "sta, ondate, offdate, lat, lon, elev",
         [(st, on, off, lat, lon, 0.1) for st, epochs, _ in stations for on, off, lat, lon in epochs])
    copy("sitechan", "sta, chan, ondate, offdate, chanid, edepth, hang, vang",
         [(st, "BHZ", on, off, 1000 * k + e, ed, 0, 0) for k, (st, epochs, ed) in enumerate(stations)
          for e, (on, off, _, _) in enumerate(epochs)])
    copy("event", "evid, evname, prefor", [(evid, f"ev{evid}", evid) for evid in range(1, len(events) + 1)])
    copy("origin", "lat, lon, depth, time, orid, evid, jdate, mb",
         [(e[0], e[1], e[2], e[4], k, k, jdate(e[4]), e[3]) for k, e in enumerate(events, start=1)])
    copy("wfdisc", "sta, chan, time, wfid, chanid, jdate, endtime, nsamp, samprate, calib, calper, datatype, dir, "
                   "dfile, foff",
         [(sta, "BHZ", t, wfid, 1, jdate(t), t + 3, 4, 1, 1, 1, "t4", wdir, "all.w", 16 * k)
          for k, (wfid, sta, t, _) in enumerate(waveforms)])
    tags = [("evid", evid, wfid) for wfid, _, _, evid in waveforms]
    # An arrival with its assoc row on every tenth waveform.
    arrivals = [(sta, t + 1, wfid, jdate(t + 1), "BHZ", "P") for wfid, sta, t, _ in waveforms
                if wfid in set(arrival_wfids(waveforms))]
    tags += [("arid", a[2], a[2]) for a in arrivals]
    copy("wftag", "tagname, tagid, wfid", tags)
    copy("arrival", "sta, time, arid, jdate, chan, iphase", arrivals)
    copy("assoc", "arid, orid, sta, phase, belief, delta", assoc_rows(waveforms))
    psql("\n".join(rows) + "\n", database)


def arrival_wfids(waveforms):
    """The waveforms with an arrival (its arid is the wfid)."""
    return [wf[0] for wf in waveforms if wf[0] % 10 == 0]


def assoc_rows(waveforms):
    """(arid, orid, sta, phase, belief, delta): each arrival associated with
    its waveform's event; every third also with the first event, as a second
    association with values and a phase of its own (Pn; the arrival is
    stored P), given before or after the first."""
    event_of = dict((w[0], w[3]) for w in waveforms)
    station_of = dict((w[0], w[1]) for w in waveforms)
    rows = []
    for arid in arrival_wfids(waveforms):
        own = (arid, event_of[arid], station_of[arid], "P", 0.5, 1.5)
        if arid % 30 == 0 and event_of[arid] != 1:
            other = (arid, 1, station_of[arid], "Pn", 9.99, 116.25)
            rows += [own, other] if arid % 60 == 0 else [other, own]
        else:
            rows.append(own)
    return rows


# ---- Running the program ------------------------------------------------------

def make_database(name, plain):
    psql(f"CREATE DATABASE {name} TEMPLATE {C['KEB_PG_TEMPLATE']} OWNER {C['KEB_PG_USER']}", "postgres", admin=True)
    if plain:
        psql("DROP VIEW css.search_link3", name)


def drop_database(name):
    psql(f"DROP DATABASE IF EXISTS {name} WITH (FORCE)", "postgres", admin=True)


def run(database, lines, work):
    service = os.path.join(work, f"{database}.conf")
    with open(service, "w") as f:
        f.write(f"[keb]\nhost={C['PGHOST']}\nport={C['PGPORT']}\ndbname={database}\n"
                f"user={C['KEB_PG_USER']}\npassfile={C['PGPASSFILE']}\n")
    config = os.path.join(work, "config")
    with open(config, "w") as f:
        f.write(f"OracleLoginName = {C['KEB_PG_USER']}\n")
    env = dict(os.environ, KEBAUX=KEBAUX, PGSERVICEFILE=service, PGSERVICE="keb", DBSELECT_CONFIG_FILE=config)
    for name in ("PGHOST", "PGPORT", "PGDATABASE", "PGUSER"):
        env.pop(name, None)
    res = subprocess.run([KEB], input="\n".join(lines) + "\nquit\n", text=True, env=env, cwd=work,
                         capture_output=True, timeout=600)
    return res.stdout + res.stderr


def wfids_in_memory(out):
    return [int(v) for v in re.findall(r"nwfid = (\d+)", out)]


def select(database, selection, work):
    out = run(database, [f"readdb {selection}", "listhdr nwfid"], work)
    return wfids_in_memory(out), out


def batch(database, groups, work):
    """Runs groups of lines in one program, each after a marker line; the
    output of each group."""
    lines = []
    for k, group in enumerate(groups):
        lines += [f"message zzcase{k}zz"] + group
    out = run(database, lines, work)
    parts = re.split(r"zzcase\d+zz\n", out, flags=re.IGNORECASE)
    return parts[1:] if len(parts) == len(groups) + 1 else [out] * len(groups)


# ---- The independent selections ------------------------------------------------

def main():
    stations, events, waveforms = catalogue()
    work = tempfile.mkdtemp(prefix="kebcat.")
    wdir = os.path.join(work, "waveforms")
    os.makedirs(wdir)
    names = {True: f"cp{os.getpid()}", False: f"cs{os.getpid()}"}
    try:
        for plain, name in names.items():
            make_database(name, plain)
            load(name, stations, events, waveforms, wdir)
        run_checks(stations, events, waveforms, names, work)
    finally:
        for name in names.values():
            drop_database(name)
        shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        sys.exit(f"{len(FAILURES)} check(s) failed")


def in_lon(lon, west, east):
    """The longitude lies from west eastwards to east (across 180 when east
    is the smaller)."""
    return west <= lon <= east if west <= east else lon >= west or lon <= east


def run_checks(stations, events, waveforms, names, work):
    origin = lambda wf: events[wf[3] - 1]
    place = lambda wf: site_at(stations, wf[1], jdate(wf[2]))
    circle = lambda clat, clon, r: lambda wf: km(clat, clon, origin(wf)[0], origin(wf)[1]) <= r
    across = lambda p: -30 <= p[0] <= 30 and in_lon(p[1], 170, -170)
    dist = lambda lo, hi, station=DIST_STATION: lambda wf: wf[1] == station and lo <= km(*place(wf), *origin(wf)[:2]) <= hi
    quadrant = lambda lo, hi, station=DIST_STATION: lambda wf: wf[1] == station and (
        lo <= azimuth(*place(wf), *origin(wf)[:2]) <= hi if lo <= hi else
        not hi < azimuth(*place(wf), *origin(wf)[:2]) < lo)
    cases = [
        ("srcbox -30 170 -30 -170 30 -170 30 170 -30 170", lambda wf: across(origin(wf))),
        ("srcbox -30 170 -30 190 30 190 30 170 -30 170", lambda wf: across(origin(wf))),
        ("stabox -30 170 30 170 30 -170 -30 -170", lambda wf: across(place(wf))),
        ("srclon 170 -170 srclat -20 20", lambda wf: -20 <= origin(wf)[0] <= 20 and in_lon(origin(wf)[1], 170, -170)),
        ("srclon 175 190 srclat -20 20", lambda wf: -20 <= origin(wf)[0] <= 20 and in_lon(origin(wf)[1], 175, -170)),
        ("stalon 175 -175", lambda wf: in_lon(place(wf)[1], 175, -175)),
        ("srccircle 0 178 1500", circle(0.0, 178.0, 1500.0)),
        ("srccircle 88 30 700", circle(88.0, 30.0, 700.0)),
        ("srccircle -87 -100 600", circle(-87.0, -100.0, 600.0)),
        (f"staname {DIST_STATION} srcdist 0 8580", dist(0.0, 8580.0)),
        (f"staname {DIST_STATION} srcdist 8575 8585", dist(8575.0, 8585.0)),
        (f"staname {DIST_STATION} srcdelta 77.125", dist(0.0, math.radians(77.125) * R)),
        (f"staname {DIST_STATION} quadrant 90 200", quadrant(90, 200)),
        (f"staname {DIST_STATION} quadrant 350 10", quadrant(350, 10)),
        # The station of two rows open at once, and the stations of two
        # rows among the others: by the place each header takes.
        (f"staname {OVERLAP_STATION} srcdelta 0 60", dist(0.0, math.radians(60) * R, OVERLAP_STATION)),
        (f"staname {OVERLAP_STATION} srcdist 3000 9000", dist(3000.0, 9000.0, OVERLAP_STATION)),
        (f"staname {OVERLAP_STATION} quadrant 200 330", quadrant(200, 330, OVERLAP_STATION)),
        (f"staname {OVERLAP_STATION} quadrant 300 100", quadrant(300, 100, OVERLAP_STATION)),
        ("stalat 40 50 stalon -110 -100", lambda wf: 40 <= place(wf)[0] <= 50 and -110 <= place(wf)[1] <= -100),
        ("stabox 30 170 30 178 40 178 40 170", lambda wf: 30 <= place(wf)[0] <= 40 and 170 <= place(wf)[1] <= 178),
        # A cap north of 82 degrees written with edges from -180 to 180:
        # an edge along one latitude between them runs round the globe.
        ("srcbox 82 -180 82 180 90 180 90 -180 82 -180", lambda wf: origin(wf)[0] >= 82.0),
        # The caps beyond 80 degrees drawn eastwards from 0 to 360 and back
        # along the pole.
        ("srcbox 80 0 80 90 80 180 80 270 80 360 90 360 90 0 80 0", lambda wf: origin(wf)[0] >= 80.0),
        ("srcbox -80 0 -80 120 -80 240 -80 360 -90 360 -90 0 -80 0", lambda wf: origin(wf)[0] <= -80.0),
        ("srclon 179.99995 -179.99995", lambda wf: in_lon(origin(wf)[1], 179.99995, -179.99995)),
        ("srcbox {0} {1} {0} {3} {2} {3} {2} {1}".format(*EDGE_BOX),
         lambda wf: EDGE_BOX[0] <= origin(wf)[0] <= EDGE_BOX[2] and EDGE_BOX[1] <= origin(wf)[1] <= EDGE_BOX[3]),
    ]
    expected = []
    for selection, keep in cases:
        expected.append(sorted(wf[0] for wf in waveforms if keep(wf)))
        check(0 < len(expected[-1]) < 1000, f"{selection}: the catalogue gives {len(expected[-1])} waveforms")
    for plain, name in names.items():
        path = "plain" if plain else "search-link"
        outs = batch(name, [[f"readdb maxrows 100000 {selection}", "listhdr nwfid"] for selection, _ in cases], work)
        for (selection, _), want, out in zip(cases, expected, outs):
            got = wfids_in_memory(out)
            missing = sorted(set(want) - set(got))[:10]
            extra = sorted(set(got) - set(want))[:10]
            check(sorted(got) == want,
                  f"{selection} ({path}): {len(got)} of {len(want)}; missing {missing}, extra {extra}")
            for fault in warnings_faults(out, doubled_stations(stations, [wf for wf in waveforms if wf[0] in want])):
                check(False, f"{selection} ({path}): {fault}")

    # The caps: MAXROWS, and memory's 1000 files, after every trim, with
    # their warnings; the rows kept are the first by wfid.
    deep = sorted(wf[0] for wf in waveforms if origin(wf)[2] <= 650)
    check(len(deep) > 1000, f"srcdep gives {len(deep)} waveforms")
    inside = sorted(wf[0] for wf in waveforms if across(origin(wf)))
    for plain, name in names.items():
        path = "plain" if plain else "search-link"
        # Memory holds 1000 files: with MORE the files kept in memory take
        # their places first.
        out = run(name, ["read f.keb", "readdb more maxrows 100000 srcdep 0 650", "listhdr nwfid kstnm"],
                  work_with_file(work))
        check(out.count("kstnm = FIX") == 1 and wfids_in_memory(out)[1:] == deep[:999],
              f"memory's cap with MORE ({path}): {wfids_in_memory(out)[:3]} {len(wfids_in_memory(out))}")
        check(f" WARNING 3008: Selection larger than memory can take (1000 data files); rows kept and rows found: "
              f"999 {len(deep)}\n" in out, f"memory's cap warning with MORE ({path}): {out[-400:]}")
        got, out = select(name, "maxrows 25 srcbox -30 170 -30 -170 30 -170 30 170", work)
        check(got == inside[:25], f"MAXROWS ({path}): {got}")
        check(f" WARNING 3007: Selection larger than MAXROWS; rows kept and rows found: 25 {len(inside)}\n" in out,
              f"MAXROWS warning ({path}): {out[-400:]}")

    # Refusals: each a numbered error, the files in memory left as they were.
    refusals = [
        ("srclat 100 200", "ERROR 3002: Value out of range for READDB option: SRCLAT 100 (-90 to 90)"),
        ("maxrows -5", "ERROR 3002: Value out of range for READDB option: MAXROWS -5 (a whole number from 1 to "
                       "2147483647)"),
        ("maxrows 1e12", "ERROR 3002: Value out of range for READDB option: MAXROWS 1e12 (a whole number from 1 to "
                         "2147483647)"),
        ("quadrant 400 500 staname GA095", "ERROR 3002: Value out of range for READDB option: QUADRANT 400 (0 to 360)"),
        ("endtime 2020/13/01", "ERROR 3010: Not a date and time for option: ENDTIME 2020/13/01"),
        ("endtime 2020/31/12", "ERROR 3010: Not a date and time for option: ENDTIME 2020/31/12"),
        ("srcdist 0 100", "ERROR 3003: SRCDIST, SRCDELTA and QUADRANT need exactly one station given with STANAME; "
                          "option: SRCDIST"),
        ("quadrant 10 20 staname S001 S002", "ERROR 3003: SRCDIST, SRCDELTA and QUADRANT need exactly one station "
                                             "given with STANAME; option: QUADRANT"),
        ("srcbox 10 20 10 30 10 40", "ERROR 3001: Database selection refused: SRCBOX outline encloses no area"),
        ("stabox 10 -180 10 180 10 -180", "ERROR 3001: Database selection refused: STABOX outline encloses no area"),
        # A ring on one latitude round a pole is a line where outlines are
        # drawn: no cap is taken for it.
        ("srcbox 80 0 80 90 80 180 80 -90 80 0", "ERROR 3001: Database selection refused: SRCBOX outline encloses "
                                                 "no area"),
        ("stabox -80 0 -80 -90 -80 180 -80 90 -80 0", "ERROR 3001: Database selection refused: STABOX outline "
                                                      "encloses no area"),
    ]
    refusals += polar_rings(random.Random(11), 6)
    for plain, name in names.items():
        path = "plain" if plain else "search-link"
        outs = batch(name, [["readdb wfid 100 101 102", f"readdb {selection}", "listhdr nwfid", "rollback",
                             "listhdr nwfid"] for selection, _ in refusals], work)
        for (selection, error), out in zip(refusals, outs):
            check(error + "\n" in out, f"{selection} ({path}): {out[-500:]}")
            check(wfids_in_memory(out) == [100, 101, 102] * 2, f"{selection} ({path}): memory after it {out[-500:]}")

    check_site_rows(stations, waveforms, names, work)

    # Every assoc row of the arrivals and origins read, as stored, on both
    # paths: an arrival associated with two origins read keeps both rows
    # and their values, and is written with the phase its association with
    # its own waveform's event's preferred origin gives (the catalogue's
    # join: P), not with another event's (Pn); a row of an origin the
    # selection did not read is not written, nor is any row that names a
    # row the set does not hold.
    event_of_wfid = {wf[0]: wf[3] for wf in waveforms}  # each event prefers its own origin, orid = evid
    wf_station = {wf[0]: wf[1] for wf in waveforms}
    stored = {(r[0], r[1]): (r[4], r[5]) for r in assoc_rows(waveforms)}
    selection, keep = cases[0]
    selected = [wf for wf in waveforms if keep(wf)]
    with_arrivals = {wf[0] for wf in selected} & set(arrival_wfids(waveforms))
    origins_read = {wf[3] for wf in selected}
    want = {key: value for key, value in stored.items() if key[0] in with_arrivals and key[1] in origins_read}
    unread = [key for key in stored if key[0] in with_arrivals and key[1] not in origins_read]
    check(unread and len(want) >= len(with_arrivals),
          f"the assoc check's selection holds {len(want)} rows and {len(unread)} of origins it leaves out")
    for plain, name in names.items():
        path = "plain" if plain else "search-link"
        outdir = os.path.join(work, f"assoc-{path}")
        os.makedirs(outdir, exist_ok=True)
        out = run(name, [f"readdb maxrows 100000 {selection}", f"writecss {outdir}/set"], work)
        got = {}
        try:
            with open(os.path.join(outdir, "set.assoc")) as f:
                for line in f:
                    fields = line.split()
                    got[(int(fields[0]), int(fields[1]))] = (float(fields[4]), float(fields[5]))
        except OSError as e:
            check(False, f"assoc rows ({path}): {e}: {out[-600:]}")
        wrong = sorted(k for k in set(want) | set(got) if want.get(k) != got.get(k))[:6]
        check(got == want, f"assoc rows ({path}): {len(got)} of {len(want)}; differing "
                           f"{[(k, want.get(k), got.get(k)) for k in wrong]}")
        for fault in unheld_faults(os.path.join(outdir, "set")):
            check(False, f"assoc rows ({path}): {fault}")
        phases = {}
        if os.path.exists(os.path.join(outdir, "set.arrival")):
            for line in open(os.path.join(outdir, "set.arrival")):
                fields = line.split()
                phases[int(fields[2])] = fields[7]
        own_phase = {arid: phase for arid, orid, _, phase, _, _ in assoc_rows(waveforms)
                     if arid in with_arrivals and orid == event_of_wfid[arid]}
        wrong = sorted(a for a in set(own_phase) | set(phases) if own_phase.get(a) != phases.get(a))[:6]
        check(phases == own_phase, f"arrival phases ({path}): {len(phases)} of {len(own_phase)}; differing "
                                   f"{[(a, own_phase.get(a), phases.get(a)) for a in wrong]}")

    # READDB MORE of a waveform already in memory (100, with its event,
    # arrival and assoc) and of one not yet (103): the first is not read
    # again, with warning 3013 naming it; each waveform, arrival, event and
    # origin is once in memory and in the tables written. A file whose
    # waveform id (104) the selection gives another waveform takes a new
    # one above the selection's, and warning 1399 says which.
    for plain, name in names.items():
        path = "plain" if plain else "search-link"
        outdir = os.path.join(work, f"more-{path}")
        os.makedirs(outdir, exist_ok=True)
        out = run(name, ["readdb wfid 100 101 102", "readdb more wfid 100 103", "listhdr nwfid",
                         f"writecss {outdir}/set"], work)
        check(wfids_in_memory(out) == [100, 101, 102, 103], f"READDB MORE ({path}): memory {wfids_in_memory(out)}")
        check(" WARNING 3013: Waveforms already in memory, not read again; their wfids: 100\n" in out and
              "renumbered" not in out, f"READDB MORE ({path}): {out[-800:]}")
        tables = {t: [line.split() for line in open(os.path.join(outdir, f"set.{t}"))]
                  if os.path.exists(os.path.join(outdir, f"set.{t}")) else []
                  for t in ("wfdisc", "arrival", "event", "origin", "wftag")}
        check(sorted(int(r[3]) for r in tables["wfdisc"]) == [100, 101, 102, 103] and
              [int(r[2]) for r in tables["arrival"]] == [100] and
              sorted(int(r[0]) for r in tables["event"]) == [1, 2, 3] and
              sorted(int(r[4]) for r in tables["origin"]) == [1, 2, 3] and
              sorted(int(r[2]) for r in tables["wftag"] if r[0] == "evid") == [100, 101, 102, 103],
              f"READDB MORE ({path}): tables {tables}")
        out = run(name, ["read g.keb", "readdb more wfid 104 105", "listhdr nwfid kstnm"], work_with_file(work))
        check(" WARNING: Read row differs from the workset's row of its id; the workset's renumbered: "
              "waveform 104 now 106\n" in out, f"READDB MORE renumbering ({path}): {out[-800:]}")
        check(re.findall(r"nwfid = (\d+)\s+kstnm = (\w+)", out) == [("106", "GIVEN"), ("104", wf_station[104]),
                                                                    ("105", wf_station[105])],
              f"READDB MORE renumbering ({path}): {out[-800:]}")

    # A role whose transactions are read-only and a database that accepts no
    # connections: the server's own reason, under its number; neither is a
    # lost connection or a missing server.
    for plain, name in names.items():
        path = "plain" if plain else "search-link"
        psql(f"ALTER ROLE {C['KEB_PG_USER']} IN DATABASE {name} SET default_transaction_read_only = on",
             "postgres", admin=True)
        out = run(name, ["read f.keb", "readdb srcbox -30 170 -30 -170 30 -170 30 170", "listhdr kstnm"],
                  work_with_file(work))
        psql(f"ALTER ROLE {C['KEB_PG_USER']} IN DATABASE {name} RESET default_transaction_read_only",
             "postgres", admin=True)
        check(re.search(r"ERROR 3006: Database selection failed; memory and workset left as they were: "
                        r"cannot execute \w+( \w+)* in a read-only transaction\n", out) is not None,
              f"read-only role ({path}): {out[-800:]}")
        check("3005" not in out and out.count("kstnm = FIX") == 1,
              f"read-only role ({path}): {out[-800:]}")
        psql(f"ALTER DATABASE {name} WITH ALLOW_CONNECTIONS false", "postgres", admin=True)
        out = run(name, ["readdb srcbox -30 170 -30 -170 30 -170 30 170"], work)
        psql(f"ALTER DATABASE {name} WITH ALLOW_CONNECTIONS true", "postgres", admin=True)
        check("ERROR 3009: Cannot connect to the database; nothing read\n" in out and
              f'database "{name}" is not currently accepting connections' in out and
              "-12541" not in out and "no database server" not in out,
              f"database refusing connections ({path}): {out[-800:]}")

    # A server connection that ends while the selection reads: the view
    # read last ends its own server process. Memory and the workset stay.
    for plain, name in names.items():
        path = "plain" if plain else "search-link"
        psql("SET search_path = css;\nALTER TABLE sitechan RENAME TO sitechan_rows;\n"
             "CREATE FUNCTION lose() RETURNS boolean LANGUAGE plpgsql VOLATILE AS "
             "$$ BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN true; END $$;\n"
             "CREATE VIEW sitechan AS SELECT * FROM sitechan_rows WHERE lose();\n", name)
        # More rows than memory takes: the cap's warning would tell of rows
        # the refused selection never kept.
        out = run(name, ["read f.keb", f"readdb maxrows 100000 srcdep 0 650",
                         "listhdr kstnm", "rollback", "listhdr kstnm"], work_with_file(work))
        check("WARNING" not in out, f"lost server ({path}) warns of rows not kept: {out[-800:]}")
        check("ERROR 3005: Database connection lost during the selection; memory and workset left as they were\n"
              in out, f"lost server ({path}): {out[-800:]}")
        check(out.count("kstnm = FIX") == 2 and "kstnm = S" not in out and "kstnm = GA" not in out,
              f"lost server ({path}): memory and workset {out[-800:]}")
        check("SQL is" not in out and "Routine is" not in out and "not connected" not in out,
              f"lost server ({path}) dumps SQL: {out[-800:]}")
        psql("SET search_path = css;\nDROP VIEW sitechan;\nDROP FUNCTION lose();\n"
             "ALTER TABLE sitechan_rows RENAME TO sitechan;\n", name)

    # A table the selection needs, missing: refused naming it.
    name = names[True]
    psql("SET search_path = css;\nDROP TABLE origin CASCADE;\n", name)
    out = run(name, ["read f.keb", "readdb mbmag 5.5 5.6", "listhdr kstnm"], work_with_file(work))
    check("ERROR 3004: Database table missing for this selection: ORIGIN\n" in out, f"missing origin: {out[-600:]}")
    check("SQL was" not in out and "does not exist" not in out and "kstnm = FIX" in out, f"missing origin: {out}")
    # Not needed: its rows are left out with a warning, the rest is read.
    got, out = select(name, f"maxrows 100000 staname {DIST_STATION}", work)
    check(" WARNING 3011: Database table missing; its rows are not read: ORIGIN\n" in out,
          f"optional origin: {out[-600:]}")
    check(sorted(got) == sorted(wf[0] for wf in waveforms if wf[1] == DIST_STATION)[:1000], "optional origin rows")


def unheld_faults(base):
    """The rows of a written set that name a row the set does not hold: an
    assoc row's arrival or origin, an "evid" or "arid" tag's event or
    arrival, an origin's event."""
    def ids(table, column):
        path = f"{base}.{table}"
        return [int(line.split()[column]) for line in open(path)] if os.path.exists(path) else []
    def column(table, *cols):
        path = f"{base}.{table}"
        return [[line.split()[c] for c in cols] for line in open(path)] if os.path.exists(path) else []
    held = {"event": set(ids("event", 0)), "origin": set(ids("origin", 4)), "arrival": set(ids("arrival", 2))}
    faults = []
    for arid, orid in column("assoc", 0, 1):
        if int(arid) not in held["arrival"] or int(orid) not in held["origin"]:
            faults.append(f"assoc row of arrival {arid} and origin {orid}, one not in the set")
    for tagname, tagid in column("wftag", 0, 1):
        table = {"evid": "event", "arid": "arrival"}.get(tagname.lower())
        if table is not None and int(tagid) not in held[table]:
            faults.append(f"{tagname} tag {tagid} names no {table} of the set")
    for orid, evid in column("origin", 4, 5):
        if int(evid) not in held["event"]:
            faults.append(f"origin {orid} of event {evid}, not in the set")
    return faults[:6]


def polar_rings(rnd, count):
    """Rings of vertices on one latitude once round a pole, of 3 to 8
    vertices from any longitude, eastwards or westwards, north or south,
    as SRCBOX or STABOX, each with its refusal."""
    rings = []
    for _ in range(count):
        option = rnd.choice(["SRCBOX", "STABOX"])
        lat = r4(rnd.choice([1, -1]) * rnd.uniform(30, 89))
        n = rnd.randrange(3, 9)
        start = rnd.uniform(-180, 180)
        way = rnd.choice([1, -1])
        weights = [rnd.uniform(0.8, 1.2) for _ in range(n)]
        lons = [start]
        for step in [360.0 * w / sum(weights) for w in weights[:-1]]:
            lons.append(lons[-1] + way * step)
        lons.append(start)
        typed = " ".join(f"{lat} {r4((lon + 180.0) % 360.0 - 180.0)}" for lon in lons)
        rings.append((f"{option.lower()} {typed}",
                      f"ERROR 3001: Database selection refused: {option} outline encloses no area"))
    return rings


def check_site_rows(stations, waveforms, names, work):
    """The station of two site rows valid on one day: each header takes the
    row of the latest ondate on the waveform's day, alike on both paths, and
    a warning names the station once when a waveform had two; and MAXROWS
    stays for the next selection."""
    two = [(wf[0], site_at(stations, TWO_SITES, jdate(wf[2])), jdate(wf[2]) >= MOVE_JDATE)
           for wf in waveforms if wf[1] == TWO_SITES]
    check(sorted(doubled for _, _, doubled in two) == [False, False, True, True], f"the two-site waveforms: {two}")
    warning = (" WARNING 3012: Station has more than one site row valid on a waveform's day; headers take the one "
               f"of the latest ondate: {TWO_SITES}\n")
    early = " ".join(str(wfid) for wfid, _, doubled in two if not doubled)
    everyone = " ".join(str(wfid) for wfid, _, _ in two)
    for plain, name in names.items():
        path = "plain" if plain else "search-link"
        outs = batch(name, [[f"readdb maxrows 100000 wfid {everyone}", "listhdr nwfid stla stlo"],
                            [f"readdb wfid {early}", "listhdr nwfid stla stlo"],
                            ["readdb maxrows 1 wfid 100 101", "readdb wfid 102 103", "listhdr nwfid"]], work)
        for out, wanted in zip(outs[:2], (two, [t for t in two if not t[2]])):
            places = {int(m[0]): (float(m[1]), float(m[2])) for m in
                      re.findall(r"nwfid = (\d+)\s+stla = (\S+)\s+stlo = (\S+)", out)}
            want = {wfid: place for wfid, place, _ in wanted}
            check(places == want, f"{TWO_SITES}'s places ({path}): {places} against {want}")
            doubled = any(d for _, _, d in wanted)
            check(out.count(warning) == (1 if doubled else 0) and out.count("WARNING") == out.count(warning),
                  f"{TWO_SITES}'s warning ({path}): {out[-600:]}")
        check(wfids_in_memory(outs[2]) == [102] and
              " WARNING 3007: Selection larger than MAXROWS; rows kept and rows found: 1 2\n" in outs[2],
              f"MAXROWS kept for the next selection ({path}): {outs[2][-600:]}")


def work_with_file(work):
    """The work folder with f.keb and g.keb, the second of waveform id 104."""
    fixture = os.path.join(HERE, "..", "sessions", "kebfixture.py")
    subprocess.run([sys.executable, fixture, "write", os.path.join(work, "f.keb"), "KSTNM=FIX", "KCMPNM=BHZ"],
                   check=True)
    subprocess.run([sys.executable, fixture, "write", os.path.join(work, "g.keb"), "KSTNM=GIVEN", "KCMPNM=BHZ",
                    "NWFID=104"], check=True)
    return work


if __name__ == "__main__":
    main()
