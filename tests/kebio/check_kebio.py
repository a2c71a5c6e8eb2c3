#!/usr/bin/env python3
"""Runs the user programs of kebio_c.c and kebio_f.f90 (each linked with the
library alone) in scratch directories, compares what they print, and reads
the files they write with Python's struct module: KEB binary data files (158
big-endian header words, then Y and, for an unevenly spaced file, X) and
blackboard (VARS) files, of which this script also writes one for the
programs to read.

Usage: check_kebio.py KEBIO_C [KEBIO_F]
"""
import os
import stat
import struct
import subprocess
import sys
import tempfile

UNDEF = -12345.0
FAULTS = []


def check(ok, what):
    if not ok:
        FAULTS.append(what)


def run(program, args, cwd, env=None, expect=None, timeout=None):
    try:
        r = subprocess.run([program] + args, cwd=cwd, capture_output=True, text=True, env=env, timeout=timeout)
    except subprocess.TimeoutExpired:
        FAULTS.append(f"{program} {args}: did not end within {timeout} s")
        return ""
    check(r.returncode == 0, f"{program} {args}: status {r.returncode}\n{r.stderr}")
    if expect is not None and r.stdout != expect:
        import difflib
        FAULTS.append(f"{os.path.basename(program)} {' '.join(args)} printed:\n" + "".join(
            difflib.unified_diff(expect.splitlines(True), r.stdout.splitlines(True),
                                 "expected", "actual")))
    return r.stdout


# --- KEB binary data files -------------------------------------------------

FIELDS = {"DELTA": 0, "DEPMIN": 1, "DEPMAX": 2, "B": 5, "E": 6}
INTS = {"NVHDR": 76, "NPTS": 79, "IFTYPE": 85, "LEVEN": 105, "LPSPOL": 106, "LOVROK": 107,
        "LCALDA": 108}


def keb(path):
    """Header fields, texts and samples of a KEB binary file."""
    data = open(path, "rb").read()
    head = {k: struct.unpack(">f", data[4 * w:4 * w + 4])[0] for k, w in FIELDS.items()}
    head.update({k: struct.unpack(">i", data[4 * w:4 * w + 4])[0] for k, w in INTS.items()})
    head["KSTNM"] = data[440:448]
    head["KEVNM"] = data[448:464]
    npts = max(head["NPTS"], 0)
    # Two components unevenly spaced and for a spectrum (IRLIM 2, IAMPH 3).
    ncomp = 2 if not head["LEVEN"] or head["IFTYPE"] in (2, 3) else 1
    check(len(data) == 4 * (158 + ncomp * npts), f"{path}: {len(data)} bytes")
    samples = struct.unpack(f">{ncomp * npts}f", data[632:632 + 4 * ncomp * npts])
    return head, list(samples[:npts]), list(samples[npts:])


def check_even(path, kstnm=b"-12345  ", kevnm=b"-12345          ", lpspol=0):
    h, y, x = keb(path)
    want = {"NPTS": 5, "B": 2.0, "E": 4.0, "DELTA": 0.5, "LEVEN": 1, "NVHDR": 6, "IFTYPE": 1,
            "LOVROK": 1, "LCALDA": 1, "DEPMIN": UNDEF, "DEPMAX": UNDEF, "KSTNM": kstnm,
            "KEVNM": kevnm, "LPSPOL": lpspol}
    for k, v in want.items():
        check(h[k] == v, f"{path}: {k} {h[k]!r}, expected {v!r}")
    check(y == [1.5, -2.0, 3.25, 0.0, 7.0] and x == [], f"{path}: samples {y} {x}")


def check_uneven(path):
    h, y, x = keb(path)
    want = {"NPTS": 3, "B": 0.5, "E": 4.0, "DELTA": UNDEF, "LEVEN": 0, "IFTYPE": 1,
            "DEPMIN": UNDEF}
    for k, v in want.items():
        check(h[k] == v, f"{path}: {k} {h[k]!r}, expected {v!r}")
    check(y == [10.0, -20.0, 30.0], f"{path}: Y {y}")
    check(x == [0.5, 1.0, 4.0], f"{path}: X {x}")


# --- VARS files --------------------------------------------------------------
# Words big-endian: "VARS", version 1, then the list: its own entry (type 1,
# its value the rest of the list), the variables, the end entry (type 0,
# "NIL ", its value the free words). A descriptor word holds the type in
# bits 26-22, the name words less one in bits 19-17 and the value words less
# one in bits 15-0; names and texts are blank-padded to whole words.

def desc(vtype, namewords, valuewords):
    return struct.pack(">I", (vtype << 22) | ((namewords - 1) << 17) | max(valuewords - 1, 0))


def padded(text):
    b = text.encode()
    return b + b" " * (-len(b) % 4 or (4 if not b else 0))


def vars_file(listname, variables, length=64):
    body = b""
    for name, value in variables:
        n, v = padded(name), padded(value)
        body += desc(3, len(n) // 4, len(v) // 4) + n + v
    own = padded(listname)
    used = 1 + len(own) // 4 + len(body) // 4
    free = length - used - 2
    words = (desc(1, len(own) // 4, length - 1 - len(own) // 4) + own + body
             + desc(0, 1, free) + b"NIL " + b"\0" * 4 * free)
    return b"VARS" + struct.pack(">i", 1) + words


def read_vars(path):
    data = open(path, "rb").read()
    check(data[:4] == b"VARS" and struct.unpack(">i", data[4:8])[0] == 1, f"{path}: not VARS")
    w = lambda i: struct.unpack(">I", data[8 + 4 * i:12 + 4 * i])[0]
    first = w(0)
    pos = 1 + ((first >> 17) & 7) + 1
    out = {}
    while True:
        d = w(pos)
        vtype, nw, count = (d >> 22) & 31, ((d >> 17) & 7) + 1, (d & 0xFFFF) + 1
        check(not (d >> 16) & 1, f"{path}: two-word descriptor")
        name = data[8 + 4 * (pos + 1):8 + 4 * (pos + 1 + nw)].decode().rstrip()
        if vtype == 0:
            return out
        check(vtype == 3, f"{path}: entry {name} of type {vtype}")
        value = data[8 + 4 * (pos + 1 + nw):8 + 4 * (pos + 1 + nw + count)].decode().rstrip()
        out[name] = value
        pos += 1 + nw + count


# --- What the programs print -------------------------------------------------

HEADER = """\
\a ERROR: Header field undefined: kstnm
getkhv kstnm: 1336 [-12345  ]
setkhv KEVNM [ABCDEFGHIJKLMNOP]: 0
getkhv KEVNM: 0 [ABCDEFGHIJKLMNOP]
getkhv KEVNM: 0 [ABCDEFGH]
getkhv KEVNM: 0 [ABCDEFGHIJKLMNOP    ]
setkhv KEVNM [short]: 0
getkhv KEVNM: 0 [short   IJKLMNOP]
setkhv KEVNM [ABCDEFGHWXYZ]: 0
getkhv KEVNM: 0 [ABCDEFGHWXYZ    ]
setkhv kstnm    [STA01]: 0
getkhv KSTNM   extra: 0 [STA01   ]
\a ERROR: No such header field: KSTNMXYZ9
getkhv KSTNMXYZ9: 1337 [-12345  ]
getihv IFTYPE: 0 [ITIME   ]
getihv iftype  : 0 [ITIME      ]
\a ERROR: Header field undefined: IDEP
getihv IDEP: 1336 [UNDEFINED  ]
\a ERROR: No such header field: IFTYPEXY
getihv IFTYPEXY: 1337 [ILLEGAL ]
getlhv leven: 0 1
setlhv LPSPOL 1: 0
getlhv LPSPOL: 0 1
\a ERROR: No such header field: KNOWHERE
setkhv KNOWHERE [XYZ]: 1337
\a ERROR: No such header field: LNOWHERE
setlhv LNOWHERE 0: 1337
\a ERROR: No such header field: LNOWHERE
getlhv LNOWHERE: 1337 0
\a ERROR: No such header field: KNOWHERE
getkhv KNOWHERE: 1337 [-12345  ]
"""

FILES_C = """\
wkeb1 even.keb: 0
wkeb0 named.keb: 0
wkeb2 uneven.keb: 0
\a ERROR: Error writing none.keb
wkeb2 none.keb: 115
\a ERROR: Error writing none1.keb
wkeb1 none1.keb: 115
\a ERROR: Error writing minus.keb
wkeb1 minus.keb: 115
wkeb0 spec.keb: 0
\a ERROR: Error writing half.keb
the header calls for two components; both arrays are needed
wkeb0 half.keb: 115
\a ERROR: Error writing npts3.keb
NPTS -3: a file needs at least one sample
wkeb0 npts3.keb: 115
\a ERROR: Error writing nonpts.keb
NPTS -12345: a file needs at least one sample
wkeb0 nonpts.keb: 115
\a ERROR: Error writing delta0.keb
DELTA 0: an evenly spaced file needs a positive DELTA
wkeb0 delta0.keb: 115
\a ERROR: Error writing step0.keb
DELTA 0: an evenly spaced file needs a positive DELTA
wkeb1 step0.keb: 115
\a ERROR: Error writing stepneg.keb
DELTA -1: an evenly spaced file needs a positive DELTA
wkeb1 stepneg.keb: 115
\a ERROR: Error writing nvhdr99.keb
NVHDR 99: the header is written in version 6
wkeb0 nvhdr99.keb: 115
\a ERROR: Error writing nvhdr5.keb
NVHDR 5: the header is written in version 6
wkeb0 nvhdr5.keb: 115
readbbf in.bb: 0
writebbf copy.bb: 0
"""

FILES_F = """\
wkeb1 even.keb: 0
getkhv kstnm: 0 [STA01   ] last 0
getkhv KEVNM: 0 [QUAKE OF THE DAY] last 0
getkhv KEVNM: 0 [QUAKE OF] last 0
getihv IFTYPE: 0 [ITIME      ] last 0
getlhv LPSPOL: 0 1
wkeb0 named.keb: 0
wkeb2 uneven.keb: 0
readbbf in.bb: 0
getbbv beta: 0 [two words  ] last 0
getbbv nosuch: 1201 [UNDEFINED] last 0
readbbf in.bb without NUL: 0
writebbf copy.bb: 0
zopenc old.dat: 0
zopenc new.dat: 0
"""

BBMEMORY = """\
setbbv ONE [1]: 0
writebbf mem.bb: 0
readbbf mem.bb: 0
getbbv ONE: 0 [1                               ]
setbbv TWO [2]: 0
readbbf mem.bb again: 0
getbbv TWO: 0 [2                               ]
readbbf missing.bb: 1203
getbbv ONE: 1201 [UNDEFINED]
writebbf: 1203
writebbf ghost.bb: 1203
readbbf mem.bb: 0
writebbf n*128: 0
readbbf n*128: 0
getbbv TWO: 0 [2                               ]
readbbf n*199: 1203
writebbf n*199: 1203
getbbv TWO: 0 [2                               ]
"""

IN_BB = [("ALPHA", "one"), ("BETA", "two words"), ("LONGNAME_OF_THIRTY_TWO_CHARACTER", "x" * 40)]


def contents(path):
    """The bytes of the file at path, None when there is none."""
    try:
        return open(path, "rb").read()
    except FileNotFoundError:
        return None


def created(kebio_c, folder):
    """The opener's create as a user program calls it: a file over an older
    one, a new one and one left open at the end each hold what was written
    through the descriptor; the user's other files stay, nothing comes
    beside them. A FIFO no program reads and one a program reads are
    refused at once with status 2 (the transfers go to word addresses),
    stay FIFOs, and the reader gets nothing; a device is opened. As root,
    where the file system keeps inode flags, an append-only and an
    immutable file are refused with status 1."""
    os.mkdir(folder)
    users = {"data": b"OLD data, longer than the new\n", "data.1": b"the user's data.1\n",
             ".keb-000000": b"the user's .keb-000000\n"}
    for name, text in users.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(text)
    names, refused = ["data", "newname", "left"], []
    for name, flag in (("appendonly", "+a"), ("immutable", "+i")):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(b"the user's " + name.encode() + b"\n")
        if os.geteuid() == 0 and subprocess.run(["chattr", flag, path], capture_output=True).returncode == 0:
            refused.append((name, flag))
        else:
            os.unlink(path)
    fifos = ["fifo", "readfifo"]
    for name in fifos:
        os.mkfifo(os.path.join(folder, name))
    reader = os.open(os.path.join(folder, "readfifo"), os.O_RDONLY | os.O_NONBLOCK)
    try:
        run(kebio_c, ["create"] + [n for n, _ in refused] + fifos + ["/dev/null"] + names, folder,
            expect="".join(f"zopenc_ {n}: 1\n" for n, _ in refused) + "".join(f"zopenc_ {n}: 2\n" for n in fifos)
            + "zopenc_ /dev/null: 0\n" + "".join(f"zopenc_ {n}: 0\n" for n in names), timeout=60)
        try:
            got = os.read(reader, 4096)
        except BlockingIOError:
            got = b""
        check(got == b"", f"opener: the FIFO's reader got {got!r}")
        for name in fifos:
            check(stat.S_ISFIFO(os.lstat(os.path.join(folder, name)).st_mode), f"opener: {name} is no FIFO now")
        for name in names:
            got = contents(os.path.join(folder, name))
            check(got == f"NEW {name}\n".encode(), f"opener: {name} holds {got!r}")
        for name, text in users.items():
            if name != "data":
                check(open(os.path.join(folder, name), "rb").read() == text, f"opener: the user's {name} changed")
        for name, _ in refused:
            got = open(os.path.join(folder, name), "rb").read()
            check(got == b"the user's " + name.encode() + b"\n", f"opener: {name} holds {got!r}")
        left = sorted(set(os.listdir(folder)) - set(users) - set(names) - set(fifos) - {n for n, _ in refused})
        check(not left, f"opener: left {left}")
    finally:
        os.close(reader)
        for name, flag in refused:
            subprocess.run(["chattr", "-" + flag[1:], os.path.join(folder, name)])


def main():
    kebio_c = os.path.abspath(sys.argv[1])
    kebio_f = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    with tempfile.TemporaryDirectory() as tmp:
        # Header fields by name; the calls with unknown names change nothing.
        run(kebio_c, ["header"], tmp, expect=HEADER)
        before = open(os.path.join(tmp, "hdr_before.keb"), "rb").read()
        check(len(before) == 636, f"file of one sample of {len(before)} bytes")
        check(before == open(os.path.join(tmp, "hdr_after.keb"), "rb").read(),
              "a call with an unknown name changed the header")

        # Without KEBAUX, or without its messages file, the program goes on;
        # messages show their numbers.
        noaux = HEADER.replace("Header field undefined:", "Number 1336").replace(
            "No such header field:", "Number 1337")
        env = dict(os.environ)
        env.pop("KEBAUX", None)
        run(kebio_c, ["header"], tmp, env=env, expect=noaux)
        run(kebio_c, ["header"], tmp, env=dict(env, KEBAUX=tmp), expect=noaux)
        run(kebio_c, ["header"], tmp, env=dict(env, KEBAUX="/x" * 60), expect=noaux)

        # The files of the C and of the Fortran program.
        dirs = {"c": os.path.join(tmp, "c"), "f": os.path.join(tmp, "f")}
        for d in dirs.values():
            os.mkdir(d)
            with open(os.path.join(d, "in.bb"), "wb") as f:
                f.write(vars_file("exchange", IN_BB))
            # An older, longer file of a name written: replaced whole.
            with open(os.path.join(d, "uneven.keb"), "wb") as f:
                f.write(b"\x7f" * 4000)
        run(kebio_c, ["files"], dirs["c"], expect=FILES_C)
        c = dirs["c"]
        check_even(os.path.join(c, "even.keb"))
        check_even(os.path.join(c, "named.keb"), kstnm=b"STA01   ", kevnm=b"QUAKE OF THE DAY",
                   lpspol=1)
        check_uneven(os.path.join(c, "uneven.keb"))
        check(not os.path.exists(os.path.join(c, "none.keb")), "wkeb2 of no point wrote a file")
        for name in ("none1.keb", "minus.keb", "half.keb", "npts3.keb", "nonpts.keb", "delta0.keb",
                     "step0.keb", "stepneg.keb", "nvhdr99.keb", "nvhdr5.keb"):
            check(not os.path.exists(os.path.join(c, name)), f"{name} was written")
        h, y, x = keb(os.path.join(c, "spec.keb"))
        check(h["NPTS"] == 4 and list(y) == [4.0, 3.0, 2.0, 1.0] and list(x) == [0.0, -0.5, 0.25, 3.0],
              f"spec.keb: NPTS {h['NPTS']}, components {y!r} {x!r}")
        check(read_vars(os.path.join(c, "copy.bb")) == dict(IN_BB), "copy.bb differs from in.bb")
        check(open(os.path.join(c, "copy.bb"), "rb").read()
              == open(os.path.join(c, "in.bb"), "rb").read(), "copy.bb not word for word in.bb")
        if kebio_f:
            with open(os.path.join(dirs["f"], "old.dat"), "wb") as f:
                f.write(b"OLD contents, longer than the new\n")
            run(kebio_f, [], dirs["f"], expect=FILES_F)
            for name in ("old.dat", "new.dat"):
                got = contents(os.path.join(dirs["f"], name))
                check(got == f"NEW {name}\n".encode(), f"Fortran opener: {name} holds {got!r}")
            for name in ("even.keb", "named.keb", "uneven.keb", "copy.bb"):
                same = (open(os.path.join(dirs["c"], name), "rb").read()
                        == open(os.path.join(dirs["f"], name), "rb").read())
                check(same, f"{name} of the Fortran program differs from the C program's")

        created(kebio_c, os.path.join(tmp, "z"))

        # A day at 200 Hz: E is the last sample's time, B + (NPTS - 1) DELTA
        # worked out in double from the header's B and DELTA, rounded once.
        run(kebio_c, ["day"], tmp, expect="wkeb1 day.keb: 0\n")
        h, y, _ = keb(os.path.join(tmp, "day.keb"))
        f32 = lambda v: struct.unpack(">f", struct.pack(">f", v))[0]
        e = f32(h["B"] + (17280000 - 1) * h["DELTA"])
        check(h["NPTS"] == 17280000 and h["B"] == 1000.25 and h["DELTA"] == f32(0.005),
              f"day.keb: NPTS {h['NPTS']}, B {h['B']!r}, DELTA {h['DELTA']!r}")
        check(h["E"] == e, f"day.keb: E {h['E']!r}, expected {e!r}")
        check(y[-1] == float((17280000 - 1) % (1 << 20)), f"day.keb: last sample {y[-1]!r}")
        os.remove(os.path.join(tmp, "day.keb"))

        # Blackboard lists in memory, missing files, long names.
        m = os.path.join(tmp, "m")
        os.mkdir(m)
        run(kebio_c, ["bbmemory"], m, expect=BBMEMORY)
        check(read_vars(os.path.join(m, "n" * 128)) == {"ONE": "1", "TWO": "2"},
              "the file of a 128-character name")
        check(sorted(os.listdir(m)) == ["n" * 128], f"files written: {os.listdir(m)}")
    for fault in FAULTS:
        print(fault)
    if not FAULTS:
        print("ok")
    return 1 if FAULTS else 0


sys.exit(main())
