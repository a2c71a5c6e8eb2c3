#!/usr/bin/python3
"""CSS 2.8 flat-file sets for the reader tests, written from the published
CSS 2.8 column layouts (wfdisc, origin, arrival; columns count from 0).

  css28.py author DIR   writes DIR/one (an event set: three waveforms, two of
                        them with a null wfid and one with a wfid that repeats,
                        a directory column naming no directory, one origin,
                        three arrivals) and DIR/two (the same with two origins)
"""
import os
import struct
import sys


def place(fields, length):
    """A line of the given length with each (column, text) placed."""
    line = [' '] * length
    for col, text in fields:
        assert col + len(text) <= length
        line[col:col + len(text)] = list(text)
    return ''.join(line) + '\n'


def wfdisc(jdate, time, sta, chan, nsamp, samprate, wfid, dfile, foff=0, dirname='/no/such/dir'):
    return place([(0, '%8d' % jdate), (9, '%15.3f' % time), (25, '%-6s' % sta), (32, '%-2s' % chan),
                  (35, '%8d' % nsamp), (44, '%11.7f' % samprate), (56, '%9.6f' % 1.0), (66, '%7.4f' % 1.0),
                  (74, '%-6s' % 'ss1'), (81, 'o'), (83, 't4'), (86, '-'), (88, '%8d' % -1),
                  (97, '%8d' % wfid), (106, '%-30s' % dirname), (137, '%-20s' % dfile), (158, '%10d' % foff),
                  (169, '%8d' % -1), (178, '%-30s' % 'a 2.8 wfdisc line')], 208)


def origin(jdate, time, lat, lon, depth, mb, auth):
    return place([(0, '%8d' % jdate), (9, '%15.3f' % time), (25, '%9.4f' % lat), (35, '%9.4f' % lon),
                  (45, '%9.4f' % depth), (55, '%6.2f' % mb), (62, '%6.2f' % -1.0), (80, '%4d' % 12),
                  (85, '%4d' % 10), (90, '%4d' % -1), (105, '%9.4f' % -1.0), (133, '%3d' % 41),
                  (137, '%4d' % 7), (146, 'f'), (148, '%-7s' % 'qt'), (156, '%-15s' % auth)], 171)


def arrival(jdate, time, sta, chan, iphase, auth, amp):
    return place([(0, '%8d' % jdate), (9, '%15.3f' % time), (25, '%-6s' % sta), (32, '%-2s' % chan),
                  (37, 'i'), (39, '%-8s' % iphase), (48, 'c.'), (51, '%10.1f' % amp), (62, '%7.2f' % 1.0),
                  (70, '%7.2f' % -1.0), (93, '%7.2f' % 8.5), (101, '%7.2f' % -1.0), (117, 'l'), (119, '-'),
                  (139, '%8d' % -1), (157, '%-15s' % auth)], 172)


def samples(path, values):
    with open(path, 'wb') as f:
        f.write(struct.pack('>%df' % len(values), *values))


def author(top):
    for name, origins in (('one', 1), ('two', 2)):
        d = os.path.join(top, name)
        os.makedirs(d)
        samples(os.path.join(d, 'abc.w'), [0.5 * k for k in range(100)])
        samples(os.path.join(d, 'abe.w'), [-1.0 * k for k in range(50)])
        samples(os.path.join(d, 'ab.w'), [3.0] * 10)
        with open(os.path.join(d, 'ev.wfdisc'), 'w') as f:
            f.write(wfdisc(1999032, 918000000.0, 'ABC', 'BZ', 100, 10.0, -1, 'abc.w'))
            f.write(wfdisc(1999032, 918000000.0, 'ABC', 'BE', 50, 10.0, 7, 'abe.w'))
            f.write(wfdisc(1999032, 918000000.0, 'AB', 'BZ', 10, 10.0, 7, 'ab.w'))
            f.write(wfdisc(1999032, 918000000.0, 'XYZ', 'BZ', 10, 10.0, -1, 'missing.w'))
        with open(os.path.join(d, 'ev.origin'), 'w') as f:
            for k in range(origins):
                f.write(origin(1999032, 917999970.0 + k, 35.5, -120.25, 12.0, 5.5, 'locator'))
        with open(os.path.join(d, 'ev.arrival'), 'w') as f:
            f.write(arrival(1999032, 918000002.0, 'ABC', 'BZ', 'P', 'ana', 120.0))
            f.write(arrival(1999032, 918000005.5, 'ABC', 'BZ', 'S', 'ana', 300.0))
            f.write(arrival(1999032, 918000001.0, 'AB', 'BZ', 'Pn', 'ana', 10.0))
            f.write(arrival(1999032, 917999000.0, 'ABC', 'BZ', 'P', 'ana', 1.0))  # before every waveform


if __name__ == '__main__':
    if sys.argv[1] == 'author':
        author(sys.argv[2])
