#!/usr/bin/python3
"""GSE 2.0 messages cut into their columns, for the READGSE and WRITEGSE
sessions.

  gse_tables.py author DIR      writes a CSS 3.0 set "gse" into DIR: one
                                trace, stations near, at 1990 km and at
                                12,000 km from an origin, their channels and
                                arrivals
  gse_tables.py slice MSG       prints the WID2 lines and every table row of
                                the message field by field (blank fields
                                left out); any character between fields
                                that is not a blank, or a line longer than
                                its layout, is reported
  gse_tables.py compare A B     prints the fields of the table rows that
                                differ between two messages
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import css30  # noqa: E402

# section: [(column, width, field)], the published fixed columns
LAYOUTS = {
    'WID2': [(0, 4, 'id'), (5, 23, 'time'), (29, 5, 'sta'), (35, 3, 'chan'), (39, 4, 'aux'), (44, 3, 'type'),
             (48, 8, 'nsamp'), (57, 11, 'samprate'), (69, 10, 'calib'), (80, 7, 'calper'), (88, 6, 'instype'),
             (95, 5, 'hang'), (101, 4, 'vang')],
    'STATION': [(0, 5, 'sta'), (6, 4, 'type'), (11, 9, 'lat'), (21, 10, 'lon'), (32, 7, 'elev'), (40, 10, 'on'),
                (51, 10, 'off')],
    'CHANNEL': [(0, 5, 'sta'), (6, 3, 'chan'), (10, 4, 'aux'), (15, 9, 'lat'), (25, 10, 'lon'), (36, 7, 'elev'),
                (44, 6, 'depth'), (51, 6, 'hang'), (58, 5, 'vang'), (64, 11, 'rate'), (76, 7, 'inst'),
                (84, 10, 'on'), (95, 10, 'off')],
    'ARRIVAL': [(0, 5, 'sta'), (6, 6, 'dist'), (13, 5, 'evaz'), (20, 1, 'fm'), (21, 1, 'qual'), (23, 7, 'phase'),
                (31, 21, 'time'), (53, 5, 'tres'), (59, 5, 'azim'), (65, 6, 'azres'), (72, 5, 'slow'),
                (78, 5, 'sres'), (84, 3, 'def'), (88, 5, 'snr'), (94, 9, 'amp'), (104, 5, 'per'), (110, 6, 'mag1'),
                (117, 6, 'mag2'), (124, 8, 'id')],
    'ORIGIN': [(0, 21, 'time'), (25, 8, 'lat'), (34, 9, 'lon'), (47, 5, 'depth'), (56, 4, 'ndef'), (61, 4, 'nsta'),
               (66, 3, 'gap'), (71, 6, 'mag1'), (78, 2, 'n1'), (82, 6, 'mag2'), (89, 2, 'n2'), (93, 6, 'mag3'),
               (100, 2, 'n3'), (104, 8, 'auth'), (114, 8, 'id')],
}


def cut(section, line, where):
    """The fields of one line; problems go to the output."""
    layout = LAYOUTS[section]
    end = layout[-1][0] + layout[-1][1]
    if len(line) > end:
        print('%s: %d characters, more than %d' % (where, len(line), end))
    inside = set()
    for col, width, _ in layout:
        inside.update(range(col, col + width))
    for k, ch in enumerate(line):
        if k not in inside and ch != ' ':
            print('%s: %r at column %d, between fields' % (where, ch, k))
    return [(name, line[col:col + width].strip()) for col, width, name in layout]


def rows(path):
    """(section, index, fields) of every WID2 line and table row."""
    with open(path) as f:
        lines = f.read().split('\n')
    out = []
    section, count, header = None, {}, 0
    for line in lines:
        if line.startswith('WID2'):
            n = count.get('WID2', 0)
            count['WID2'] = n + 1
            out.append(('WID2', n, cut('WID2', line, 'WID2 %d' % n)))
            continue
        if line.startswith('DATA_TYPE '):
            word = line.split()[1]
            section = word if word in LAYOUTS else None
            header = 2 if section == 'ORIGIN' else 1
            continue
        if section is None:
            continue
        if header:
            header -= 1
            if section == 'ORIGIN' and header == 0 and line == '':
                pass
            continue
        if line == '':
            if section != 'ORIGIN':
                section = None
            continue
        if section == 'ORIGIN' and line.lstrip().startswith('+-'):
            continue
        n = count.get(section, 0)
        count[section] = n + 1
        out.append((section, n, cut(section, line, '%s %d' % (section, n))))
    return out


def show(fields):
    return ' '.join('%s=%s' % (name, value) for name, value in fields if value)


def author(top):
    d = os.path.join(top, 'gse')
    os.makedirs(d)
    line = css30.line
    traces = [('ABC', 'BHZ', 'STS2', 20), ('NEA', 'BHE', '-', 4), ('CLO', 'BHZ', '-', 4)]
    rows = []
    for n, (sta, chan, instype, nsamp) in enumerate(traces):
        name = '%s.w' % sta.lower()
        css30.samples(os.path.join(d, name), [float(k) - 0.5 for k in range(nsamp)])
        # calper 1 is the null calibration period: written as blanks
        rows.append(line('wfdisc', sta=sta, chan=chan, time=1578618123.25, wfid=n + 1, jdate=2020010,
                         endtime=1578618123.25 + (nsamp - 1) / 2.0, nsamp=nsamp, samprate=2.0, calib=2.5,
                         calper=1.0, instype=instype, dattype='t4', dir='.', dfile=name, foff=0))
    css30.write(os.path.join(d, 'gse.wfdisc'), rows)
    css30.write(os.path.join(d, 'gse.wftag'), [line('wftag', tagname='evid', tagid=3, wfid=n + 1) for n in range(3)]
                + [line('wftag', tagname='arid', tagid=11 + n, wfid=n + 1) for n in range(3)])
    css30.write(os.path.join(d, 'gse.event'), [line('event', evid=3, prefor=7)])
    css30.write(os.path.join(d, 'gse.site'), [
        line('site', sta='ABC', ondate=2019001, offdate=-1, lat=0.0, lon=0.0, elev=0.125, statype='ss',
             dnorth=0.0, deast=0.0),
        line('site', sta='NEA', ondate=2019001, offdate=2021100, lat=0.0, lon=90.0, elev=-0.5, dnorth=0.0,
             deast=0.0),
        line('site', sta='CLO', ondate=2019001, offdate=-1, lat=0.5, lon=107.0, elev=1.0, dnorth=0.0, deast=0.0)])
    css30.write(os.path.join(d, 'gse.sitechan'), [
        line('sitechan', sta='ABC', chan='BHZ', ondate=2019001, offdate=-1, chanid=1, edepth=0.05,
             hang=-9999999999.999, vang=0.0),
        line('sitechan', sta='NEA', chan='BHE', ondate=2019001, offdate=2021100, chanid=2, edepth=0.25, hang=90.0,
             vang=90.0)])
    css30.write(os.path.join(d, 'gse.origin'), [
        line('origin', orid=7, evid=3, lat=0.0, lon=107.9, depth=10.0, time=1578618000.0, jdate=2020010, ndef=12,
             mb=5.1, ms=-999.0, ml=-999.0, auth='tester')])
    ar = dict(chan='BHZ', jdate=2020010, stassid=-1, chanid=-1, deltim=-1.0, ema=-1.0, rect=-1.0, logat=-999.0)
    css30.write(os.path.join(d, 'gse.arrival'), [
        line('arrival', sta='ABC', arid=11, time=1578618125.5, iphase='P', fm='c.', qual='i', azimuth=95.5,
             delaz=1.5, slow=4.5, delslo=0.5, snr=12.5, amp=1234.5, per=0.75, **ar),
        line('arrival', sta='NEA', arid=12, time=1578618240.0, iphase='PKP', fm='.d', qual='w', azimuth=270.0,
             slow=1.25, amp=2.0, per=1.5, **ar),
        line('arrival', sta='CLO', arid=13, time=1578618010.0, iphase='Pg', azimuth=300.0, slow=17.5, **ar)])
    css30.write(os.path.join(d, 'gse.assoc'), [
        line('assoc', arid=11, orid=7, sta='ABC', phase='P', timedef='d', azdef='n', slodef='d')])


def main():
    if sys.argv[1] == 'author':
        author(sys.argv[2])
    elif sys.argv[1] == 'slice':
        for section, n, fields in rows(sys.argv[2]):
            print('%s %d: %s' % (section, n, show(fields)))
    elif sys.argv[1] == 'compare':
        a = {(s, n): dict(f) for s, n, f in rows(sys.argv[2]) if s != 'WID2'}
        b = {(s, n): dict(f) for s, n, f in rows(sys.argv[3]) if s != 'WID2'}
        for key in sorted(set(a) | set(b), key=lambda k: (list(LAYOUTS).index(k[0]), k[1])):
            if key not in b:
                print('%s %d: missing' % key)
                continue
            fa, fb = a.get(key, {}), b.get(key, {})
            for name, _, _ in [(f[2], 0, 0) for f in LAYOUTS[key[0]]]:
                if fa.get(name) != fb.get(name):
                    print('%s %d %s: %r -> %r' % (key[0], key[1], name, fa.get(name), fb.get(name)))


if __name__ == '__main__':
    main()
