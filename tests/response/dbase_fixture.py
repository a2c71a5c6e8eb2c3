#!/usr/bin/env python3
"""Response files and instrument/sensor rows for the DBASE sessions.

  dbase_fixture.py setup    in the run directory: writes three traces
                            (a.keb STA, b.keb STB, c.keb STC, channel BHZ,
                            1999/032 12:00:00.500), a RESP, a pole-zero and
                            a FAP file under resp/, and loads the rows that
                            name them into the session's database
  dbase_fixture.py first    prints the DFILE of the first row the database
                            returns for STA BHZ at the traces' time

The database is the one PGSERVICEFILE/PGSERVICE name (session_db.py).
"""
import os
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "sessions"))
sys.path.insert(0, HERE)
import kebfixture  # noqa: E402
import respfixture  # noqa: E402

T0 = 917870400.0  # 1999-02-01 (day 032) 12:00:00
QUERY = ("SELECT I.DFILE FROM instrument I, sensor S WHERE I.INID = S.INID AND S.STA = 'STA' AND "
         "S.CHAN = 'BHZ' AND S.TIME <= %r AND S.ENDTIME >= %r" % (T0 + 0.5, T0 + 0.5))


def psql(sql):
    return subprocess.run(["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-c", sql], check=True,
                          capture_output=True, text=True).stdout


def epoch(loc, a0):
    return dict(sta="STA", net="XX", loc=loc, cha="BHZ", start="1999,001", end=None, stages=[
        dict(n=1, kind="A", units="M/S", a0=a0, zeros=[0j, 0j],
             poles=[-0.037 + 0.037j, -0.037 - 0.037j, -22.2 + 22.2j, -22.2 - 22.2j], gain=1500.0),
        dict(n=2, kind="D", units="V", num=[], den=[], rate=20.0, gain=4.0e5)])


def setup():
    d = os.path.abspath("resp")
    os.makedirs(d, exist_ok=True)
    respfixture.write(os.path.join(d, "RESP.XX.STA.00.BHZ"), [epoch("00", 4.0e3)])
    respfixture.write(os.path.join(d, "RESP.XX.STA.10.BHZ"), [epoch("10", 9.0e3)])
    respfixture.write(os.path.join(d, "RESP.XX.STA..BHZ"), [epoch("", 2.0e3)])
    with open(os.path.join(d, "pz.STB"), "w") as f:
        f.write("ZEROS 2\nPOLES 3\n-0.0123 0.0123\n-0.0123 -0.0123\n-80.0 0\nCONSTANT 3.9e5\n")
    with open(os.path.join(d, "fap.STC"), "w") as f:
        f.write("# measured\nSTC BHZ\n4\n0.0 1.0 0.0\n1.0 2.0 10.0\n5.0 3.0 20.0\n10.0 3.5 25.0\n")
    rng = np.random.default_rng(3)
    for name, sta in (("a.keb", "STA"), ("b.keb", "STB"), ("c.keb", "STC")):
        x = np.cumsum(rng.standard_normal(400)) * 10
        kebfixture.write(name, ["DELTA=0.05", "KSTNM=" + sta, "KCMPNM=BHZ", "KNETWK=XX",
                                "KHOLE=" + ("00" if sta == "STA" else "-12345"), "NZYEAR=1999", "NZJDAY=32", "NZHOUR=12", "NZMIN=0", "NZSEC=0", "NZMSEC=500",
                                "NWFID=%d" % (ord(sta[2])), "IDEP=7",
                                "DATA=" + ",".join(repr(float(v)) for v in x.astype(np.float32))])
    # Instruments: 1 and 2 STA's located RESP files, 3 the pole-zero file,
    # 4 the FAP file, 5 a RESP file without location, 6 a kind in capitals,
    # 7 a missing file.
    rows = [(1, "RESP.XX.STA.10.BHZ", "evresp"), (2, "RESP.XX.STA.00.BHZ", "evresp"), (3, "pz.STB", "kebpzf"),
            (4, "fap.STC", "fap"), (5, "RESP.XX.STA..BHZ", "evresp"), (6, "RESP.XX.STA.00.BHZ", "EVRESP"),
            (7, "RESP.XX.STD.00.BHZ", "evresp")]
    sql = ["INSERT INTO instrument (inid, dir, dfile, rsptype) VALUES (%d, '%s', '%s', '%s');" % (i, d, f, k)
           for i, f, k in rows]
    # Sensor rows: STA has the empty-location row and both located rows;
    # STE (capitals kind), STD (missing file); STF starts 100 ms before the
    # traces' time, STG 100 ms after.
    for sta, inid, start in (("STA", 5, T0 - 10), ("STA", 1, T0 - 5), ("STA", 2, T0 - 1), ("STB", 3, T0),
                             ("STC", 4, T0), ("STE", 6, T0), ("STD", 7, T0), ("STF", 3, T0 + 0.4),
                             ("STG", 3, T0 + 0.6), ("O'K", 3, T0)):
        sql.append("INSERT INTO sensor (sta, chan, time, endtime, inid) VALUES ('%s', 'BHZ', %r, %r, %d);"
                   % (sta.replace("'", "''"), start, T0 + 3600, inid))
    psql("\n".join(sql))


def main(action):
    if action == "setup":
        setup()
    elif action == "first":
        print(psql(QUERY).splitlines()[0])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) == 2 else "")
