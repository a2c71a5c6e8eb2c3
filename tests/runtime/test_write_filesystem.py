#!/usr/bin/env python3
"""What the file system says still holds when the program writes a file
whole. Each case runs the program in a folder of the user's own files and
compares every entry there (kind, mode, owner and group, sha256 of a
file's bytes, a link's target) before and after: only the files the case
expects to change may change, and nothing may be left beside them.

  - a read-only file of the user's (0444) is refused by every writer with
    101 and the system's reason, and stays as it was;
  - a file the user may write in a folder the user may not write is
    refused, the message naming the folder;
  - a FIFO without a reader is refused at once; with a reader, the reader
    gets the whole file, as the program writes it to a plain file;
  - /dev/stdout with the output going to the user's log file adds to the
    log where the program's output stands, never replacing the log;
    through a pipe it carries the whole file;
  - with the default action of SIGXFSZ, a write past the file-size limit
    reports 115 "File too large" and the session goes on;
  - a file replaced by root keeps its owner and group, and never its
    set-user-id or set-group-id bit;
  - a failed write is reported once, numbered, with the system's reason:
    WRITECOR, WRITESPE, WRITECSS BINARY, a KGF frame, the pick files of
    OAPF and OHPF, WRITEHDR, and the user library's wkeb1 (KEBIO_C, the
    test program of the user library), which a size limit with the
    default SIGXFSZ does not end, nor kgftops, neither leaving a
    temporary;
  - a program the session starts has SIGXFSZ at its default action;
  - a replaced file keeps its ACL and user attributes (the user the ACL
    names may read it still); another user's file with an ACL, and
    another user's file in a sticky folder, are refused at the start;
  - on a file system that cannot swap two names (NOSWAP, loaded before
    the C library, refuses renameat2's flags, and on demand hard links and
    one rename), every set fails whole when one of its files cannot go in,
    and goes in whole otherwise;
  - after TRANSCRIPT CREATE, SIGHUP and SIGTERM leave the session's
    transcript in place and no temporary;
  - a KGF frame on a full file system (a small tmpfs, root only), lost at
    its first write or a later one, is said once by the command that ends
    it (PLOT, ENDFRAME, ENDDEVICES), each frame lost, the older file kept;
  - a folder made read-only or immutable while a transcript or a frame
    waits keeps its temporary: the message names it, and it holds the
    whole new file.

As root the program runs as the account "nobody" (setpriv), which owns the
folder, since root may write any file; the case of root replacing another
user's file runs as root and is skipped with a reason when the test does
not run as root.

  - a transcript and a KGF frame begun before CD go to the files asked
    for, at QUIT, TRANSCRIPT CLOSE or FLUSH and SIGHUP, nothing left;
  - SIGINT, SIGQUIT, SIGPIPE, SIGHUP and SIGTERM, at the prompt, in an
    endless WHILE and during a large WRITE (SIGNALAT sends the signal
    when a megabyte of it is written), put the transcript in place and
    leave no temporary, the older file as it was;
  - a set ended by a signal after its first file went in (SIGNALAT) is
    whole;
  - two transcripts made by CREATE both go in place at QUIT;
  - a FIFO named to READ is refused at once, with or without a writer;
  - DATAGEN's records written with APPEND go where the user works,
    never into the auxiliary folder;
  - the tau-p tool (MKTAUP) names where an older file it could not put
    back is kept;
  - a replaced file keeps its inode flags (chattr) and, as root, its
    trusted attributes; an append-only file is refused at the start.

Usage: test_write_filesystem.py KEB KEBAUX KEBIO_C NOSWAP SIGNALAT MKTAUP [endings [REGEX]]
(the cases of a program ended or interrupted with "endings"; those whose
names match REGEX alone)
"""
import hashlib
import os
import pwd
import re
import resource
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "sessions"))
import kebfixture  # noqa: E402

KEB, KEBAUX, KEBIO_C, NOSWAP, SIGNALAT, MKTAUP = (os.path.abspath(a) for a in sys.argv[1:7])
KGFTOPS = os.path.join(os.path.dirname(KEB), "kgftops")
ROOT = os.geteuid() == 0
USER = pwd.getpwnam("nobody") if ROOT else pwd.getpwuid(os.geteuid())
BANNER = re.compile(rb"^ KEB \[[0-9-]+\] \(Version [0-9.]+\)\n")


def state(top):
    """Every entry under top (top itself too), links not followed."""
    entries = {}
    for here, dirs, files in os.walk(top):
        for name in [None] + dirs + files:
            path = here if name is None else os.path.join(here, name)
            if name is None and here != top:
                continue
            st = os.lstat(path)
            what = [stat.filemode(st.st_mode), st.st_uid, st.st_gid]
            if stat.S_ISLNK(st.st_mode):
                what.append(os.readlink(path))
            elif stat.S_ISREG(st.st_mode):
                what.append(hashlib.sha256(open(path, "rb").read()).hexdigest())
            entries[os.path.relpath(path, top)] = tuple(what)
    return entries


def own(path):
    """Gives the user the entry (as root; the user's already otherwise)."""
    if ROOT:
        os.lchown(path, USER.pw_uid, USER.pw_gid)


def keb_file(path, npts=300, station="USR"):
    kebfixture.write(path, [f"NPTS={npts}", "DELTA=0.01", f"KSTNM={station}", "KCMPNM=BHZ", "NZYEAR=2020",
                            "NZJDAY=1", "NZHOUR=0", "NZMIN=0", "NZSEC=0", "NZMSEC=0", "DATA=ramp"])
    own(path)


def user_file(path, text, mode=0o644):
    with open(path, "wb") as f:
        f.write(text)
    os.chmod(path, mode)
    own(path)


def program_env(folder, extra=None):
    env = dict(os.environ, KEBAUX=KEBAUX, XDG_STATE_HOME=os.path.join(folder, ".state"), HOME=folder,
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1"))
    env.update(extra or {})
    return env


def as_the_user(argv):
    return ["setpriv", f"--reuid={USER.pw_uid}", f"--regid={USER.pw_gid}", "--clear-groups", "--"] + argv


def run(folder, lines, as_user=True, stdout=subprocess.PIPE, sizelimit=None, timeout=120, argv=None,
        xfsz=signal.SIG_DFL, env=None):
    """Runs the program in folder on lines; gives (status, output)."""
    env = program_env(folder, env)
    argv = argv or [KEB]
    if as_user and ROOT:
        argv = as_the_user(argv)

    def limited():
        # The default action, as a shell leaves it, whatever this test's is.
        signal.signal(signal.SIGXFSZ, xfsz)
        resource.setrlimit(resource.RLIMIT_FSIZE, (sizelimit, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))

    p = subprocess.run(argv, input=("\n".join(lines) + "\nquit\n").encode(), cwd=folder, env=env,
                       stdout=stdout, stderr=subprocess.PIPE, timeout=timeout,
                       preexec_fn=limited if sizelimit is not None else None)
    return p.returncode, (p.stdout or b"").decode("latin-1"), p.stderr.decode("latin-1")


class Case:
    def __init__(self, work, name):
        self.name = name
        self.folder = os.path.join(work, re.sub(r"\W+", "_", name))
        os.makedirs(self.folder)
        own(self.folder)
        self.failures = []

    def check(self, ok, what):
        if not ok:
            self.failures.append(what)

    def kept(self, before, changed=(), folder=None):
        """Every entry but those in changed is as it was; no entry came."""
        after = state(folder or self.folder)
        for rel, what in before.items():
            if rel not in changed and after.get(rel) != what:
                self.check(False, f"{rel} changed: {what} -> {after.get(rel)}")
        for rel in set(after) - set(before) - set(changed):
            self.check(False, f"{rel} was left in the folder")
        return after


def read_only_targets(case):
    """Every writer refuses the user's read-only file of its name."""
    f = case.folder
    keb_file(os.path.join(f, "a.keb"), station="AAA")
    keb_file(os.path.join(f, "b.keb"), station="BBB")
    names = ["o.keb", "o.txt", "o.gse", "o.sp.am", "o.sp.ph", "o.bb", "o.wfdisc", "o.cssb", "o.tab"]
    for n in names:
        user_file(os.path.join(f, n), f"the user's read-only {n}\n".encode(), 0o444)
    os.symlink("o.keb", os.path.join(f, "link.keb"))
    own(os.path.join(f, "link.keb"))
    before = state(f)
    refused = [("read a.keb", None), ("write o.keb", "o.keb"), ("write link.keb", "link.keb"),
               ("write alpha o.txt", "o.txt"), ("writetable o.tab", "o.tab"),
               ("read a.keb b.keb", None), ("writegse o.gse", "o.gse"), ("writecss ascii o", "o.wfdisc"),
               ("writecss binary o.cssb", "o.cssb"), ("setbb v1 3", None), ("writebbf o.bb", "o.bb"),
               ("read a.keb", None), ("fft", None), ("writesp o.sp", "o.sp.am")]
    rc, out, err = run(f, [line for line, _ in refused])
    case.check(rc == 0, f"status {rc}: {err[-2000:]}")
    for line, name in refused:
        if name is not None:
            case.check(re.search(rf"ERROR +101: Cannot open file: (\./)?{re.escape(name)} \(Permission denied\)", out),
                       f"{line!r}: no 101 naming {name} with the reason")
    case.check("Insufficient access" not in out, "a reason other than the system's")
    case.kept(before)


def folder_not_writable(case):
    f = case.folder
    keb_file(os.path.join(f, "a.keb"))
    user_file(os.path.join(f, "o.keb"), b"the user's own o.keb\n", 0o644)
    os.makedirs(os.path.join(f, "sub"))
    user_file(os.path.join(f, "sub", "s.keb"), b"the user's own sub/s.keb\n", 0o644)
    os.chmod(os.path.join(f, "sub"), 0o555)
    own(os.path.join(f, "sub"))
    os.chmod(f, 0o555)
    before = state(f)
    rc, out, err = run(f, ["read a.keb", "write o.keb", "write sub/s.keb", "write alpha sub/s.keb"])
    case.check(rc == 0, f"status {rc}: {err[-2000:]}")
    case.check(re.search(r"ERROR +101: Cannot open file: o\.keb \(folder \. not writable: Permission denied\)",
                         out), f"o.keb: no 101 naming the folder:\n{out}")
    case.check(len(re.findall(r"ERROR +101: Cannot open file: sub/s\.keb \(folder sub not writable: "
                              r"Permission denied\)", out)) == 2, f"sub/s.keb: no 101 naming the folder:\n{out}")
    case.kept(before)
    os.chmod(f, 0o755)


def fifo_without_reader(case):
    f = case.folder
    keb_file(os.path.join(f, "a.keb"))
    os.mkfifo(os.path.join(f, "ff"))
    own(os.path.join(f, "ff"))
    before = state(f)
    rc, out, err = run(f, ["read a.keb", "write ff", "write alpha ff"], timeout=60)
    case.check(rc == 0, f"status {rc}: {err[-2000:]}")
    case.check(len(re.findall(r"ERROR +101: Cannot open file: ff \(No such device or address\)", out)) == 2,
               f"no 101 for the FIFO without a reader:\n{out}")
    case.kept(before)


def fifo_with_reader(case):
    """The reader gets what the same write puts in a plain file, for the
    binary form (written at offsets) and the text form."""
    f = case.folder
    keb_file(os.path.join(f, "a.keb"), npts=30000)
    fifo = os.path.join(f, "ff")
    os.mkfifo(fifo)
    own(fifo)
    before = state(f)
    for form, ref in (("keb", "ref.keb"), ("alpha", "ref.txt")):
        # Open for reading before the program starts, so that its write
        # finds a reader; the reader ends when the writer has closed.
        fd = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        got = []

        def reader():
            while True:
                ready, _, _ = select.select([fd], [], [], 120)
                if not ready:
                    return
                try:
                    chunk = os.read(fd, 65536)
                except BlockingIOError:
                    continue
                if not chunk:
                    return
                got.append(chunk)

        t = threading.Thread(target=reader)
        t.start()
        rc, out, err = run(f, ["read a.keb", f"write {form} {ref}", f"write {form} ff"])
        t.join(130)
        os.close(fd)
        case.check(rc == 0 and "ERROR" not in out, f"{form}: status {rc}:\n{out}\n{err[-2000:]}")
        whole = open(os.path.join(f, ref), "rb").read()
        case.check(b"".join(got) == whole,
                   f"{form}: the reader got {len(b''.join(got))} bytes, not the {len(whole)} of {ref}")
    case.kept(before, changed={"ref.keb", "ref.txt"})


def dev_stdout_into_log(case):
    """The output goes to the user's log: the table is added where the
    output stands and the log stays the user's file (same inode), its
    earlier lines kept."""
    f = case.folder
    keb_file(os.path.join(f, "a.keb"), npts=20)
    log = os.path.join(f, "log")
    user_file(log, b"")
    inode = os.stat(log).st_ino
    before = state(f)
    with open(log, "ab") as out:
        rc, _, err = run(f, ["read a.keb", "writetable ref.tab", "writetable /dev/stdout", "lh kstnm"],
                         stdout=out)
    case.check(rc == 0, f"status {rc}: {err[-2000:]}")
    text = open(log, "rb").read()
    table = open(os.path.join(f, "ref.tab"), "rb").read()
    case.check(os.stat(log).st_ino == inode and stat.S_ISREG(os.lstat(log).st_mode), "the log was replaced")
    case.check(BANNER.match(text), f"the log's first lines are gone:\n{text[:300]!r}")
    at = text.find(table)
    case.check(at > 0 and text[:at].endswith(b"KEB> ") and b"kstnm = USR" in text[at + len(table):],
               f"the table is not where the output stood:\n{text!r}")
    case.check(b"ERROR" not in text, f"an error:\n{text!r}")
    case.kept(before, changed={"log", "ref.tab"})


def dev_stdout_into_pipe(case):
    """A binary file written to /dev/stdout through a pipe comes whole."""
    f = case.folder
    keb_file(os.path.join(f, "a.keb"), npts=5000)
    before = state(f)
    rc, out, err = run(f, ["read a.keb", "write ref.keb", "write /dev/stdout", "write /dev/fd/1"])
    whole = open(os.path.join(f, "ref.keb"), "rb").read().decode("latin-1")
    case.check(rc == 0 and "ERROR" not in out, f"status {rc}:\n{out[-2000:]}\n{err[-2000:]}")
    case.check(out.count(whole) == 2, "the file did not come whole through the pipe twice")
    case.kept(before, changed={"ref.keb"})


def size_limit_default_signal(case):
    f = case.folder
    keb_file(os.path.join(f, "big.keb"), npts=3000)
    user_file(os.path.join(f, "o.keb"), b"the user's older o.keb\n", 0o640)
    before = state(f)
    rc, out, err = run(f, ["read big.keb", "write o.keb", "writetable o.keb", "lh kstnm"], sizelimit=4096)
    case.check(rc == 0, f"status {rc} (the session was lost): {err[-2000:]}")
    case.check(len(re.findall(r"ERROR +115: Error writing o\.keb \(File too large\)", out)) == 2,
               f"no 115 with the reason:\n{out}")
    case.check("kstnm = USR" in out, f"the session did not go on:\n{out}")
    case.kept(before)


def owner_and_setid(case):
    """Root replaces the user's files: owner and group stay the user's, the
    permission bits stay but for set-user-id and set-group-id."""
    if not ROOT:
        print(f"SKIP {case.name}: needs root, to write over another user's files")
        return
    f = case.folder
    keb_file(os.path.join(f, "a.keb"), station="AAA")
    keb_file(os.path.join(f, "b.keb"), station="BBB")
    keb_file(os.path.join(f, "c.keb"), station="CCC")
    user_file(os.path.join(f, "o.keb"), b"the user's 0640 file\n", 0o640)
    user_file(os.path.join(f, "s.keb"), b"the user's set-user-id file\n", 0o4755)
    user_file(os.path.join(f, "g.keb"), b"the user's set-group-id file\n", 0o2750)
    before = state(f)
    rc, out, err = run(f, ["read a.keb b.keb c.keb", "write o.keb s.keb g.keb"], as_user=False)
    case.check(rc == 0 and "ERROR" not in out, f"status {rc}:\n{out}\n{err[-2000:]}")
    after = case.kept(before, changed={"o.keb", "s.keb", "g.keb"})
    for name, mode in (("o.keb", "-rw-r-----"), ("s.keb", "-rwxr-xr-x"), ("g.keb", "-rwxr-x---")):
        case.check(after[name][:3] == (mode, USER.pw_uid, USER.pw_gid),
                   f"{name}: {after[name][:3]}, not {(mode, USER.pw_uid, USER.pw_gid)}")
        case.check(after[name][3] != before[name][3], f"{name} was not written")


def messages_once(case):
    """Under a file-size limit each failed write prints one error, numbered,
    naming the file with the system's reason; the user's files stay."""
    f = case.folder
    keb_file(os.path.join(f, "big.keb"), npts=3000)
    keb_file(os.path.join(f, "two.keb"), npts=3000, station="TWO")
    for name in ("o.apf", "o.hpf"):
        # Picks are added at the end of the user's file, past the limit.
        user_file(os.path.join(f, name), b"x" * 2000)
    user_file(os.path.join(f, "ro.keb"), open(os.path.join(f, "big.keb"), "rb").read(), 0o444)
    before = state(f)
    rc, out, err = run(f, ["read big.keb two.keb", "writecss binary o.cssb", "read big.keb", "spe",
                           "cor length 10", "writecor o.cor", "pds", "writespe o.spe", "quitspe",
                           "begindevices kgf", "plot", "enddevices kgf", "oapf name o.apf", "ohpf o.hpf",
                           "capf", "chpf", "read ro.keb", "writehdr"], sizelimit=1024)
    case.check(rc == 0, f"status {rc}: {err[-2000:]}")
    expected = {"o.cssb": r"115: Error writing o\.cssb \(File too large\)",
                "o.cor": r"115: Error writing o\.cor \(File too large\)",
                "o.spe": r"115: Error writing o\.spe \(File too large\)",
                "f001.kgf": r"115: Error writing f001\.kgf \(File too large\)",
                "o.apf": r"1903: Cannot close alphanumeric pick file o\.apf \(File too large\)",
                "o.hpf": r"1901: Cannot open or close HYPO pick file: o\.hpf \(File too large\)",
                "ro.keb": r"101: Cannot open file: \S*ro\.keb \(Permission denied\)"}
    for name, pattern in expected.items():
        lines = [line for line in out.splitlines() if name in line]
        case.check(len(lines) == 1 and re.search(r"ERROR +" + pattern, lines[0]),
                   f"{name}: not one numbered error with the reason: {lines}")
    case.kept(before)

    # The user library: wkeb1 and wkeb2 print a failure once, and give 115,
    # with the signal of the limit ignored and at its default action alike.
    for xfsz in (signal.SIG_IGN, signal.SIG_DFL):
        rc, out, err = run(f, [], argv=[KEBIO_C, "files"], sizelimit=512, xfsz=xfsz)
        case.check(rc != -signal.SIGXFSZ, f"the user library's program was ended by SIGXFSZ ({xfsz})")
        for routine, name in (("wkeb1", "even.keb"), ("wkeb2", "uneven.keb")):
            lines = [line for line in out.splitlines() if re.search(rf"(^|\W){re.escape(name)}", line)]
            case.check(len(lines) == 2 and re.search(rf"ERROR.*Error writing {re.escape(name)} \(File too large\)",
                                                     lines[0]) and lines[1] == f"{routine} {name}: 115",
                       f"{routine} ({xfsz}): not one error and 115: {lines}")
        left = [n for n in os.listdir(f) if n.startswith(".keb-")]
        case.check(not left, f"the user library's program left {left} ({xfsz})")

    # kgftops under a limit with the default SIGXFSZ: an error, the user's
    # older file as it was, nothing left.
    rc, out, err = run(f, ["setdevice kgf", "funcgen impulse", "plot"])
    case.check(rc == 0 and os.path.exists(os.path.join(f, "f001.kgf")), f"no frame: {out[-2000:]}")
    user_file(os.path.join(f, "o.ps"), b"the user's older o.ps\n")
    before = state(f)
    rc, out, err = run(f, [], argv=[KGFTOPS, "f001.kgf", "o.ps"], sizelimit=1024)
    case.check(rc == 1 and "kgftops: cannot write o.ps: File too large" in err, f"kgftops: status {rc}: {err}")
    case.kept(before)


def shell_child_signals(case):
    """A shell line starts with SIGXFSZ at its default action (not ignored),
    whatever the program does with it."""
    rc, out, err = run(case.folder, ["systemcommand grep SigIgn /proc/self/status"])
    found = re.search(r"SigIgn:\s*([0-9a-f]+)", out)
    case.check(rc == 0 and found, f"no SigIgn line:\n{out}\n{err[-2000:]}")
    if found:
        case.check(not int(found.group(1), 16) & (1 << (signal.SIGXFSZ - 1)),
                   f"SIGXFSZ ignored in the shell: {found.group(0)}")


def said_by_line(out, lines):
    """The output of each line typed (the text after its prompt)."""
    parts = out.split("KEB> ")
    return {line_no: parts[line_no + 1] if line_no + 1 < len(parts) else "" for line_no in range(len(lines))}


def full_tmpfs(case, room):
    """A 256 KiB tmpfs in the case's folder, given to the user, holding the
    user's older f001.kgf and a file that leaves `room` bytes free; None
    (a reason printed) where no tmpfs can be mounted."""
    fs = os.path.join(case.folder, "fs")
    os.makedirs(fs)
    if not ROOT or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0755", "tmpfs", fs],
                                  stderr=subprocess.DEVNULL).returncode != 0:
        print(f"SKIP {case.name}: needs root, to mount a small tmpfs")
        return None
    own(fs)
    user_file(os.path.join(fs, "f001.kgf"), b"yesterday's frame\n")
    st = os.statvfs(fs)
    fill = st.f_bavail * st.f_frsize - room
    with open(os.path.join(fs, "fill"), "wb") as f:
        f.write(b"\0" * fill)
    own(os.path.join(fs, "fill"))
    st = os.statvfs(fs)
    case.check(st.f_bavail * st.f_frsize == room, f"{st.f_bavail * st.f_frsize} bytes free, not {room}")
    return fs


def kgf_on_a_full_file_system(case):
    """A KGF frame whose file cannot be written, from its first write or
    from one after it, is said once (115 with the reason), by the command
    that ends the frame: PLOT, ENDFRAME or ENDDEVICES; each frame lost is
    said, the older file of the name stays and nothing is left."""
    plot = ["setdevice kgf", "funcgen random npts 100000"]
    rows = [
        # (what, bytes free, lines, {line index: the frame said lost there})
        ("first write, PLOT", 0, plot + ["plot"], {2: "f001.kgf"}),
        ("first write, ENDFRAME", 0, plot + ["beginframe", "plot", "message drawn", "endframe"], {5: "f001.kgf"}),
        ("first write, ENDDEVICES", 0, plot + ["beginframe", "plot", "enddevices kgf"], {4: "f001.kgf"}),
        ("a later write, PLOT", 4096, plot + ["plot"], {2: "f001.kgf"}),
        ("two frames", 0, plot + ["plot", "plot"], {2: "f001.kgf", 3: "f002.kgf"}),
    ]
    for what, room, lines, lost in rows:
        sub = Case(case.folder, what)
        sub.name = f"{case.name}: {what}"
        fs = full_tmpfs(sub, room)
        if fs is None:
            return
        try:
            before = state(fs)
            rc, out, err = run(fs, lines, env={"XDG_STATE_HOME": os.path.join(sub.folder, ".state"),
                                               "HOME": sub.folder})
            sub.check(rc == 0, f"status {rc}: {err[-2000:]}")
            said = said_by_line(out, lines)
            for i, line in enumerate(lines):
                errors = re.findall(r"ERROR +115: Error writing (\S+) \(([^)]*)\)", said[i])
                want = [(lost[i], "No space left on device")] if i in lost else []
                sub.check(errors == want, f"{line!r} (line {i + 1}) said {errors}, not {want}:\n{out}")
            sub.kept(before, folder=fs)
        finally:
            subprocess.run(["umount", fs])
        case.failures += sub.failures


def temporary_left(case):
    """A folder made read-only (or, as root, immutable) while a new file
    waits in it: the file cannot go in place nor its temporary be removed;
    the message names the temporary, which holds the whole new file, and
    the user's older file stays as it was."""
    plot = ["setdevice kgf", "beginframe", "funcgen impulse", "plot"]
    rows = [
        # (writer, lines before the folder is locked, the line that ends the file, target, what it holds)
        ("a transcript", ["transcript create file t.tr", "message 'today'"], "transcript close", "t.tr",
         lambda got: b"today" in got),
        ("a KGF frame", plot, "endframe", "f001.kgf", None),
    ]
    # The frame as the same lines draw it into a folder that stays open.
    frames = os.path.join(case.folder, "frames")
    os.makedirs(frames)
    own(frames)
    run(frames, plot + ["endframe"])
    frame = open(os.path.join(frames, "f001.kgf"), "rb").read()
    locks = [("read-only", "chmod a-w .", "chmod u+w .", True, "Permission denied")]
    probe = os.path.join(case.folder, "probe")
    os.makedirs(probe)
    if ROOT and shutil.which("chattr") and subprocess.run(["chattr", "+i", probe],
                                                          stderr=subprocess.DEVNULL).returncode == 0:
        subprocess.run(["chattr", "-i", probe])
        locks.append(("immutable", "chattr +i .", "chattr -i .", False, "Operation not permitted"))
    else:
        print(f"SKIP {case.name} (immutable): needs root, chattr and a file system with inode flags")
    for lock, on, off, as_user, reason in locks:
        for writer, lines, last, target, holds in rows:
            f = os.path.join(case.folder, re.sub(r"\W+", "_", f"{lock} {writer}"))
            os.makedirs(f)
            own(f)
            user_file(os.path.join(f, target), b"the user's older file\n")
            try:
                rc, out, err = run(f, lines + [f"systemcommand {on}", last, f"systemcommand {off}"],
                                   as_user=as_user, env={"XDG_STATE_HOME": os.path.join(case.folder, ".state")})
            finally:
                subprocess.run(off.split()[:2] + [f], stderr=subprocess.DEVNULL)
            what = f"{writer} in a folder made {lock}"
            case.check(rc == 0, f"{what}: status {rc}: {err[-2000:]}")
            m = re.findall(rf"ERROR +115: Error writing {re.escape(target)} \(new file left as (\S+): {reason}\)", out)
            case.check(len(m) == 1 and out.count("ERROR") == 1, f"{what}: the temporary not named once:\n{out}")
            left = sorted(n for n in os.listdir(f) if n.startswith(".keb-"))
            case.check(m[:1] == [os.path.join(os.path.realpath(f), n) for n in left],
                       f"{what}: named {m}, left {left}")
            if m and left:
                got = open(m[0], "rb").read()
                case.check(holds(got) if holds else got == frame, f"{what}: {m[0]} holds {got[:80]!r}")
            case.check(open(os.path.join(f, target), "rb").read() == b"the user's older file\n",
                       f"{what}: {target} changed")


def xattrs(path):
    return {n: os.getxattr(path, n, follow_symlinks=False) for n in os.listxattr(path, follow_symlinks=False)
            if n.startswith("user.") or n == "system.posix_acl_access"}


def acl_and_attributes(case):
    """The owner replaces a 0600 file whose ACL lets the user read it and
    its group not: the ACL and the user attributes stay, the user reads it
    still. The user replacing another user's file that the ACL lets the
    user write gives the new file the same ACL (a file the user owns)."""
    if not ROOT or shutil.which("setfacl") is None:
        print(f"SKIP {case.name}: needs root and setfacl (Debian acl)")
        return
    f = case.folder
    keb_file(os.path.join(f, "a.keb"))
    o = os.path.join(f, "o.keb")
    with open(o, "wb") as fo:
        fo.write(b"root's older o.keb\n")
    os.chmod(o, 0o600)
    subprocess.run(["setfacl", "-m", f"u:{USER.pw_name}:r,g::-,m::r", o], check=True)
    os.setxattr(o, "user.origin", b"station 7")
    a = os.path.join(f, "shared.keb")
    with open(a, "wb") as fo:
        fo.write(b"root's older shared.keb\n")
    os.chmod(a, 0o666)
    subprocess.run(["setfacl", "-m", f"u:{USER.pw_name}:rw", a], check=True)
    before = state(f)
    kept = xattrs(o)
    inode = os.stat(o).st_ino
    rc, out, err = run(f, ["read a.keb", "write o.keb"], as_user=False)
    case.check(rc == 0 and "ERROR" not in out, f"status {rc}:\n{out}\n{err[-2000:]}")
    case.check(os.stat(o).st_ino != inode and before["o.keb"] != state(f)["o.keb"], "o.keb was not replaced")
    case.check(xattrs(o) == kept, f"o.keb's ACL or attributes changed: {kept} -> {xattrs(o)}")
    got = subprocess.run(as_the_user(["cat", o]), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    case.check(got.returncode == 0 and got.stdout == open(o, "rb").read(),
               f"the user the ACL names cannot read o.keb: {got.stderr!r}")
    kept = xattrs(a)
    rc, out, err = run(f, ["read a.keb", "write shared.keb"])
    case.check(rc == 0 and "ERROR" not in out, f"status {rc}:\n{out}\n{err[-2000:]}")
    case.check(xattrs(a) == kept, f"shared.keb's ACL changed: {kept} -> {xattrs(a)}")


def sticky_folder(case):
    """Another user's writable file in a sticky folder is refused at the
    start, the folder named as the cause; nothing is made."""
    if not ROOT:
        print(f"SKIP {case.name}: needs root, to give a file to another user")
        return
    f = case.folder
    keb_file(os.path.join(f, "a.keb"))
    with open(os.path.join(f, "o.keb"), "wb") as fo:
        fo.write(b"root's o.keb, anyone may write it\n")
    os.chmod(os.path.join(f, "o.keb"), 0o666)
    os.chown(f, 0, 0)
    os.chmod(f, 0o1777)
    before = state(f)
    rc, out, err = run(f, ["read a.keb", "write o.keb", "write alpha o.keb"])
    case.check(len(re.findall(r"ERROR +101: Cannot open file: o\.keb \(folder \. sticky, the file another "
                              r"user's: Operation not permitted\)", out)) == 2, f"not refused at the start:\n{out}")
    case.kept(before, changed={".state"})
    os.chmod(f, 0o755)


def names_with_a_blank(case):
    """A quoted name holding a blank, alone or after another name, in WRITE,
    WRITETABLE and READ: the line is refused, the message naming the name
    and why, and nothing is written (no file under a name before it)."""
    f = case.folder
    keb_file(os.path.join(f, "a.keb"))
    user_file(os.path.join(f, "sp"), b"the user's sp\n")
    before = state(f)
    lines = [("write 'sp ace.keb'", "sp ace.keb"), ('write "sp ace.keb"', "sp ace.keb"),
             ("write b.keb 'sp ace.keb'", "sp ace.keb"), ("write alpha 'sp ace.keb'", "sp ace.keb"),
             ("writetable 'sp ace.tab'", "sp ace.tab"), ("read 'sp ace.keb'", "sp ace.keb")]
    rc, out, err = run(f, ["read a.keb"] + [line for line, _ in lines])
    case.check(rc == 0, f"status {rc}: {err[-2000:]}")
    said = re.findall(r"ERROR +920: Character list full or item illegal: (.*)\n a name in a list of files may hold "
                      r"no blank or tab\n", out)
    case.check(said == [name for _, name in lines], f"not each refused naming the name and why:\n{out}")
    case.check("1001" not in out, f"a syntax error:\n{out}")
    case.kept(before, changed={r for r in state(f) if r.startswith(".state")})


# Writers of sets: the commands before, the writer, and the files the
# commands before write (frames) that are no part of the set.
SETS = [
    (["read big.keb", "fft"], "writesp o.sp"),
    (["setdevice kgf"], "filterdesign file o lowpass corner 2 delta 0.01"),
    (["read big.keb two.keb"], "writecss ascii o"),
    (["setdevice kgf", "read co.keb"], "coda file co.par id o"),
]


def set_inputs(folder):
    keb_file(os.path.join(folder, "big.keb"), npts=3000, station="BIG")
    keb_file(os.path.join(folder, "two.keb"), npts=3000, station="TWO")
    kebfixture.write(os.path.join(folder, "co.keb"), ["NPTS=1000", "DELTA=0.01", "B=3", "DIST=100", "KSTNM=ABC",
                                                      "KCMPNM=BHZ", "DATA=ramp"])
    own(os.path.join(folder, "co.keb"))
    user_file(os.path.join(folder, "co.par"), b"freq 1 2\nfreq 2 3\n")


def lookalikes(folder, names):
    """Files of the user's with names like the targets' and like the
    writer's own temporaries; gives their names."""
    made = []
    for n in names:
        for alike in (n + ".bak", n + "~", "." + n, n.upper() if n.upper() != n else n + ".1"):
            if not os.path.lexists(os.path.join(folder, alike)):
                user_file(os.path.join(folder, alike), f"the user's {alike}\n".encode(), 0o640)
                made.append(alike)
    for alike in (".keb-000000", ".keb-XXXXXX", "keb-out-123456"):
        user_file(os.path.join(folder, alike), f"the user's {alike}\n".encode(), 0o600)
        made.append(alike)
    return made


def older_set(folder, members):
    """A new folder of the user's with the inputs of the sets, an older file
    of each member's name, a second name of the first ("keep") and files of
    names like theirs; gives the names of the last."""
    os.makedirs(folder)
    own(folder)
    set_inputs(folder)
    for n in members:
        user_file(os.path.join(folder, n), f"the user's older {n}\n".encode(), 0o640)
    os.link(os.path.join(folder, members[0]), os.path.join(folder, "keep"))
    own(os.path.join(folder, "keep"))
    return lookalikes(folder, members)


def sets_without_swap(case):
    """Each set on a file system that cannot swap: one of its files whose
    name cannot be renamed to leaves every older file of the set byte for
    byte, the same file (inode), and nothing beside; with nothing in the
    way the set goes in whole, a second name of an older file keeping the
    older contents. Odd runs also without hard links."""
    for k, (prelude, line) in enumerate(SETS):
        ref = os.path.join(case.folder, f"ref{k}")
        os.makedirs(ref)
        own(ref)
        set_inputs(ref)
        start = state(ref)
        rc, out, err = run(ref, prelude + [line])
        done = state(ref)
        members = sorted(n for n in done if not n.endswith(".kgf") and n not in (".", ".state")
                         and not n.startswith(".state/") and start.get(n) != done[n])
        case.check(rc == 0 and "ERROR" not in out and len(members) > 1, f"{line!r}: {members}\n{out[-2000:]}")
        picks = members if len(members) <= 3 else [members[0], members[len(members) // 2], members[-1]]
        for run_no, fail in enumerate(picks + [None]):
            folder = os.path.join(case.folder, f"set{k}.{run_no}")
            alikes = older_set(folder, members)
            before = state(folder)
            inodes = {n: os.stat(os.path.join(folder, n)).st_ino for n in members}
            env = {"LD_PRELOAD": NOSWAP, "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1:verify_asan_link_order=0"}
            if run_no % 2:
                env["KEB_NO_LINKS"] = "1"
            if fail is not None:
                env["KEB_FAIL_RENAME"] = fail
            rc, out, err = run(folder, prelude + [line], env=env)
            what = f"{line!r} ({'no links, ' if run_no % 2 else ''}{fail or 'nothing'} failing)"
            after = state(folder)
            left = sorted(n for n in set(after) - set(before) if not n.endswith(".kgf") and not n.startswith(".state"))
            case.check(rc == 0 and not left, f"{what}: status {rc}, left {left}\n{err[-2000:]}")
            for n in alikes:
                case.check(after.get(n) == before[n], f"{what}: the user's {n} changed")
            if fail is not None:
                case.check(re.search(rf"ERROR +115: Error writing \S*{re.escape(fail)} \(Input/output error\)", out),
                           f"{what}: no 115 naming {fail}:\n{out[-2000:]}")
                for n in members + ["keep"]:
                    case.check(after.get(n) == before[n], f"{what}: {n} changed")
                for n in members:
                    case.check(os.stat(os.path.join(folder, n)).st_ino == inodes[n], f"{what}: {n} another file")
            else:
                case.check("ERROR" not in out, f"{what}: an error:\n{out[-2000:]}")
                for n in members:
                    # Load dates aside, what the run without a file system
                    # in its way wrote.
                    case.check(after[n][3] != before[n][3] and os.path.getsize(os.path.join(folder, n)) ==
                               os.path.getsize(os.path.join(ref, n)), f"{what}: {n} not the whole new file")
                case.check(after["keep"] == before["keep"], f"{what}: the second name changed")


def transcript_at_signals(case):
    """SIGHUP (the terminal closed) and SIGTERM after TRANSCRIPT CREATE put
    the session's transcript in place of yesterday's, with its permissions,
    and leave no temporary; the signal still ends the program."""
    f = case.folder
    for sig in (signal.SIGHUP, signal.SIGTERM):
        user_file(os.path.join(f, "t.tr"), b"yesterday's transcript\n", 0o640)
        # The user's files of like names, a second name of yesterday's
        # transcript and a link to it: none is touched.
        lookalikes(f, ["t.tr"])
        if os.path.lexists(os.path.join(f, "hl.tr")):
            os.unlink(os.path.join(f, "hl.tr"))
        os.link(os.path.join(f, "t.tr"), os.path.join(f, "hl.tr"))
        if not os.path.lexists(os.path.join(f, "sl.tr")):
            os.symlink("t.tr", os.path.join(f, "sl.tr"))
        before = state(f)
        argv = as_the_user([KEB]) if ROOT else [KEB]
        p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=f,
                             env=program_env(f))
        p.stdin.write(b"transcript create file t.tr\nmessage 'today, before the signal'\nmessage marker\n")
        p.stdin.flush()
        seen = b""
        while b"marker" not in seen:
            ready, _, _ = select.select([p.stdout], [], [], 60)
            chunk = os.read(p.stdout.fileno(), 4096) if ready else b""
            if not chunk:
                break
            seen += chunk
        p.send_signal(sig)
        try:
            p.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            p.communicate()
        text = open(os.path.join(f, "t.tr"), "rb").read()
        case.check(p.returncode == -sig, f"{sig.name}: status {p.returncode}")
        case.check(b"today, before the signal" in text and b"yesterday" not in text,
                   f"{sig.name}: t.tr holds {text!r}")
        after = case.kept(before, changed={"t.tr", ".state"})
        case.check(open(os.path.join(f, "hl.tr"), "rb").read() == b"yesterday's transcript\n",
                   f"{sig.name}: the second name lost yesterday's transcript")
        case.check(after["t.tr"][0] == "-rw-r-----", f"{sig.name}: t.tr's mode {after['t.tr'][0]}")


ENDINGS = (signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE, signal.SIGHUP, signal.SIGTERM)
SIGNALAT_ASAN = "detect_leaks=1:abort_on_error=1:verify_asan_link_order=0"


def no_core():
    # SIGQUIT's default action would leave a core file in the folder.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def session(folder, lines, until, ending=None, env=None, timeout=120):
    """Runs the program in folder on lines and reads its output until the
    text `until` came; then ends it: by the signal `ending` (SIGPIPE: the
    output is no longer read, and one more line makes the program write),
    or by QUIT. Gives (status, output, errors)."""
    argv = as_the_user([KEB]) if ROOT else [KEB]
    p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=folder,
                         env=program_env(folder, env), preexec_fn=no_core)
    p.stdin.write(("\n".join(lines) + "\n").encode())
    p.stdin.flush()
    seen = b""
    while until.encode() not in seen:
        ready, _, _ = select.select([p.stdout], [], [], timeout)
        chunk = os.read(p.stdout.fileno(), 65536) if ready else b""
        if not chunk:
            break
        seen += chunk
    err = b""
    try:
        if ending is None:
            out, err = p.communicate(b"quit\n", timeout=timeout)
            seen += out
        elif ending == signal.SIGPIPE:
            p.stdout.close()
            try:
                p.stdin.write(b"message 'one more line'\nmessage 'and another'\n")
                p.stdin.close()
            except BrokenPipeError:
                pass
            p.wait(timeout)
            err = p.stderr.read()
        else:
            p.send_signal(ending)
            try:
                p.stdin.close()
            except BrokenPipeError:
                pass
            if not p.stdout.closed:
                seen += p.stdout.read()
            p.wait(timeout)
            err = p.stderr.read()
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        raise
    return p.returncode, seen.decode("latin-1"), err.decode("latin-1")


def users_transcript(folder, name="t.tr"):
    """Yesterday's transcript of the user's, a second name of it, a link to
    it and files of like names."""
    user_file(os.path.join(folder, name), b"yesterday's transcript\n", 0o640)
    os.link(os.path.join(folder, name), os.path.join(folder, "hl.tr"))
    os.symlink(name, os.path.join(folder, "sl.tr"))
    lookalikes(folder, [name])


def temporaries(folder):
    return sorted(os.path.relpath(os.path.join(h, n), folder) for h, _, files in os.walk(folder) for n in files
                  if n.startswith(".keb-") and n not in (".keb-000000", ".keb-XXXXXX"))


def begun_before_cd(case):
    """A transcript and a KGF frame begun before CD go where they were
    asked, whole, whether the transcript ends at QUIT, TRANSCRIPT CLOSE,
    TRANSCRIPT FLUSH or SIGHUP; the user's files of like names in both
    folders stay, and no temporary is left anywhere."""
    for k, ending in enumerate(["quit", "transcript close", "transcript flush", signal.SIGHUP]):
        f = os.path.join(case.folder, str(k))
        os.makedirs(os.path.join(f, "sub"))
        users_transcript(f)
        keb_file(os.path.join(f, "a.keb"))
        for n in ("t.tr", "f001.kgf", ".keb-000000"):
            user_file(os.path.join(f, "sub", n), f"the user's sub/{n}\n".encode())
        user_file(os.path.join(f, "f001.kgf"), b"yesterday's frame\n")
        for d in (f, os.path.join(f, "sub")):
            own(d)
        before = state(f)
        lines = ["transcript create file t.tr", "message 'today, before cd'", "read a.keb", "setdevice kgf",
                 "beginframe", "plot", "cd sub", "plot", "endframe", "message 'today, after cd'"]
        if isinstance(ending, str):
            lines.append(ending)
        lines.append("message marker")
        rc, out, err = session(f, lines, "marker", ending if not isinstance(ending, str) else None)
        what = ending if isinstance(ending, str) else ending.name
        want = -ending if not isinstance(ending, str) else 0
        case.check(rc == want and "ERROR" not in out, f"{what}: status {rc}:\n{out[-2000:]}\n{err[-2000:]}")
        text = open(os.path.join(f, "t.tr"), "rb").read()
        case.check(b"today, before cd" in text and b"today, after cd" in text and b"yesterday" not in text,
                   f"{what}: t.tr holds {text!r}")
        frame = open(os.path.join(f, "f001.kgf"), "rb").read()
        case.check(b"yesterday" not in frame and len(frame) > 100, f"{what}: f001.kgf holds {frame[:60]!r}")
        case.check(not temporaries(f), f"{what}: left {temporaries(f)}")
        case.kept(before, {"t.tr", "f001.kgf", ".state"} | {r for r in state(f) if r.startswith(".state")}, f)
        case.check(open(os.path.join(f, "hl.tr"), "rb").read() == b"yesterday's transcript\n",
                   f"{what}: the second name lost yesterday's transcript")


def steps(folder, parts, ending=None, timeout=120):
    """Runs the program in folder on parts, each (lines, until, then): its
    lines are sent, the output read until the text `until` came, and then()
    called; then ends it by the signal `ending`, or by QUIT. Gives (status,
    output, errors)."""
    argv = as_the_user([KEB]) if ROOT else [KEB]
    p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=folder,
                         env=program_env(folder), preexec_fn=no_core)
    seen = b""
    try:
        for lines, until, then in parts:
            p.stdin.write(("\n".join(lines) + "\n").encode())
            p.stdin.flush()
            while until.encode() not in seen:
                ready, _, _ = select.select([p.stdout], [], [], timeout)
                chunk = os.read(p.stdout.fileno(), 65536) if ready else b""
                if not chunk:
                    break
                seen += chunk
            then()
        if ending is None:
            out, err = p.communicate(b"quit\n", timeout=timeout)
        else:
            p.send_signal(ending)
            out, err = p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        raise
    return p.returncode, (seen + out).decode("latin-1"), err.decode("latin-1")


def renamed_while_working(case):
    """A transcript and a KGF frame begun in a folder that is renamed (or
    whose parent is) from another shell before the frame ends: both are
    put in place in the renamed folder, whole, at QUIT, at TRANSCRIPT
    FLUSH and CLOSE, and at SIGTERM and SIGHUP; nothing is left beside,
    and the user's files of like names stay."""
    for k, (renamed, ending) in enumerate([("proj", "quit"), ("proj", signal.SIGTERM), ("top", "quit"),
                                           ("top", signal.SIGHUP), ("proj", "transcript flush")]):
        base = os.path.join(case.folder, str(k))
        f = os.path.join(base, "top", "proj")
        os.makedirs(f)
        for d in (base, os.path.join(base, "top"), f):
            own(d)
        users_transcript(f)
        keb_file(os.path.join(f, "a.keb"))
        user_file(os.path.join(f, "f001.kgf"), b"yesterday's frame\n")
        before = state(base)
        moved = {"proj": (f, f + "2"), "top": (os.path.join(base, "top"), os.path.join(base, "top2"))}[renamed]
        first = ["transcript create file t.tr", "message 'today, before the rename'", "read a.keb",
                 "setdevice kgf", "beginframe", "plot", "message 'renamed now'"]
        then = ["plot", "endframe", "message 'today, after the rename'"]
        if isinstance(ending, str):
            then += [ending, "message 'after the ending'"]
        then.append("message marker")
        rc, out, err = steps(f, [(first, "renamed now", lambda: os.rename(*moved)), (then, "marker", lambda: None)],
                             ending if not isinstance(ending, str) else None)
        what = f"{renamed} renamed, {ending if isinstance(ending, str) else ending.name}"
        want = -ending if not isinstance(ending, str) else 0
        case.check(rc == want and "ERROR" not in out, f"{what}: status {rc}:\n{out[-2000:]}\n{err[-2000:]}")
        now = f + "2" if renamed == "proj" else os.path.join(base, "top2", "proj")
        text = open(os.path.join(now, "t.tr"), "rb").read()
        case.check(b"today, before the rename" in text and b"today, after the rename" in text and
                   b"yesterday" not in text, f"{what}: t.tr holds {text!r}")
        if ending == "transcript flush":
            case.check(b"after the ending" in text, f"{what}: t.tr lost the lines after FLUSH: {text!r}")
        frame = open(os.path.join(now, "f001.kgf"), "rb").read()
        case.check(b"yesterday" not in frame and len(frame) > 100, f"{what}: f001.kgf holds {frame[:60]!r}")
        case.check(not temporaries(base), f"{what}: left {temporaries(base)}")
        os.rename(*reversed(moved))
        case.kept(before, {r for r in state(base) if r.endswith(("t.tr", "f001.kgf")) or ".state" in r}, base)
        case.check(open(os.path.join(f, "hl.tr"), "rb").read() == b"yesterday's transcript\n",
                   f"{what}: the second name lost yesterday's transcript")


def every_ending_signal(case):
    """Each signal that ends the program, at the prompt, in an endless
    WHILE and during a large WRITE, puts the transcript in place and
    leaves no temporary; the file being written keeps its older contents
    and the user's files of like names stay."""
    for sig in ENDINGS:
        for where in ("prompt", "while", "write"):
            f = os.path.join(case.folder, f"{sig.name}.{where}")
            os.makedirs(f)
            own(f)
            users_transcript(f)
            user_file(os.path.join(f, "loop.m"), b"while 1 eq 1\n  message looping\nenddo\n")
            user_file(os.path.join(f, "out.keb"), b"the user's older out.keb\n")
            lookalikes(f, ["out.keb"])
            lines = ["transcript create file t.tr", "message 'today, before the signal'"]
            env = None
            if where == "prompt":
                lines.append("message marker")
                until = "marker"
            elif where == "while":
                lines.append("macro loop.m")
                until = "looping"
            else:
                keb_file(os.path.join(f, "huge.keb"), npts=1000000, station="HUG")
                lines += ["read huge.keb", "write out.keb", "message 'not reached'"]
                until = "not reached"
                env = {"LD_PRELOAD": SIGNALAT, "KEB_SIGNAL_IN_WRITE": str(int(sig)), "ASAN_OPTIONS": SIGNALAT_ASAN}
            before = state(f)
            rc, out, err = session(f, lines, until, None if where == "write" else sig, env=env)
            what = f"{sig.name} {where}"
            case.check(rc == -sig, f"{what}: status {rc}\n{out[-1000:]}\n{err[-2000:]}")
            text = open(os.path.join(f, "t.tr"), "rb").read()
            case.check(b"today, before the signal" in text and b"yesterday" not in text,
                       f"{what}: t.tr holds {text[:200]!r}")
            case.check(not temporaries(f), f"{what}: left {temporaries(f)}")
            case.kept(before, {"t.tr"} | {r for r in state(f) if r.startswith(".state")}, f)


def transcripts_kept_at_signals(case):
    """Every transcript keeps every whole line recorded before a signal ends
    the program: one begun with TRANSCRIPT OPEN (added to yesterday's), and
    one made by CREATE then FLUSHed, at the prompt and in an endless WHILE;
    nothing is left beside."""
    begun = {"open": ["transcript open file t.tr", "message 'today, before the signal'"],
             "flushed": ["transcript create file t.tr", "message 'before the flush'", "transcript flush",
                         "message 'today, before the signal'"]}
    for sig in ENDINGS:
        for how, first in begun.items():
            for where in ("prompt", "while"):
                f = os.path.join(case.folder, f"{sig.name}.{how}.{where}")
                os.makedirs(f)
                own(f)
                users_transcript(f)
                user_file(os.path.join(f, "loop.m"), b"while 1 eq 1\n  message looping\nenddo\n")
                lines = first + (["message marker"] if where == "prompt" else ["macro loop.m"])
                until = "marker" if where == "prompt" else "looping\n looping\n looping"
                before = state(f)
                rc, out, err = session(f, lines, until, sig)
                what = f"{sig.name}, {how}, {where}"
                case.check(rc == -sig, f"{what}: status {rc}\n{out[-1000:]}\n{err[-2000:]}")
                text = open(os.path.join(f, "t.tr"), "rb").read()
                case.check(b"today, before the signal" in text and text.endswith(b"\n") and
                           (b"yesterday" in text) == (how == "open"), f"{what}: t.tr holds {text[-300:]!r}")
                if where == "while":
                    # The line printed last may have been cut off by the
                    # signal before it reached the transcript.
                    shown = out.count("looping\n") - 1
                    case.check(text.count(b" looping\n") >= shown,
                               f"{what}: {text.count(b' looping')} lines in t.tr, {shown} shown before the signal")
                case.check(not temporaries(f), f"{what}: left {temporaries(f)}")
                # OPEN adds to yesterday's file itself, which its second
                # name shares.
                same = {"t.tr", "hl.tr"} if how == "open" else {"t.tr"}
                case.kept(before, same | {r for r in state(f) if r.startswith(".state")}, f)


def ended_as_a_temporary_is_made(case):
    """A signal that comes as a temporary is made (SIGNALAT sends it as the
    file is created) leaves no temporary: WRITE's, and a transcript's, the
    user's older files as they were."""
    for sig in ENDINGS:
        for what, lines in (("write", ["read a.keb", "write out.keb"]), ("transcript", ["transcript create file t.tr"])):
            f = os.path.join(case.folder, f"{sig.name}.{what}")
            os.makedirs(f)
            own(f)
            users_transcript(f)
            keb_file(os.path.join(f, "a.keb"))
            user_file(os.path.join(f, "out.keb"), b"the user's older out.keb\n")
            before = state(f)
            env = {"LD_PRELOAD": SIGNALAT, "KEB_SIGNAL_AT_CREATE": str(int(sig)), "ASAN_OPTIONS": SIGNALAT_ASAN}
            rc, out, err = session(f, lines + ["message 'not reached'"], "not reached", env=env)
            case.check(rc == -sig, f"{sig.name}, {what}: status {rc}\n{out[-1000:]}\n{err[-2000:]}")
            case.check(not temporaries(f), f"{sig.name}, {what}: left {temporaries(f)}")
            case.kept(before, {r for r in state(f) if r.startswith(".state")}, f)


def set_ended_between_files(case):
    """A set ended by a signal right after its first file went in is put
    in place whole: every file of it new, the older ones gone, nothing
    left beside; a second name of an older file keeps it."""
    prelude, line = SETS[0]
    ref = os.path.join(case.folder, "ref")
    os.makedirs(ref)
    own(ref)
    set_inputs(ref)
    start = state(ref)
    run(ref, prelude + [line])
    done = state(ref)
    members = sorted(n for n in done if n not in (".",) and not n.startswith(".state") and start.get(n) != done[n])
    case.check(len(members) > 1, f"{line!r} wrote {members}")
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        f = os.path.join(case.folder, sig.name)
        alikes = older_set(f, members)
        before = state(f)
        env = {"LD_PRELOAD": SIGNALAT, "KEB_SIGNAL_AT_PLACE": str(int(sig)), "ASAN_OPTIONS": SIGNALAT_ASAN}
        rc, out, err = session(f, prelude + [line, "message 'not reached'"], "not reached", env=env)
        after = state(f)
        case.check(rc == -sig, f"{sig.name}: status {rc}\n{out[-1000:]}\n{err[-2000:]}")
        # Load dates aside, what the run without a signal wrote.
        new = [n for n in members if after.get(n, [None] * 4)[3] != before[n][3] and
               os.path.getsize(os.path.join(f, n)) == os.path.getsize(os.path.join(ref, n))]
        case.check(len(new) == len(members), f"{sig.name}: only {new} of {members} new")
        case.check(not temporaries(f), f"{sig.name}: left {temporaries(f)}")
        for n in alikes + ["keep"]:
            case.check(after.get(n) == before[n], f"{sig.name}: the user's {n} changed")


def two_transcripts_at_quit(case):
    """Two transcripts made by CREATE, a file written between: both go in
    place at QUIT, the program ending cleanly."""
    f = case.folder
    long = "one_transcript_with_a_long_name.tr"
    users_transcript(f, long)
    user_file(os.path.join(f, "two.tr"), b"yesterday's second transcript\n")
    keb_file(os.path.join(f, "p1.keb"))
    before = state(f)
    rc, out, err = run(f, [f"transcript create file {long}", "transcript create file two.tr",
                           "message 'today in both'", "read p1.keb", "write long_output_name.keb"])
    case.check(rc == 0 and "ERROR" not in out and "Sanitizer" not in err, f"status {rc}:\n{out}\n{err[-3000:]}")
    for n in (long, "two.tr"):
        text = open(os.path.join(f, n), "rb").read()
        case.check(b"today in both" in text and b"yesterday" not in text, f"{n} holds {text!r}")
    case.check(not temporaries(f), f"left {temporaries(f)}")
    case.kept(before, changed={long, "two.tr", "long_output_name.keb"} |
              {r for r in state(f) if r.startswith(".state")})


def fifo_to_read(case):
    """READ of a FIFO is refused at once, numbered, once, whether or not a
    program writes to it; the FIFO's writer is not left waiting on a
    reader that would read part of it."""
    f = case.folder
    keb_file(os.path.join(f, "a.keb"))
    fifo = os.path.join(f, "ff")
    os.mkfifo(fifo)
    own(fifo)
    before = state(f)
    for writer in (False, True):
        t = None
        if writer:
            def write_into():
                try:
                    with open(fifo, "wb") as w:
                        w.write(open(os.path.join(f, "a.keb"), "rb").read())
                except OSError:
                    pass
            t = threading.Thread(target=write_into)
            t.start()
        rc, out, err = run(f, ["read ff", "read a.keb ff"], timeout=60)
        what = "with a writer" if writer else "without a writer"
        case.check(rc == 0, f"{what}: status {rc}: {err[-2000:]}")
        # Alone, the read fails (1301, the FIFO's reason under it); beside
        # a file, the FIFO is skipped with a warning.
        refusals = re.findall(r"Cannot open file: ff \(a pipe: Illegal seek\)", out)
        case.check(len(refusals) == 2 and out.count("1301") == 1 and "WARNING: Cannot open file: ff" in out,
                   f"{what}: not refused once each:\n{out}")
        if t is not None:
            # A writer the program never opened is let go.
            os.close(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
            t.join(60)
    case.kept(before, changed={r for r in state(f) if r.startswith(".state")})


def aux_copy(top):
    """An auxiliary folder of links to the real one, but for datagen/local,
    which holds links to its files: a file written into it is seen."""
    aux = os.path.join(top, "aux")
    os.makedirs(aux)
    for n in os.listdir(KEBAUX):
        if n != "datagen":
            os.symlink(os.path.join(KEBAUX, n), os.path.join(aux, n))
    os.makedirs(os.path.join(aux, "datagen"))
    for n in os.listdir(os.path.join(KEBAUX, "datagen")):
        src = os.path.join(KEBAUX, "datagen", n)
        if n != "local":
            os.symlink(src, os.path.join(aux, "datagen", n))
    local = os.path.join(aux, "datagen", "local")
    os.makedirs(local)
    for n in os.listdir(os.path.join(KEBAUX, "datagen", "local")):
        os.symlink(os.path.join(KEBAUX, "datagen", "local", n), os.path.join(local, n))
    for here, dirs, _ in os.walk(aux):
        os.chmod(here, 0o777)
    return aux, local


def datagen_then_write(case):
    """DATAGEN's records written with APPEND go where the user works,
    under the names echoed, and read back from there; nothing is written
    into the auxiliary folder, and the user's file named as a record
    stays."""
    aux, local = aux_copy(os.path.join(case.folder, "install"))
    for k, (lines, made) in enumerate([
            (["datagen sub local cdv.z", "write append .new", "read cdv.z.new", "listhdr kstnm"], "cdv.z.new"),
            (["datagen sub local cdv.z cdv.n", "write dir current append .mine"], "cdv.z.mine")]):
        f = os.path.join(case.folder, str(k))
        os.makedirs(f)
        own(f)
        user_file(os.path.join(f, "cdv.z"), b"the user's own cdv.z\n")
        lookalikes(f, [made])
        aux_before = sorted(os.listdir(local))
        before = state(f)
        rc, out, err = run(f, lines, env={"KEBAUX": aux})
        case.check(rc == 0 and "ERROR" not in out, f"{lines}: status {rc}\n{out}\n{err[-2000:]}")
        case.check(sorted(os.listdir(local)) == aux_before,
                   f"{lines}: written into the auxiliary folder: {sorted(set(os.listdir(local)) - set(aux_before))}")
        case.check(os.path.isfile(os.path.join(f, made)), f"{lines}: no {made} where the user works")
        case.check(aux not in out and "datagen" not in out.replace("datagen sub", ""),
                   f"{lines}: the auxiliary path echoed:\n{out}")
        after = case.kept(before, {made, "cdv.n.mine"} | {r for r in state(f) if r.startswith(".state")}, f)
        case.check(after["cdv.z"] == before["cdv.z"], f"{lines}: the user's cdv.z changed")


def taup_putback_message(case):
    """The tau-p tool, its table refused and its header not put back,
    says where the older header is kept, and it is there."""
    f = case.folder
    user_file(os.path.join(f, "m.hed"), b"the user's older m.hed\n")
    user_file(os.path.join(f, "m.tbl"), b"the user's older m.tbl\n")
    lookalikes(f, ["m.hed", "m.tbl"])
    model = os.path.join(KEBAUX, "tables", "iasp91-model.tsv")
    env = program_env(f, {"LD_PRELOAD": NOSWAP, "ASAN_OPTIONS": SIGNALAT_ASAN, "KEB_NO_LINKS": "1",
                          "KEB_FAIL_RENAME": "m.tbl", "KEB_FAIL_RENAME_AGAIN": "m.hed"})
    argv = [MKTAUP, model, "m.hed", "m.tbl"]
    p = subprocess.run(as_the_user(argv) if ROOT else argv, cwd=f, env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=300)
    said = (p.stdout + p.stderr).decode("latin-1")
    case.check(p.returncode != 0 and "m.tbl" in said, f"status {p.returncode}: {said[-2000:]}")
    m = re.search(r"m\.hed: older file not put back, kept as (\S+) \(Input/output error\)", said)
    case.check(m is not None, f"not told where the older m.hed is kept: {said[-2000:]}")
    if m:
        case.check(open(m.group(1), "rb").read() == b"the user's older m.hed\n", f"{m.group(1)} is not the older m.hed")
    case.check(open(os.path.join(f, "m.tbl"), "rb").read() == b"the user's older m.tbl\n", "m.tbl changed")


def o_xattrs(path):
    return {n: os.getxattr(path, n) for n in os.listxattr(path)}


def lsattr(path):
    got = subprocess.run(["lsattr", "-d", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return got.stdout.split()[0].decode() if got.returncode == 0 else None


def flags_and_trusted(case):
    """A replaced file keeps the inode flags chattr gives it (no dump, no
    access time) and, written by root, its trusted attributes; an
    append-only transcript is refused at once, and stays."""
    f = case.folder
    probe = os.path.join(f, "probe")
    user_file(probe, b"probe\n")
    if not ROOT or shutil.which("chattr") is None or subprocess.run(["chattr", "+dA", probe]).returncode != 0:
        print(f"SKIP {case.name}: needs root, chattr (Debian e2fsprogs) and a file system with inode flags")
        return
    try:
        os.setxattr(probe, "trusted.origin", b"t")
        trusted = True
    except OSError:
        trusted = False
        print(f"SKIP {case.name} (trusted attributes): the file system or the container refuses them")
    os.unlink(probe)
    keb_file(os.path.join(f, "a.keb"))
    o = os.path.join(f, "o.keb")
    user_file(o, b"the user's older o.keb\n")
    subprocess.run(["chattr", "+dA", o], check=True)
    if trusted:
        os.setxattr(o, "trusted.origin", b"station 7")
    flags = lsattr(o)
    rc, out, err = run(f, ["read a.keb", "write o.keb"], as_user=False)
    case.check(rc == 0 and "ERROR" not in out, f"status {rc}:\n{out}\n{err[-2000:]}")
    case.check(open(o, "rb").read() != b"the user's older o.keb\n", "o.keb was not replaced")
    case.check(lsattr(o) == flags, f"o.keb's flags {flags} -> {lsattr(o)}")
    if trusted:
        case.check(o_xattrs(o).get("trusted.origin") == b"station 7", "o.keb's trusted attribute was lost")
    t = os.path.join(f, "t.tr")
    user_file(t, b"yesterday's transcript\n")
    subprocess.run(["chattr", "+a", t], check=True)
    try:
        before = state(f)
        rc, out, err = run(f, ["transcript create file t.tr", "message 'today'"], as_user=False)
        case.check(rc == 0 and len(re.findall(r"ERROR +101: Cannot open file: t\.tr \(Operation not permitted\)",
                                               out)) == 1 and "115" not in out,
                   f"an append-only transcript not refused at once:\n{out}")
        case.kept(before, changed={r for r in state(f) if r.startswith(".state")})
    finally:
        subprocess.run(["chattr", "-a", t])


CASES = [
    ("a read-only file is refused by every writer", read_only_targets),
    ("a folder the user may not write", folder_not_writable),
    ("a FIFO without a reader", fifo_without_reader),
    ("a FIFO with a reader", fifo_with_reader),
    ("/dev/stdout into the user's log", dev_stdout_into_log),
    ("/dev/stdout into a pipe", dev_stdout_into_pipe),
    ("a size limit with the default SIGXFSZ", size_limit_default_signal),
    ("owner and set-id bits of a replaced file", owner_and_setid),
    ("a failed write reported once", messages_once),
    ("SIGXFSZ at its default in a shell line", shell_child_signals),
    ("ACL and attributes of a replaced file", acl_and_attributes),
    ("another user's file in a sticky folder", sticky_folder),
    ("sets on a file system that cannot swap", sets_without_swap),
    ("a transcript at SIGHUP and SIGTERM", transcript_at_signals),
    ("quoted names holding a blank", names_with_a_blank),
    ("a KGF frame on a full file system", kgf_on_a_full_file_system),
    ("a temporary its folder keeps", temporary_left),
]

# Run on their own (the argument "endings"), beside the cases above.
ENDING_CASES = [
    ("a transcript and a frame begun before CD", begun_before_cd),
    ("a transcript and a frame in a folder renamed", renamed_while_working),
    ("every signal that ends the program", every_ending_signal),
    ("every transcript at every ending signal", transcripts_kept_at_signals),
    ("a signal as a temporary is made", ended_as_a_temporary_is_made),
    ("a set ended between its files", set_ended_between_files),
    ("two transcripts at QUIT", two_transcripts_at_quit),
    ("READ of a FIFO", fifo_to_read),
    ("DATAGEN then WRITE APPEND", datagen_then_write),
    ("the tau-p tool's putback message", taup_putback_message),
    ("inode flags and trusted attributes", flags_and_trusted),
]


def main():
    cases = ENDING_CASES if sys.argv[7:8] == ["endings"] else CASES
    if len(sys.argv) > 8:
        cases = [c for c in cases if re.search(sys.argv[8], c[0])]
    work = tempfile.mkdtemp(prefix="kebwritefs.")
    os.chmod(work, 0o755)
    failed = 0
    try:
        for name, body in cases:
            case = Case(work, name)
            try:
                body(case)
            except subprocess.TimeoutExpired:
                case.failures.append("the program did not end")
            for what in case.failures:
                print(f"FAIL {name}: {what}")
            failed += bool(case.failures)
    finally:
        for here, dirs, _ in os.walk(work):
            for d in dirs:
                os.chmod(os.path.join(here, d), 0o755)
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(cases) - failed} of {len(cases)} cases pass")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
