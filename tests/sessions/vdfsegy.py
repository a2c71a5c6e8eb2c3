#!/usr/bin/env python3
"""An independent reader and writer of VDF and single-trace SEG-Y files for
the tests, with Python's struct module only.

  vdfsegy.py vdf FILE [WORD ...]
      The 1-based header words named (all numeric words 21-28 when none)
      as integers, then the samples as stored integers.
  vdfsegy.py mkvdf FILE [KEY=VALUE ...]
      A VDF file by hand. Keys: CLASS, FORMAT, EVENT, STATION, CHANNEL,
      COMMENT (texts), DATE, TIME, DELT, NPTS, SEL, SLA, SLO, SDEP (words
      21-28), REP (word 29 and every word after it is set to its number
      times REP), DATA=v1,v2,... (stored integers), TRUNCATE=bytes.
  vdfsegy.py segy FILE [OFFSET:TYPE ...]
      Values of the trace header at byte offsets (TYPE h short, i int,
      f float, sN text of N bytes), then the first samples.
  vdfsegy.py mksegy FILE [OFFSET:TYPE=VALUE ...] [DATA=v1,v2,...]
      A SEG-Y trace file by hand: a 240-byte trace header of zeros with the
      fields given, then the samples as 32-bit integers.
"""
import struct
import sys


def vdf(path, words):
    d = open(path, "rb").read()
    hdr = struct.unpack(">179i", d[:716])
    for w in words or range(21, 29):
        print(w, hdr[int(w) - 1])
    n = (len(d) - 716) // 4
    print("samples", *struct.unpack(">%di" % n, d[716:716 + 4 * n]))


def mkvdf(path, args):
    kv = dict(a.split("=", 1) for a in args)
    texts = bytearray(b" " * 80)

    def put(off, width, key):
        if key in kv:
            texts[off:off + width] = kv[key].encode().ljust(width)[:width]
    put(0, 4, "CLASS")
    put(4, 8, "FORMAT")
    put(12, 8, "EVENT")
    put(20, 8, "STATION")
    put(28, 12, "CHANNEL")
    put(40, 40, "COMMENT")
    words = [0] * 159
    for k, key in enumerate(["DATE", "TIME", "DELT", "NPTS", "SEL", "SLA", "SLO", "SDEP"]):
        words[k] = int(kv.get(key, 0))
    if "REP" in kv:
        for w in range(29, 180):
            words[w - 21] = w * int(kv["REP"])
    data = [int(v) for v in kv.get("DATA", "").split(",") if v]
    out = bytes(texts) + struct.pack(">159i", *words) + struct.pack(">%di" % len(data), *data)
    if "TRUNCATE" in kv:
        out = out[:int(kv["TRUNCATE"])]
    open(path, "wb").write(out)


def segy(path, fields):
    d = open(path, "rb").read()
    for f in fields:
        off, t = f.split(":")
        off = int(off)
        if t == "h":
            v = struct.unpack(">h", d[off:off + 2])[0]
        elif t == "i":
            v = struct.unpack(">i", d[off:off + 4])[0]
        elif t == "f":
            v = struct.unpack(">f", d[off:off + 4])[0]
        else:
            v = d[off:off + int(t[1:])]
        print(f, v)
    n = min(5, (len(d) - 240) // 4)
    print("samples", *struct.unpack(">%di" % n, d[240:240 + 4 * n]))


def mksegy(path, args):
    h = bytearray(240)
    data = []
    for a in args:
        key, value = a.split("=", 1)
        if key == "DATA":
            data = [int(v) for v in value.split(",") if v]
            continue
        off, t = key.split(":")
        off = int(off)
        if t == "h":
            h[off:off + 2] = struct.pack(">h", int(value))
        elif t == "i":
            h[off:off + 4] = struct.pack(">i", int(value))
        elif t == "f":
            h[off:off + 4] = struct.pack(">f", float(value))
        else:
            h[off:off + len(value)] = value.encode()
    open(path, "wb").write(bytes(h) + struct.pack(">%di" % len(data), *data))


def main():
    cmd, rest = sys.argv[1], sys.argv[2:]
    if cmd == "vdf":
        vdf(rest[0], rest[1:])
    elif cmd == "mkvdf":
        mkvdf(rest[0], rest[1:])
    elif cmd == "mksegy":
        mksegy(rest[0], rest[1:])
    elif cmd == "segy":
        segy(rest[0], rest[1:])
    else:
        sys.exit("vdfsegy.py: unknown command " + cmd)


main()
