#!/usr/bin/env python3
"""Every command of the command tables given bad values for each option it
parses (and for the values it takes without a keyword): 0, -1, 1e30,
-1e30, 1e-30, nan, inf, a missing value, an unknown word, a reversed pair.
Each case is one run of the program from a start state of files in memory
(raw counts at one rate and at two, spectra as FFT leaves them, unevenly
spaced files, and a spectrum or an unevenly spaced file beside a time
series):

  - a refused line (KEBERROR TRUE after it) leaves every file in memory as
    it was (header and samples, written out after the line), and the next
    run of the command without options, the REPORT of the settings and the
    files after them are as in a run that never saw the line;
  - an accepted line never turns finite samples into NaN, infinities or all
    zeros without a numbered message.

The commands of the spectral-estimation sub-process run inside SPE, on
its one file, from three states (no correlation yet, a correlation, a
spectrum), each case in a folder of its own: a refused line leaves every
file the case writes there (memory after it all, the correlation and
spectrum WRITECOR and WRITESPE write, the KGF frames of the plots) and
what the next bare command, a probe of every setting of the sub-process
and REPORT print as in a run without the line; an accepted one leaves no
NaN, infinity or all-zero correlation, spectrum or memory without a
numbered message.

The option words of a command are those its routine parses (read from the
code as command.help_options reads them). Cases known to fail are listed
in EXPECTED, each with its reason, and are not run.

With `held`, the lines begin as the command's help page says a line may
and end in one bad value, from the defaults, from every setting of the
command set first, from memory read from CSS tables and changed since,
with a stack summed and inside SPE; a refused one leaves every file of
its case's folder (frames, tables, memory) and what the next bare command
and REPORT print as a run without the line (see HELD_TAILS below). The
commands that may reconcile memory with the workset are also given, from
CSS memory changed since, each mode word with an input not there or that
does not open, and run from states where an accepted READ MORE left a
mode in force (see RECONCILERS below).

Each case has its own time limit: a hang loses that case only.

    check_option_refusals.py KEB KEBAUX SRC PART PARTS [held]
"""
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import select
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "sessions"))
import check_help_options as cho  # noqa: E402
import kebfixture  # noqa: E402

KEB, AUX, SRC = (os.path.abspath(a) for a in sys.argv[1:4])
PART, PARTS = (int(sys.argv[4]), int(sys.argv[5])) if len(sys.argv) > 5 else (0, 1)
# "held": the lines that begin validly, from the states users are in (below).
HELD = sys.argv[6:7] == ["held"]

BAD = ["0", "-1", "1e30", "-1e30", "1e-30", "nan", "inf", "zzq", ""]
PAIRS = ["2 1", "b 2 b 1"]
# Values tried without a keyword only (after one they add little).
KEYED_SKIP = {"1e-30", "b 2 b 1"}
# The values tried again in the states not in FULL (two rates, spectra, uneven files).
MIXED = ["0", "1e30", "nan", "zzq"]

# Commands not run here, each with why.
SKIP = {
    "QUIT": "ends the program", "QUITSUB": "leaves the sub-process the case runs in",
    "QUITSPE": "leaves the sub-process the case runs in", "QUITSSS": "leaves the sub-process",
    "SPE": "enters the sub-process the case of its commands runs in",
    "SSS": "enters the sub-process the case of its commands runs in",
    "SYSTEMCOMMAND": "runs its words as a shell line", "PAUSE": "waits for the terminal",
    "INITIALIZE": "resets every setting by design", "MACRO": "runs a macro file of the name given",
    "INSTALLMACRO": "installs a macro file", "LOAD": "loads a shared library of the name given",
    "TRANSCRIPT": "writes a transcript of the name given", "READDB": "needs a database server",
    "MAT": "starts an engine", "MATLAB": "starts an engine", "HELP": "prints pages",
    "NEWS": "prints pages", "SETMACRO": "sets the macro search path",
    "EVALUATE": "an expression calculator whose values are its words",
    "SETBB": "a variable store whose values are its words", "GETBB": "prints variables",
    "UNSETBB": "a variable store", "READBBF": "reads a variable file", "WRITEBBF": "writes one",
    "IF": "control flow", "ELSEIF": "control flow", "ELSE": "control flow", "ENDIF": "control flow",
    "DO": "control flow", "ENDDO": "control flow", "WHILE": "control flow", "BREAK": "control flow",
    "MESSAGE": "prints its words", "ECHO": "echoes", "SYNTAX": "prints pages", "REPORT": "the probe",
    "PROMPT": "the prompt the runs are read by", "PRODUCTION": "ends the program at an error",
    "TRACE": "prints variables", "COMCOR": "the correction dialogue",
    "PLOTPK": "cursor", "PLOTC": "cursor", "PLOTPM": "cursor", "PLOTRECORDSECTION": "cursor",
    "PRS": "cursor", "CODA": "interactive window review", "BBFK": "heavy array analysis",
    "GMTMAP": "runs GMT", "SETDEVICE": "device", "BEGINDEVICES": "device", "ENDDEVICES": "device",
    "BEGINFRAME": "device", "ENDFRAME": "device", "BEGINWINDOW": "device", "WINDOW": "device",
    "ERASE": "device", "SGF": "device", "PRINT": "printer", "DATE": "the clock",
}

# (command, option) -> why its values are not tried.
SKIPOPTIONS = {
    ("PLOTCOR", "PRINT"): "sends the frame drawn to the print spooler",
}

# (command, option, value) -> why the case is not run.
EXPECTED = {
    ("MUL", "", "0"): "multiplying by 0 asks for zeros",
    ("QUANTIZE", "LEVEL", "1e30"): "a step far beyond the samples rounds each to a mantissa of 0, as HELP says",
}

# The files of each start state: (name, DELTA, kind). A time series is of
# raw counts; a spectrum is as FFT leaves one of it (two components of a
# power of two, amplitude and phase or real and imaginary); an unevenly
# spaced file has its times as its second component.
FIELDS = {
    "same": [("a.keb", 0.01, "time"), ("b.keb", 0.01, "time")],
    "mixed": [("a.keb", 0.01, "time"), ("b.keb", 0.05, "time")],
    "spectra": [("a.keb", 0.01, "amph"), ("b.keb", 0.01, "rlim")],
    "uneven": [("a.keb", 0.01, "uneven"), ("b.keb", 0.05, "uneven")],
    "spectrum+time": [("a.keb", 0.01, "time"), ("b.keb", 0.01, "amph")],
    "uneven+time": [("a.keb", 0.01, "time"), ("b.keb", 0.01, "uneven")],
}
# The states tried with every value; the others with MIXED only.
FULL = ("same",)
NPTS = 300
REPORT = "report cut mtw xlim ylim fileid picks title xlabel ylabel color line symbol width gtext"


def kindfields(kind, delta, npts, k):
    """The header fields and components of a file of the kind."""
    counts = [8.0e6 + 1000.0 * ((i * 37 + k * 11) % 23) - 50.0 * (i % 7) for i in range(npts)]
    if kind == "time":
        return ["NPTS=%d" % npts, "DELTA=%g" % delta, "B=0"], counts, None
    if kind == "uneven":
        # Steps of 0.2 to 1.8 DELTA, rising.
        times = [delta * (i + 0.2 * ((i * 7) % 5)) for i in range(npts)]
        return ["NPTS=%d" % npts, "DELTA=%g" % delta, "LEVEN=0"], counts, times
    # The two-sided spectrum of a series of npts samples at DELTA delta:
    # sample n - j mirrors sample j, its phase (or imaginary part) negated.
    n = 1
    while n < npts:
        n *= 2
    half = n // 2
    amp = [counts[j % npts] * (1.0 + j % 3) for j in range(half + 1)]
    phase = [0.0 if j in (0, half) else 0.4 * ((j * 13) % 15 - 7) for j in range(half + 1)]
    first = amp + [amp[n - j] for j in range(half + 1, n)]
    second = phase + [-phase[n - j] for j in range(half + 1, n)]
    if kind == "rlim":
        first, second = ([a * math.cos(p) for a, p in zip(first, second)],
                         [a * math.sin(p) for a, p in zip(first, second)])
    df = 1.0 / (n * delta)
    return (["NPTS=%d" % n, "IFTYPE=%d" % (3 if kind == "amph" else 2), "DELTA=%.9g" % df, "B=0",
             "E=%.9g" % (half * df), "NSNPTS=%d" % npts, "SB=0", "SDELTA=%g" % delta], first, second)


def makefiles(folder, rates, npts=NPTS):
    """The files of the start state, in the folder and a copy of them in
    folder/keep (a case may write over the files it read)."""
    os.makedirs(os.path.join(folder, "keep"), exist_ok=True)
    # What the cases write goes apart, so that a list of "*" is the same in every case.
    os.makedirs(os.path.join(folder, "out", "kept"), exist_ok=True)
    for k, (name, delta, kind) in enumerate(rates):
        fields, first, second = kindfields(kind, delta, npts, k)
        kebfixture.write(os.path.join(folder, "keep", name),
                         fields + ["O=1", "DIST=100",
                          "EVDP=10", "STLA=10", "STLO=20", "EVLA=11", "EVLO=21", "T0=1.5",
                          "NZYEAR=2020", "NZJDAY=100", "NZHOUR=1", "NZMIN=2", "NZSEC=3", "NZMSEC=4",
                          "KSTNM=STA%d" % k, "KCMPNM=BHZ", "DATA=" + ",".join("%.9g" % v for v in first)]
                         + (["DATA2=" + ",".join("%.9g" % v for v in second)] if second else []))
        shutil.copyfile(os.path.join(folder, "keep", name), os.path.join(folder, name))


def tablenames():
    """(table, module, index) -> the names of the command in its table, in
    the table's order."""
    out = {}
    for table in ("clstd", "clspe", "clsss"):
        with open(os.path.join(AUX, table), encoding="utf-8") as fh:
            for line in fh:
                f = line.split()
                if len(f) == 2:
                    m, i = f[0].split(".")
                    out.setdefault((table, int(m), int(i)), []).append(f[1].upper())
    return out


def commands():
    """(table, name, (module, index)) of every command, its longest name."""
    best = {key: max(names, key=len) for key, names in tablenames().items()}
    out = []
    # Those of SPE last.
    for (table, m, i), name in sorted(best.items(), key=lambda c: (c[0][0] == "clspe", c[0])):
        if table != "clstd" and m in (1, 3, 15, 4, 5):
            continue  # the main table's commands are run from the main prompt
        out.append((table, name, (m, i)))
    return out


def optionwords(keys):
    functions = cho.index_functions(SRC)
    branches = cho.dispatch_table(SRC, functions)
    tables = cho.Tables(SRC)
    words = {}
    for key, parts in branches.items():
        if key not in keys:
            continue
        texts = []
        for bpath, btext in parts:
            texts += cho.reach(bpath, btext, functions)
        # The option keywords (the words of its lists, ON, OFF and the
        # like, are values, tried as the unknown word is).
        keywords, _ = cho.code_words(texts, tables)
        words[key] = sorted(keywords)
    return words


def cases(name, words, values):
    out = []
    for value in values:
        out.append(("", value))
    for word in words:
        if not re.fullmatch(r"[A-Z][A-Z0-9]*", word) or (name, word) in SKIPOPTIONS:
            continue
        for value in values:
            if value not in KEYED_SKIP:
                out.append((word, value))
    return out


# A case takes about half a second in the sanitizer build: one that has
# given no sign of its end for this long, on a machine loaded several times
# over, hangs, and only it is lost.
CASELIMIT = float(os.environ.get("KEB_REFUSAL_CASE_SECONDS", "90"))


def run(folder, scripts, ends):
    """Runs the cases' lines in one program, each case's lines given when
    the one before has printed its end mark (ends[i], compared without
    case); what it printed. A case that does not end within CASELIMIT
    seconds stops the run, and the run stops at a crash: the cases after
    it are left unfinished."""
    p = subprocess.Popen([KEB], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         cwd=folder, env=dict(os.environ, KEBAUX=AUX, DISPLAY="", HOME=folder))
    said = bytearray()
    try:
        for lines, end in zip(scripts, ends):
            end = end.lower().encode()
            seen = len(said)
            try:
                p.stdin.write(("\n".join(lines) + "\n").encode())
                p.stdin.flush()
            except (BrokenPipeError, OSError):
                break
            deadline = time.monotonic() + CASELIMIT
            while end not in bytes(said[max(0, seen - len(end)):]).lower():
                left = deadline - time.monotonic()
                ready = select.select([p.stdout], [], [], max(0.0, left))[0] if left > 0 else []
                if not ready:
                    raise TimeoutError
                got = os.read(p.stdout.fileno(), 65536)
                if not got:
                    raise EOFError
                said += got
        p.stdin.write(b"quit\n")
        p.stdin.close()
        p.wait(timeout=CASELIMIT)
    except (TimeoutError, EOFError, BrokenPipeError, OSError, subprocess.TimeoutExpired):
        pass
    finally:
        if p.poll() is None:
            p.kill()
        p.wait()
        rest = p.stdout.read()
        if rest:
            said += rest
        p.stdout.close()
    return said.decode("utf-8", "replace")


def memory(folder, prefix, count, where="out"):
    files = []
    for k in range(count):
        path = os.path.join(folder, where, "%s%d.keb" % (prefix, k))
        if not os.path.exists(path):
            files.append(None)
            continue
        with open(path, "rb") as fh:
            data = fh.read()
        os.remove(path)
        files.append(data)
    return files


def samples(data, every=False):
    """The first component's samples; every component's with `every`."""
    h = kebfixture.unpack(data)
    body = data[632:]
    n = len(body) // 4 if every else min(int(h["NPTS"]), len(body) // 4)
    return struct.unpack(">%df" % n, body[:4 * n])


def finite(values):
    return all(x == x and abs(x) != float("inf") for x in values)


def spoiled(before, after):
    """True when finite samples (of every component: the second of a
    spectrum or of an unevenly spaced file too) became NaN or infinite, or
    a first component not all zero became all zero."""
    if before is None or after is None:
        return False
    a, b = samples(before), samples(after)
    if not a or not finite(samples(before, True)) or all(x == 0 for x in a):
        return False
    return not finite(samples(after, True)) or (len(b) > 0 and all(x == 0 for x in b))


NUMBERED = re.compile(r"\b(ERROR|WARNING)\s+\d+")


def mark(case, part):
    return "MARKX%dX%dXEND" % (case, part)


def batch(table, name, lines, ratesname):
    """Runs every line of `lines` (None: none, the baseline) as a case of
    its own after INITIALIZE and a fresh read, in runs of the program that
    take the cases in turn (a run that stops short, by a crash or a hang,
    leaves its case unfinished and the next run goes on after it). For
    each: (what the line printed, memory after it, what the next bare
    command and REPORT printed, memory after them, memory after the line
    written as KEB files), or None when its run did not finish it."""
    rates = FIELDS[ratesname]
    count = len(rates)
    names = " ".join(r[0] for r in rates)
    enter = ["sss"] if table == "clsss" else []
    leave = ["quitsss"] if table == "clsss" else []
    out = [None] * len(lines)
    first = 0
    # The files are read where they are kept; when a case wrote over them,
    # the cases are run again each from a fresh copy.
    fresh = False
    while first < len(lines):
        folder = tempfile.mkdtemp(prefix="kebref")
        try:
            makefiles(folder, rates)
            scripts, ends = [], []
            for case in range(first, len(lines)):
                line = lines[case]
                script = ["init"]
                if fresh:
                    script.append("cp -f " + " ".join("keep/" + r[0] for r in rates) + " .")
                script += ["read " + names] + enter + ["message '%s'" % mark(case, 0)]
                if line is not None:
                    script.append(line)
                script += ["message 'keberror = %KEBERROR%'", "message '%s'" % mark(case, 1)] + leave
                script.append("write " + " ".join("out/c%dm%d.keb" % (case, k) for k in range(count)))
                # The line may have chosen another form or folder for WRITE (as
                # WRITEVDF does): what it left is judged from KEB files too.
                script.append("write keb dir off " + " ".join("out/c%dk%d.keb" % (case, k)
                                                              for k in range(count)))
                # A bare WRITECSS or WRITEVDF after them takes WRITE's names and may
                # write over them: memory is kept under names no command is given.
                script.append("cp " + " ".join("out/c%d%s%d.keb" % (case, x, k) for x in "mk" for k in range(count))
                              + " " + "out/kept")
                script += enter + ["message '%s'" % mark(case, 2), name, "message '%s'" % mark(case, 3)] + leave
                script += [REPORT, "write " + " ".join("out/c%dn%d.keb" % (case, k) for k in range(count))]
                script.append("message '%s'" % mark(case, 4))
                scripts.append(script)
                ends.append(mark(case, 4))
            text = run(folder, scripts, ends)
            if not fresh and any(open(os.path.join(folder, r[0]), "rb").read()
                                 != open(os.path.join(folder, "keep", r[0]), "rb").read() for r in rates):
                fresh = True
                continue
            done = first
            for case in range(first, len(lines)):
                cuts = [text.find(mark(case, j)) for j in range(5)]
                if min(cuts) < 0:
                    break
                said = text[cuts[0]:cuts[1]]
                after = re.sub(r"MARKX\d+X\d+XEND", "MARK", text[cuts[2] + len(mark(case, 2)):cuts[4]])
                after = ENGINESTART.sub("", after)
                kept = os.path.join("out", "kept")
                out[case] = (said, memory(folder, "c%dm" % case, count, kept), after,
                             memory(folder, "c%dn" % case, count), memory(folder, "c%dk" % case, count, kept))
                done = case + 1
            first = done + 1 if done < len(lines) else done  # past the case its run did not finish
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return out


def judge(name, result, base):
    if result is None:
        return "the run did not finish (a hang or a crash)"
    said, m, after, n, keb = result
    _, base_m, base_after, base_n, base_keb = base
    if "keberror = TRUE" in said:
        faults = []
        for k in range(len(m)):
            if m[k] != base_m[k]:
                faults.append("refused, file %d changed" % (k + 1))
        if n != base_n:
            faults.append("refused, memory after the next bare %s differs" % name)
        if after != base_after:
            faults.append("refused, the next bare %s or REPORT differs" % name)
            if os.environ.get("KEB_REFUSAL_SHOW"):
                import difflib
                faults.append("\n".join(difflib.unified_diff(base_after.split("\n"), after.split("\n"), lineterm="")))
        return "; ".join(faults)
    if not NUMBERED.search(said):
        for k in range(len(m)):
            if spoiled(base_keb[k], keb[k]):
                return "accepted, file %d NaN, infinite or zeros without a message" % (k + 1)
    return ""


# The spectral-estimation sub-process takes one file; its commands run
# inside it, from a state before a correlation, after one and after a
# spectrum. The prompt inside has no MESSAGE: HELP of a word that has no
# page prints the word, and marks the cases there.
SPEFILE = "a.keb"
SPENPTS = 3000
SPESTATES = {"file": [], "cor": ["cor"], "spectrum": ["cor", "pds"]}
# What a case runs after the line and the bare command: each setting of the
# sub-process shows in a file it writes or a frame it draws.
SPEPROBE = ["cor", "writecor pc.keb", "plotcor", "plotpe", "pds", "writespe ps.keb", "plotspe",
            "mem", "writespe ms.keb", "mlm", "writespe ls.keb", "plotspe",
            "cor prewhiten on", "writecor wc.keb", "plotcor"]


def spemark(case, part):
    return "markx%dx%dxend" % (case, part)


def folderfiles(folder):
    """Every file a case left in its folder: name -> bytes."""
    out = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as fh:
            out[name] = fh.read()
    return out


def spebatch(name, lines, setup):
    """Runs every line of `lines` (None: the baseline) as a case of its own
    inside SPE, entered on the one file read after INITIALIZE, each in a
    folder of its own that it changes to (what it writes, its frames and
    its memory written there have the same names in every case). For each:
    (what the line printed, what the bare command printed, what the probe,
    the leaving and REPORT printed, the files of its folder), or None when
    its run did not finish it."""
    out = [None] * len(lines)
    first = 0
    quit = name == "QUITSPE"
    while first < len(lines):
        top = tempfile.mkdtemp(prefix="kebspe")
        try:
            makefiles(top, [(SPEFILE, 0.01, "time")], SPENPTS)
            scripts, ends = [], []
            for case in range(first, len(lines)):
                line = lines[case]
                os.mkdir(os.path.join(top, "c%d" % case))
                script = ["init", "read " + SPEFILE, "cd c%d" % case,
                           "kgf prefix f number 1 directory current", "begindevices kgf", "spe"] + setup
                script.append("help " + spemark(case, 0))
                if line is not None:
                    script.append(line)
                # KEBERROR is the line's; a HELP without a page leaves it.
                script += ["help keberror%KEBERROR%", "help " + spemark(case, 1)]
                if name not in ("WRITECOR", "WRITESPE", "QUITSPE"):
                    # What the line left to write.
                    script += ["writecor c1.keb", "writespe s1.keb"]
                script += ["help " + spemark(case, 2), name, "help " + spemark(case, 3)]
                if not quit:
                    script += SPEPROBE + ["help " + spemark(case, 4), "quitspe"]
                else:
                    script += ["help " + spemark(case, 4)]
                script += ["write m.keb", REPORT, "enddevices kgf", "cd ..", "message '%s'" % spemark(case, 5)]
                scripts.append(script)
                ends.append(spemark(case, 5))
            text = run(top, scripts, ends)
            low = text.lower()
            done = first
            for case in range(first, len(lines)):
                cuts = [low.find(spemark(case, j)) for j in range(6)]
                if min(cuts) < 0:
                    break
                mark = len(spemark(case, 0))
                said = text[cuts[0] + mark:cuts[1]]
                bare = text[cuts[2] + mark:cuts[3]]
                after = text[cuts[3] + mark:cuts[5]]
                after = re.sub(r"(?i)markx\d+x\d+xend", "MARK", after)
                out[case] = (said, bare, after, folderfiles(os.path.join(top, "c%d" % case)))
                done = case + 1
            with open(os.path.join(top, SPEFILE), "rb") as fh, open(os.path.join(top, "keep", SPEFILE), "rb") as kh:
                if fh.read() != kh.read():
                    raise RuntimeError("a case of %s wrote over the file it read" % name)
            first = done + 1 if done < len(lines) else done
        finally:
            shutil.rmtree(top, ignore_errors=True)
    return out


def spoiledfile(data):
    """True when a KEB file's samples are not all finite or all zero; None
    when the file is no KEB file."""
    try:
        x = samples(data)
    except (struct.error, KeyError, ValueError):
        return None
    return bool(x) and (any(v != v or abs(v) == float("inf") for v in x) or all(v == 0 for v in x))


def refusedfaults(name, probe, case, base):
    """What a refused line changed: (the next bare command's print, the
    probe's print, the folder's files) of its case against the baseline's."""
    (bare, after, files), (base_bare, base_after, base_files) = case, base
    faults = []
    if bare != base_bare:
        faults.append("refused, the next bare %s differs" % name)
    if after != base_after:
        faults.append("refused, what %s printed differs" % probe)
        if os.environ.get("KEB_REFUSAL_SHOW"):
            import difflib
            faults.append("\n".join(difflib.unified_diff(base_after.split("\n"), after.split("\n"), lineterm="")))
    for f in sorted(set(files) | set(base_files)):
        if files.get(f) != base_files.get(f):
            faults.append("refused, %s %s" % (f, "differs" if f in files and f in base_files
                                              else "written" if f in files else "not written"))
    return "; ".join(faults)


def spejudge(name, result, base):
    if result is None:
        return "the run did not finish (a hang or a crash)"
    said, bare, _, files = result
    base_files = base[3]
    if "keberrortrue" in said.lower():
        return refusedfaults(name, "the probe, the leaving or REPORT", result[1:], base[1:])
    if NUMBERED.search(said) or NUMBERED.search(bare):
        return ""
    # What the line left (c1, s1), what it wrote and memory after it all.
    for f in sorted(files):
        if f.endswith(".kgf") or f in ("pc.keb", "ps.keb", "ms.keb", "ls.keb", "wc.keb"):
            continue
        if spoiledfile(files[f]) and not spoiledfile(base_files.get(f, b"")):
            return "accepted, %s NaN, infinite or zeros without a message" % f
    return ""


def wanted(state):
    """Whether the start state is run (KEB_REFUSAL_STATES, a list of them, runs only those)."""
    only = os.environ.get("KEB_REFUSAL_STATES")
    return not only or state in only.split(",")


def onespe(name, key, words):
    faults = []
    total = 0
    for state, setup in SPESTATES.items():
        if not wanted(state):
            continue
        todo = cases(name, words.get(key, []), BAD + PAIRS)
        todo = [c for c in todo if (name,) + c not in EXPECTED and (name, state) + c not in EXPECTED]
        total += len(todo)
        lines = [None] + [" ".join(x for x in (name, word, value) if x) for word, value in todo]
        results = spebatch(name, lines, setup)
        base = results[0]
        if base is None:
            faults.append("clspe: %s (%s): the baseline run did not finish" % (name, state))
            continue
        for (word, value), result in zip(todo, results[1:]):
            fault = spejudge(name, result, base)
            if fault:
                faults.append("clspe: %s %s %s (after %s): %s" % (name, word, value, state, fault))
    for f in faults:
        print(f, flush=True)
    return faults, total


def onecommand(table, name, key, words, only=None):
    """The cases of a command from each set of files (`only`: from that
    set alone)."""
    if table == "clspe":
        return onespe(name, key, words)
    faults = []
    total = 0
    for ratesname in FIELDS:
        if not wanted(ratesname) or only not in (None, ratesname):
            continue
        todo = cases(name, words.get(key, []), BAD + PAIRS if ratesname in FULL else MIXED)
        todo = [c for c in todo if (name,) + c not in EXPECTED]
        total += len(todo)
        lines = [None] + [" ".join(x for x in (name, word, value) if x) for word, value in todo]
        results = batch(table, name, lines, ratesname)
        base = results[0]
        if base is None:
            faults.append("%s: %s (%s files): the baseline run did not finish" % (table, name, ratesname))
            continue
        if None in base[1] or None in base[4]:
            faults.append("%s: %s (%s files): memory was not kept in the baseline run" % (table, name, ratesname))
            continue
        for (word, value), result in zip(todo, results[1:]):
            fault = judge(name, result, base)
            tag = (name, word, value)
            if fault:
                faults.append("%s: %s %s %s (%s files): %s" % (table, name, word, value, ratesname, fault))
    for f in faults:
        print(f, flush=True)
    return faults, total


# Lines that begin as the command's help page says a line may (a valid start,
# one option group with its values) and end in one bad value, from states
# users are in: the defaults, every setting of the command first set to
# another value, memory read from CSS tables and changed since, a stack
# summed with travel-time curves loaded, and inside SPE. Each case runs in a
# folder of its own with the KGF device on: a refused line leaves every file
# of the folder (memory written after the line and after the probe, the
# frames of a plot and a contour drawn after it, the tables WRITECSS
# writes), the next bare command and REPORT as a run without the line.
HELD_TAILS = ["zzq"]
# After the words a command needs; from CSS memory, the unknown word only.
HELD_KEYED = ["nan", "zzq"]
# Placeholders of the help pages' SYNTAX and what is typed for them, at the
# line tried and at the start that sets every setting first.
INTEGERS = {"n", "number", "nx", "ny", "points", "m", "size", "lines", "marker", "step"}
FILES = {"file", "files", "filename", "filelist", "wfdisclist", "names", "xfile", "yfile", "mfile",
         "input", "f1", "f2", "f3", "f4"}
WORDS = {"ref": ("B", "E"), "reference": ("B", "E"), "field": ("DIST", "GCARC"),
         "colour": ("RED", "BLUE"), "dir": ("sub", "sub2"), "directory": ("sub", "sub2"),
         "window": ("B 0.3 B 1.3", "B 0.6 B 2.6")}
NUMERIC = INTEGERS | {"v", "v1", "v2", "v10", "low", "high", "t", "t1", "t2", "offset", "value", "km", "s",
                      "d", "d1", "d2", "start", "end", "scale", "seconds", "angle", "elevation", "lat",
                      "lon", "min", "max", "x", "y", "c", "cc", "delta", "deg", "length", "ratio",
                      "velocity", "w", "h", "north", "east", "upper", "ms", "first", "last", "second",
                      "third", "begin", "g1", "g8", "l"}


def helppages():
    """Command name -> the text of its help page (by the page's title)."""
    out = {}
    folder = os.path.join(AUX, "help")
    for page in os.listdir(folder):
        if page != page.lower():
            continue
        with open(os.path.join(folder, page), encoding="utf-8") as fh:
            text = fh.read()
        out.setdefault(text.split("\n", 1)[0].strip().upper(), text)
    return out


def syntaxforms(text, names):
    """The forms of a page's SYNTAX, each the text after the command's name."""
    forms = []
    for line in cho.sections(text).get("SYNTAX", []):
        words = line.split()
        if not words:
            continue
        if words[0] in names:
            forms.append(" ".join(words[1:]))
        elif forms:
            forms[-1] += " " + " ".join(words)
    return forms


def parseform(text):
    """A form as a sequence of items: a word ("A|b" for its choices) or
    ("[", [alternative, ...]) for an optional group, each alternative a
    sequence."""
    tokens = re.findall(r"\[|\]|\s\|\s|[^\s\[\]]+", " " + text.replace("[", " [ ").replace("]", " ] ") + " ")

    def seq(i):
        alts, cur = [], []
        while i < len(tokens):
            t = tokens[i]
            if t == "[":
                inner, i = seq(i + 1)
                cur.append(("[", inner))
                continue
            if t == "]":
                alts.append(cur)
                return alts, i + 1
            if t.strip() == "|":
                alts.append(cur)
                cur = []
            elif t != "...":
                cur.append(t)
            i += 1
        alts.append(cur)
        return alts, i

    alts, _ = seq(0)
    return [item for a in alts for item in a]


def fill(token, k, setup, filename):
    """What is typed for a word of SYNTAX, the k-th choice of its
    alternatives; the number of values it takes."""
    choices = token.split("|")
    word = choices[k % len(choices)]
    if word.isupper() or not word.isalpha() and word.upper() == word:
        return word, 0
    base = word.lower()
    if base in FILES:
        return filename, 0
    if base in WORDS:
        return WORDS[base][1 if setup else 0], 0
    if base in INTEGERS:
        return ("3" if setup else "7"), 1
    if base in NUMERIC:
        return ("0.6" if setup else "0.3"), 1
    return ("xyz" if setup else "abc"), 0


def typed(items, k, setup, filename):
    """The words typed for a sequence of items, the k-th choice of each;
    numbers rise along the sequence."""
    out, count = [], 0
    for item in items:
        if isinstance(item, tuple):
            alts = item[1]
            out += typed(alts[k % len(alts)], k, setup, filename).split()
            continue
        word, number = fill(item, k, setup, filename)
        if number:
            value = float(word) + count
            word = "%g" % value
            count += 1
        out.append(word)
    return " ".join(out)


def starts(name, pages, names, setup=False, filename="b.keb"):
    """Valid starts of the command's lines: for each form of its SYNTAX,
    the words it needs, alone and with each optional group in turn, every
    choice of the group's words tried."""
    text = pages.get(name)
    if text is None:
        for other in names:
            text = pages.get(other)
            if text:
                break
    if text is None:
        return [""]
    out = []
    for form in syntaxforms(text, names | {name}):
        items = parseform(form)
        groups = [i for i, item in enumerate(items) if isinstance(item, tuple)]
        needed = [item for item in items if not isinstance(item, tuple)]
        width = max([len(t.split("|")) for t in needed] + [1])
        for k in range(width):
            out.append(typed(needed, k, setup, filename))
        for g in groups:
            alts = items[g][1]
            # Every choice of the group: the alternatives, and the choices of their words.
            width = max(len(alts), max((len(t.split("|")) for a in alts for t in a if not isinstance(t, tuple)),
                                       default=1))
            for k in range(min(width, 8)):
                chosen = items[:g] + [("[", [alts[k % len(alts)]])] + items[g + 1:]
                out.append(typed([item for i, item in enumerate(chosen) if i == g or not isinstance(item, tuple)],
                                 k, setup, filename))
    seen = []
    for s in out:
        if s not in seen:
            seen.append(s)
    return seen or [""]


def needed(name, pages, names, filename):
    """The values every line of the command begins with (its first form's
    words outside the optional groups that are no keywords)."""
    text = pages.get(name) or next((pages[n] for n in names if n in pages), None)
    forms = syntaxforms(text, names | {name}) if text else []
    if not forms:
        return ""
    items = [item for item in parseform(forms[0]) if not isinstance(item, tuple)]
    return typed([t for t in items if not any(c.isupper() for c in t.split("|"))], 0, False, filename)


# Held lines not run, each with why.
HELD_EXPECTED = {
    "SUBF b.keb b.keb": "the second file less itself is zeros, as asked",
    "CD sub zzq": "the folders entered before the one that cannot be entered stay entered, as HELP says",
    "CD sub sub zzq": "the folders entered before the one that cannot be entered stay entered, as HELP says",
    "CD sub sub": "the folders entered before the one that cannot be entered stay entered, as HELP says",
}

# Refused lines still known to change something: (start state, line) ->
# what changes. They are run and judged as every other line; a finding on
# one of them is printed as known and does not fail the part, and a row
# whose line no longer changes anything is printed to be removed.
# Accepted, not refused: a division every 0.3 over the doubled counts is
# some 150,000 ticks, longer than a case's limit on a loaded machine.
UNFINISHED = "the next frame does not end within the case's limit"
KNOWN_OPEN = {
    ('css', 'YDIV INCREMENT 0.3'): UNFINISHED,
}


def heldlines(name, words, pages, names, state, filename="b.keb"):
    """The lines tried from a state: each valid start followed by a bad
    value (by a file name where it ends in one), alone where the state's
    memory was changed since it was read; after the words the command
    needs, each option keyword with a bad value."""
    lines = []
    for s in starts(name, pages, names, filename=filename):
        head = (name + " " + s).strip()
        tails = list(HELD_TAILS)
        if s and s.split()[-1] == filename:
            tails.append(filename)
        if s and state in ("css", "sss-css", "file", "cor", "spectrum"):
            lines.append(head)
        lines += [head + " " + t for t in tails]
    need = needed(name, pages, names, filename)
    # From the defaults, a keyword with a bad value first on the line is
    # the other cases' business.
    changed = state in ("css", "sss-css")
    heads = ([(name, ["zzq"])] if changed else []) + ([(name + " " + need, HELD_KEYED)] if need else [])
    if changed:
        lines += ["%s %s" % (name, v) for v in HELD_KEYED + PAIRS]
    for head, values in heads:
        for word in words:
            if re.fullmatch(r"[A-Z][A-Z0-9]*", word) and (name, word) not in SKIPOPTIONS:
                lines += ["%s %s %s" % (head, word, v) for v in values]
    if state in ("css", "sss-css"):
        lines += reconcilelines(name, state)
    out = []
    for line in lines:
        if line not in out and line != name and line not in HELD_EXPECTED:
            out.append(line)
    return out


def setuplines(name, pages, names, filename="b.keb"):
    """Lines that set every setting of the command to another value than
    the lines tried give it."""
    return [(name + " " + s).strip() for s in starts(name, pages, names, setup=True, filename=filename) if s]


# The commands that may reconcile memory with the workset (roll it back,
# recall it, empty it) before they find their error: from CSS memory with
# an uncommitted change, their refused lines must leave that change. The
# readers, each mode word with MORE and without, given an input that is
# not there or does not open; READDB (no server needed: every line is
# refused); CUTIM windows past the data or with a NaN offset; and from
# states where an accepted READ MORE left a mode in force, the same lines
# without a mode word. The inputs are taken in turn, not every one with
# every mode.
MODES = ["", "COMMIT", "ROLLBACK", "RECALLTRACE"]
READERS = {"READ": ["zzq", "sub"], "READHDR": ["zzq", "sub"], "READTABLE": ["zzq", "sub"],
           "READVDF": ["zzq", "sub"], "DATAGEN": ["zzq"], "READCSS": ["zzq", "../css/bad.wfdisc", "sub"],
           "READGSE": ["zzq", "sub"], "READSUDS": ["zzq", "sub"], "READDB": ["zzq", "STANAME ST1"]}
OTHERS = {"CUTIM": ["1000 2000", "B NAN E 5"], "SORT": ["ZZQ"], "MERGE": ["zzq"],
          "WRITECSS": ["sub/zzq/s"], "WRITEGSE": ["sub/zzq/s.msg"]}
RECONCILERS = set(READERS) | set(OTHERS)
# Memory from CSS tables changed since, after an accepted READ MORE with a
# mode word, which stays in force (only the commands above run from them).
MODESTATES = {"css-rollback": ["readcss ../css/base.wfdisc", "read more rollback a.keb", "mul 2"],
              "css-recall": ["readcss ../css/base.wfdisc", "read more recalltrace a.keb", "mul 2"]}
CSSSTATES = ("css", "sss-css") + tuple(MODESTATES)


def reconcilelines(name, state):
    """The lines of a command that may reconcile, from a CSS state: every
    mode word from plain CSS memory, none where a mode is in force."""
    modes = MODES if state == "css" else [""]
    out = []
    if name in READERS:
        inputs = READERS[name]
        k = 0
        for more in ("MORE", ""):
            for mode in modes:
                out.append(" ".join(w for w in (name, more, mode, inputs[k % len(inputs)]) if w))
                k += 1
    elif name in OTHERS:
        # SORT and MERGE take their mode word last, CUTIM first; WRITECSS
        # and WRITEGSE none (the mode in force only).
        for k, mode in enumerate(modes if name in ("CUTIM", "SORT", "MERGE") else [""]):
            value = OTHERS[name][k % len(OTHERS[name])]
            words = (name, mode, value) if name == "CUTIM" else (name, value, mode)
            out.append(" ".join(w for w in words if w))
    return out


# The start states of the main prompt's commands and of those of SSS: what
# the case runs after INITIALIZE in its folder (the KGF device on).
GRID = 12
HELDSTATES = {
    "clstd": {"default": ["read a.keb b.keb"], "set": ["read a.keb b.keb"],
              "css": ["readcss ../css/base.wfdisc", "mul 2"]},
    "clsss": {"stack": ["read a.keb b.keb a.keb", "sss", "traveltime depth 10 phase P S", "timewindow 0 2",
                        "sumstack"],
              "stack-set": ["read a.keb b.keb a.keb", "sss", "traveltime depth 10 phase P S",
                            "timewindow 0 2", "sumstack"],
              "sss-css": ["readcss ../css/base.wfdisc", "mul 2", "sss"]},
}
CSSDATE = re.compile(rb"\b(19|20)\d{6}\b")
# The computational engine, started by the first command of a program that
# needs it, runs until the program ends (INITIALIZE leaves it): only the
# first case that needs it, the baseline, says that it starts.
ENGINESTART = re.compile(r"Starting \S+ computational engine\.\.\. *\n")
# A GSE message's identifier numbers the messages the program has written,
# and the cases of a batch run in one program.
GSEID = re.compile(rb"^MSG_ID .*$", re.M)


def heldfolder(top, case):
    return os.path.join(top, "k%05dxq" % case)


def treefiles(folder):
    """Every file under the folder: relative name -> bytes (the load date of
    CSS tables and a GSE message's identifier masked)."""
    out = {}
    for root, _, names in os.walk(folder):
        for n in names:
            path = os.path.join(root, n)
            with open(path, "rb") as fh:
                data = fh.read()
            if not n.endswith(".keb") and not n.endswith(".kgf"):
                data = GSEID.sub(b"MSG_ID", CSSDATE.sub(b"LDDATE", data))
            out[os.path.relpath(path, folder)] = data
    return out


def heldbatch(table, name, lines, state, setup):
    """Runs each line (None: the baseline) as a case in a folder of its own
    from the state; for each: (what the line printed, what the bare
    command printed, what the probe printed, the files of the folder), or
    None when its run did not finish it."""
    out = [None] * len(lines)
    inside = table == "clsss"
    first = 0
    while first < len(lines):
        top = tempfile.mkdtemp(prefix="kebheld")
        try:
            makefiles(top, FIELDS["same"])
            kebfixture.write(os.path.join(top, "grid.keb"),
                             ["IFTYPE=51", "NXSIZE=%d" % GRID, "NYSIZE=%d" % GRID, "XMINIMUM=0", "YMINIMUM=0",
                              "XMAXIMUM=%d" % (GRID - 1), "YMAXIMUM=%d" % (GRID - 1), "KSTNM=GRID",
                              "DATA=" + ",".join("%g" % ((i % GRID - 5.5) ** 2 + (i // GRID - 5.5) ** 2)
                                                 for i in range(GRID * GRID))])
            os.mkdir(os.path.join(top, "css"))
            run(top, [["read a.keb b.keb", "writecss css/base", "message done"]], ["done"])
            # A table whose rows name sample files in no folder.
            with open(os.path.join(top, "css", "base.wfdisc"), "rb") as fh:
                rows = fh.read()
            with open(os.path.join(top, "css", "bad.wfdisc"), "wb") as fh:
                fh.write(rows.replace(b" css ", b" zzz "))
            scripts, ends = [], []
            for case in range(first, len(lines)):
                folder = heldfolder(top, case)
                os.makedirs(os.path.join(folder, "sub"))
                os.makedirs(os.path.join(folder, "sub2"))
                os.makedirs(os.path.join(folder, "kept"))
                for f in ("a.keb", "b.keb", "grid.keb"):
                    shutil.copyfile(os.path.join(top, f), os.path.join(folder, f))
                # Into the folder and out by full names: a line may change the working folder.
                script = ["init", "cd " + folder, "kgf prefix f number 1 directory current",
                          "begindevices kgf"] + {**HELDSTATES[table], **MODESTATES}[state] + setup
                script += ["message '%s'" % mark(case, 0)]
                if lines[case] is not None:
                    script.append(lines[case])
                script += ["message 'keberror = %KEBERROR%'", "message '%s'" % mark(case, 1)]
                if state in MODESTATES:
                    # Memory as it is after the line, whatever mode is in force.
                    script += ["commit", "writecss w"]
                elif state in CSSSTATES:
                    # What memory and the workset are after the line.
                    script += (["quitsss"] if inside else []) + ["writecss w"] + (["sss"] if inside else [])
                elif not inside:
                    # Kept apart: a bare WRITECSS or WRITEVDF takes WRITE's names.
                    script += ["write m0.keb m1.keb", "cp m0.keb m1.keb kept"]
                script += ["message '%s'" % mark(case, 2), name, "message '%s'" % mark(case, 3)]
                if inside:
                    script += ["liststack", "sumstack", "writestack s.keb", "quitsss"]
                script += [REPORT, "beginframe", "plot", "endframe", "write n0.keb n1.keb", "read grid.keb",
                           "contour", "enddevices kgf", "cd " + top, "message '%s'" % mark(case, 4)]
                scripts.append(script)
                ends.append(mark(case, 4))
            text = run(top, scripts, ends)
            done = first
            for case in range(first, len(lines)):
                cuts = [text.find(mark(case, j)) for j in range(5)]
                if min(cuts) < 0:
                    break
                said = text[cuts[0]:cuts[1]]
                bare = text[cuts[2] + len(mark(case, 2)):cuts[3]]
                after = text[cuts[3] + len(mark(case, 3)):cuts[4]]
                bare, after = (ENGINESTART.sub("", re.sub(r"k\d{5}xq", "CASE",
                                                          re.sub(r"MARKX\d+X\d+XEND", "MARK", t.replace(top, "TOP"))))
                               for t in (bare, after))
                out[case] = (said, bare, after, treefiles(heldfolder(top, case)))
                done = case + 1
            first = done + 1 if done < len(lines) else done
        finally:
            shutil.rmtree(top, ignore_errors=True)
    return out


def heldjudge(name, result, base):
    if result is None:
        return "the run did not finish (a hang or a crash)"
    said, files, base_files = result[0], result[3], base[3]
    if "keberror = TRUE" not in said:
        if NUMBERED.search(said):
            return ""
        for f in ("kept/m0.keb", "kept/m1.keb"):
            if f in files and spoiled(base_files.get(f), files[f]):
                return "accepted, %s NaN, infinite or zeros without a message" % f
        return ""
    return refusedfaults(name, "the probe and REPORT", result[1:], base[1:])


def reasons(name, pages, names):
    """A corner frequency at a whole multiple of the sampling rate is above
    the Nyquist frequency as 1e30 is: at DELTA 1, each option whose
    keyword begins CORNER given such values is refused with the number
    1e30 is refused with. The faults found."""
    lines = []
    for s in starts(name, pages, names):
        words = s.split()
        if not words or not words[0].startswith("CORNER"):
            continue
        count = sum(1 for w in words[1:] if re.fullmatch(r"[0-9.]+", w))
        far = "%s %s %s" % (name, words[0], " ".join("1e%d" % (30 - count + 1 + j) for j in range(count)))
        lines.append((far, ["%s %s %s" % (name, words[0], " ".join(str(k + j) for j in range(count)))
                            for k in (1, 2, 3)]))
    if not lines:
        return []
    top = tempfile.mkdtemp(prefix="kebrate")
    try:
        kebfixture.write(os.path.join(top, "r1.keb"), ["NPTS=300", "DELTA=1", "B=0"])
        flat = [line for far, near in lines for line in [far] + near]
        scripts = [["init", "read r1.keb", "message '%s'" % mark(k, 0), line, "message '%s'" % mark(k, 1)]
                   for k, line in enumerate(flat)]
        text = run(top, scripts, [mark(k, 1) for k in range(len(flat))])
    finally:
        shutil.rmtree(top, ignore_errors=True)

    def number(k):
        a, b = text.find(mark(k, 0)), text.find(mark(k, 1))
        found = re.search(r"ERROR\s+(\d+)", text[a:b]) if a >= 0 and b >= 0 else None
        return found.group(1) if found else "none"

    faults, k = [], 0
    for far, near in lines:
        want = number(k)
        for j, line in enumerate(near):
            got = number(k + 1 + j)
            if got != want:
                faults.append("clstd: %s (at DELTA 1): refused with %s, %s with %s" % (line, got, far, want))
        k += 1 + len(near)
    return faults


def brief(fault):
    """A fault's first findings (all of them with KEB_REFUSAL_SHOW)."""
    parts = fault.split("; ")
    if os.environ.get("KEB_REFUSAL_SHOW") or len(parts) <= 5:
        return fault
    return "; ".join(parts[:5] + ["%d more" % (len(parts) - 5)])


def known(faults, state, line, fault, text):
    """Adds the fault unless KNOWN_OPEN lists the line from the state;
    prints a listed line that changed something or that no longer does."""
    if (state, line) not in KNOWN_OPEN:
        if fault:
            faults.append(text)
    elif fault:
        print("known open: " + text, flush=True)
    else:
        print("known open no longer changes anything, remove its row: %s (from %s)" % (line, state), flush=True)


def oneheld(table, name, key, words, pages, names, only=None):
    """The lines of a command from each start state (`only`: from that
    state alone)."""
    faults = []
    total = 0
    if table == "clspe":
        for state, setup in list(SPESTATES.items()) + [("set", None)]:
            if not wanted(state) or only not in (None, state):
                continue
            if setup is None:
                setup = ["cor"] + setuplines(name, pages, names, "../" + SPEFILE)
            todo = heldlines(name, words.get(key, []), pages, names, state if state != "set" else "",
                             "../" + SPEFILE)
            total += len(todo)
            results = spebatch(name, [None] + todo, setup)
            if results[0] is None:
                faults.append("clspe: %s (%s): the baseline run did not finish" % (name, state))
                continue
            for line, result in zip(todo, results[1:]):
                fault = spejudge(name, result, results[0])
                known(faults, state, line, fault, "clspe: %s (after %s): %s" % (line, state, brief(fault)))
    else:
        if table == "clstd" and wanted("default") and only in (None, "default"):
            faults += reasons(name, pages, names)
        for state in list(HELDSTATES[table]) + (list(MODESTATES) if table == "clstd" and name in RECONCILERS else []):
            if not wanted(state) or only not in (None, state):
                continue
            setup = setuplines(name, pages, names) if state.endswith("set") else []
            if state in MODESTATES:
                todo = reconcilelines(name, state)
            else:
                todo = heldlines(name, words.get(key, []), pages, names, state)
            total += len(todo)
            results = heldbatch(table, name, [None] + todo, state, setup)
            if results[0] is None:
                faults.append("%s: %s (%s): the baseline run did not finish" % (table, name, state))
                continue
            for line, result in zip(todo, results[1:]):
                fault = heldjudge(name, result, results[0])
                known(faults, state, line, fault, "%s: %s (from %s): %s" % (table, line, state, brief(fault)))
    for f in faults:
        print(f, flush=True)
    return faults, total


def main():
    todo = [c for c in commands() if c[1] not in SKIP]
    if HELD:
        # READDB is read from the whole line, in no table: its lines are all
        # refused without a server.
        todo.append(("clstd", "READDB", (0, 1)))
    only = os.environ.get("KEB_REFUSAL_ONLY")
    if only:
        todo = [c for c in todo if c[1] in only.upper().split(",")]
    # A part takes every PARTS-th command and set of files (start state):
    # the sets of one command go to different parts, so that no part waits
    # on one command with many options.
    units = []
    for c in todo:
        if HELD:
            states = list(SPESTATES) + ["set"] if c[0] == "clspe" else list(HELDSTATES[c[0]])
            if c[0] == "clstd" and c[1] in RECONCILERS:
                states += list(MODESTATES)
            units += [(c, st) for st in states if wanted(st)]
        else:
            units += [(c, None)] if c[0] == "clspe" else [(c, r) for r in FIELDS if wanted(r)]
    units = units[PART::PARTS]
    words = optionwords({c[2] for c, _ in units})
    if HELD:
        pages, names = helppages(), tablenames()
        one = lambda u: oneheld(u[0][0], u[0][1], u[0][2], words, pages,  # noqa: E731
                                set(names.get((u[0][0],) + u[0][2], [u[0][1]])), u[1])
    else:
        one = lambda u: onecommand(u[0][0], u[0][1], u[0][2], words, u[1])  # noqa: E731
    faults = []
    total = 0
    with ThreadPoolExecutor(max_workers=int(os.environ.get("KEB_REFUSAL_JOBS", "2"))) as pool:
        for found, n in pool.map(one, units):
            faults += found
            total += n
    print("%d commands, %d cases, %d faults" % (len({c for c, _ in units}), total, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
