#!/usr/bin/env python3
"""Rows and sample files of the test database.

  fixture.py sql DIR   writes the .w sample files into DIR/waveforms and
                       prints the SQL that loads the matching rows

Two stations of one event: ABC (BHZ, BHN) and DEF (BHZ), 100 samples each at
20 samples per second, big-endian 4-byte floats ("t4"); the event has a
preferred origin, and the P arrival at ABC is tagged to its waveform.
"""
import math
import os
import struct
import sys


def samples(k):
    return [math.sin(0.1 * i * (k + 1)) * (k + 1) for i in range(100)]


def main(directory):
    wdir = os.path.join(directory, "waveforms")
    os.makedirs(wdir, exist_ok=True)
    t0 = 946728000.0  # 2000-01-01 12:00:00
    traces = [(1, "ABC", "BHZ"), (2, "ABC", "BHN"), (3, "DEF", "BHZ")]
    sql = ["SET search_path = css;"]
    for k, (wfid, sta, chan) in enumerate(traces):
        name = f"{sta}.{chan}.w"
        with open(os.path.join(wdir, name), "wb") as f:
            f.write(struct.pack(">100f", *samples(k)))
        sql.append(f"INSERT INTO wfdisc (sta, chan, time, wfid, chanid, jdate, endtime, nsamp, samprate, calib, "
                   f"calper, datatype, dir, dfile, foff) VALUES ('{sta}', '{chan}', {t0}, {wfid}, {wfid}, 2000001, "
                   f"{t0 + 99 / 20.0}, 100, 20, 1, 1, 't4', '{wdir}', '{name}', 0);")
        sql.append(f"INSERT INTO wftag (tagname, tagid, wfid) VALUES ('evid', 10, {wfid});")
    sql += [
        "INSERT INTO event (evid, evname, prefor) VALUES (10, 'test', 20);",
        "INSERT INTO origin (lat, lon, depth, time, orid, evid, jdate, mb) "
        f"VALUES (10.0, 20.0, 33.0, {t0 - 120}, 20, 10, 2000001, 5.1);",
        "INSERT INTO arrival (sta, time, arid, jdate, chan, iphase) "
        f"VALUES ('ABC', {t0 + 1.5}, 30, 2000001, 'BHZ', 'P');",
        "INSERT INTO assoc (arid, orid, sta, phase, delta) VALUES (30, 20, 'ABC', 'P', 12.5);",
        "INSERT INTO wftag (tagname, tagid, wfid) VALUES ('arid', 30, 1);",
        "INSERT INTO site (sta, ondate, lat, lon, elev) VALUES ('ABC', 1990001, 12.0, 21.0, 0.1), "
        "('DEF', 1990001, 15.0, 25.0, 0.2);",
        "INSERT INTO sitechan (sta, chan, ondate, chanid, edepth, hang, vang) VALUES "
        "('ABC', 'BHZ', 1990001, 1, 0, 0, 0), ('ABC', 'BHN', 1990001, 2, 0, 0, 90), "
        "('DEF', 'BHZ', 1990001, 3, 0, 0, 0);",
    ]
    print("\n".join(sql))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "sql":
        sys.exit(__doc__)
    main(sys.argv[2])
