#!/usr/bin/python3
"""CSS binary workset files, from their published layout, with Python's
struct module only: an independent writer and reader of the records
(12-byte tag "S" "X" id structlen datalen, big-endian row images, samples
and user data).

  cssb.py author FILE         the round-trip fixture: two waveforms (two
                              components, one component) with their kebdata
                              rows, a user-data comment, two
                              data comments (one without text, one without
                              values) and a 2 x 3 matrix
  cssb.py bad DIR             refused files, each a good record and a bad one:
                              badsync.cssb (first byte not S), notxtag.cssb
                              (S then not X), cutpart.cssb (a struct part cut
                              short), pastend.cssb (a data length past the end)
  cssb.py dump FILE           every record: id, lengths, every field, samples,
                              user data; then the check of the record order
  cssb.py setid FILE TABLE FIELD VALUE
                              VALUE into the integer FIELD of every TABLE
                              record of FILE (a file made to hold given ids)
"""
import struct
import sys

# table: (record id, image bytes, [(offset, field, kind)]); kinds: 'i' int32,
# 'f' float, 'd' double, an integer n a text of n bytes.
LAYOUTS = {
    'affiliation': (33, 40, [(0, 'net', 9), (9, 'sta', 7), (16, 'lddate', 18), (36, 'wfid', 'i')]),
    'arrival': (34, 208, [
        (0, 'sta', 7), (8, 'time', 'd'), (16, 'arid', 'i'), (20, 'jdate', 'i'), (24, 'stassid', 'i'),
        (28, 'chanid', 'i'), (32, 'chan', 9), (41, 'iphase', 9), (50, 'stype', 2), (56, 'deltim', 'd'),
        (64, 'azimuth', 'd'), (72, 'delaz', 'd'), (80, 'slow', 'd'), (88, 'delslo', 'd'), (96, 'ema', 'd'),
        (104, 'rect', 'd'), (112, 'amp', 'd'), (120, 'per', 'd'), (128, 'logat', 'd'), (136, 'clip', 2),
        (138, 'fm', 3), (144, 'snr', 'd'), (152, 'qual', 2), (154, 'auth', 16), (172, 'commid', 'i'),
        (176, 'lddate', 18), (194, 'KEBfield', 3), (200, 'wfid', 'i')]),
    'assoc': (35, 168, [
        (0, 'arid', 'i'), (4, 'orid', 'i'), (8, 'sta', 7), (15, 'phase', 9), (24, 'belief', 'd'),
        (32, 'delta', 'd'), (40, 'seaz', 'd'), (48, 'esaz', 'd'), (56, 'timeres', 'd'), (64, 'timedef', 2),
        (72, 'azres', 'd'), (80, 'azdef', 2), (88, 'slores', 'd'), (96, 'slodef', 2), (104, 'emares', 'd'),
        (112, 'wgt', 'd'), (120, 'vmodel', 16), (136, 'commid', 'i'), (140, 'lddate', 18), (160, 'wfid', 'i')]),
    'event': (36, 68, [(0, 'evid', 'i'), (4, 'evname', 16), (20, 'prefor', 'i'), (24, 'auth', 16),
                       (40, 'commid', 'i'), (44, 'lddate', 18), (64, 'wfid', 'i')]),
    'gregion': (37, 68, [(0, 'grn', 'i'), (4, 'grname', 41), (45, 'lddate', 18), (64, 'wfid', 'i')]),
    'instrument': (38, 224, [
        (0, 'inid', 'i'), (4, 'insname', 51), (55, 'instype', 7), (62, 'band', 2), (64, 'digital', 2),
        (72, 'samprate', 'd'), (80, 'ncalib', 'd'), (88, 'ncalper', 'd'), (96, 'dir', 65), (161, 'dfile', 33),
        (194, 'rsptype', 7), (201, 'lddate', 18), (220, 'wfid', 'i')]),
    'origerr': (42, 176, [(0, 'orid', 'i')] + [
        (8 + 8 * k, name, 'd') for k, name in enumerate(
            'sxx syy szz stt sxy sxz syz stx sty stz sdobs smajax sminax strike sdepth stime conf'.split())]
        + [(144, 'commid', 'i'), (148, 'lddate', 18), (168, 'wfid', 'i')]),
    'origin': (43, 192, [
        (0, 'lat', 'd'), (8, 'lon', 'd'), (16, 'depth', 'd'), (24, 'time', 'd'), (32, 'orid', 'i'),
        (36, 'evid', 'i'), (40, 'jdate', 'i'), (44, 'nass', 'i'), (48, 'ndef', 'i'), (52, 'ndp', 'i'),
        (56, 'grn', 'i'), (60, 'srn', 'i'), (64, 'etype', 8), (72, 'depdp', 'd'), (80, 'dtype', 2),
        (88, 'mb', 'd'), (96, 'mbid', 'i'), (104, 'ms', 'd'), (112, 'msid', 'i'), (120, 'ml', 'd'),
        (128, 'mlid', 'i'), (132, 'algorithm', 16), (148, 'auth', 16), (164, 'commid', 'i'),
        (168, 'lddate', 18), (188, 'wfid', 'i')]),
    'remark': (55, 108, [(0, 'commid', 'i'), (4, 'lineno', 'i'), (8, 'remark', 81), (89, 'lddate', 18)]),
    'sensor': (44, 96, [
        (0, 'sta', 7), (7, 'chan', 9), (16, 'time', 'd'), (24, 'endtime', 'd'), (32, 'inid', 'i'),
        (36, 'chanid', 'i'), (40, 'jdate', 'i'), (48, 'calratio', 'd'), (56, 'calper', 'd'), (64, 'tshift', 'd'),
        (72, 'instant', 2), (74, 'lddate', 18), (92, 'wfid', 'i')]),
    'site': (45, 144, [
        (0, 'sta', 7), (8, 'ondate', 'i'), (12, 'offdate', 'i'), (16, 'lat', 'd'), (24, 'lon', 'd'),
        (32, 'elev', 'd'), (40, 'staname', 51), (91, 'statype', 5), (96, 'refsta', 7), (104, 'dnorth', 'd'),
        (112, 'deast', 'd'), (120, 'lddate', 18), (140, 'wfid', 'i')]),
    'sitechan': (46, 144, [
        (0, 'sta', 7), (7, 'chan', 9), (16, 'ondate', 'i'), (20, 'chanid', 'i'), (24, 'offdate', 'i'),
        (28, 'ctype', 5), (40, 'edepth', 'd'), (48, 'hang', 'd'), (56, 'vang', 'd'), (64, 'descrip', 51),
        (115, 'lddate', 18), (136, 'wfid', 'i')]),
    'stassoc': (49, 176, [
        (0, 'stassid', 'i'), (4, 'sta', 7), (11, 'etype', 8), (19, 'location', 33), (56, 'dist', 'd'),
        (64, 'azimuth', 'd'), (72, 'lat', 'd'), (80, 'lon', 'd'), (88, 'depth', 'd'), (96, 'time', 'd'),
        (104, 'imb', 'd'), (112, 'ims', 'd'), (120, 'iml', 'd'), (128, 'auth', 16), (144, 'commid', 'i'),
        (148, 'lddate', 18), (168, 'wfid', 'i')]),
    'wfdisc': (50, 216, [
        (0, 'sta', 8), (8, 'chan', 9), (24, 'time', 'd'), (32, 'wfid', 'i'), (36, 'chanid', 'i'),
        (40, 'jdate', 'i'), (48, 'endtime', 'd'), (56, 'nsamp', 'i'), (60, 'samprate', 'f'), (64, 'calib', 'f'),
        (68, 'calper', 'f'), (72, 'instype', 7), (79, 'segtype', 2), (81, 'dattype', 3), (84, 'clip', 2),
        (86, 'dir', 65), (151, 'dfile', 33), (184, 'foff', 'i'), (188, 'commid', 'i'), (192, 'lddate', 18)]),
    'wftag': (51, 40, [(0, 'tagname', 9), (12, 'tagid', 'i'), (16, 'wfid', 'i'), (20, 'lddate', 18)]),
    'kebdata': (56, 248, [(4 * k, 'value%d' % k, 'f') for k in range(10)]
                + [(40, 'label0', 9), (49, 'label1', 9), (58, 'label2', 9)]
                + [(68 + 4 * k, name, 'i') for k, name in enumerate(
                    'synthflag lpspol iztype idep iftype wfid nsnpts nxsize nysize leven'.split())]
                + [(108 + 4 * k, name, 'f') for k, name in enumerate(
                    'fmt sb sdelta xminimum xmaximum yminimum ymaximum odelta'.split())]
                + [(140 + 4 * k, 'resp%d' % k, 'f') for k in range(10)]
                + [(180 + 4 * k, name, 'f') for k, name in enumerate('evel az baz gcarc dist'.split())]
                + [(200 + 4 * k, name, 'i') for k, name in enumerate('iinst istreg iqual lovrok lcalda'.split())]
                + [(220, 'khole', 9), (229, 'ko', 9), (238, 'kdatrd', 9)]),
}
ORDER = ['affiliation', 'arrival', 'assoc', 'event', 'gregion', 'instrument', 'origerr', 'origin', 'remark',
         'sensor', 'site', 'sitechan', 'stassoc', 'wfdisc', 'wftag', 'kebdata']
BY_ID = {LAYOUTS[t][0]: t for t in LAYOUTS}
NULL_TEXT = '-'


def tag(rid, slen, dlen):
    return b'SX' + struct.pack('>hii', rid, slen, dlen)


def image(table, **values):
    """A row image: the given values, nulls elsewhere (texts "-", numbers -1,
    kebdata numbers -12345)."""
    _, size, fields = LAYOUTS[table]
    null = -12345 if table == 'kebdata' else -1
    out = bytearray(size)
    for off, name, kind in fields:
        v = values.get(name)
        if isinstance(kind, int):
            text = (NULL_TEXT if v is None else v).encode()
            assert len(text) < kind, (table, name)
            out[off:off + len(text)] = text
        else:
            struct.pack_into('>' + kind, out, off, null if v is None else v)
    return bytes(out)


def decode_image(table, raw):
    out = {}
    for off, name, kind in LAYOUTS[table][2]:
        if isinstance(kind, int):
            out[name] = raw[off:off + kind].split(b'\0')[0].decode('latin-1')
        else:
            out[name] = struct.unpack_from('>' + kind, raw, off)[0]
    return out


def wfdisc_record(samples_first=None, samples_second=None, **row):
    img = image('wfdisc', **row)
    if samples_second is None:
        return tag(50, len(img), 0) + img
    if samples_first is None:
        data = struct.pack('>i', 0) + struct.pack('>%df' % len(samples_second), *samples_second)
    else:
        data = (struct.pack('>i', 1) + struct.pack('>%df' % len(samples_first), *samples_first)
                + struct.pack('>%df' % len(samples_second), *samples_second))
    return tag(50, len(img), len(data)) + img + data


def row_record(table, **row):
    img = image(table, **row)
    return tag(LAYOUTS[table][0], len(img), 0) + img


def user_comment(text):
    return tag(52, 0, len(text)) + text.encode()


def data_comment(values, comment, ctype, index):
    data = b''.join(struct.pack('>ff', re, im) for re, im in values) + comment.encode()
    return tag(53, 16, len(data)) + struct.pack('>iiii', len(values), ctype, len(comment), index) + data


def matrix(rows, comment):
    data = b''.join(struct.pack('>ff', re, im) for row in rows for re, im in row) + comment.encode()
    return (tag(54, 12, len(data)) + struct.pack('>iii', len(rows), len(rows[0]), len(comment)) + data)


def author(path):
    common = dict(jdate=2020010, calib=1.0, calper=1.0, dattype='t4', segtype='-', lddate='20200110', dir='.',
                  dfile='-', foff=0, commid=-1, chanid=-1, instype='-', clip='-', endtime=9999999999.999)
    out = b''.join([
        wfdisc_record([0.0, 1.0, 2.5, 4.0], [10.0, -20.0, 30.0, -40.0], sta='XYS', chan='BHZ', wfid=1,
                      time=1578618123.0, nsamp=4, samprate=1.0, **common),
        wfdisc_record(None, [1.5, -2.0, 3.25, 4.0, 1e6], sta='ONE', chan='BHN', wfid=2, time=1578618123.0,
                      nsamp=5, samprate=2.0, **common),
        row_record('kebdata', wfid=1, iftype=4, leven=0, idep=5, iztype=9, lpspol=1, lovrok=1, lcalda=1),
        row_record('kebdata', wfid=2, iftype=1, leven=1, idep=5, iztype=9, lpspol=1, lovrok=1, lcalda=1),
        user_comment('about the set'),
        data_comment([(1.0, 2.0), (3.0, -4.5)], '', 7, 1),
        data_comment([], 'only text', 8, 2),
        matrix([[(1, 2), (3, 4), (5, 6)], [(-1, -2), (-3, -4), (-5, -6)]], 'matrix note'),
    ])
    with open(path, 'wb') as f:
        f.write(out)


def bad(top):
    good = row_record('wftag', tagname='evid', tagid=1, wfid=1)
    files = {
        'badsync.cssb': good + b'T' + good[1:],
        'notxtag.cssb': good + b'SY' + good[2:],
        'cutpart.cssb': good + good[:30],
        'pastend.cssb': good + tag(51, 40, 1000) + good[12:],
    }
    for name, content in files.items():
        with open(top + '/' + name, 'wb') as f:
            f.write(content)


def records(raw):
    pos = 0
    while pos + 12 <= len(raw):
        s, x, rid, slen, dlen = struct.unpack_from('>ccHii', raw, pos)
        assert (s, x) == (b'S', b'X'), 'bad tag at %d' % pos
        rid = struct.unpack_from('>h', raw, pos + 2)[0]
        part = raw[pos + 12:pos + 12 + slen]
        data = raw[pos + 12 + slen:pos + 12 + slen + dlen]
        assert len(part) == slen and len(data) == dlen, 'record past the end at %d' % pos
        yield rid, slen, dlen, part, data
        pos += 12 + slen + dlen
    assert pos == len(raw), 'bytes after the last record'


def dump(path):
    with open(path, 'rb') as f:
        raw = f.read()
    order = []
    for rid, slen, dlen, part, data in records(raw):
        if rid in BY_ID:
            table = BY_ID[rid]
            order.append(ORDER.index(table))
            row = decode_image(table, part)
            print('%s %d %d' % (table, slen, dlen), ' '.join('%s=%r' % kv for kv in row.items()))
            if table == 'wfdisc' and dlen:
                flag = struct.unpack_from('>i', data)[0]
                n = (dlen - 4) // (8 if flag else 4)
                values = struct.unpack_from('>%df' % ((2 if flag else 1) * n), data, 4)
                print('  flag %d n %d nsamp %d samples %s' % (flag, n, row['nsamp'], list(values)))
        elif rid == 52:
            order.append(16)
            print('usercomment %d %d %r' % (slen, dlen, data.decode()))
        elif rid == 53:
            order.append(17)
            count, ctype, clen, index = struct.unpack('>iiii', part)
            values = struct.unpack_from('>%df' % (2 * count), data)
            print('datacomment %d %d count %d type %d index %d values %s text %r'
                  % (slen, dlen, count, ctype, index, list(values), data[8 * count:].decode()))
        elif rid == 54:
            order.append(18)
            nrows, ncols, clen = struct.unpack('>iii', part)
            values = struct.unpack_from('>%df' % (2 * nrows * ncols), data)
            print('matrix %d %d rows %d columns %d values %s text %r'
                  % (slen, dlen, nrows, ncols, list(values), data[8 * nrows * ncols:].decode()))
        else:
            print('unknown id %d' % rid)
    print('record order', 'as written' if order == sorted(order) else 'WRONG')


def set_id(path, table, field, value):
    with open(path, 'rb') as f:
        raw = bytearray(f.read())
    rid = LAYOUTS[table][0]
    off = next(o for o, name, kind in LAYOUTS[table][2] if name == field and kind == 'i')
    pos = 0
    for r, slen, dlen, _, _ in records(bytes(raw)):
        if r == rid:
            struct.pack_into('>i', raw, pos + 12 + off, value)
        pos += 12 + slen + dlen
    with open(path, 'wb') as f:
        f.write(raw)


if __name__ == '__main__':
    if sys.argv[1] == 'author':
        author(sys.argv[2])
    elif sys.argv[1] == 'bad':
        bad(sys.argv[2])
    elif sys.argv[1] == 'dump':
        dump(sys.argv[2])
    elif sys.argv[1] == 'setid':
        set_id(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
