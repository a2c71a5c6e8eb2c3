#!/usr/bin/env python3
"""Every reader of a file named by the user, given a FIFO, goes on at once.

  test_read_fifo.py KEB KEBAUX SRC

The program runs one session in a folder of FIFOs, each row of READERS
a command (with the lines it needs before it) that names one: no program
writes to the FIFOs, and each row must print what it says (a numbered
error, or the reader's own refusal naming the file) and the session
goes on to the next row; a reader that waits is named by the last row
begun when the session's deadline passes. The rows of WRITTEN give a
FIFO a writer: a reader that takes its lines as they come (a macro)
reads what the writer sends, and a reader of data refuses the FIFO at
once and lets the writer go.

The same class is looked for in the sources (SRC): an open by name that
may wait on a FIFO (fopen for reading, an input file stream, open(2)
without O_NONBLOCK, O_CREAT, O_WRONLY, O_PATH or O_DIRECTORY) is listed
unless it opens a file the program made itself (OWN_FILES); readers go
through the openers of runtime/textfile.h and runtime/binfile.h.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "sessions"))
import kebfixture  # noqa: E402

KEB, KEBAUX, SRC = (os.path.abspath(a) for a in sys.argv[1:4])
MARK = "ROW=="
PIPE = r"ERROR +101: Cannot open file: {name} \(a pipe: Illegal seek\)"
NO_WRITER = r"ERROR +101: Cannot open file: {name} \(No such device or address\)"
NO_TRACES = r"ERROR +76: No traces read\n {name}: a pipe, not a file"

# (row, lines, what the row must print); {name} is the FIFO's name.
READERS = [
    ("read", ["read ff"], r"ERROR +1301: .*\n Cannot open file: ff \(a pipe: Illegal seek\)"),
    ("read xdr", ["read xdr ff"], r"ERROR +1301: .*\n Cannot open file: ff \(a pipe: Illegal seek\)"),
    ("readsp", ["readsp sp"], PIPE.format(name=r"sp\.am")),
    ("readgse", ["readgse ff"], NO_TRACES.format(name="ff")),
    ("readsuds", ["readsuds ff"], NO_TRACES.format(name="ff")),
    ("readcss binary", ["readcss binary ff"], NO_TRACES.format(name="ff")),
    ("readcss", ["readcss x.wfdisc"], r"ERROR +1301: .*\n x\.wfdisc: a pipe, not a file"),
    ("transfer polezero", ["read a.keb", "transfer from polezero subtype ff"], PIPE.format(name="ff")),
    ("transfer fapfile", ["read a.keb", "transfer from fapfile subtype ff"],
     r"Could not open Frequency - Amplitude - Phase file\.\nFilename is \(ff\)[\s\S]*ERROR +2118: "),
    ("transfer evalresp", ["read a.keb", "transfer from evalresp fname ff"], r"ERROR +2118: "),
    ("fir", ["read a.keb", "fir ff"], PIPE.format(name="ff")),
    ("loadctable", ["loadctable dir . ff"], PIPE.format(name=r"\./ff")),
    ("plotc replay", ["setdevice kgf", "plotc replay file pc"], PIPE.format(name=r"pc\.pcf")),
    ("plotc replay macro", ["setdevice kgf", "plotc replay macro pc"], PIPE.format(name=r"pc\.pcm")),
    ("addstack", ["sss", "addstack ff", "quitsss"], PIPE.format(name="ff")),
    ("macro", ["macro ff"], NO_WRITER.format(name="ff")),
    ("installmacro", ["installmacro ff"], r"ERROR +1111: "),
    ("pickauthor", ["pickauthor file ff"],
     r"WARNING: Cannot open file: ff \(No such device or address\)\.  readcss will not read picks"),
    ("coda", ["read a.keb", "coda file ff"], r"ERROR +-1: ff"),
]

# (row, lines, what the writer sends, what the row must print).
WRITTEN = [
    ("macro from a writer", ["macro ff"], b"message 'sent through the pipe'\n", r"sent through the pipe"),
    ("readgse from a writer", ["readgse ff"], b"BEGIN GSE2.0\n", NO_TRACES.format(name="ff")),
    ("transfer polezero from a writer", ["read a.keb", "transfer from polezero subtype ff"], b"ZEROS 0\n",
     PIPE.format(name="ff")),
]

# The opens by name that may wait, each of a file the program made itself
# or with O_NONBLOCK in a constant: the file and the line's text.
OWN_FILES = {
    ("runtime/shell.cpp", 'FILE* in = std::fopen(path.c_str(), "r");'),  # the script it wrote
    ("runtime/beside.cpp", "int fd = ::open(path.c_str(), how | O_NOATIME);"),  # how holds O_NONBLOCK
    ("bridges/engine/eng_octave.cpp", 'if (FILE* f = std::fopen(file.c_str(), "rb")) {'),  # its scratch folder
    ("bridges/engine/eng_octave.cpp", '} else if (FILE* t = std::fopen((file + ".txt").c_str(), "rb")) {'),
    ("analysis/gmtmap.cpp", 'std::ifstream in(folder + "/" + MAP, std::ios::binary);'),  # its scratch folder
}


def aux_copy(top):
    """The auxiliary folder as links, but for an empty macros folder of its
    own: nothing a row installs reaches the source tree."""
    aux = os.path.join(top, "aux")
    os.makedirs(os.path.join(aux, "macros"))
    for name in os.listdir(KEBAUX):
        if name != "macros":
            os.symlink(os.path.join(KEBAUX, name), os.path.join(aux, name))
    return aux


def session(folder, aux, rows, timeout=120):
    """Runs the rows in one session; gives {row: its output}, and the row
    the session waited in (None when it ended)."""
    lines = []
    for name, commands, *_ in rows:
        lines.append(f"message '{MARK} {name}'")
        lines.extend(commands)
    lines += [f"message '{MARK} end'", "quit"]
    env = dict(os.environ, KEBAUX=aux, HOME=folder, XDG_STATE_HOME=os.path.join(folder, ".state"))
    waited = None
    try:
        p = subprocess.run([KEB], input="\n".join(lines) + "\n", cwd=folder, env=env, capture_output=True,
                           text=True, timeout=timeout, errors="replace")
        out = p.stdout
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode("latin-1") if isinstance(e.stdout, bytes) else (e.stdout or "")
        begun = re.findall(rf"{MARK} (.+)", out)
        waited = begun[-1] if begun else rows[0][0]
    said = {}
    for part in out.split(f" {MARK} ")[1:]:
        name, _, text = part.partition("\n")
        said[name.strip()] = text
    return said, waited


def readers_without_writer(work, aux):
    faults = []
    said, waited = session(work, aux, READERS)
    if waited is not None:
        faults.append(f"{waited}: waits on the FIFO")
    for name, _, pattern in READERS:
        if name in said and not re.search(pattern, said[name]):
            faults.append(f"{name}: not refused as expected:\n{said[name]}")
    left = os.listdir(os.path.join(aux, "macros"))
    if left:
        faults.append(f"installed {left}")
    return faults


def readers_with_writer(work, aux):
    faults = []
    fifo = os.path.join(work, "ff")
    for name, commands, sent, pattern in WRITTEN:
        def write():
            try:
                with open(fifo, "wb") as w:
                    w.write(sent)
            except OSError:
                pass  # the reader let the FIFO go unread
        writer = threading.Thread(target=write)
        writer.start()
        said, waited = session(work, aux, [(name, commands)], timeout=60)
        # A writer whose FIFO was never opened is let go.
        os.close(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
        writer.join(30)
        if waited is not None:
            faults.append(f"{name}: waits on the FIFO")
        elif not re.search(pattern, said.get(name, "")):
            faults.append(f"{name}: not as expected:\n{said.get(name)}")
        if writer.is_alive():
            faults.append(f"{name}: the writer was left waiting")
    return faults


def args_of(text, at):
    depth = 0
    for i in range(at, len(text)):
        depth += {"(": 1, ")": -1}.get(text[i], 0)
        if depth == 0:
            return text[at:i + 1]
    return text[at:]


def waiting_opens():
    """The opens by name in the sources that may wait on a FIFO."""
    fopen = re.compile(r'(?<![\w.>:])(?:std::)?fopen\s*\([^;]*?,\s*"r')
    stream = re.compile(r"(?<![\w.>:])(?:std::)?i?fstream\s+\w+\s*[({]")
    opener = re.compile(r"(?<![\w.>:])(?:::)?open(?:at)?\s*\(")
    harmless = ("O_NONBLOCK", "O_CREAT", "O_WRONLY", "O_PATH", "O_DIRECTORY")
    found = []
    for here, _, files in os.walk(SRC):
        for n in sorted(files):
            if not n.endswith((".cpp", ".h", ".c")):
                continue
            path = os.path.join(here, n)
            text = open(path, encoding="latin-1").read()
            lines = text.splitlines()
            at = [m.start() for rx in (fopen, stream) for m in rx.finditer(text)]
            for m in opener.finditer(text):
                flags = args_of(text, m.end() - 1)
                if "O_" in flags and not any(h in flags for h in harmless):
                    at.append(m.start())
            for start in at:
                line = lines[text.count("\n", 0, start)].strip()
                rel = os.path.relpath(path, SRC)
                if (rel, line) not in OWN_FILES:
                    found.append(f"{rel}: {line}")
    return found


def main():
    work = tempfile.mkdtemp(prefix="kebreadfifo.")
    faults = []
    try:
        aux = aux_copy(work)
        folder = os.path.join(work, "f")
        os.makedirs(folder)
        kebfixture.write(os.path.join(folder, "a.keb"), ["NPTS=256", "DELTA=0.01", "KSTNM=STA", "KCMPNM=BHZ",
                                                          "NZYEAR=2020", "NZJDAY=1", "NZHOUR=0", "NZMIN=0",
                                                          "NZSEC=0", "NZMSEC=0"])
        for name in ("ff", "sp.am", "pc.pcf", "pc.pcm", "x.wfdisc"):
            os.mkfifo(os.path.join(folder, name))
        faults += readers_without_writer(folder, aux)
        faults += readers_with_writer(folder, aux)
        faults += [f"an open that may wait on a FIFO: {w}" for w in waiting_opens()]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in faults:
        print("FAIL", f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
