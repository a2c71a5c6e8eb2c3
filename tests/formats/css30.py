#!/usr/bin/python3
"""CSS 3.0 flat files, from their published column layouts: checks the
files KEB writes column by column, and authors the sets the reader tests
load.

  css30.py check BASE EXPECTED   every field of EXPECTED (lines "table<TAB>row<TAB>field<TAB>value")
                                 must stand in its columns of BASE.table as its format prints it;
                                 every line of every BASE.table must have the table's length
  css30.py author DIR            writes the reader's fixture sets into DIR
"""
import os
import struct
import sys

# table: (characters before the newline, [(column, width, field, kind, format)])
# kinds: s text, d integer, f floating point, u user value written as a whole number
TABLES = {
    'affiliation': (34, [
        (0, 8, 'net', 's', '%-8s'),
        (9, 6, 'sta', 's', '%-6s'),
        (16, 17, 'lddate', 's', '%-17s'),
    ]),
    'arrival': (224, [
        (0, 6, 'sta', 's', '%-6s'),
        (7, 17, 'time', 'f', '%17.5f'),
        (25, 8, 'arid', 'd', '%8d'),
        (34, 8, 'jdate', 'd', '%8d'),
        (43, 8, 'stassid', 'd', '%8d'),
        (52, 8, 'chanid', 'd', '%8d'),
        (61, 8, 'chan', 's', '%-8s'),
        (70, 8, 'iphase', 's', '%-8s'),
        (79, 1, 'stype', 's', '%-1s'),
        (81, 6, 'deltim', 'f', '%6.3f'),
        (88, 7, 'azimuth', 'f', '%7.2f'),
        (96, 7, 'delaz', 'f', '%7.2f'),
        (104, 7, 'slow', 'f', '%7.2f'),
        (112, 7, 'delslo', 'f', '%7.2f'),
        (120, 7, 'ema', 'f', '%7.2f'),
        (128, 7, 'rect', 'f', '%7.3f'),
        (136, 10, 'amp', 'f', '%10.1f'),
        (147, 7, 'per', 'f', '%7.2f'),
        (155, 7, 'logat', 'f', '%7.2f'),
        (163, 1, 'clip', 's', '%-1s'),
        (165, 2, 'fm', 's', '%-2s'),
        (168, 10, 'snr', 'f', '%10.2f'),
        (179, 1, 'qual', 's', '%-1s'),
        (181, 15, 'auth', 's', '%-15s'),
        (197, 8, 'commid', 'd', '%8d'),
        (206, 17, 'lddate', 's', '%-17s'),
    ]),
    'assoc': (153, [
        (0, 8, 'arid', 'd', '%8d'),
        (9, 8, 'orid', 'd', '%8d'),
        (18, 6, 'sta', 's', '%-6s'),
        (25, 8, 'phase', 's', '%-8s'),
        (34, 4, 'belief', 'f', 'belief'),
        (39, 8, 'delta', 'f', '%8.3f'),
        (48, 7, 'seaz', 'f', '%7.2f'),
        (56, 7, 'esaz', 'f', '%7.2f'),
        (64, 8, 'timeres', 'f', '%8.3f'),
        (73, 1, 'timedef', 's', '%-1s'),
        (75, 7, 'azres', 'f', '%7.1f'),
        (83, 1, 'azdef', 's', '%-1s'),
        (85, 7, 'slores', 'f', '%7.2f'),
        (93, 1, 'slodef', 's', '%-1s'),
        (95, 7, 'emares', 'f', '%7.1f'),
        (103, 6, 'wgt', 'f', '%6.3f'),
        (110, 15, 'vmodel', 's', '%-15s'),
        (126, 8, 'commid', 'd', '%8d'),
        (135, 17, 'lddate', 's', '%-17s'),
    ]),
    'event': (77, [
        (0, 8, 'evid', 'd', '%8d'),
        (9, 15, 'evname', 's', '%-15s'),
        (25, 8, 'prefor', 'd', '%8d'),
        (34, 15, 'auth', 's', '%-15s'),
        (50, 8, 'commid', 'd', '%8d'),
        (59, 17, 'lddate', 's', '%-17s'),
    ]),
    'gregion': (68, [
        (0, 8, 'grn', 'd', '%8d'),
        (9, 40, 'grname', 's', '%-40s'),
        (50, 17, 'lddate', 's', '%-17s'),
    ]),
    'instrument': (240, [
        (0, 8, 'inid', 'd', '%8d'),
        (9, 50, 'insname', 's', '%-50s'),
        (60, 6, 'instype', 's', '%-6s'),
        (67, 1, 'band', 's', '%-1s'),
        (69, 1, 'digital', 's', '%-1s'),
        (71, 11, 'samprate', 'f', '%11.7f'),
        (83, 16, 'ncalib', 'f', '%16.6f'),
        (100, 16, 'ncalper', 'f', '%16.6f'),
        (117, 64, 'dir', 's', '%-64s'),
        (182, 32, 'dfile', 's', '%-32s'),
        (215, 6, 'rsptype', 's', '%-6s'),
        (222, 17, 'lddate', 's', '%-17s'),
    ]),
    'origerr': (258, [
        (0, 8, 'orid', 'd', '%8d'),
        (9, 15, 'sxx', 'f', '%15.4f'),
        (25, 15, 'syy', 'f', '%15.4f'),
        (41, 15, 'szz', 'f', '%15.4f'),
        (57, 15, 'stt', 'f', '%15.4f'),
        (73, 15, 'sxy', 'f', '%15.4f'),
        (89, 15, 'sxz', 'f', '%15.4f'),
        (105, 15, 'syz', 'f', '%15.4f'),
        (121, 15, 'stx', 'f', '%15.4f'),
        (137, 15, 'sty', 'f', '%15.4f'),
        (153, 15, 'stz', 'f', '%15.4f'),
        (169, 9, 'sdobs', 'f', '%9.4f'),
        (179, 9, 'smajax', 'f', '%9.4f'),
        (189, 9, 'sminax', 'f', '%9.4f'),
        (199, 6, 'strike', 'f', '%6.2f'),
        (206, 9, 'sdepth', 'f', '%9.4f'),
        (216, 8, 'stime', 'f', '%8.2f'),
        (225, 5, 'conf', 'f', '%5.3f'),
        (231, 8, 'commid', 'd', '%8d'),
        (240, 17, 'lddate', 's', '%-17s'),
    ]),
    'origin': (238, [
        (0, 9, 'lat', 'f', '%9.4f'),
        (10, 9, 'lon', 'f', '%9.4f'),
        (20, 9, 'depth', 'f', '%9.4f'),
        (30, 17, 'time', 'f', '%17.5f'),
        (48, 8, 'orid', 'd', '%8d'),
        (57, 8, 'evid', 'd', '%8d'),
        (66, 8, 'jdate', 'd', '%8d'),
        (75, 4, 'nass', 'd', '%4d'),
        (80, 4, 'ndef', 'd', '%4d'),
        (85, 4, 'ndp', 'd', '%4d'),
        (90, 8, 'grn', 'd', '%8d'),
        (99, 8, 'srn', 'd', '%8d'),
        (108, 7, 'etype', 's', '%-7s'),
        (116, 9, 'depdp', 'f', '%9.4f'),
        (126, 1, 'dtype', 's', '%-1s'),
        (128, 7, 'mb', 'f', '%7.2f'),
        (136, 8, 'mbid', 'd', '%8d'),
        (145, 7, 'ms', 'f', '%7.2f'),
        (153, 8, 'msid', 'd', '%8d'),
        (162, 7, 'ml', 'f', '%7.2f'),
        (170, 8, 'mlid', 'd', '%8d'),
        (179, 15, 'algorithm', 's', '%-15s'),
        (195, 15, 'auth', 's', '%-15s'),
        (211, 8, 'commid', 'd', '%8d'),
        (220, 17, 'lddate', 's', '%-17s'),
    ]),
    'remark': (117, [
        (0, 8, 'commid', 'd', '%8d'),
        (9, 8, 'lineno', 'd', '%8d'),
        (18, 80, 'remark', 's', '%-80s'),
        (99, 17, 'lddate', 's', '%-17s'),
    ]),
    'sensor': (140, [
        (0, 6, 'sta', 's', '%-6s'),
        (7, 8, 'chan', 's', '%-8s'),
        (16, 17, 'time', 'f', '%17.5f'),
        (34, 17, 'endtime', 'f', '%17.5f'),
        (52, 8, 'inid', 'd', '%8d'),
        (61, 8, 'chanid', 'd', '%8d'),
        (70, 8, 'jdate', 'd', '%8d'),
        (79, 16, 'calratio', 'f', '%16.6f'),
        (96, 16, 'calper', 'f', '%16.6f'),
        (113, 6, 'tshift', 'f', '%6.2f'),
        (120, 1, 'instant', 's', '%-1s'),
        (122, 17, 'lddate', 's', '%-17s'),
    ]),
    'site': (156, [
        (0, 6, 'sta', 's', '%-6s'),
        (7, 8, 'ondate', 'd', '%8d'),
        (16, 8, 'offdate', 'd', '%8d'),
        (25, 9, 'lat', 'f', '%9.4f'),
        (35, 9, 'lon', 'f', '%9.4f'),
        (45, 9, 'elev', 'f', '%9.4f'),
        (55, 50, 'staname', 's', '%-50s'),
        (106, 4, 'statype', 's', '%-4s'),
        (111, 6, 'refsta', 's', '%-6s'),
        (118, 9, 'dnorth', 'f', '%9.4f'),
        (128, 9, 'deast', 'f', '%9.4f'),
        (138, 17, 'lddate', 's', '%-17s'),
    ]),
    'sitechan': (141, [
        (0, 6, 'sta', 's', '%-6s'),
        (7, 8, 'chan', 's', '%-8s'),
        (16, 8, 'ondate', 'd', '%8d'),
        (25, 8, 'chanid', 'd', '%8d'),
        (34, 8, 'offdate', 'd', '%8d'),
        (43, 4, 'ctype', 's', '%-4s'),
        (48, 9, 'edepth', 'f', '%9.4f'),
        (58, 6, 'hang', 'f', '%6.1f'),
        (65, 6, 'vang', 'f', '%6.1f'),
        (72, 50, 'descrip', 's', '%-50s'),
        (123, 17, 'lddate', 's', '%-17s'),
    ]),
    'stassoc': (188, [
        (0, 8, 'stassid', 'd', '%8d'),
        (9, 6, 'sta', 's', '%-6s'),
        (16, 7, 'etype', 's', '%-7s'),
        (24, 32, 'location', 's', '%-32s'),
        (57, 7, 'dist', 'f', '%7.2f'),
        (65, 7, 'azimuth', 'f', '%7.2f'),
        (73, 9, 'lat', 'f', '%9.4f'),
        (83, 9, 'lon', 'f', '%9.4f'),
        (93, 9, 'depth', 'f', '%9.4f'),
        (103, 17, 'time', 'f', '%17.5f'),
        (121, 7, 'imb', 'f', '%7.2f'),
        (129, 7, 'ims', 'f', '%7.2f'),
        (137, 7, 'iml', 'f', '%7.2f'),
        (145, 15, 'auth', 's', '%-15s'),
        (161, 8, 'commid', 'd', '%8d'),
        (170, 17, 'lddate', 's', '%-17s'),
    ]),
    'wfdisc': (284, [
        (0, 6, 'sta', 's', '%-6s'),
        (7, 8, 'chan', 's', '%-8s'),
        (16, 17, 'time', 'f', '%17.5f'),
        (34, 8, 'wfid', 'd', '%8d'),
        (43, 8, 'chanid', 'd', '%8d'),
        (52, 8, 'jdate', 'd', '%8d'),
        (61, 17, 'endtime', 'f', '%17.5f'),
        (79, 8, 'nsamp', 'd', '%8d'),
        (88, 11, 'samprate', 'f', '%11.7f'),
        (100, 16, 'calib', 'f', '%16.6f'),
        (117, 16, 'calper', 'f', '%16.6f'),
        (134, 6, 'instype', 's', '%-6s'),
        (141, 1, 'segtype', 's', '%-1s'),
        (143, 2, 'dattype', 's', '%-2s'),
        (146, 1, 'clip', 's', '%-1s'),
        (148, 64, 'dir', 's', '%-64s'),
        (213, 32, 'dfile', 's', '%-32s'),
        (246, 10, 'foff', 'd', '%10d'),
        (257, 8, 'commid', 'd', '%8d'),
        (266, 17, 'lddate', 's', '%-17s'),
    ]),
    'wftag': (45, [
        (0, 8, 'tagname', 's', '%-8s'),
        (9, 8, 'tagid', 'd', '%8d'),
        (18, 8, 'wfid', 'd', '%8d'),
        (27, 17, 'lddate', 's', '%-17s'),
    ]),
    'kebdata': (326, [
        (0, 8, 'label0', 's', '%-8s'),
        (9, 8, 'value0', 'u', '%8d'),
        (18, 8, 'label1', 's', '%-8s'),
        (27, 8, 'value1', 'u', '%8d'),
        (36, 8, 'label2', 's', '%-8s'),
        (45, 8, 'value2', 'u', '%8d'),
        (54, 8, 'value3', 'u', '%8d'),
        (63, 8, 'value4', 'u', '%8d'),
        (72, 8, 'value5', 'u', '%8d'),
        (81, 8, 'value6', 'u', '%8d'),
        (90, 8, 'value7', 'u', '%8d'),
        (99, 8, 'value8', 'u', '%8d'),
        (108, 8, 'value9', 'u', '%8d'),
        (117, 8, 'synthflag', 'd', '%8d'),
        (126, 8, 'lpspol', 'd', '%8d'),
        (135, 8, 'iztype', 'd', '%8d'),
        (144, 8, 'idep', 'd', '%8d'),
        (153, 8, 'iftype', 'd', '%8d'),
        (162, 8, 'wfid', 'd', '%8d'),
        (171, 8, 'nsnpts', 'd', '%8d'),
        (180, 8, 'nxsize', 'd', '%8d'),
        (189, 8, 'nysize', 'd', '%8d'),
        (198, 8, 'leven', 'd', '%8d'),
        (207, 16, 'fmt', 'f', '%16.6f'),
        (224, 16, 'sb', 'f', '%16.6f'),
        (241, 16, 'sdelta', 'f', '%16.6f'),
        (258, 16, 'xminimum', 'f', '%16.6f'),
        (275, 16, 'xmaximum', 'f', '%16.6f'),
        (292, 16, 'yminimum', 'f', '%16.6f'),
        (309, 16, 'ymaximum', 'f', '%16.6f'),
    ]),
}

NULLS = {'s': '-', 'd': -1, 'f': -1.0, 'u': -12345}


def fmt(kind, form, width, value):
    """The field as the writer prints it: formatted, cut to its width."""
    if kind == 's':
        text = form % value
    elif kind == 'd':
        text = form % int(value)
    elif kind == 'u':
        text = form % int(float(value))  # truncated toward zero
    elif form == 'belief':
        v = float(value)
        text = ('%4.2f' if v > 0 else '%4.1f') % v
    else:
        text = form % float(value)
    return text[:width].ljust(width)


def fields(table, line):
    """The field texts of a line, by name, trimmed."""
    return {name: line[col:col + width].strip() for col, width, name, _, _ in TABLES[table][1]}


def line(table, **values):
    """One line of the table: given values, null for the others."""
    length, layout = TABLES[table]
    out = ''
    for col, width, name, kind, form in layout:
        assert len(out) == col, (table, name)
        value = values.get(name, NULLS[kind])
        if name not in values and name in ('time', 'endtime'):
            value = 9999999999.999 if name == 'endtime' else -9999999999.999
        out += fmt(kind, form, width, value) + ' '
    assert len(out) == length
    return out + '\n'


def check(base, expected):
    bad = 0
    files = {}
    for table, (length, _) in TABLES.items():
        path = base + '.' + table
        if os.path.exists(path):
            with open(path) as f:
                files[table] = f.read().split('\n')[:-1]
            for n, text in enumerate(files[table]):
                if len(text) != length:
                    print('%s line %d: %d characters, not %d' % (table, n, len(text), length))
                    bad += 1
    checked = 0
    with open(expected) as f:
        for entry in f.read().split('\n'):
            if not entry:
                continue
            table, row, name, value = entry.split('\t')
            layout = {field[2]: field for field in TABLES[table][1]}
            if name not in layout:
                continue
            col, width, _, kind, form = layout[name]
            text = files[table][int(row)][col:col + width]
            want = fmt(kind, form, width, value)
            if text != want:
                print('%s row %s %s: %r, not %r' % (table, row, name, text, want))
                bad += 1
            checked += 1
    print('checked %d fields, %d wrong' % (checked, bad))
    return 1 if bad else 0


def samples(path, values, offset=0):
    with open(path, 'wb') as f:
        f.write(b'\0' * offset + struct.pack('>%df' % len(values), *values))


def write(path, lines):
    with open(path, 'w') as f:
        f.write(''.join(lines))


def author(top):
    # "set": two traces that load, one whose sample file is missing, and
    # rows of every other table that join them or do not.
    d = os.path.join(top, 'set')
    os.makedirs(os.path.join(d, 'wdata'))
    samples(os.path.join(d, 'wdata', 'abc.w'), [0.5 * k for k in range(100)])
    samples(os.path.join(d, 'abcn.w'), [100.0 + k for k in range(10)], offset=8)
    wf = dict(jdate=1999032, samprate=10.0, calib=1.0, calper=1.0, dattype='t4', lddate='19990201')
    write(os.path.join(d, 'run.wfdisc'), [
        line('wfdisc', sta='ABC', chan='BHZ', time=1000.0, wfid=5, endtime=1009.9, nsamp=100, dir='wdata',
             dfile='abc.w', foff=0, commid=7, **wf),
        line('wfdisc', sta='ABC', chan='BHN', time=1000.0, wfid=6, endtime=1000.9, nsamp=10, dir='.',
             dfile='abcn.w', foff=8, **wf),
        line('wfdisc', sta='XYZ', chan='BHZ', time=1000.0, wfid=9, endtime=1009.9, nsamp=100, dir='.',
             dfile='x.w', foff=0, **wf)])
    write(os.path.join(d, 'run.wftag'), [
        line('wftag', tagname='evid', tagid=100, wfid=5), line('wftag', tagname='evid', tagid=100, wfid=9),
        line('wftag', tagname='arid', tagid=300, wfid=5)])
    write(os.path.join(d, 'run.event'), [
        line('event', evid=100, prefor=200, evname='Quake'), line('event', evid=101, prefor=210)])
    og = dict(lat=35.5, lon=-120.25, depth=12.0, time=970.0, jdate=1999032)
    write(os.path.join(d, 'run.origin'), [
        line('origin', orid=200, evid=100, grn=12, **og), line('origin', orid=201, evid=100, **og)])
    ar = dict(sta='ABC', chan='BHZ', iphase='P', auth='ana')
    write(os.path.join(d, 'run.arrival'), [
        line('arrival', arid=300, time=1002.0, stassid=40, **ar),
        line('arrival', arid=-1, time=1005.0, **ar),
        line('arrival', arid=302, time=5000.0, **ar)])
    write(os.path.join(d, 'run.assoc'), [
        line('assoc', arid=300, orid=200, sta='ABC', phase='P', belief=0.5),
        line('assoc', arid=302, orid=200, sta='ABC', phase='P')])
    write(os.path.join(d, 'run.sitechan'), [
        line('sitechan', sta='ABC', chan='BHZ', ondate=1999001, offdate=-1, chanid=1, hang=-9999999999.999,
             vang=0.0, edepth=0.0),
        line('sitechan', sta='XYZ', chan='BHZ', ondate=1999001, offdate=-1, chanid=2)])
    write(os.path.join(d, 'run.site'), [
        line('site', sta='ABC', ondate=1999001, offdate=-1, lat=36.0, lon=-121.0, elev=0.25, dnorth=0.0, deast=0.0),
        line('site', sta='XYZ', ondate=1999001, offdate=-1, dnorth=0.0, deast=0.0)])
    write(os.path.join(d, 'run.affiliation'), [
        line('affiliation', net='NET', sta='ABC'), line('affiliation', net='NET', sta='XYZ')])
    write(os.path.join(d, 'run.remark'), [
        line('remark', commid=7, lineno=1, remark='first'), line('remark', commid=7, lineno=2, remark='second'),
        line('remark', commid=8, lineno=1, remark='other')])
    write(os.path.join(d, 'run.kebdata'), [
        line('kebdata', wfid=5, value0=3, label0='one'), line('kebdata', wfid=9, value0=4)])
    write(os.path.join(d, 'run.origerr'), [line('origerr', orid=200, sxx=1.5), line('origerr', orid=201)])
    write(os.path.join(d, 'run.sensor'), [
        line('sensor', sta='ABC', chan='BHZ', time=0.0, endtime=9999999999.999, inid=4, chanid=1),
        line('sensor', sta='XYZ', chan='BHZ', time=0.0, endtime=9999999999.999, inid=5)])
    write(os.path.join(d, 'run.instrument'), [
        line('instrument', inid=4, insname='broadband'), line('instrument', inid=5, insname='other')])
    write(os.path.join(d, 'run.gregion'), [
        line('gregion', grn=12, grname='California'), line('gregion', grn=13, grname='Nevada')])
    write(os.path.join(d, 'run.stassoc'), [
        line('stassoc', stassid=40, sta='ABC'), line('stassoc', stassid=41, sta='ABC')])

    # "sel": three stations and channels for the selection lists.
    d = os.path.join(top, 'sel')
    os.makedirs(d)
    rows = []
    for n, (sta, chan) in enumerate([('ABC', 'BHZ'), ('ABC', 'LHZ'), ('XBC', 'BHZ'), ('ABC', 'BHN')]):
        name = '%s%s.w' % (sta, chan)
        samples(os.path.join(d, name), [float(n)] * 4)
        rows.append(line('wfdisc', sta=sta, chan=chan, time=1000.0, wfid=n + 1, jdate=1999032, endtime=1000.3,
                         nsamp=4, samprate=10.0, dattype='t4', dir='.', dfile=name, foff=0))
    write(os.path.join(d, 'sel.wfdisc'), rows)

    # "five": five traces with one event tag, for the trace limit.
    d = os.path.join(top, 'five')
    os.makedirs(d)
    rows = []
    for n in range(5):
        samples(os.path.join(d, 'f%d.w' % n), [1.0, 2.0])
        rows.append(line('wfdisc', sta='FIV', chan='BHZ', time=1000.0 + n, wfid=n + 1, jdate=1999032,
                         endtime=1000.1 + n, nsamp=2, samprate=10.0, dattype='t4', dir='.', dfile='f%d.w' % n))
    write(os.path.join(d, 'five.wfdisc'), rows)
    write(os.path.join(d, 'five.wftag'), [line('wftag', tagname='evid', tagid=1, wfid=1)])
    write(os.path.join(d, 'five.event'), [line('event', evid=1, prefor=1)])

    # "one": a single origin line that is not its event's prefor; the
    # second waveform has only an arrival tag.
    d = os.path.join(top, 'one')
    os.makedirs(d)
    rows = []
    for n in range(2):
        samples(os.path.join(d, 'o%d.w' % n), [1.0, 2.0])
        rows.append(line('wfdisc', sta='ONE', chan='BHZ', time=1000.0, wfid=n + 1, jdate=1999032, endtime=1000.1,
                         nsamp=2, samprate=10.0, dattype='t4', dir='.', dfile='o%d.w' % n, lddate='19990201'))
    write(os.path.join(d, 'one.wfdisc'), rows)
    write(os.path.join(d, 'one.wftag'), [line('wftag', tagname='evid', tagid=10, wfid=1),
                                         line('wftag', tagname='arid', tagid=50, wfid=1),
                                         line('wftag', tagname='arid', tagid=51, wfid=2)])
    write(os.path.join(d, 'one.event'), [line('event', evid=10, prefor=99)])
    write(os.path.join(d, 'one.origin'), [line('origin', orid=20, evid=10, lat=1.0, lon=2.0, depth=3.0,
                                               time=900.0)])
    write(os.path.join(d, 'one.arrival'), [line('arrival', arid=50, sta='ONE', chan='BHZ', time=1000.05),
                                           line('arrival', arid=51, sta='ONE', chan='BHZ', time=1000.05)])


if __name__ == '__main__':
    if sys.argv[1] == 'check':
        sys.exit(check(sys.argv[2], sys.argv[3]))
    if sys.argv[1] == 'author':
        author(sys.argv[2])
