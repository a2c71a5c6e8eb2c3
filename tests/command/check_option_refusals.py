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

    check_option_refusals.py KEB KEBAUX SRC PART PARTS
"""
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "sessions"))
import check_help_options as cho  # noqa: E402
import kebfixture  # noqa: E402

KEB, AUX, SRC = (os.path.abspath(a) for a in sys.argv[1:4])
PART, PARTS = (int(sys.argv[4]), int(sys.argv[5])) if len(sys.argv) > 5 else (0, 1)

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


def commands():
    """(table, name, (module, index)) of every command, its longest name."""
    best = {}
    for table in ("clstd", "clspe", "clsss"):
        with open(os.path.join(AUX, table), encoding="utf-8") as fh:
            for line in fh:
                f = line.split()
                if len(f) != 2:
                    continue
                m, i = f[0].split(".")
                key = (table, int(m), int(i))
                if key not in best or len(f[1]) > len(best[key]):
                    best[key] = f[1].upper()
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


def run(folder, lines, limit=600):
    try:
        p = subprocess.run([KEB], input="\n".join(lines) + "\nquit\n", cwd=folder, capture_output=True,
                           text=True, errors="replace", timeout=limit,
                           env=dict(os.environ, KEBAUX=AUX, DISPLAY="", HOME=folder))
    except subprocess.TimeoutExpired as stopped:
        # What the run wrote before it was stopped still holds the cases it
        # finished: the case it stopped in is the one left unfinished.
        said = stopped.stdout or b""
        return said.decode("utf-8", "replace") if isinstance(said, bytes) else said
    return p.stdout + p.stderr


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
            script = []
            for case in range(first, len(lines)):
                line = lines[case]
                script.append("init")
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
            # A case takes about half a second in the sanitizer build: a run
            # far beyond that (on a machine loaded several times over) hangs.
            text = run(folder, script, 60 + 3 * (len(lines) - first)) or ""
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
                # The engine of DEPMEC and MAT3C starts once a run: the line
                # that says so belongs to whichever case came first.
                after = re.sub(r"Starting \S+ computational engine\.\.\. *\n", "", after)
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
            script = []
            for case in range(first, len(lines)):
                line = lines[case]
                os.mkdir(os.path.join(top, "c%d" % case))
                script += ["init", "read " + SPEFILE, "cd c%d" % case,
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
            # As for the main prompt: generous on a loaded machine, a hang still ends.
            text = run(top, script, 60 + 3 * (len(lines) - first)) or ""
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


def spejudge(name, result, base):
    if result is None:
        return "the run did not finish (a hang or a crash)"
    said, bare, after, files = result
    _, base_bare, base_after, base_files = base
    if "keberrortrue" in said.lower():
        faults = []
        if bare != base_bare:
            faults.append("refused, the next bare %s differs" % name)
        if after != base_after:
            faults.append("refused, what the probe, the leaving or REPORT printed differs")
            if os.environ.get("KEB_REFUSAL_SHOW"):
                import difflib
                faults.append("\n".join(difflib.unified_diff(base_after.split("\n"), after.split("\n"),
                                                             lineterm="")))
        for f in sorted(set(files) | set(base_files)):
            if files.get(f) != base_files.get(f):
                faults.append("refused, %s %s" % (f, "differs" if f in files and f in base_files
                                                  else "written" if f in files else "not written"))
        return "; ".join(faults)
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


def main():
    todo = [c for c in commands() if c[1] not in SKIP]
    only = os.environ.get("KEB_REFUSAL_ONLY")
    if only:
        todo = [c for c in todo if c[1] in only.upper().split(",")]
    # A part takes every PARTS-th command and set of files: the sets of one
    # command go to different parts, so that no part waits on one command
    # with many options.
    units = []
    for c in todo:
        units += [(c, None)] if c[0] == "clspe" else [(c, r) for r in FIELDS if wanted(r)]
    units = units[PART::PARTS]
    words = optionwords({c[2] for c, _ in units})
    faults = []
    total = 0
    with ThreadPoolExecutor(max_workers=int(os.environ.get("KEB_REFUSAL_JOBS", "2"))) as pool:
        for found, n in pool.map(lambda u: onecommand(u[0][0], u[0][1], u[0][2], words, u[1]), units):
            faults += found
            total += n
    print("%d commands, %d cases, %d faults" % (len({c for c, _ in units}), total, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
