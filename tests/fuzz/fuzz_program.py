#!/usr/bin/env python3
"""Mutation runs of the program itself: files of every form the program
reads are mutated and read by the command that reads them, and random
command sequences with hostile options run after hostile start states.

  fuzz_program.py KEB KEBAUX WORKDIR N SEED [TARGET ...]

KEB is the program (a sanitizer build; kgftops beside it), WORKDIR an
empty scratch directory, N the number of cases per target, SEED the seed
of the mutations. Targets (all when none are named):

  keb alpha xdr segy vdf   data files through READ (READVDF), with and
                           without a CUT window
  more readhdr convert     KEB files through READ MORE, READHDR and CONVERT
  css gse suds             workset files through READCSS, READGSE, READSUDS
  polezero fap resp        response files through TRANSFER
  table sp bbf             READTABLE, READSP, READBBF
  kgf                      KGF frames through kgftops
  commands                 random commands with hostile options after a
                           READHDR-only file, a 1-point file, DELTA 1e-30,
                           B 1e30 and a spectrum
  workset                  random sequences of reads (READ, READ MORE,
                           READHDR, READCSS, READGSE, READSUDS, DATAGEN,
                           FUNCGEN), sample-changing commands, header edits
                           (CHNHDR of every kind of field) and workset
                           commands (COMMIT, ROLLBACK, RECALLTRACE,
                           DELETECHANNEL, SORT, CUTIM, WRITESP and WRITE
                           with reconciliation words); each ends with
                           COMMIT, changes, ROLLBACK or RECALLTRACE, and
                           every file is written in the alphanumeric form
                           after the COMMIT and after the reconciliation:
                           the files in memory must be those before it, in
                           their order, and the samples (with ROLLBACK the
                           whole file) those committed, and every evenly
                           spaced file (a READHDR one too) keeps a DELTA
                           the readers take after the header edits and the
                           COMMIT. A refusal (1401, 1402, 1407) at the
                           reconciliation is a fault, but for a file read
                           with READHDR whose row holds no samples, kept as
                           it was

  library                  a LOAD'ed command library (libkebextrows.so,
                           beside KEB or named by KEB_EXTROWS) on files
                           read by READ or READCSS, with or without a
                           command before it: it writes into the rows'
                           samples (with update code 0, 1 or 2), deletes
                           rows (one or several positions in one call),
                           loads a file as a new row or into a row that is
                           there, makes a row, merges a tree with a row of
                           its own, deletes the workset's tree, or changes
                           the rows and then fails (the rows then stay as
                           they were). Memory must stay exactly as it was
                           but for what codes 1 and 2 add or put in its
                           place; then, perhaps after
                           a COMMIT (which puts each file in memory into
                           the row at its position and leaves the rows past
                           them), ROLLBACK, RECALLTRACE or both must give
                           the rows as they were left, without an error
                           (a workset left without its tree: each refuses,
                           1401, and memory stays)
  writers                  every command that writes whole files, in a
                           folder of the user's older files of the names it
                           writes, each case under one condition in turn: a
                           file-size limit drawn below the size of one of
                           the files it writes, taken at random, and not
                           below the next smaller one (so that any of them
                           may be the first cut short), with SIGXFSZ
                           ignored (a write past it fails as on a full
                           disk) and with its default action: it must print
                           a numbered error naming the file and the
                           system's reason (and no success), end by QUIT,
                           leave no file that was not there, leave every
                           file it could not write whole byte for byte as
                           it was, and change a file of a set only when the
                           whole set is written; run as a user (as root:
                           "nobody") with one of the names a read-only file
                           of the user's, in a folder the user may not
                           write, and with one of the names a FIFO no
                           program reads: it must refuse at once with 101
                           naming the file (or the folder) and the reason,
                           and change neither that file nor, in the folder
                           or of a set, any other; with one of the names a
                           link to /dev/stdout and the output going to the
                           user's log file: the log is added to (the same
                           file, its first lines kept), the link stays, and
                           the other files are written (GMTMAP's script,
                           which it runs, is refused under a link, 102
                           naming it, and nothing is written); for a set,
                           with one of its names a link to another of them:
                           it must refuse with 1315 naming it before
                           anything is written, no file of the set changed;
                           and with nothing in its way: no error, and every
                           file whole. GMTMAP (with a stand-in "gmt" when GMT is
                           missing), CODA's results (a table of ten bands,
                           larger than each envelope file) and KGF NUMBER 0
                           among them, whose frames must go to numbers no
                           file has under every condition (a number a
                           read-only file, a FIFO or a link holds passed
                           over without an error), every older frame of the
                           user's staying as it was whole. One of the
                           user's older files has a second name (a hard
                           link), which must keep the older contents
                           whatever happens to the first: a file is
                           replaced, never written where it stands. Every
                           entry is compared with its kind, bytes,
                           permission bits, owner and link target; ended by a
                           signal the program catches (SIGHUP, SIGINT,
                           SIGQUIT, SIGPIPE, SIGTERM) part way through its
                           writes, or right after the first file of a set
                           went in: each file the older one or the whole
                           new one, nothing left beside, a set all old or
                           all new
  transcripts              random TRANSCRIPT CREATE, OPEN, CLOSE and FLUSH
                           of three names, CD to and fro between two
                           folders of the user's older files of those names
                           (and of like names, a hard and a symbolic link),
                           files written, KGF frames begun in one folder and
                           ended in the other; ended by QUIT or a signal the
                           program catches (SIGHUP, SIGINT, SIGQUIT,
                           SIGPIPE, SIGTERM): no sanitizer report, no file
                           not written (101, 102, 115), no ".keb-" file
                           left, the files of like names as they were, and
                           the transcript each last CREATE made holds what
                           was written into it, in the folder it was made in
  tables                   the CSS tables of stations that share a name in
                           two networks and two places, with channels of
                           one station, one channel at two orientations
                           and at two location codes, long and short
                           names, waveform ids
                           that clash, picks (every file has one), events
                           of sets that each number theirs from 1, the
                           files of one event's two origins in any order,
                           two events at one place and time, and ids at
                           and past the columns' width; events of one name
                           at two or three origins (and copies of one
                           origin) written in two or three sets apart, and
                           files without ids beside files of another event
                           at their place with ids of their own that the
                           ids given the first take, all read back in
                           every order of the sets (READCSS or READ, then
                           READCSS MORE or READ MORE; flat or binary, with
                           TRUST or without) and in the orders of the
                           files (READ, perhaps READ MORE): random READ,
                           READ MORE,
                           READCSS and READCSS MORE (of sets the case wrote
                           itself, perhaps after both were given the
                           largest id of a column, or after a committed
                           change of file 1's network) and WRITECSS.
                           After each WRITECSS the
                           set's joins must hold against the files memory
                           came from (tests/sessions/cssjoins.py: samples,
                           time, own station, network and channel of every
                           waveform row, one name per station and one
                           station per name, no made name a file's own,
                           arrivals and assocs under their waveform's
                           station and channel with their pick field, as
                           many arrivals as picks, one row per waveform
                           id, the location code and orientation of each
                           waveform's file in its remarks and sitechan row,
                           chanids that join each channel's rows and no
                           other's, no site or affiliation row twice, the
                           files of one named origin under one origin row,
                           no waveform tagged to two events, every event
                           preferring an origin of its own, each pick of a
                           file with an event with one assoc row with its
                           event's origin, no row naming a row the set does
                           not hold), and
                           after each READCSS of KEB's own tables LISTHDR
                           must give each file the station name, network,
                           channel, location code, latitude and
                           orientation it had; and one GSE message (WRITEGSE
                           then READGSE) or one PC-SUDS file (READSUDS)
                           holding stations of one name or one channel at
                           two orientations, after which LISTHDR must give
                           each file its orientation and channel, and of
                           a PC-SUDS file its station, network and latitude
  writecss                 workset sequences as above (every other one
                           then deleting every file) ending with WRITECSS into
                           an empty folder and then into a folder that holds
                           the user's own files of the base name (table
                           names and others) and other sets: every file
                           there that is not one of the set's must stay
                           byte for byte (as must its subfolder, its
                           symbolic links and the file outside one names),
                           and no file may come that the write into the
                           empty folder did not make

Each run of the program takes a batch of cases. It must end by QUIT with
status 0 and no sanitizer report. Before each read a good file is in
memory; after a read that prints an error the listing of memory must be
the one before it (a failed read keeps memory; for the workset readers
css, gse and suds, which skip a bad trace with an unnumbered error and go
on, a read that ends in a numbered error). With KEB_FUZZ_NO_MEMORY=1
that check is left out. After every read, failed or not, each evenly
spaced file in memory must have a DELTA that is a positive normal
single-precision number: a value no file may have is refused, never
taken. The css, gse and suds seeds get such a rate (its reciprocal below
the normal numbers), and no other change, in every other case. The
workset comparison is always made. A failing batch is run case by case
and the failing case's files are kept in WORKDIR/crash-TARGET-SEED-K/; the exit
status is then 1. A check that breaks on a case fails that case, by name.
"""
import itertools
import os
import random
import re
import resource
import select
import shutil
import signal
import stat
import subprocess
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TESTS, "sessions"))
sys.path.insert(0, os.path.join(TESTS, "formats"))
import cssjoins  # noqa: E402
import kebfixture  # noqa: E402
import suds  # noqa: E402

MARK = "==fuzzcase"
LISTING = "listhdr files all kstnm npts b delta iftype nsnpts leven"
SANITIZER = re.compile(r"runtime error|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer")

TOKENS = [b"0", b"1", b"-1", b"2147483647", b"-2147483648", b"99999999999", b"1e30", b"-1e30", b"1e-30",
          b"3.3e-39", b"nan", b"inf", b"-inf", b"", b" ", b"\n", b"*", b"65536", b"-0"]
WORDS = [0, 1, -1, 2, 7, 8, 255, 256, 65535, 0x7fff, -0x8000, 0x7fffffff, -0x80000000, 0x10000000, 0x40000000]
FLOATS = [0.0, -0.0, 1e-30, 3.3e-39, -1.0, 1e30, -1e30, float("inf"), float("nan"), 2147483648.0, 1e10]


class Mutator:
    def __init__(self, rng):
        self.r = rng

    def binary(self, b, words=None):
        b = bytearray(b)
        for _ in range(1 + self.r.randrange(3)):
            k = self.r.randrange(6)
            if k == 0 and b:
                del b[self.r.randrange(len(b) + 1):]
            elif k == 1:
                b += bytes(self.r.randrange(64))
            elif k == 2 and b:
                for _ in range(4):
                    b[self.r.randrange(len(b))] = self.r.randrange(256)
            elif len(b) >= 4:
                # a 32-bit word (or a float) that steers a reader
                at = 4 * self.r.choice(words) if words and self.r.random() < 0.7 else 4 * self.r.randrange(len(b) // 4)
                if at + 4 > len(b):
                    continue
                if k == 3:
                    v = self.r.choice(WORDS)
                    b[at:at + 4] = (v & 0xffffffff).to_bytes(4, "big")
                elif k == 4:
                    import struct
                    b[at:at + 4] = struct.pack(">f", self.r.choice(FLOATS))
                else:
                    at2 = at + 2 if at + 2 + 2 <= len(b) else at
                    v = self.r.choice(WORDS) & 0xffff
                    b[at2:at2 + 2] = v.to_bytes(2, "big")
        return bytes(b)

    def text(self, b):
        b = bytearray(b)
        for _ in range(1 + self.r.randrange(3)):
            k = self.r.randrange(7)
            if k == 0 and b:
                del b[self.r.randrange(len(b) + 1):]
            elif k == 1 and b:
                b[self.r.randrange(len(b))] = self.r.choice(b"0123456789-+. eE\t\n")
            elif k == 2:
                # a number replaced by a token
                nums = [m.span() for m in re.finditer(rb"[-+0-9.eE]+", bytes(b))]
                if nums:
                    s, e = self.r.choice(nums)
                    b[s:e] = self.r.choice(TOKENS)
            elif k == 3:
                lines = bytes(b).split(b"\n")
                i = self.r.randrange(len(lines))
                lines.insert(i, lines[i])
                b = bytearray(b"\n".join(lines))
            elif k == 4:
                lines = bytes(b).split(b"\n")
                del lines[self.r.randrange(len(lines))]
                b = bytearray(b"\n".join(lines))
            elif k == 5:
                b[self.r.randrange(len(b) + 1):0] = bytes(self.r.randrange(256) for _ in range(4))
            else:
                b[self.r.randrange(len(b) + 1):0] = b"9" * (1 + self.r.randrange(400))
        return bytes(b)


def run(keb, kebaux, cwd, lines, timeout=120, env=None, sizelimit=None, xfsz=signal.SIG_IGN, user=None,
        stdout=None):
    """Runs the program on lines in cwd: under a file-size limit (with the
    action xfsz for SIGXFSZ), as another user (a passwd entry), with its
    output into the open file stdout (then the output given back is "")."""
    env = dict(os.environ, KEBAUX=kebaux, PATH=os.path.dirname(keb) + os.pathsep + os.environ.get("PATH", ""),
               **(env or {}))
    env.setdefault("ASAN_OPTIONS", "max_allocation_size_mb=512:allocator_may_return_null=0:detect_leaks=1:abort_on_error=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")

    def limited():
        # With SIGXFSZ ignored a write past the limit fails (EFBIG) as on a
        # full disk; the program must ignore it itself when it is not.
        signal.signal(signal.SIGXFSZ, xfsz)
        resource.setrlimit(resource.RLIMIT_FSIZE, (sizelimit, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))

    argv = [keb]
    if user is not None:
        argv = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups", "--"] + argv
    try:
        p = subprocess.run(argv, input=("\n".join(lines) + "\nquit\n").encode(), cwd=cwd, env=env,
                           stdout=stdout or subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                           preexec_fn=limited if sizelimit is not None else None)
    except subprocess.TimeoutExpired:
        return None, "", "timeout"
    return p.returncode, (p.stdout or b"").decode("latin-1"), p.stderr.decode("latin-1")


def keb_seed(path, **fields):
    kebfixture.write(path, [f"{k}={v}" for k, v in fields.items()])


# Each target: seed files made once, the mutation of a seed, the lines
# that read case file NAME (the name of the seed with a case prefix).
def seeds_with_program(keb, kebaux, seeddir):
    os.makedirs(seeddir, exist_ok=True)
    keb_seed(os.path.join(seeddir, "good.keb"), NPTS=40, DELTA=0.01, KSTNM="GOOD", NZYEAR=2020, NZJDAY=1,
             NZHOUR=0, NZMIN=0, NZSEC=0, NZMSEC=0, T3=0.1, A=0.05)
    keb_seed(os.path.join(seeddir, "two.keb"), NPTS=16, DELTA=0.5, IFTYPE=4, DATA2="ramp", LEVEN=0)
    keb_seed(os.path.join(seeddir, "rnd.keb"), NPTS=50, DELTA=0.02, KSTNM="RND", KCMPNM="BHN", NWFID=3,
             DATA=",".join(f"{((k * 7919) % 23) - 11.5:.2f}" for k in range(50)))
    # WRITEVDF makes VDF the form of a later WRITE: the KEB files name
    # their form.
    rc, out, err = run(keb, kebaux, seeddir, [
        "read good.keb", "write alpha a.txt", "write xdr a.xdr", "write segy a.sgy", "writevdf a.vdf",
        "fft", "write keb spec.keb", "writesp s.sp", "keepam", "write keb amp.keb",
        "funcgen seismogram", "write keb seis.keb", "read good.keb rnd.keb", "writecss c", "writegse g.gse",
        "setbb v1 3", "setbb t2 'text'", "writebbf b.bb",
        "begindevices kgf", "read good.keb", "plot", "enddevices kgf"])
    if rc != 0 or SANITIZER.search(err):
        raise SystemExit(f"seed run failed: {rc}\n{err[-2000:]}")
    for name in ("spec.keb", "amp.keb", "seis.keb", "c.wfdisc", "g.gse"):
        if not os.path.exists(os.path.join(seeddir, name)):
            raise SystemExit(f"seed run made no {name}:\n{out[-2000:]}")
    sud = subprocess.run([sys.executable, os.path.join(TESTS, "formats", "suds.py"), "fixture", "prompt",
                          os.path.join(seeddir, "ev.sud")], capture_output=True)
    if sud.returncode != 0:
        raise SystemExit("suds.py made no seed:\n" + sud.stderr.decode())
    with open(os.path.join(seeddir, "t.txt"), "w") as f:
        f.write("".join(f"{0.1 * k:.3f} {k * k} {-k}\n" for k in range(12)))
    with open(os.path.join(seeddir, "p.pz"), "w") as f:
        f.write("ZEROS 2\nPOLES 3\n-0.037 0.037\n-0.037 -0.037\n-22.2 0\nCONSTANT 5.7e4\n")
    with open(os.path.join(seeddir, "f.fap"), "w") as f:
        f.write("3\n0.1 1.0 0.0\n1.0 2.0 10.0\n10.0 1.0 20.0\n")
    resp = os.path.join(TESTS, "response", "data", "RESP.IU.ANMO.00.BHZ")
    if os.path.exists(resp):
        shutil.copy(resp, os.path.join(seeddir, "r.resp"))
    kgfs = sorted(n for n in os.listdir(seeddir) if n.startswith("f") and n[1:].isdigit() or n.endswith(".kgf"))
    return kgfs


TARGETS = {
    # name: (seed files, binary?, reading lines for case file NAME)
    "keb": (["good.keb", "two.keb", "spec.keb"], "keb", lambda n, cut: [cut, f"read {n}"]),
    "alpha": (["a.txt"], "text", lambda n, cut: [cut, f"read alpha {n}"]),
    "xdr": (["a.xdr"], "bin", lambda n, cut: [cut, f"read xdr {n}"]),
    "segy": (["a.sgy"], "segy", lambda n, cut: [cut, f"read segy {n}"]),
    "vdf": (["a.vdf"], "vdf", lambda n, cut: [cut, f"readvdf {n}"]),
    "table": (["t.txt"], "text", lambda n, cut: [f"readtable content xyy {n}"]),
    "sp": (["s.sp.am", "s.sp.ph"], "keb", None),
    "bbf": (["b.bb"], "bin", lambda n, cut: [f"readbbf {n}", "getbb all"]),
    "polezero": (["p.pz"], "text", lambda n, cut: [f"transfer from polezero subtype {n} to none"]),
    "fap": (["f.fap"], "text", lambda n, cut: [f"transfer from fapfile subtype {n} to none"]),
    "resp": (["r.resp"], "text", lambda n, cut: [f"transfer from evalresp fname {n} to none"]),
    "more": (["good.keb", "two.keb", "spec.keb"], "keb", lambda n, cut: [cut, f"read more {n}", "commit"]),
    "readhdr": (["good.keb", "spec.keb"], "keb", lambda n, cut: [f"readhdr {n}", "commit", "rollback"]),
    "convert": (["good.keb", "spec.keb"], "keb", lambda n, cut: [f"convert {n} to alpha cv.txt",
                                                                f"convert {n} to keb cv.keb", "read cv.keb"]),
    "css": (["c.wfdisc"], "text", lambda n, cut: [cut, f"readcss {n}", "rollback"]),
    "gse": (["g.gse"], "text", lambda n, cut: [cut, f"readgse {n}", "recalltrace"]),
    "suds": (["ev.sud"], "bin", lambda n, cut: [cut, f"readsuds {n}", "commit"]),
}
READERS = {"keb", "alpha", "xdr", "segy", "vdf", "table", "sp"}
# The workset readers, whose failed reads end in a numbered error.
WORKSET_READERS = {"css", "gse", "suds"}
# Rates whose sampling interval, their reciprocal in single precision, lies
# below the normal numbers.
HOSTILE_RATES = [1e38, 9e37, 3.4e38]
# Where the flat seeds hold a rate: the lines that begin with the word,
# the column and the width.
RATE_COLUMNS = {"css": ("", 88, 11), "gse": ("WID2", 57, 11)}


def hostile_rate(rng, target, data):
    """The seed with one of its rates (all of the same value in a binary
    one) set to a rate whose interval no file may have."""
    rate = rng.choice(HOSTILE_RATES)
    if target == "suds":
        # The rates of the SUDS seed's traces, little-endian floats.
        import struct
        good = rng.choice([100.0, 50.0, 10.0])
        return data.replace(struct.pack("<f", good), struct.pack("<f", rate))
    word, col, width = RATE_COLUMNS[target]
    lines = data.split(b"\n")
    rows = [i for i, l in enumerate(lines) if l.startswith(word.encode()) and len(l) >= col + width]
    if rows:
        i = rng.choice(rows)
        lines[i] = lines[i][:col] + (b"%*.3g" % (width, rate)) + lines[i][col + width:]
    return b"\n".join(lines)


CUTS = ["cut off", "cut b 0.1 e -0.1", "cut a -1 t3 1", "cut -1 2147483647", "cut b 1e30 e", "cut 0 0"]
KEB_WORDS = [0, 5, 7, 8, 13, 76, 77, 79, 80, 85, 105, 106]

HOSTILE_STARTS = [
    ["readhdr good.keb"],
    ["read good.keb", "cut b 0 b 0", "read good.keb", "cut off"],
    ["read good.keb", "chnhdr delta 1e-30"],
    ["read good.keb", "chnhdr b 1e30"],
    ["read good.keb", "fft"],
    ["read good.keb", "chnhdr delta -0.01"],
]
COMMANDS = [
    "cutim b 0.1 e", "cutim -1 2147483647", "writenn nn.out", "writetable p.tab", "write w.keb", "ifft",
    "fft", "keepam", "spe", "cor", "pds", "mem", "mlm", "quitspe", "apk", "writevdf v.vdf", "write alpha w.txt",
    "write xdr w.xdr", "write segy w.sgy", "writesp w.sp", "taper width 0.5", "rmean", "rtrend",
    "decimate 2", "interpolate delta 1e-30", "interpolate delta 0.5", "stretch 3", "smooth", "envelope",
    "hilbert", "lowpass corner 1e30", "bandpass corner 0.1 1", "markptp length 1e30", "markvalue ge 1",
    "rms noise b 0 e", "rglitches", "rotate to gcp", "correlate", "convolve", "merge", "sort b", "synch",
    "wiener", "quantize", "reverse", "dif", "int", "mul 1e30", "div 0", "sqr", "sqrt", "log", "exp",
    "linefit", "unwrap", "divomega", "mulomega", "transfer from none to vel freqlimits 1e30 1e31 1e32 1e33",
    "listhdr", "chnhdr iftype irlim", "chnhdr iftype itime", "chnhdr leven false", "chnhdr delta 0",
    "chnhdr b nan", "chnhdr e 1e30", "chnhdr nzyear 2147483647", "copyhdr from 1 npts iftype",
    "xlim 1e30 -1e30", "markvalue ge 1e30", "sss", "quitsub", "plot",
]

# The workset sequences: the files they read, the steps before the COMMIT
# (anything, the workset commands with their reconciliation words among
# them), and the changes between the COMMIT and the reconciliation (none of
# which touches the workset itself).
POOL = ["good.keb", "rnd.keb", "seis.keb", "spec.keb", "two.keb", "amp.keb"]
RECONCILE = ["", " commit", " rollback", " recalltrace"]
HEADER_EDITS = [
    "chnhdr iftype irlim", "chnhdr iftype iamph", "chnhdr iftype ixy", "chnhdr iftype itime", "chnhdr iftype ixyz",
    "chnhdr leven false", "chnhdr leven true", "chnhdr delta 0", "chnhdr delta -1", "chnhdr delta 1e-30",
    "chnhdr delta undef", "chnhdr b 1e30", "chnhdr b -5", "chnhdr b undef", "chnhdr nzyear 2147483647",
    "chnhdr nzyear -1", "chnhdr nzjday 400", "chnhdr npts 3", "chnhdr nsnpts 9", "chnhdr kstnm XY",
    "chnhdr kuser0 edited", "chnhdr t0 1e30", "chnhdr a 0.1 ka P", "chnhdr evla 95 evlo 200 stla 0 stlo 0",
    "chnhdr allt 1e30", "chnhdr o gmt 2021 1 0 0 0 0", "copyhdr from 1 iftype leven npts delta b",
]
SAMPLE_CHANGES = ["mul 2", "add 1", "rmean", "taper", "fft", "ifft", "keepam", "divomega", "mulomega",
                  "interpolate npts 100", "decimate 2", "reverse", "smooth", "envelope", "sqr"]
# Further commands that change samples (or make new arrays) in place of
# those read: each must leave the committed samples to ROLLBACK.
MORE_SAMPLE_CHANGES = ["sub 0.5", "div 3", "abs", "int", "dif", "hilbert", "lowpass corner 2", "highpass corner 1",
                       "bandpass corner 1 5", "rtrend", "rglitches", "stretch 2", "sqrt", "exp", "log", "quantize",
                       "taper width 0.3", "whiten", "reverse", "rotate to gcp", "mulomega",
                       "unwrap", "transfer from none to vel", "wiener", "convolve", "correlate"]
WORKSET_STEPS = ["commit", "rollback", "recalltrace", "deletechannel 1", "deletechannel 2", "deletechannel 3",
                 "deletechannel 1 3", "cutim b 0 0.3", "cutim b 0 0.1 b 0.1 0.2", "merge", "write keb w.keb",
                 "readcss more c.wfdisc", "readgse more g.gse", "readsuds more ev.sud", "writecss ws",
                 "readcss more ws.wfdisc", "writecss binary wsb", "readcss binary more wsb", "writegse wg.gse",
                 "readgse more wg.gse", "sort kstnm", "sort npts descend"]
MID_STEPS = ["mul 2", "add 1", "rmean", "taper", "fft", "keepam", "divomega", "chnhdr kuser0 changed",
             "chnhdr b 5", "chnhdr t0 0.2", "chnhdr iftype ixy", "deletechannel 1", "deletechannel 2",
             "deletechannel 3", "deletechannel 2 1"]


def build_batch(rng, mut, target, seeddir, casedir, start, count):
    """Writes the case files of a batch; gives the input lines and the
    files of each case."""
    seeds, kind, lines_of = TARGETS[target]
    lines, files = [], []
    for k in range(start, start + count):
        made = []
        names = []
        for s in seeds:
            data = open(os.path.join(seeddir, s), "rb").read()
            # Every other case of the workset readers changes only a rate,
            # so that the rest of the file is read and a short run meets it.
            hostile = target in WORKSET_READERS and k % 2 == 1
            if hostile:
                data = hostile_rate(rng, target, data)
            elif rng.random() < 0.85 or len(seeds) == 1:
                if kind == "text":
                    data = mut.text(data)
                elif kind == "keb":
                    data = mut.binary(data, KEB_WORDS)
                elif kind == "segy":
                    data = mut.binary(data, [28, 29, 30, 38, 39, 52, 57, 58, 59])
                elif kind == "vdf":
                    data = mut.binary(data, list(range(20, 29)))
                else:
                    data = mut.binary(data)
            name = f"c{k}_{s}"
            with open(os.path.join(casedir, name), "wb") as f:
                f.write(data)
            made.append(name)
            names.append(name)
        files.append(made)
        cut = rng.choice(CUTS) if rng.random() < 0.5 else "cut off"
        lines.append(f'message "{MARK} {k}"')
        lines += ["cut off", "read good.keb", LISTING, f'message "{MARK} {k} read"']
        if target == "sp":
            stem = names[0][: -len(".am")]
            read = [f"readsp amph {stem}"]
        else:
            read = lines_of(names[0], cut)
        lines += read
        lines += [f'message "{MARK} {k} after"', LISTING, "cut off"]
    return lines, files


def build_commands(rng, start, count):
    lines = []
    for k in range(start, start + count):
        lines.append(f'message "{MARK} {k}"')
        lines += rng.choice(HOSTILE_STARTS)
        lines += [rng.choice(COMMANDS) for _ in range(1 + rng.randrange(6))]
        lines += ["quitspe", "cut off"]
    return lines


def workset_reads(rng, k):
    """The reads workset case k begins with: a header-only file (READHDR),
    KEB files, a CSS flat set, a GSE message, a PC-SUDS file, the sample
    seismograms or a generated function, each in turn, so that a short run
    meets every one; then perhaps READ MORE."""
    files = rng.sample(POOL, 1 + rng.randrange(3))
    first = [
        "readhdr " + files[0], "read " + " ".join(files), "readcss c.wfdisc", "readgse g.gse", "readsuds ev.sud",
        "datagen sub local cdv.z cdv.n", "funcgen seismogram", "funcgen impulse npts 64 delta 0.01"][k % 8]
    lines = ["cut off", first]
    if rng.random() < 0.4:
        lines.append("read more " + rng.choice([f for f in POOL if f not in files]))
    return lines


def workset_sample_change(rng):
    return rng.choice(SAMPLE_CHANGES + MORE_SAMPLE_CHANGES)


def build_workset(rng, casedir, start, count):
    lines = []
    for k in range(start, start + count):
        for d in (f"com{k}", f"rb{k}"):
            shutil.rmtree(os.path.join(casedir, d), ignore_errors=True)
            os.makedirs(os.path.join(casedir, d))
        lines.append(f'message "{MARK} {k}"')
        lines += workset_reads(rng, k)
        for _ in range(rng.randrange(6)):
            step = rng.random()
            if step < 0.35:
                lines.append(rng.choice(HEADER_EDITS))
            elif step < 0.6:
                lines.append(workset_sample_change(rng))
            elif step < 0.85:
                lines.append(rng.choice(WORKSET_STEPS) + rng.choice(RECONCILE))
            else:
                lines.append(rng.choice(["sort kstnm", "sort npts descend", "writesp w", "write alpha dir off w.txt"])
                             + rng.choice(RECONCILE))
        # The listing names the files written: a name two files share (CUTIM
        # gives each window's file the name it had) is not compared.
        lines += [f'message "{MARK} {k} commit"', "commit", f"write alpha dir com{k} over",
                  f'message "{MARK} {k} committed"', "listhdr files all npts delta leven iftype",
                  f'message "{MARK} {k} listed"']
        lines += [rng.choice(MID_STEPS + MORE_SAMPLE_CHANGES) for _ in range(1 + rng.randrange(4))]
        undo = rng.choice(["rollback", "recalltrace"])
        lines += [f'message "{MARK} {k} pending"', "listhdr files all npts", f'message "{MARK} {k} undo"', undo, f"write alpha dir rb{k} over", "listhdr files all npts",
                  f'message "{MARK} {k} {undo}"']
    return lines


REFUSAL = re.compile(r"ERROR 14(01|02|07)")


def workset_refusals(commit_text, undo_text, headers_only=()):
    """What the workset said it refused: None when the final COMMIT itself
    refused a file (the sequence's own header edits made it so: nothing is
    compared), else the names of the files the reconciliation left as they
    were because their rows hold no samples (only a file the sequence read
    with READHDR, headers_only), or False when it printed a refusal of any
    other kind: CHNHDR keeps every DELTA to the rule for intervals, a
    header-only file's as well, so no row may give an impossible one."""
    if REFUSAL.search(commit_text):
        return None
    kept = set()
    on_purpose = (r"ERROR 1402: Cannot make a data file from a workset trace (\S+)\n"
                  r" the trace holds no samples\n"
                  r" the file stays in memory as it was\n")
    rest = undo_text
    for m in re.finditer(on_purpose, undo_text):
        name = os.path.basename(m.group(1))
        if name not in headers_only:
            continue
        kept.add(name)
        rest = rest.replace(m.group(0), "", 1)
    if kept:
        rest = rest.replace("ERROR 1401: Cannot rebuild data files from the workset", "", 1)
    if REFUSAL.search(rest):
        return False
    return kept


def listed_files(text):
    return re.findall(r"FILE: (\S+) - \d+", text)


def read_headers_only(lines):
    """The names each workset case of the lines read with READHDR."""
    names, k = {}, None
    for line in lines:
        m = re.match(rf'message "{MARK} (\d+)"$', line)
        if m:
            k = int(m.group(1))
        elif k is not None and re.match(r"(?i)readhdr\b", line):
            names.setdefault(k, set()).update(
                os.path.basename(w) for w in line.split()[1:] if w.lower() not in ("more", "commit", "rollback",
                                                                                  "recalltrace", "recall"))
    return names


def workset_faults(casedir, out, cases, headers_only=None):
    """Cases whose files after the reconciliation differ from those written
    after the COMMIT: the list of files in memory, every sample (after the
    30 header lines) and, after ROLLBACK, every header line. A refusal the
    workset printed (1401, 1402, 1407) is a fault, but for a final COMMIT
    that refused a file (nothing is compared then) and a header-only file
    the reconciliation keeps as it was (that file is not compared)."""
    faults = []
    out = re.sub(r"KEB[/A-Z]*> ", "", out)

    def spans(tag):
        return {int(m.group(1)): (m.start(), m.end())
                for m in re.finditer(rf"^ ?{MARK} (\d+) {tag}$", out, flags=re.M)}
    commits, committed, listed = spans("commit"), spans("committed"), spans("listed")
    pending, undos = spans("pending"), spans("undo")
    ends = {int(m.group(1)): (m.start(), m.group(2))
            for m in re.finditer(rf"^ ?{MARK} (\d+) (rollback|recalltrace)$", out, flags=re.M)}
    undo = {k: ends[k][1] for k in ends}
    shared = {}
    for k in listed:
        if k in committed:
            names = listed_files(out[committed[k][1]:listed[k][0]])
            shared[k] = {os.path.basename(n) for n in names if names.count(n) > 1}
    for k in cases:
        if any(k not in d for d in (undo, commits, committed, pending, undos)):
            continue
        after = out[undos[k][1]:ends[k][0]]
        # After the header edits and the COMMIT every evenly spaced file,
        # a header-only one too, has a DELTA a reader takes back.
        if k in listed and impossible_interval(out[committed[k][1]:listed[k][0]]):
            faults.append(k)
            continue
        kept = workset_refusals(out[commits[k][1]:committed[k][0]], after, (headers_only or {}).get(k, set()))
        if kept is None:
            continue
        # The files in memory just before the reconciliation (those
        # committed, less any DELETECHANNEL took from memory and workset
        # alike) must all be there after it, in their order.
        if kept is False or listed_files(after) != listed_files(out[pending[k][1]:undos[k][0]]):
            faults.append(k)
            continue
        com, rb = os.path.join(casedir, f"com{k}"), os.path.join(casedir, f"rb{k}")
        for name in sorted(os.listdir(rb)):
            if not os.path.exists(os.path.join(com, name)) or name in shared.get(k, ()) or name in kept:
                continue
            a = open(os.path.join(com, name), "rb").read().split(b"\n")
            b = open(os.path.join(rb, name), "rb").read().split(b"\n")
            if undo[k] == "recalltrace":
                a, b = a[30:], b[30:]
            if a != b:
                faults.append(k)
                break
    return faults


def memory_faults(out, failed="ERROR"):
    """Cases whose read printed an error (the pattern `failed`) and changed
    the listing of memory."""
    faults = []
    out = re.sub(r"KEB[/A-Z]*> ", "", out)
    parts = re.split(rf"^ ?{MARK} (\d+)(?: (read|after))?\n?", out, flags=re.M)
    # parts: text, k, tag, text, k, tag, text ...
    chunks = {}
    for i in range(1, len(parts) - 2, 3):
        chunks[(parts[i], parts[i + 1])] = parts[i + 2]
    for (k, tag), text in chunks.items():
        if tag != "read":
            continue
        before = chunks.get((k, None), "")
        after = chunks.get((k, "after"), "")
        if not re.search(failed, text):
            continue

        def listing(t):
            i = t.find("FILE:")
            return t[i:].strip() if i >= 0 else t.strip()
        if listing(before) != listing(after):
            faults.append(int(k))
    return faults


# The least normal single-precision number as the listing prints it (seven
# digits), and the largest.
NORMAL_FLOATS = (1.175494e-38, 3.402823e38)


def impossible_interval(listing):
    """True when a listing of DELTA, LEVEN and IFTYPE shows an evenly
    spaced file (other than a 3-D one) whose DELTA is no positive normal
    single-precision number, or none."""
    for block in re.split(r"^ *FILE: ", listing, flags=re.M)[1:]:
        fields = dict(re.findall(r"^ *(\w+) = (.*?) *$", block, flags=re.M))
        if fields.get("leven") != "TRUE" or "XYZ" in fields.get("iftype", ""):
            continue
        try:
            delta = float(fields.get("delta", "nan"))
        except ValueError:
            delta = float("nan")
        if not NORMAL_FLOATS[0] <= delta <= NORMAL_FLOATS[1]:
            return True
    return False


def interval_faults(out):
    """Cases after whose read an evenly spaced file in memory (other than a
    3-D one) has a DELTA that is no positive normal single-precision number,
    or none."""
    faults = set()
    out = re.sub(r"KEB[/A-Z]*> ", "", out)
    for m in re.finditer(rf"^ ?{MARK} (\d+) after\n(.*?)(?=^ ?{MARK} |\Z)", out, flags=re.M | re.S):
        if impossible_interval(m.group(2)):
            faults.add(int(m.group(1)))
    return sorted(faults)


# The command library sequences: what is read, the library's steps (each
# with update code 0, some after a command that leaves the samples as they
# are) and a ROLLBACK. Memory is seen through the library's MEMSUM, which
# prints the files as the entry points get them (a WRITE would reconcile
# memory with the workset first).
LIBRARY_READS = [["read good.keb"], ["read rnd.keb seis.keb"], ["read good.keb rnd.keb seis.keb"],
                 ["readcss c.wfdisc"], ["read seis.keb", "read more good.keb"]]
LIBRARY_STEPS = ["rowsmul", "rowdel 0", "rowdel 1", "rowdel 5", "rowload", "rowmake", "rowsfail", "rowmerge",
                 # several positions at once; a load into a row that is
                 # there (or past the last); rows written with update codes
                 # 1 and 2, after which memory changes as they say
                 "rowdel 0 1", "rowdel 1 0", "rowdel 2 0", "rowdel 0 5", "rowload 0", "rowload 1", "rowload 9",
                 "rowsmul 1", "rowsmul 2"]
# Commands before the library's steps; the first two leave memory as it is.
LIBRARY_BEFORE = ["mul 1", "listhdr files 1 npts", "chnhdr kuser0 x"]
# How a case ends: each reconciliation with the files it gives listed.
LIBRARY_UNDO = [["rollback"], ["recalltrace"], ["recalltrace", "rollback"]]
LIBRARY_ENTRIES = "load ext_rowsmul abbrev rowsmul ext_rowdel abbrev rowdel ext_rowload abbrev rowload " \
    "ext_rowmake abbrev rowmake ext_rowsfail abbrev rowsfail ext_rowmerge abbrev rowmerge ext_memsum abbrev memsum " \
    "ext_rowclear abbrev rowclear"


# ---- The CSS tables of stations that share names -------------------------

# Seeds of the tables target: (file, fields). Names in two networks and two
# places, two channels of one station, one channel at two orientations,
# one channel at two location codes (and without one),
# long names that agree in their first six characters, a name that begins
# with a digit, a station named as another's first made name would be, a
# file without station or channel name, waveform ids that clash, picks.
TABLE_WHEN = dict(NZYEAR=2021, NZJDAY=5, NZHOUR=1, NZMIN=2, NZSEC=3, NZMSEC=0, NPTS=8, STLO=10)
TABLE_SEEDS = [
    ("xb1z.keb", dict(KSTNM="S01", KNETWK="XB", KCMPNM="BHZ", STLA=40.40, NWFID=1, A=1.25, KA="IPU0", T0=1.5,
                      KT0="Phand", CMPINC=0, CMPAZ=0)),
    ("xb1n.keb", dict(KSTNM="S01", KNETWK="XB", KCMPNM="BHN", STLA=40.40, NWFID=2, T1=2.5, KT1="Sn",
                      CMPINC=90, CMPAZ=0)),
    ("iu1z.keb", dict(KSTNM="S01", KNETWK="IU", KCMPNM="BHZ", STLA=40.41, NWFID=1, T0=1.5, KT0="P",
                      CMPINC=0, CMPAZ=0)),
    ("iu1n.keb", dict(KSTNM="S01", KNETWK="IU", KCMPNM="BHN", STLA=40.41, CMPINC=90, CMPAZ=5, F=3.5)),
    ("iu1n2.keb", dict(KSTNM="S01", KNETWK="IU", KCMPNM="BHN", STLA=40.41, CMPINC=90, CMPAZ=15, T9=4.5,
                       KT9="Lg", NWFID=2)),
    ("iu1z00.keb", dict(KSTNM="S01", KNETWK="IU", KCMPNM="BHZ", STLA=40.41, KHOLE="00", CMPINC=0, CMPAZ=0,
                        T1=1.25, KT1="P")),
    ("iu1z10.keb", dict(KSTNM="S01", KNETWK="IU", KCMPNM="BHZ", STLA=40.41, KHOLE="10", CMPINC=0, CMPAZ=0,
                        STDP=20, NWFID=4)),
    ("xb1p.keb", dict(KSTNM="S01", KNETWK="XB", KCMPNM="BHZ", STLA=41.5, T2=2.0, KT2="Pg")),
    ("xb0101.keb", dict(KSTNM="S0101", KNETWK="XB", KCMPNM="BHZ", STLA=42, NWFID=3, A=1.0)),
    ("long1.keb", dict(KSTNM="LONGNM01", KNETWK="XB", KCMPNM="HHZ", STLA=43, T3=2.25, KT3="P")),
    ("long2.keb", dict(KSTNM="LONGNM02", KNETWK="IU", KCMPNM="HHZ", STLA=44, NWFID=1)),
    ("digit.keb", dict(KSTNM="1A23", KNETWK="XB", KCMPNM="BHZ", STLA=45, T0=1.75, KT0="P")),
    ("digit2.keb", dict(KSTNM="1A23", KNETWK="IU", KCMPNM="BHZ", STLA=45.01)),
    ("none.keb", dict(STLA=46, NWFID=3, T4=1.0, KT4="x")),
    # Events: each set written alone numbers its events and origins from
    # 1; the second far from the first in time, so that a waveform
    # measured from the other's origin moves.
    ("eva.keb", dict(KSTNM="S07", KNETWK="XB", KCMPNM="BHZ", STLA=47, EVLA=35, EVLO=25, EVDP=10000, O=-60,
                     KEVNM="EVA", NZMSEC=772, T0=1.5, KT0="P")),
    ("evb.keb", dict(KSTNM="S08", KNETWK="XB", KCMPNM="BHZ", STLA=48, EVLA=30, EVLO=28, EVDP=5000, O=-10,
                     KEVNM="EVB", NZYEAR=2019, NZJDAY=365, NZHOUR=11, NZMIN=0, NZSEC=0, NZMSEC=0)),
    # One event (NEVID 1) with two origins: two files of one, one of the
    # other; and two events at one place and time.
    ("ev1a.keb", dict(KSTNM="S11", KNETWK="XB", KCMPNM="BHZ", STLA=52, EVLA=5.555, EVLO=100, EVDP=10000, O=-30,
                      KEVNM="EV1", NEVID=1, NORID=53, T0=2.5, KT0="P")),
    ("ev1b.keb", dict(KSTNM="S12", KNETWK="XB", KCMPNM="BHZ", STLA=53, EVLA=5.555, EVLO=100, EVDP=10000, O=-30,
                      KEVNM="EV1", NEVID=1, NORID=53)),
    ("ev1q.keb", dict(KSTNM="S13", KNETWK="XB", KCMPNM="BHZ", STLA=54, EVLA=5.170, EVLO=100, EVDP=10000, O=-30,
                      KEVNM="EV1", NEVID=1, NORID=54, T1=3.5, KT1="Pn")),
    ("evc.keb", dict(KSTNM="S14", KNETWK="XB", KCMPNM="BHZ", STLA=55, EVLA=-20, EVLO=-70, EVDP=100000, O=-45,
                     KEVNM="EVC", T0=1.5, KT0="P")),
    ("evd.keb", dict(KSTNM="S15", KNETWK="XB", KCMPNM="BHZ", STLA=56, EVLA=-20, EVLO=-70, EVDP=100000, O=-45,
                     KEVNM="EVD", T0=2.5, KT0="Pg")),
    # One event's origins that meet across MORE: EVZ at X (two files), at
    # X 0.4 ms later, at Y and at Z.
    ("mzx.keb", dict(KSTNM="S21", KNETWK="XB", KCMPNM="BHZ", STLA=57, EVLA=5.17, EVLO=100, EVDP=10000, O=-30,
                     KEVNM="EVZ", A=1.5, KA="P", T0=2.5, KT0="S")),
    ("mzx2.keb", dict(KSTNM="S22", KNETWK="XB", KCMPNM="BHZ", STLA=58, EVLA=5.17, EVLO=100, EVDP=10000,
                      O=-29.9996, KEVNM="EVZ", T1=2.0, KT1="Pn")),
    ("mzx3.keb", dict(KSTNM="S23", KNETWK="XB", KCMPNM="BHZ", STLA=59, EVLA=5.17, EVLO=100, EVDP=10000, O=-30,
                      KEVNM="EVZ", T3=1.75, KT3="Pg")),
    ("mzy.keb", dict(KSTNM="S24", KNETWK="XB", KCMPNM="BHZ", STLA=60, EVLA=5.555, EVLO=100, EVDP=10000, O=-30,
                     KEVNM="EVZ", A=1.25, KA="P")),
    ("mzz.keb", dict(KSTNM="S25", KNETWK="XB", KCMPNM="BHZ", STLA=61, EVLA=-3.3, EVLO=100, EVDP=10000, O=-30,
                     KEVNM="EVZ", T2=3.0, KT2="Sn")),
    # Ids the loader gives meeting a header's own, at one place and time:
    # EVA's files without ids, EVB's with NEVID 1 and NORID 59, EVD's with
    # NEVID 2 and NORID 1.
    ("ida.keb", dict(KSTNM="S26", KNETWK="XB", KCMPNM="BHZ", STLA=62, EVLA=8, EVLO=100, EVDP=10000, O=-20,
                     KEVNM="EVA", T0=1.25, KT0="P")),
    ("idc.keb", dict(KSTNM="S27", KNETWK="XB", KCMPNM="BHZ", STLA=63, EVLA=8, EVLO=100, EVDP=10000, O=-20,
                     KEVNM="EVA", A=2.25, KA="S")),
    ("idb.keb", dict(KSTNM="S28", KNETWK="XB", KCMPNM="BHZ", STLA=64, EVLA=8, EVLO=100, EVDP=10000, O=-20,
                     KEVNM="EVB", NEVID=1, NORID=59, T4=1.5, KT4="Pn")),
    ("idd.keb", dict(KSTNM="S29", KNETWK="XB", KCMPNM="BHZ", STLA=65, EVLA=8, EVLO=100, EVDP=10000, O=-20,
                     KEVNM="EVD", NEVID=2, NORID=1, T5=2.75, KT5="Sg")),
    # Ids at and past the columns' width.
    # One channel at two location codes, one of them in two sets.
    ("xb5n10.keb", dict(KSTNM="S05", KNETWK="XB", KCMPNM="BHN", STLA=51, KHOLE="10", CMPINC=90, CMPAZ=0)),
    ("xb5n00.keb", dict(KSTNM="S05", KNETWK="XB", KCMPNM="BHN", STLA=51, KHOLE="00", CMPINC=90, CMPAZ=0)),
    ("xb5n10b.keb", dict(KSTNM="S05", KNETWK="XB", KCMPNM="BHN", STLA=51, KHOLE="10", CMPINC=90, CMPAZ=0,
                         NZSEC=33)),
    ("wide1.keb", dict(KSTNM="S09", KNETWK="XB", KCMPNM="BHZ", STLA=49, EVLA=1, EVLO=2, O=-5, KEVNM="W1",
                       NEVID=100000000, NORID=100000000, NWFID=99999999)),
    ("wide2.keb", dict(KSTNM="S09", KNETWK="XB", KCMPNM="BHN", STLA=49, EVLA=3, EVLO=4, O=-6, KEVNM="W2",
                       NEVID=100000001, NORID=100000001, NWFID=100000000)),
    ("wide3.keb", dict(KSTNM="S10", KNETWK="XB", KCMPNM="BHZ", STLA=50, EVLA=5, EVLO=6, O=-7, KEVNM="W3",
                       NEVID=2147483646, NWFID=2147483646, T0=1.0, KT0="P")),
    ("wide4.keb", dict(KSTNM="S10", KNETWK="XB", KCMPNM="BHE", STLA=50, EVLA=7, EVLO=8, O=-8, KEVNM="W4",
                       NEVID=2147483647, NWFID=2147483647, T0=2.0, KT0="S")),
]

# The files of one event's two origins, read in any order by one READ or
# by READ and READ MORE.
TABLE_ONE_EVENT = ["ev1a.keb", "ev1b.keb", "ev1q.keb"]

# The seeds of events that meet across MORE: a case writes a few of them
# in two or three sets, each in a session of its own, and reads the sets
# back in every order (READCSS, or READ of the set's files, then READCSS
# MORE or READ MORE), and the files in every order (READ, perhaps then READ
# MORE).
TABLE_MEET = [["mzx.keb", "mzx2.keb", "mzx3.keb", "mzy.keb", "mzz.keb"], ["ida.keb", "idc.keb", "idb.keb", "idd.keb"]]

# A pick of its own for each seed that has none, so that every file of a
# case has an arrival (and, with an event, an assoc row).
TABLE_PICKS = ["A"] + [f"T{i}" for i in range(10)] + ["F"]

# The network a committed CHNHDR gives file 1 of a case, and the seeds as
# that change leaves them (named with the prefix).
TABLE_NET, TABLE_NET_PREFIX = "ZZ", "nz_"


# Seeds of one channel (or one station) that the tables must tell apart.
TABLE_KIN = [["iu1n.keb", "iu1n2.keb"], ["iu1z.keb", "iu1z00.keb", "iu1z10.keb"], ["xb1z.keb", "xb1p.keb"],
             ["digit.keb", "digit2.keb"], ["eva.keb", "evb.keb"], ["wide1.keb", "wide2.keb"],
             ["wide3.keb", "wide4.keb"], ["ev1a.keb", "ev1b.keb", "ev1q.keb"], ["evc.keb", "evd.keb"],
             # the first set's channel at location 10, the second's at 00 and 10
             ("xb5n10.keb", ["xb5n00.keb", "xb5n10b.keb"])]

# The id columns a case of two sets may fill with the largest id the
# columns hold, in both sets: (table, field).
TABLE_WIDE = [[("wfdisc", "chanid"), ("sitechan", "chanid"), ("arrival", "chanid")],
              [("event", "evid"), ("origin", "evid"), ("wftag", "tagid evid")],
              [("origin", "orid"), ("event", "prefor"), ("assoc", "orid")]]
CSSJOINS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "sessions", "cssjoins.py")


# The seeds a PC-SUDS file can carry whole (a station name of four
# characters, a one-letter component, whole angles): one file holds a few
# of them, each trace after its own StationComp.
SUDS_SEEDS = [n for n, f in TABLE_SEEDS
              if len(f.get("KSTNM", "")) in range(1, 5) and "CMPAZ" in f and "CMPINC" in f]


def suds_of_seeds(path, names):
    """A PC-SUDS file of the seeds' traces, each after its StationComp."""
    fields = dict(TABLE_SEEDS)
    out = b""
    for k, name in enumerate(names):
        f = fields[name]
        comp = f["KCMPNM"][-1].encode()
        out += suds.record(5, dict(net=f["KNETWK"], sta=f["KSTNM"], comp=comp, lat=float(f["STLA"]),
                                   lon=float(TABLE_WHEN["STLO"]), elev=0.0, azim=int(f["CMPAZ"]),
                                   incid=int(f["CMPINC"]), effective=1609459200))
        out += suds.trace(f["KSTNM"], comp, b"f", [float(k * 10 + i) + 0.5 for i in range(8)],
                          begin=1609808523.0, net=f["KNETWK"])
    with open(path, "wb") as fh:
        fh.write(out)


def tables_seeds(casedir):
    for k, (name, fields) in enumerate(TABLE_SEEDS):
        data = ",".join(f"{k * 10 + i}.5" for i in range(8))
        if not any(p in fields for p in TABLE_PICKS):
            fields = dict(fields, T6=1.0 + (k % 5) * 0.5, KT6="Px")
        keb_seed(os.path.join(casedir, name), DATA=data, **{**TABLE_WHEN, **fields})
        if "KSTNM" in fields:
            keb_seed(os.path.join(casedir, TABLE_NET_PREFIX + name), DATA=data,
                     **{**TABLE_WHEN, **fields, "KNETWK": TABLE_NET})


def meet_case(rng, casedir, k):
    """Lines and checks of a case of events that meet across MORE: two or
    three sets written apart, read back in every order of the sets and of
    their files, each reading written and its joins checked."""
    family, other = rng.sample(TABLE_MEET, 2)
    files = rng.sample(family, 3 + rng.randrange(len(family) - 2)) + rng.sample(other, rng.randrange(2))
    rng.shuffle(files)
    parts = 2 + (len(files) > 3 and rng.random() < 0.5)
    while True:  # each file into a set at random, no set empty
        where = [rng.randrange(parts) for _ in files]
        if len(set(where)) == parts:
            break
    sets = [[f for f, w in zip(files, where) if w == j] for j in range(parts)]
    binary = rng.random() < 0.25
    trust = "trust off " if rng.random() < 0.3 else ""
    lines, checks = [], []
    names = []
    for j, group in enumerate(sets):
        base = f"m{k}_{j}"
        shutil.rmtree(os.path.join(casedir, base), ignore_errors=True)
        os.makedirs(os.path.join(casedir, base))
        names.append(f"{base}/b" if binary else f"{base}/s")
        lines += ["read " + " ".join(group), f"writecss {'binary' if binary else 'ascii'} {names[-1]}"]
    form = "binary " if binary else "ascii "

    def written(memory, n):
        base = f"m{k}_w{n}"
        shutil.rmtree(os.path.join(casedir, base), ignore_errors=True)
        os.makedirs(os.path.join(casedir, base))
        lines.append(f"writecss ascii {base}/s")
        checks.append(("joins", f"{base}/s", list(memory)))

    n = 0
    for order in itertools.permutations(range(len(sets))):
        memory = []
        for i in order:
            more = "more " if memory else ""
            if rng.random() < 0.7:
                lines.append(f"readcss {form}{more}{trust}{names[i]}{'' if binary else '.wfdisc'}")
            else:
                lines.append(f"read {more}" + " ".join(sets[i]))
            memory += sets[i]
        written(memory, n)
        n += 1
    orders = list(itertools.permutations(files))
    for order in rng.sample(orders, min(len(orders), 24)):
        cut = rng.randrange(len(order))
        lines.append("read " + " ".join(order[:cut or len(order)]))
        if 0 < cut:
            lines.append("read more " + " ".join(order[cut:]))
        written(order, n)
        n += 1
    # The form and the trust of READCSS and READ stay for the cases after.
    lines.append(f"readcss ascii trust on m{k}_w0/s.wfdisc")
    return lines, checks


def build_tables(rng, casedir, start, count):
    """Each case: a read, then reads and WRITECSS in random order, ending
    with a WRITECSS; or (a third of them) two sets written apart from
    seeds of one channel or station, read back with READCSS and READCSS
    MORE and written. The model of memory is the list of the seed files its
    files came from, in order; each set written remembers its list."""
    lines, cases = [], {}
    seeds = [n for n, _ in TABLE_SEEDS]
    for k in range(start, start + count):
        lines.append(f'message "{MARK} {k}"')
        memory, sets, checks = [], [], []
        plan = []  # the steps of a case of two sets, in order
        draw = rng.random()
        if draw < 0.2:
            # One GSE message or one PC-SUDS file holding stations of one
            # name or one channel at two orientations: READGSE and READSUDS
            # must give each file the orientation (and for PC-SUDS the
            # station, network and place) it had.
            tag = f"{k} foreign"
            if draw < 0.1:
                kins = [kin for kin in TABLE_KIN if isinstance(kin, list)]
                memory = list(dict.fromkeys(rng.choice(kins) + rng.sample(seeds, rng.randrange(3))))
                rng.shuffle(memory)
                lines += ["read " + " ".join(memory), f"writegse g{k}.gse", f"readgse g{k}.gse"]
                kind = "gse"
            else:
                memory = rng.sample(SUDS_SEEDS, 2 + rng.randrange(3))
                suds_of_seeds(os.path.join(casedir, f"u{k}.sud"), memory)
                lines.append(f"readsuds u{k}.sud")
                kind = "suds"
            lines += [f'message "{MARK} {tag}"', "listhdr files all " + " ".join(TABLE_LISTED),
                      f'message "{MARK} {tag} end"']
            cases[k] = [(kind, tag, memory)]
            continue
        if 0.5 <= draw < 0.8:
            more_lines, cases[k] = meet_case(rng, casedir, k)
            lines += more_lines
            continue
        if draw < 0.3:
            # One event's origins in one order, read at once or in two reads.
            group = rng.sample(TABLE_ONE_EVENT, len(TABLE_ONE_EVENT))
            group += [e for e in rng.sample(seeds, rng.randrange(2)) if e not in group]
            cut = rng.randrange(len(group) + 1)
            plan = [("read", group[:cut] or group)]
            if 0 < cut < len(group):
                plan.append(("readmore", group[cut:]))
            plan.append(("writecss", None))
        elif draw < 0.5:
            kin = rng.choice(TABLE_KIN)
            if isinstance(kin, tuple):
                group, second = [kin[0]], kin[1]
            else:
                group = rng.sample(kin, 2)
                second = [group[1]]
            extra = rng.sample(seeds, rng.randrange(2))
            first = [group[0]] + [e for e in extra if e not in second]
            if rng.random() < 0.25 and os.path.exists(os.path.join(casedir, TABLE_NET_PREFIX + first[0])):
                # A change committed to file 1, then a read with MORE.
                plan = [("read", second), ("writecss", None), ("read", first), ("netcommit", None),
                        ("readcssmore", 0), ("writecss", None)]
            else:
                plan = [("read", first), ("writecss", None), ("read", second), ("writecss", None),
                        ("wide", None), ("readcss", 0), ("readcssmore", 1), ("writecss", None)]
        steps = len(plan) if plan else 2 + rng.randrange(5)
        for j in range(steps):
            last = j == steps - 1
            choice = "writecss" if last else rng.choice(["read", "readmore", "writecss", "readcss", "readcssmore"])
            if plan:
                choice, given = plan[j]
                if choice == "read":
                    memory = list(dict.fromkeys(given))
                    lines.append("read " + " ".join(memory))
                    continue
                if choice == "readmore":
                    memory = memory + given
                    lines.append("read more " + " ".join(given))
                    continue
                if choice == "netcommit":
                    lines += [f"chnhdr file 1 knetwk {TABLE_NET}", "commit"]
                    memory[0] = TABLE_NET_PREFIX + memory[0]
                    continue
                if choice == "wide":
                    # Both sets, of one file each, hold the largest id of
                    # a column (or not).
                    if rng.random() < 0.5 and all(len(files) == 1 for _, files in sets):
                        for table, field in rng.choice(TABLE_WIDE):
                            for base, _ in sets:
                                name, _, tag = field.partition(" ")
                                lines.append(f"systemcommand python3 {CSSJOINS} setid {base} {table} {name} "
                                             f"99999999 {tag}".rstrip())
                    continue
                if choice == "readcssmore":
                    free = [given]
            elif not memory and choice in ("readmore", "writecss", "readcssmore"):
                choice = "read"
            if not plan and choice in ("readcss", "readcssmore") and not sets:
                choice = "read"
            if not plan and choice == "readcssmore":
                free = [i for i, (_, files) in enumerate(sets) if not set(files) & set(memory)]
                if not free:
                    choice = "readmore"
            if not plan and choice == "readmore" and not set(seeds) - set(memory):
                choice = "writecss"
            if choice == "read":
                memory = rng.sample(seeds, 1 + rng.randrange(len(seeds)))
                lines.append("read " + " ".join(memory))
            elif choice == "readmore":
                more = rng.sample(sorted(set(seeds) - set(memory)), 1 + rng.randrange(len(set(seeds) - set(memory))))
                lines.append("read more " + " ".join(more))
                memory = memory + more
            elif choice == "writecss":
                base = f"t{k}_{j}"
                shutil.rmtree(os.path.join(casedir, base), ignore_errors=True)
                os.makedirs(os.path.join(casedir, base))
                lines.append(f"writecss {base}/s")
                sets.append((f"{base}/s", list(memory)))
                checks.append(("joins", f"{base}/s", list(memory)))
            else:
                if choice == "readcss":
                    i = plan[j][1] if plan else rng.randrange(len(sets))
                    lines.append(f"readcss {sets[i][0]}.wfdisc")
                    memory = list(sets[i][1])
                else:
                    i = rng.choice(free)
                    lines.append(f"readcss more {sets[i][0]}.wfdisc")
                    memory = memory + sets[i][1]
                tag = f"{k} list {j}"
                lines += [f'message "{MARK} {tag}"', "listhdr files all " + " ".join(TABLE_LISTED),
                          f'message "{MARK} {tag} end"']
                checks.append(("listed", tag, list(memory)))
        cases[k] = checks
    return lines, cases


# The fields LISTHDR gives after each READCSS: texts, then numbers.
TABLE_TEXTS = ["kstnm", "knetwk", "kcmpnm", "khole"]
TABLE_NUMBERS = ["stla", "cmpaz", "cmpinc", "stdp"]
TABLE_LISTED = TABLE_TEXTS + TABLE_NUMBERS


def listed_stations(text):
    """Per file of a LISTHDR of KSTNM, KNETWK and STLA: its fields."""
    files = []
    for line in text.splitlines():
        if line.strip().startswith("FILE:"):
            files.append({})
        elif "=" in line and files:
            name, _, value = line.partition("=")
            files[-1][name.strip()] = value.strip()
    return files


def tables_faults(casedir, out, cases):
    """The cases whose tables or listings are wrong, with the faults."""
    bad = {}
    for k, checks in cases.items():
        for kind, what, memory in checks:
            faults = []
            if kind == "joins":
                if not os.path.exists(os.path.join(casedir, what + ".wfdisc")):
                    faults = [f"{what}: no set written"]
                else:
                    cwd = os.getcwd()
                    os.chdir(casedir)
                    try:
                        faults = [f"{what}: {f}" for f in cssjoins.joins(what, memory)]
                    finally:
                        os.chdir(cwd)
            elif kind in ("gse", "suds"):
                faults = foreign_faults(casedir, out, kind, what, memory)
            else:
                m = re.search(re.escape(f'{MARK} {what}') + r"\n(.*?)" + re.escape(f"{MARK} {what} end"), out, re.S)
                listed = listed_stations(m.group(1)) if m else None
                if listed is None or len(listed) != len(memory):
                    faults = [f"READCSS ({what}) left {None if listed is None else len(listed)} files for {len(memory)}"]
                else:
                    for n, (got, name) in enumerate(zip(listed, memory), 1):
                        h = kebfixture.unpack(open(os.path.join(casedir, name), "rb").read())
                        for f in TABLE_TEXTS:
                            if got.get(f, "") != cssjoins.text(h, f.upper()):
                                faults.append(f"READCSS ({what}) file {n}: {f} {got.get(f, '')!r}, "
                                              f"was {cssjoins.text(h, f.upper())!r}")
                        for f in TABLE_NUMBERS:
                            want = cssjoins.number(h[f.upper()])
                            have = float(got[f]) if f in got and got[f] != "UNDEFINED" else None
                            tolerance = 1e-4 if f == "stla" else 0.05
                            if f == "stdp" and want is None and have == 0.0:
                                continue  # the tables' null depth is 0
                            if (want is None) != (have is None) or (want is not None and abs(have - want) > tolerance):
                                faults.append(f"READCSS ({what}) file {n}: {f} {have}, was {want}")
            if faults:
                bad.setdefault(k, []).extend(faults)
    return bad


def foreign_faults(casedir, out, kind, what, memory):
    """What LISTHDR gave after READGSE or READSUDS of seed files, against
    the seeds: the orientation of each; of a PC-SUDS file also its station
    name, network, component and latitude (a GSE message carries no
    network, and its station names are the tables' own)."""
    m = re.search(re.escape(f'{MARK} {what}') + r"\n(.*?)" + re.escape(f"{MARK} {what} end"), out, re.S)
    listed = listed_stations(m.group(1)) if m else None
    if listed is None or len(listed) != len(memory):
        return [f"{kind} ({what}) left {None if listed is None else len(listed)} files for {len(memory)}"]
    faults = []
    for n, (got, name) in enumerate(zip(listed, memory), 1):
        h = kebfixture.unpack(open(os.path.join(casedir, name), "rb").read())
        want = {"cmpaz": cssjoins.number(h["CMPAZ"]), "cmpinc": cssjoins.number(h["CMPINC"])}
        if kind == "suds":
            want["stla"] = cssjoins.number(h["STLA"])
        for f, w in want.items():
            have = float(got[f]) if f in got and got[f] != "UNDEFINED" else None
            if (w is None) != (have is None) or (w is not None and abs(have - w) > 1e-4):
                faults.append(f"{kind} ({what}) file {n} ({name}): {f} {have}, was {w}")
        # A file without a channel name is CHAN in the tables, and so in the message.
        texts = {"kcmpnm": cssjoins.text(h, "KCMPNM")[:3] or "CHA"}
        if kind == "suds":
            texts = {"kstnm": cssjoins.text(h, "KSTNM"), "knetwk": cssjoins.text(h, "KNETWK"),
                     "kcmpnm": cssjoins.text(h, "KCMPNM")[-1:]}
        for f, w in texts.items():
            if got.get(f, "") != w:
                faults.append(f"{kind} ({what}) file {n} ({name}): {f} {got.get(f, '')!r}, was {w!r}")
    return faults


def library_path(keb):
    return os.environ.get("KEB_EXTROWS") or os.path.join(os.path.dirname(keb), "libkebextrows.so")


def build_library(rng, start, count):
    """The lines of a batch and each case's steps."""
    lines, cases = [LIBRARY_ENTRIES], {}
    for k in range(start, start + count):
        steps = []
        at = len(lines)
        lines += [f'message "{MARK} {k}"', "cut off"] + rng.choice(LIBRARY_READS)
        if rng.random() < 0.3:
            lines.append(rng.choice(LIBRARY_BEFORE))
        lines += [f'message "{MARK} {k} pre"', "memsum"]
        for _ in range(1 + rng.randrange(4)):
            if rng.random() < 0.4:
                lines.append(rng.choice(LIBRARY_BEFORE[:2]))  # no change to memory
            steps.append(rng.choice(LIBRARY_STEPS))
            lines.append(steps[-1])
        if rng.random() < 0.15:
            # The workset's tree deleted with dblDeleteTree, last.
            steps.append("rowclear")
            lines.append("rowclear")
        lines += [f'message "{MARK} {k} post"', "memsum"]
        # A COMMIT pairs memory with the rows the library left by position.
        commit = rng.random() < 0.3
        if commit:
            lines.append("commit")
        undo = rng.choice(LIBRARY_UNDO)
        for j, u in enumerate(undo):
            lines += [u, f'message "{MARK} {k} undo{j}"', "memsum"]
        lines.append(f'message "{MARK} {k} end"')
        cases[k] = (steps, commit, len(undo), any(l.startswith("chnhdr") for l in lines[at:]))
    return lines, cases


def memsum(text):
    """The files of a MEMSUM listing: (header digest, samples) each."""
    files = []
    for m in re.finditer(r"^file \d+ header (\w+):(.*)$", text, flags=re.M):
        files.append((m.group(1), [float(v) for v in m.group(2).split() if not v.startswith("x")]))
    return files


def library_rows(files, steps, commit=False):
    """The rows the library leaves and the files in memory after it, from
    the files in memory before it ran (the rows a read or a commit made):
    for each row the file of memory it holds (its index, None for a row
    the library added) and its samples, None for a workset left without
    its tree; with commit as a COMMIT after it leaves them: each file in
    memory in the row at its position, the rows past the last file as they
    were. Update code 1 adds the record's files (copies of memory's) after
    memory's, code 2 puts them in its place, and memory is then committed
    (code 2 empties the workset first)."""
    now = [list(f) for _, f in files]
    rows = [(k, list(f)) for k, f in enumerate(now)]

    def committed(rows):
        return [(k, list(f)) for k, f in enumerate(now)] + rows[len(now):]
    for step in steps:
        words = step.split()
        if words[0] == "rowsmul":
            rows = [(k, [3.0 * v for v in r]) for k, r in rows]
            if words[1:] == ["1"]:
                now = now + [list(f) for f in now]
                rows = committed(rows)
            elif words[1:] == ["2"]:
                rows = committed([])
        elif words[0] == "rowdel":
            left = list(rows)
            for at in (int(w) for w in words[1:] or ["0"]):
                if at >= len(left):
                    break
                del left[at]
            else:
                rows = left  # a position without a row deletes none
        elif words[0] == "rowload":
            at = int(words[1]) if len(words) > 1 else -1
            if 0 <= at < len(rows):
                rows[at] = (None, list(now[0]))
            else:
                rows.append((None, list(now[0])))
        elif step == "rowmake":
            rows.append((None, [1.0, 2.0, 3.0, 4.0]))
        elif step == "rowmerge":
            rows.append((None, [5.0, 6.0]))
        elif step == "rowclear":
            rows = None
        # rowsfail changes the rows and fails: they come back as they were.
    if commit:
        rows = committed(rows or [])
    return rows, now


def library_faults(out, cases):
    """Cases in which memory changed under the library (MEMSUM before and
    after its steps differ), a COMMIT, ROLLBACK or RECALLTRACE after it
    printed an error, or the files one gave back are not the rows the
    library (and the COMMIT) left: their samples, and the header of each
    file whose own row remained (when no header was changed after the
    commit, and the library left the samples, whose extremes the header
    holds)."""
    faults = []
    out = re.sub(r"KEB[/A-Z]*> ", "", out)
    for k, (steps, commit, undos, edited) in cases.items():
        # Header digests are compared only where no step gave a row other
        # samples or another header.
        edited = edited or any(s.startswith("rowsmul") for s in steps)
        tags = ["pre", "post"] + [f"undo{j}" for j in range(undos)] + ["end"]
        parts = {}
        for tag, nxt in zip(tags, tags[1:]):
            m = re.search(rf"^ ?{MARK} {k} {tag}$(.*?)^ ?{MARK} {k} {nxt}$", out, flags=re.M | re.S)
            parts[tag] = m.group(1) if m else None
        if None in parts.values():
            faults.append(k)
            continue
        pre, post = memsum(parts["pre"]), memsum(parts["post"])
        want, now = library_rows(pre, steps, commit)
        # Memory stays as it was, but for what update codes 1 and 2 gave.
        if [f for _, f in post] != now or (now == [f for _, f in pre] and post != pre):
            faults.append(k)
            continue
        if want is None:
            # A workset without its tree gives nothing to rebuild from:
            # each reconciliation refuses (1401; its words are in the part
            # before its own) and memory stays.
            refusal = "ERROR 1401: Cannot rebuild data files from the workset"
            if any("ERROR" in parts[t].replace(refusal, "", 1) or refusal not in parts[t] for t in tags[1:-2]) or \
                    "ERROR" in parts[tags[-2]] or any(memsum(parts[t]) != post for t in tags[2:-1]):
                faults.append(k)
            continue
        if any("ERROR" in parts[t] for t in tags[1:-1]):
            faults.append(k)
            continue
        for tag in tags[2:-1]:
            got = memsum(parts[tag])
            if len(got) != len(want) or any(
                    len(a) != len(b) or any(abs(x - y) > 1e-5 * max(1.0, abs(y)) for x, y in zip(a, b))
                    or (not edited and source is not None and header != pre[source][0])
                    for (header, a), (source, b) in zip(got, want)):
                faults.append(k)
                break
    return faults


# WRITECSS among other files: each case writes the workset it ends with as
# a flat set twice, first into an empty folder cl<k> (the files the set
# is made of), then into a folder wc<k> that already holds files of the
# base name (the user's own, of table names and others) and other sets.
# Every file of wc<k> that is not one of the set's must be byte for byte
# as it was, and the set may add no file the clean write did not make.
# The folder also holds a subfolder with files of the set's names, and
# symbolic links of other names: to a file outside it (in out<k>), to the
# subfolder and to nothing; each must stay as it was, link and target.
CSS_TABLES = ["affiliation", "arrival", "assoc", "event", "gregion", "instrument", "origerr", "origin", "remark",
              "sensor", "site", "sitechan", "stassoc", "wfdisc", "wftag", "kebdata"]
WRITECSS_BEFORE = {}


def folder_state(top):
    """Every entry under top, by its path from top, links not followed: its
    kind, what it holds (a link's text, a file's bytes), its permission bits
    and its owner and group."""
    state = {}
    for here, dirs, files in os.walk(top):
        for n in dirs + files:
            path = os.path.join(here, n)
            rel = os.path.relpath(path, top)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                what = ("link", os.readlink(path))
            elif stat.S_ISDIR(st.st_mode):
                what = ("dir", None)
            elif stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    what = ("file", f.read())
            else:
                what = ("other", stat.S_IFMT(st.st_mode))
            state[rel] = what + (stat.S_IMODE(st.st_mode), st.st_uid, st.st_gid)
    return state


def put_folder_state(top, state):
    """Makes top hold exactly the entries of a folder_state."""
    shutil.rmtree(top, ignore_errors=True)
    os.makedirs(top)
    for rel, (kind, held, mode, uid, gid) in sorted(state.items()):
        path = os.path.join(top, rel)
        if kind == "dir":
            os.makedirs(path, exist_ok=True)
        elif kind == "link":
            os.symlink(held, path)
        elif kind == "file":
            with open(path, "wb") as f:
                f.write(held)
        else:
            os.mkfifo(path)
        if kind != "link":
            os.chmod(path, mode)
        if os.geteuid() == 0:
            os.lchown(path, uid, gid)


def writecss_folder(rng, casedir, k):
    """Fills wc<k> with the user's own files of base names b and c and with
    the seed set c.* (sometimes also under base b), a subfolder and links,
    and empties cl<k>; the entries of wc<k> and out<k> are noted for the
    comparison."""
    wc, cl, out = (os.path.join(casedir, f"{d}{k}") for d in ("wc", "cl", "out"))
    for d in (wc, cl, out):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    sub = os.path.join(wc, "sub")
    os.makedirs(sub)
    for n in ("b.wfdisc", "c.wfdisc", "bGOOD00000001.w"):
        with open(os.path.join(sub, n), "wb") as f:
            f.write(bytes(rng.randrange(256) for _ in range(1 + rng.randrange(100))))
    with open(os.path.join(out, "target"), "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(1 + rng.randrange(100))))
    os.symlink(os.path.join("..", f"out{k}", "target"), os.path.join(wc, "b.link"))
    os.symlink("sub", os.path.join(wc, "c.dir"))
    os.symlink("nowhere", os.path.join(wc, "b.dangling"))
    seedset = [n for n in os.listdir(casedir) if n.startswith("c.") or (n.startswith("c") and n.endswith(".w"))]
    for n in seedset:
        shutil.copy(os.path.join(casedir, n), wc)
        if rng.random() < 0.5:
            shutil.copy(os.path.join(casedir, n), os.path.join(wc, "b" + n[1:]))
    for base in ("b", "c"):
        names = [f"{base}.{t}" for t in rng.sample(CSS_TABLES, 1 + rng.randrange(6))]
        names += [f"{base}.notes", f"{base}GOOD00000001.w"] if rng.random() < 0.5 else [f"{base}.{base}"]
        for n in names:
            with open(os.path.join(wc, n), "wb") as f:
                f.write(bytes(rng.randrange(256) for _ in range(1 + rng.randrange(200))))
    WRITECSS_BEFORE[k] = (folder_state(wc), folder_state(out))


def build_writecss(rng, casedir, start, count):
    """Workset sequences (as the workset target draws them; every other
    case then deletes every file) that end with WRITECSS of base b, and
    sometimes of base c, into cl<k> and then wc<k>."""
    lines = []
    for k in range(start, start + count):
        writecss_folder(rng, casedir, k)
        lines.append(f'message "{MARK} {k}"')
        lines += workset_reads(rng, k)
        # Header edits, sample changes and workset steps, the last most often.
        kinds = [lambda: rng.choice(HEADER_EDITS), lambda: workset_sample_change(rng),
                 lambda: rng.choice(WORKSET_STEPS) + rng.choice(RECONCILE)]
        lines += [rng.choices(kinds, weights=[3, 2, 5])[0]() for _ in range(rng.randrange(4))]
        if k % 2:
            # Every file deleted one by one: a workset without waveforms.
            lines += ["deletechannel 1"] * 6
        for base in ["b"] + (["c"] if rng.random() < 0.5 else []):
            word = rng.choice(RECONCILE)
            lines += [f"writecss ascii dir off{word} cl{k}/{base}", f"writecss dir off{word} wc{k}/{base}"]
    return lines


def writecss_reset(casedir, k):
    """Puts wc<k> back as it was before its case and empties cl<k>."""
    wc, cl, out = (os.path.join(casedir, f"{d}{k}") for d in ("wc", "cl", "out"))
    shutil.rmtree(cl, ignore_errors=True)
    os.makedirs(cl)
    put_folder_state(wc, WRITECSS_BEFORE[k][0])
    put_folder_state(out, WRITECSS_BEFORE[k][1])


def writecss_faults(casedir, cases):
    """Cases in which an entry of wc<k> that the set does not hold (a file,
    the subfolder and its files, a link) or the file outside that a link
    names changed or went, or the set brought a file the clean write did
    not make."""
    faults = []
    for k in cases:
        wc, cl, out = (os.path.join(casedir, f"{d}{k}") for d in ("wc", "cl", "out"))
        written = set(os.listdir(cl))
        now = folder_state(wc)
        before, outside = WRITECSS_BEFORE[k]
        if not set(now) - set(before) <= written or folder_state(out) != outside or any(
                rel not in written and now.get(rel) != what for rel, what in before.items()):
            faults.append(k)
    return faults


# Every command that writes whole files: the lines that ready memory, the
# writer, and whether the files it writes go in place only together.
WRITERS = [
    (["read big.keb"], "write keb o.keb", False),
    (["read ov.keb", "mul 2"], "write over", False),
    (["read big.keb"], "write alpha o.txt", False),
    (["read big.keb"], "write xdr o.xdr", False),
    (["read big.keb"], "write segy o.sgy", False),
    (["read big.keb"], "writevdf o.vdf", False),
    ([], "convert from big.keb to alpha o.cv", False),
    (["read big.keb two.keb"], "writetable o.tab p.tab", False),
    (["read big.keb", "fft"], "writesp over", True),
    (["read big.keb two.keb"], "writecss ascii o", True),
    (["read big.keb two.keb"], "writecss binary o.cssb", False),
    (["read big.keb two.keb"], "writegse o.gse", False),
    (["read big.keb two.keb"], "writenn o.nn", False),
    (["setbb v1 3", "setbb t2 'a longer text for the blackboard file'"], "writebbf o.bb", False),
    (["read r1.keb r2.keb"], "beam bearing 90 velocity 9 write o.beam", False),
    (["setdevice kgf", "sss", "addstack big.keb", "addstack two.keb", "timewindow 0 20", "sumstack"], "writestack o.stk", False),
    (["read big.keb", "spe", "cor length 10"], "writecor o.cor", False),
    (["read big.keb", "spe", "cor length 10", "pds"], "writespe o.spe", False),
    (["setdevice kgf"], "filterdesign file o lowpass corner 2 delta 0.01", True),
    (["read big.keb"], "prewhiten fd", True),
    (["setdevice kgf", "read big.keb"], "plot", False),
    (["read st.keb"], "gmtmap", False),
    (["setdevice kgf", "read co.keb"], "coda file co.par id o", True),
    (["setdevice kgf", "kgf prefix n number 0", "read tiny.keb", "plot", "read tiny.keb big.keb"], "plot", False),
]
WRITER_REFERENCE = {}
# Writers that take file numbers asked for as free (KGF NUMBER 0): in the
# user's folder the frames go to numbers no file has, so that every older
# file of the names the reference wrote stays byte for byte, and frames of
# other numbers may come.
FREE_NUMBERS = {"kgf prefix n number 0": re.compile(r"n\d+\.kgf$")}
# Names a writer never writes through a symbolic link: GMTMAP's script,
# which it then runs. A link there is refused (102 naming it) and nothing
# is written.
LINKS_REFUSED = {"gmt.csh"}
# GMTMAP's map viewer is not started.
WRITER_ENV = {"KEBPSVIEWER": "true"}


def gmt_standin(folder):
    """When GMT is missing, a stand-in "gmt" first on the PATH that writes
    a map of some thousand bytes, its last line the "%%EOF" GMT ends a map
    with."""
    if shutil.which("gmt") is not None:
        return
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "gmt")
    with open(path, "w") as f:
        f.write("#!/bin/sh\necho '%!PS-Adobe-3.0'\ni=0\nwhile [ $i -lt 100 ]; do\n"
                "  echo \"% $* $i\"; i=$((i + 1))\ndone\necho '%%EOF'\n")
    os.chmod(path, 0o755)
    os.environ["PATH"] = folder + os.pathsep + os.environ.get("PATH", "")


def writers_inputs(folder):
    """The files the writers read, the user's ov.keb among them."""
    for name, station in (("big.keb", "BIG"), ("two.keb", "TWO"), ("ov.keb", "OV")):
        keb_seed(os.path.join(folder, name), NPTS=3000, DELTA=0.01, KSTNM=station, KCMPNM="BHZ",
                 NWFID=len(station), NZYEAR=2020, NZJDAY=1, NZHOUR=0, NZMIN=0, NZSEC=0, NZMSEC=0, DATA="ramp")
    for name, north in (("r1.keb", 0), ("r2.keb", 0.5)):
        keb_seed(os.path.join(folder, name), NPTS=300, KSTNM=name[:2].upper(), KCMPNM="BHZ",
                 NWFID=3 if north == 0 else 4, KUSER1="R", USER7=0, USER8=north, DATA="ramp")
    keb_seed(os.path.join(folder, "st.keb"), NPTS=10, KSTNM="STA", KCMPNM="BHZ", NWFID=5, STLA=45, STLO=10,
             EVLA=44, EVLO=12)
    keb_seed(os.path.join(folder, "tiny.keb"), NPTS=3, KSTNM="TINY", KCMPNM="BHZ", NWFID=6)
    # CODA: ten bands over a 10 s record, so that its table (.out) is
    # larger than each envelope file it writes before it.
    keb_seed(os.path.join(folder, "co.keb"), NPTS=1000, DELTA=0.01, B=3, DIST=100, KSTNM="ABC", KCMPNM="BHZ",
             NWFID=7, DATA="ramp")
    with open(os.path.join(folder, "co.par"), "w") as f:
        f.write("".join(f"freq {k} {k + 1}\n" for k in range(1, 11)))


def writer_reference(keb, kebaux, casedir, w):
    """What writer w writes when nothing stops it: the files its prelude
    alone makes, and the sizes of the files the writer line makes or
    changes."""
    if w in WRITER_REFERENCE:
        return WRITER_REFERENCE[w]
    prelude, line, _ = WRITERS[w]
    made = []
    for lines in (prelude, prelude + [line]):
        ref = os.path.join(casedir, "ref")
        shutil.rmtree(ref, ignore_errors=True)
        os.makedirs(ref)
        writers_inputs(ref)
        before = folder_state(ref)
        rc, out, err = run(keb, kebaux, ref, lines,
                           env=dict(WRITER_ENV, XDG_STATE_HOME=os.path.join(casedir, "refstate")))
        if rc != 0 or SANITIZER.search(err) or re.search(r"ERROR +\d+:", out):
            raise SystemExit(f"writer reference {line!r} failed: {rc}\n{out[-2000:]}\n{err[-2000:]}")
        after = folder_state(ref)
        made.append({n: len(d[1]) for n, d in after.items() if d[0] == "file" and before.get(n) != d})
    byprelude = set(made[0])
    written = {n: size for n, size in made[1].items() if n not in byprelude}
    if not written:
        raise SystemExit(f"writer reference {line!r} wrote nothing")
    WRITER_REFERENCE[w] = (byprelude, written)
    return WRITER_REFERENCE[w]


# The ways the file system stands in a writer's way, one per case in turn:
# a file-size limit drawn below the size of one of the files it writes
# (and not below the next smaller size), with SIGXFSZ ignored and with its
# default action; the user's read-only
# file of a name it writes; a folder the user may not write; a FIFO
# without a reader under a name it writes; a link to /dev/stdout under a
# name it writes, the output going to the user's log file; for a set, one
# of its names a link to another of them, so that two of its names are one
# file; nothing in its way; a signal that ends the program (drawn from
# those it catches), sent once a number of bytes drawn below all it writes
# has been written, or, for a set, right after its first file went in
# (libkebsignalat.so beside KEB, loaded before the C library).
CONDITIONS = ["limit", "limit-default-signal", "read-only", "folder", "fifo", "stdout", "one-file", "plain",
              "signal"]
ENDING_SIGNALS = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE, signal.SIGTERM]
BANNER = re.compile(rb"^ KEB \[[0-9-]+\] \(Version [0-9.]+\)\n")


def writers_user():
    """The user of the cases of permissions: as root, who may write any
    file, the account "nobody"; else the user running."""
    import pwd
    return pwd.getpwnam("nobody") if os.geteuid() == 0 else None


def give(user, *tops):
    for top in tops:
        for here, dirs, files in os.walk(top):
            for n in [None] + dirs + files:
                os.lchown(here if n is None else os.path.join(here, n), user.pw_uid, user.pw_gid)


def writers_case(rng, keb, kebaux, casedir, k):
    """One writer in a folder of the user's older files of its names, under
    one of the conditions. Gives the reason of a fault, or None."""
    w = k % len(WRITERS) if k < len(WRITERS) else rng.randrange(len(WRITERS))
    condition = CONDITIONS[k % len(CONDITIONS)]
    prelude, line, isset = WRITERS[w]
    byprelude, written = writer_reference(keb, kebaux, casedir, w)
    folder = os.path.join(casedir, f"wr{k}")
    statedir = os.path.join(casedir, f"state{k}")
    for d in (folder, statedir):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    writers_inputs(folder)
    for name in written:
        if name not in ("ov.keb",):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(bytes(rng.randrange(256) for _ in range(1 + rng.randrange(max(1, 3 * written[name])))))
    # A name the writer writes that is not one it reads.
    others = sorted(n for n in written if n != "ov.keb")
    if condition in ("fifo", "stdout") and not others:
        condition = "read-only"
    members = sorted(n for n in others if not n.endswith(".kgf"))
    if condition == "one-file" and (not isset or len(members) < 2):
        condition = "plain"
    target = rng.choice(others if condition in ("fifo", "stdout") else sorted(written))
    if condition == "one-file":
        first, target = rng.sample(members, 2)
    path = os.path.join(folder, target)
    # One of the user's older files has a second name, a hard link: a file
    # replaced under one name leaves the other with the older contents,
    # where a writer that wrote the file where it stands would change both.
    shared = sorted(n for n in written if n != target or condition not in ("fifo", "stdout"))
    linked = rng.choice(shared) if shared else None
    if linked:
        os.link(os.path.join(folder, linked), os.path.join(folder, "keep." + linked))
    opts = {"env": dict(WRITER_ENV, XDG_STATE_HOME=statedir)}
    limit = None
    log = None
    # Frames that a KGF NUMBER 0 writes at numbers that were free.
    free = next((FREE_NUMBERS[p] for p in prelude if p in FREE_NUMBERS), None)
    if condition.startswith("limit"):
        # Frames at free numbers: the limit lets the smaller frame through, so
        # that a number taken without a test would write over the user's.
        # The limit lies below the size of a file taken at random and not
        # below the next smaller size: any file of the writer may be the
        # first one cut short.
        low = min(written.values()) if free is not None else 0
        sizes = sorted({s for s in written.values() if s > low}) or [max(written.values())]
        top = rng.choice(sizes)
        limit = rng.randrange(max([s for s in written.values() if s < top] + [low]), top)
        opts.update(sizelimit=limit, xfsz=signal.SIG_DFL if condition == "limit-default-signal" else signal.SIG_IGN)
        what = f"{line!r} under a limit of {limit} bytes ({condition})"
    elif condition == "plain":
        what = f"{line!r} with nothing in its way"
    elif condition == "signal":
        sig = rng.choice(ENDING_SIGNALS)
        # SIGQUIT's default action would leave a core file in the folder.
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        env = {"LD_PRELOAD": os.path.join(os.path.dirname(keb), "libkebsignalat.so"),
               "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1") +
               ":verify_asan_link_order=0"}
        if isset and len(members) > 1 and rng.randrange(2):
            env["KEB_SIGNAL_AT_PLACE"] = str(int(sig))
            what = f"{line!r} ended by {sig.name} once the first file of its set went in"
        else:
            after = 1 + rng.randrange(max(1, sum(written.values()) - 1))
            env.update(KEB_SIGNAL_IN_WRITE=str(int(sig)), KEB_SIGNAL_AFTER=str(after))
            what = f"{line!r} ended by {sig.name} after {after} bytes"
        opts["env"].update(env)
    elif condition == "one-file":
        os.unlink(path)
        os.symlink(first, path)
        what = f"{line!r} with {target} a link to {first}"
    else:
        what = f"{line!r} with {target} {condition}"
        if condition == "read-only":
            os.chmod(path, 0o444)
        elif condition == "fifo":
            os.unlink(path)
            os.mkfifo(path)
        elif condition == "stdout":
            os.unlink(path)
            os.symlink("/dev/stdout", path)
            log = os.path.join(folder, "log")
            open(log, "wb").close()
        user = writers_user()
        if user is not None:
            give(user, folder, statedir)
            opts["user"] = user
        if condition == "folder":
            os.chmod(folder, 0o555)
    if linked:
        what += f" (keep.{linked} a hard link of {linked})"
    before = folder_state(folder)
    logino = os.stat(log).st_ino if log else None
    if log:
        with open(log, "ab") as logfile:
            rc, out, err = run(keb, kebaux, folder, prelude + [line], stdout=logfile, **opts)
        with open(log, "rb") as f:
            out = f.read().decode("latin-1")
    else:
        rc, out, err = run(keb, kebaux, folder, prelude + [line], timeout=60, **opts)
    os.chmod(folder, 0o755)
    # Ended by the signal sent, or, when it came after all was written
    # (frames at free numbers take less than drawn), at QUIT.
    if condition == "signal" and rc in (-sig, 0) and not SANITIZER.search(err):
        if rc == 0 and re.search(r"ERROR +\d+:", out):
            return f"{what}: an error\n{out[-3000:]}"
        rc = 0
    if rc != 0 or SANITIZER.search(err):
        return f"{what}: status {rc}\n{err[-3000:]}"
    after = folder_state(folder)
    if condition in ("read-only", "fifo") and free is not None and free.match(target):
        # A frame number that a file has is not free: passed over without
        # an error, the file staying as it was; the frames go to numbers no
        # file has (checked below).
        if re.search(r"ERROR +\d+:", out) or after.get(target) != before[target]:
            return f"{what}: a number taken was not passed over\n{out[-3000:]}"
        limit = float("inf")
    elif condition in ("read-only", "folder", "fifo"):
        # Refused, naming the file (or its folder) and the reason; the file
        # stays as it was (in the folder nothing changes), and so does every
        # file of its set. A frame the command draws is none of the set: the
        # set is written whole or not at all whatever becomes of the frame.
        reason = {"read-only": rf"Cannot open file: (\S*/)?{re.escape(target)} \(Permission denied\)",
                  "folder": r"Cannot open file: \S+ \(folder \S+ not writable: Permission denied\)",
                  "fifo": rf"Cannot open file: (\S*/)?{re.escape(target)} \(No such device or address\)"}
        if not re.search(r"ERROR +101: " + reason[condition], out) or "waveforms written" in out:
            return f"{what}: no error naming the file and the system's reason\n{out[-3000:]}"
        changed = sorted(n for n in set(before) | set(after) if before.get(n) != after.get(n))
        if condition == "folder" and changed or target in changed or \
                isset and not target.endswith(".kgf") and any(not n.endswith(".kgf") for n in changed):
            return f"{what}: changed {changed}"
        limit = float("inf")
    elif condition == "one-file":
        # Refused before anything is written, naming one of the two names
        # (the later of the set); no file of the set changes (a frame drawn
        # before is none of it).
        changed = sorted(n for n in set(before) | set(after) if before.get(n) != after.get(n)
                         and not n.endswith(".kgf"))
        named = "|".join(re.escape(n) for n in (target, first))
        if not re.search(rf"ERROR +1315: .*(\W|^)({named})$", out, re.M) or changed:
            return f"{what}: not refused with 1315 naming it, or changed {changed}\n{out[-3000:]}"
        return None
    elif condition == "plain":
        # Written without an error; what is written is checked below.
        if re.search(r"ERROR +\d+:", out):
            return f"{what}: an error\n{out[-3000:]}"
        limit = float("inf")
    elif condition == "signal":
        # Whatever the signal cut short: each file the older one or the
        # whole new one, nothing left beside, a set all old or all new
        # (checked below).
        limit = float("inf")
    elif log:
        # The output's own file is added to: never replaced, its first
        # lines kept; the link stays; the writer's other files are written.
        if os.stat(log).st_ino != logino or not BANNER.match(out.encode("latin-1")):
            return f"{what}: the log of the output was replaced\n{out[-3000:]}"
        if target in LINKS_REFUSED:
            changed = sorted(n for n in set(before) | set(after) if n != "log" and before.get(n) != after.get(n))
            if not re.search(rf"ERROR +102: Cannot create file: {re.escape(target)}$", out, re.M) or changed:
                return f"{what}: not refused with 102 naming it, or changed {changed}\n{out[-3000:]}"
            return None
        if re.search(r"ERROR +\d+:", out):
            return f"{what}: an error\n{out[-3000:]}"
        if after.get(target) != before[target]:
            return f"{what}: the link to /dev/stdout changed"
        limit = float("inf")
    else:
        if not re.search(r"ERROR +\d+:", out) or "waveforms written" in out:
            return f"{what}: no numbered error\n{out[-3000:]}"
        if not re.search(r"ERROR +115: Error writing \S.* \(File too large\)", out):
            return f"{what}: no error naming the file and the system's reason\n{out[-3000:]}"
        if free is not None:
            # No older file is written over; new files are frames of numbers
            # that were free.
            over = [n for n in before if after.get(n) != before[n]]
            stray = [n for n in set(after) - set(before) - byprelude if not free.match(n)]
            if over or stray:
                return f"{what}: wrote over {sorted(over)}, left {sorted(stray)}"
            return None
    extra = {n for n in set(after) - set(before) - byprelude if free is None or not free.match(n)}
    if extra:
        return f"{what}: left {sorted(extra)}"
    changed = [n for n in before if n not in (".", "log") and after.get(n) != before[n]]
    if free is not None and any(free.match(n) for n in changed):
        # Frames asked for as free never go where a file is.
        return f"{what}: wrote over {sorted(n for n in changed if free.match(n))}"
    for n in changed:
        if n not in written or written[n] > limit or after.get(n, ("",))[0] != "file" or \
                len(after[n][1]) != written[n]:
            return f"{what}: {n} is neither the older file nor the whole new one"
    members = {n for n in written if not n.endswith(".kgf")}
    if isset and not log and 0 < len(members & set(changed)) < len(members):
        return f"{what}: part of the set replaced: {sorted(changed)}"
    return None


TRANSCRIPT_NAMES = ["t1.tr", "t2.tr", "one_transcript_with_a_long_name.tr"]
TRANSCRIPT_ALIKES = [".keb-000000", ".keb-XXXXXX", "t1.tr.bak", "T1.TR", "f001.kgf.bak"]


def transcripts_case(rng, keb, kebaux, casedir, k):
    """Random TRANSCRIPT CREATE, OPEN, CLOSE and FLUSH of three names, CD
    to and fro between two folders that both hold the user's older files
    of those names (and files of like names, a hard link and a symbolic
    link), files written, KGF frames begun in one folder and ended in the
    other; ended by QUIT or by a signal the program catches. Gives the
    reason of a fault, or None."""
    top = os.path.join(casedir, f"tr{k}")
    shutil.rmtree(top, ignore_errors=True)
    sub = os.path.join(top, "sub")
    os.makedirs(sub)
    alikes = []
    for d in (top, sub):
        keb_seed(os.path.join(d, "a.keb"), NPTS=300, DELTA=0.01, KSTNM="TR", KCMPNM="BHZ", DATA="ramp")
        for n in TRANSCRIPT_NAMES + TRANSCRIPT_ALIKES:
            with open(os.path.join(d, n), "w") as f:
                f.write(f"the user's {n} in {os.path.basename(d)}\n")
        alikes += [os.path.join(d, n) for n in TRANSCRIPT_ALIKES]
        os.link(os.path.join(d, "t1.tr"), os.path.join(d, "hl.tr"))
        os.symlink("t2.tr", os.path.join(d, "sl.tr"))
    kept = {p: open(p, "rb").read() for p in alikes}
    lines = ["read a.keb", "setdevice kgf"]
    here, made = top, {}
    for step in range(4 + rng.randrange(14)):
        r = rng.randrange(9)
        name = rng.choice(TRANSCRIPT_NAMES)
        if r == 0:
            lines.append("cd sub" if here == top else "cd ..")
            here = sub if here == top else top
        elif r in (1, 2):
            marker = f"made {name} {k}.{step}"
            lines += [f"transcript create file {name}", f"message '{marker}'"]
            made[name] = (here, marker)
        elif r == 3:
            lines.append(f"transcript close file {name}")
        elif r == 4:
            lines.append(f"transcript flush file {name}")
        elif r == 5:
            lines.append(f"transcript open file {name}")
        elif r == 6:
            lines.append("write out.keb")
        elif r == 7:
            lines += ["beginframe", "plot"]
        else:
            lines += ["plot", "endframe"]
    end = f"end {k}"
    lines.append(f"message '{end}'")
    ending = rng.choice([None] + ENDING_SIGNALS)
    what = f"case {k} ended by {ending.name if ending else 'QUIT'}:\n" + "\n".join(lines)
    env = dict(os.environ, KEBAUX=kebaux, XDG_STATE_HOME=os.path.join(casedir, f"trstate{k}"))
    # SIGQUIT's default action would leave a core file in the folder.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    p = subprocess.Popen([keb], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=top,
                         env=env)
    p.stdin.write(("\n".join(lines) + "\n").encode())
    p.stdin.flush()
    seen = b""
    while end.encode() not in seen:
        ready, _, _ = select.select([p.stdout], [], [], 120)
        chunk = os.read(p.stdout.fileno(), 65536) if ready else b""
        if not chunk:
            break
        seen += chunk
    try:
        if ending is None:
            out, err = p.communicate(b"quit\n", timeout=120)
            seen += out
        else:
            if ending == signal.SIGPIPE:
                # Its output read no more: the next line it answers raises it.
                p.stdout.close()
                try:
                    p.stdin.write(b"message 'one more'\n")
                    p.stdin.flush()
                except BrokenPipeError:
                    pass
            else:
                p.send_signal(ending)
            try:
                p.stdin.close()
            except BrokenPipeError:
                pass
            if not p.stdout.closed:
                seen += p.stdout.read()
            p.wait(120)
            err = p.stderr.read()
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return f"{what}\nthe program did not end"
    out, err = seen.decode("latin-1"), err.decode("latin-1")
    if p.returncode != (-ending if ending else 0) or SANITIZER.search(err):
        return f"{what}\nstatus {p.returncode}\n{err[-3000:]}"
    if re.search(r"ERROR +(101|102|115):", out):
        return f"{what}\na file not written:\n{out[-3000:]}"
    left = [os.path.relpath(os.path.join(h, n), top) for h, _, files in os.walk(top) for n in files
            if n.startswith(".keb-") and n not in (".keb-000000", ".keb-XXXXXX")]
    if left:
        return f"{what}\nleft {left}"
    changed = [os.path.relpath(p, top) for p in alikes if open(p, "rb").read() != kept[p]]
    if changed or any(os.readlink(os.path.join(d, "sl.tr")) != "t2.tr" for d in (top, sub)):
        return f"{what}\nthe user's files of like names changed: {changed}"
    for name, (folder, marker) in made.items():
        with open(os.path.join(folder, name), "rb") as f:
            if marker.encode() not in f.read():
                return f"{what}\n{os.path.relpath(os.path.join(folder, name), top)} lacks '{marker}'"
    return None


def one_case(target, keb, kebaux, casedir, one, k, check_memory, table_case=None):
    """Case k of a failing batch run alone: the reason of its fault, or
    None."""
    if target == "writecss":
        writecss_reset(casedir, k)
    rc1, out1, err1 = run(keb, kebaux, casedir, one)
    if rc1 != 0 or SANITIZER.search(err1):
        return f"status {rc1}\n{err1[-4000:]}"
    if target in TARGETS and interval_faults(out1):
        return "a DELTA no file may have taken by a read:\n" + out1[-3000:]
    if check_memory and target in READERS | WORKSET_READERS and memory_faults(
            out1, "ERROR" if target in READERS else r"ERROR +-?\d+:"):
        return "memory changed after a failed read:\n" + out1[-3000:]
    if target == "workset" and workset_faults(casedir, out1, [k], read_headers_only(one)):
        return "files after the reconciliation differ from those committed:\n" + out1[-3000:]
    if target == "writecss" and writecss_faults(casedir, [k]):
        return "WRITECSS changed files it does not write:\n" + out1[-3000:]
    if target == "tables":
        found = tables_faults(casedir, out1, {k: table_case}).get(k)
        if found:
            return "the tables' joins or the names read back wrong:\n" + "\n".join(found)
    return None


def main():
    if len(sys.argv) < 6:
        print(__doc__, file=sys.stderr)
        return 2
    keb, kebaux, work, n, seed = sys.argv[1:6]
    keb, kebaux, work = os.path.abspath(keb), os.path.abspath(kebaux), os.path.abspath(work)
    n, seed = int(n), int(seed)
    targets = sys.argv[6:] or list(TARGETS) + ["kgf", "commands", "workset", "library", "writecss", "writers",
                                               "tables", "transcripts"]
    check_memory = os.environ.get("KEB_FUZZ_NO_MEMORY") != "1"
    seeddir = os.path.join(work, "seed")
    kgfs = seeds_with_program(keb, kebaux, seeddir)
    print(f"fuzz program: {n} cases per target, seed {seed}", flush=True)
    status = 0
    batch = 10
    if os.geteuid() == 0:
        # The cases of permissions run as another user, who must reach them.
        os.chmod(work, 0o755)
    for target in targets:
        rng = random.Random(f"{seed}-{target}")
        mut = Mutator(rng)
        casedir = os.path.join(work, target)
        os.makedirs(casedir, exist_ok=True)
        for f in os.listdir(seeddir):
            shutil.copy(os.path.join(seeddir, f), casedir)
        if target == "tables":
            tables_seeds(casedir)
        bad = []
        for start in range(0, n, batch):
            count = min(batch, n - start)
            if target == "kgf":
                for k in range(start, start + count):
                    src = rng.choice(kgfs) if kgfs else None
                    if src is None:
                        break
                    data = mut.binary(open(os.path.join(seeddir, src), "rb").read())
                    path = os.path.join(casedir, f"c{k}.kgf")
                    with open(path, "wb") as f:
                        f.write(data)
                    kgftops = os.path.join(os.path.dirname(keb), "kgftops")
                    p = subprocess.run([kgftops, path], cwd=casedir, capture_output=True, timeout=60,
                                       env=dict(os.environ, UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"))
                    err = p.stderr.decode("latin-1")
                    if p.returncode < 0 or SANITIZER.search(err):
                        bad.append((k, f"kgftops status {p.returncode}\n{err[-3000:]}", [f"c{k}.kgf"]))
                continue
            if target == "transcripts":
                for k in range(start, start + count):
                    try:
                        why = transcripts_case(rng, keb, kebaux, casedir, k)
                    except Exception:  # a check that breaks fails its case, by name
                        why = "the check of the case failed:\n" + traceback.format_exc()
                    if why:
                        bad.append((k, why, []))
                continue
            if target == "writers":
                gmt_standin(os.path.join(casedir, "standin"))
                # One run of the program per case: the limit is the process's.
                for k in range(start, start + count):
                    try:
                        why = writers_case(rng, keb, kebaux, casedir, k)
                    except Exception:  # a check that breaks fails its case, by name
                        why = "the check of the case failed:\n" + traceback.format_exc()
                    if why:
                        bad.append((k, why, []))
                continue
            library_cases = None
            table_cases = None
            if target == "tables":
                lines, table_cases = build_tables(rng, casedir, start, count)
                files = [[] for _ in range(count)]
            elif target == "library":
                lines, library_cases = build_library(rng, start, count)
                files = [[] for _ in range(count)]
                shutil.copy(library_path(keb), os.path.join(casedir, "libkebextrows.so"))
            elif target == "commands":
                lines, files = build_commands(rng, start, count), [[] for _ in range(count)]
            elif target == "workset":
                lines, files = build_workset(rng, casedir, start, count), [[] for _ in range(count)]
            elif target == "writecss":
                lines, files = build_writecss(rng, casedir, start, count), [[] for _ in range(count)]
            else:
                lines, files = build_batch(rng, mut, target, seeddir, casedir, start, count)
            rc, out, err = run(keb, kebaux, casedir, lines,
                               env={"KEBSOLIST": os.path.join(casedir, "libkebextrows.so")}
                               if target == "library" else None)
            problem = None
            if rc != 0 or SANITIZER.search(err):
                problem = f"status {rc}\n{err[-4000:]}"
            elif target in TARGETS and interval_faults(out):
                problem = f"a DELTA no file may have taken by a read in cases {interval_faults(out)}"
            elif check_memory and target in READERS | WORKSET_READERS:
                faults = memory_faults(out, "ERROR" if target in READERS else r"ERROR +-?\d+:")
                if faults:
                    problem = f"memory changed after a failed read in cases {faults}"
            elif target == "workset":
                faults = workset_faults(casedir, out, range(start, start + count), read_headers_only(lines))
                if faults:
                    problem = f"files after the reconciliation differ from those committed in cases {faults}"
            elif target == "library":
                faults = library_faults(out, library_cases)
                if faults:
                    problem = f"memory or the rows given back wrong after the command library in cases {faults}"
            elif target == "writecss":
                faults = writecss_faults(casedir, range(start, start + count))
                if faults:
                    problem = f"WRITECSS changed files it does not write in cases {faults}"
            elif target == "tables":
                faults = tables_faults(casedir, out, table_cases)
                if faults:
                    problem = f"the tables' joins or the names read back wrong in cases {sorted(faults)}"
            if problem is None:
                continue
            if target == "library":
                # The cases of a batch share the loaded entry points: the
                # failing ones are named from the batch's run.
                for k in (faults if rc == 0 and not SANITIZER.search(err) else range(start, start + count)):
                    bad.append((k, (problem if rc == 0 else f"status {rc}\n{err[-4000:]}") + "\noutput:\n" +
                                out[-3000:] + "\ninput:\n" + "\n".join(lines), []))
                    if rc != 0 or SANITIZER.search(err):
                        break
                continue
            # The batch's cases one by one: which of them fails.
            marks = [i for i, l in enumerate(lines) if l.startswith(f'message "{MARK} ') and l.count(" ") == 2]
            marks.append(len(lines))
            for j in range(count):
                one = lines[marks[j]:marks[j + 1]]
                try:
                    why = one_case(target, keb, kebaux, casedir, one, start + j, check_memory,
                                   table_cases[start + j] if table_cases else None)
                except Exception:  # a check that breaks fails its case, by name
                    why = "the check of the case failed:\n" + traceback.format_exc()
                if why:
                    bad.append((start + j, why + "\ninput:\n" + "\n".join(one), files[j]))
        for k, why, names in bad:
            keep = os.path.join(work, f"crash-{target}-{seed}-{k}")
            os.makedirs(keep, exist_ok=True)
            for nm in names:
                shutil.copy(os.path.join(casedir, nm), keep)
            with open(os.path.join(keep, "why.txt"), "w") as f:
                f.write(why)
            print(f"{target} case {k}: {why.splitlines()[0]} (kept in {keep})", flush=True)
            status = 1
        print(f"{target}: {n} cases, {len(bad)} failing", flush=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
