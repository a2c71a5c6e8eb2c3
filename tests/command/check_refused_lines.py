#!/usr/bin/env python3
"""Lines refused half-way, and refusals that a check over several files
makes, as one table: the line prints its numbered error, every file in
memory is byte for byte as before it, and what the probe lines print and
leave in memory, and the files the run leaves (frames, tables, where they
went), are what they are in a run without the line.

    check_refused_lines.py KEB KEBAUX
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "sessions"))
import kebfixture  # noqa: E402

KEB, AUX = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

RAW = ",".join("%.1f" % (8.0e6 + 1000.0 * ((i * 37) % 23)) for i in range(200))
FILES = {
    "a.keb": ["NPTS=200", "DELTA=0.01", "B=0", "O=0.5", "DIST=100", "DATA=" + RAW],
    "b.keb": ["NPTS=200", "DELTA=0.01", "B=0", "O=0.5", "DIST=100", "DATA=" + RAW],
    "slow.keb": ["NPTS=200", "DELTA=0.05", "B=0", "O=0.5", "DIST=100", "DATA=" + RAW],
    "noo.keb": ["NPTS=200", "DELTA=0.01", "B=0", "DIST=100", "DATA=" + RAW],
    "short.keb": ["NPTS=100", "DELTA=0.01", "B=0", "O=0.5", "DIST=100", "DATA=" + ",".join(RAW.split(",")[:100])],
    "one.keb": ["NPTS=200", "DELTA=1", "B=0", "DATA=" + RAW],
    # A 6 x 6 grid of a bump, for the contour settings.
    "grid.keb": ["IFTYPE=51", "NXSIZE=6", "NYSIZE=6", "XMINIMUM=0", "XMAXIMUM=5", "YMINIMUM=0", "YMAXIMUM=5",
                 "DATA=" + ",".join("%d" % (10 - (x - 2) ** 2 - (y - 3) ** 2) for y in range(6) for x in range(6))],
}
AB = "read a.keb b.keb"

# name, setup, the refused line, its error, the probe.
CASES = [
    ("CUT stopped at nan", [AB, "cut b 0.1 e 1"], "cut b nan e 1.5", 1001, ["report cut", AB]),
    ("MTW stopped at a word", [AB, "mtw b 0.1 b 1"], "mtw b 0 b zzq", 1001, ["report mtw", "rms"]),
    ("LOWPASS prototype before a bad ATTEN", [AB], "lowpass c1 atten 0", 1001, ["lowpass"]),
    ("LOWPASS NPOLES out of range", [AB, "lowpass corner 2 npoles 4"], "lowpass corner 3 npoles 11", 1001,
     ["lowpass"]),
    ("MARKVALUE GE then a word", [AB, "markvalue ge 8.01e6"], "markvalue le zzq", 1001, ["markvalue"]),
    ("YLIM reversed", [AB, "ylim 1 2"], "ylim pm 2 1", 1001, ["report ylim"]),
    ("GTEXT SIZE nan", [AB], "gtext size nan", 1001, ["report gtext"]),
    ("COLOR LIST of an unknown colour", [AB], "color list zzq", 1001, ["report color"]),
    ("ADD then nan", [AB], "add 1 nan", 1001, ["add"]),
    ("FUNCGEN SINE then nan", [AB], "funcgen sine nan", 1001, ["funcgen"]),
    ("INTERPOLATE DELTA 1e30", [AB, "interpolate delta 0.02"], "interpolate delta 1e30", 1314,
     ["interpolate"]),
    ("QUANTIZE GAINS rising", [AB], "quantize gains 1 8", 2006, ["quantize"]),
    ("CORRELATE NUMBER 0", [AB], "correlate number 0", None, ["correlate"]),
    ("DATAGEN of a file that is not there", [AB], "datagen zzq", 1301, ["datagen"]),
    ("READGSE of a file that is not there", [AB], "readgse zzq", 76, ["readgse"]),
    ("ADDF of a file that is not there", [AB, "addf a.keb"], "addf zzq", None, ["addf"]),
    ("WRITE DIR of no folder", [AB], "write dir zzq/ nowhere1 nowhere2", None, ["write w1.keb w2.keb"]),
    # Inside SPE (around the line: entering it, the line, leaving it).
    ("SPE COR NUMBER 0", ["read a.keb"], (["spe"], "cor number 0", ["quitspe"]), 5008, ["spe", "cor", "quitspe"]),
    ("SPE MEM ORDER 1e30", ["read a.keb"], (["spe", "cor"], "mem order 1e30", ["quitspe"]), 5005,
     ["spe", "cor", "mem", "quitspe"]),
    # A refused line inside SPE keeps what the sub-process computed and its file.
    ("SPE COR refused keeps the correlation", ["read a.keb"],
     (["spe", "cor"], "cor number 0", ["writecor cor.keb", "quitspe"]), 5008, []),
    ("SPE COR LENGTH 0 keeps the correlation's lags", ["read a.keb"],
     (["spe", "cor"], "cor length 0", ["writecor cor.keb", "plotpe", "quitspe"]), 5005, []),
    ("SPE COR PREWHITEN below 1", ["read a.keb"],
     (["spe", "cor"], "cor prewhiten -1e30", ["writecor cor.keb", "quitspe"]), 5005, ["spe", "cor", "quitspe"]),
    ("SPE PDS refused keeps the spectrum", ["read a.keb"],
     (["spe", "cor length 1", "pds"], "pds lags 1e30", ["writespe spe.keb", "quitspe"]), 5005, []),
    ("SPE PDS LAGS negative", ["read a.keb"], (["spe", "cor"], "pds lags -1", ["quitspe"]), 5005, []),
    ("SPE PLOTCOR XLIM 0", ["read a.keb"], (["spe", "cor"], "plotcor xlim 0", ["quitspe"]), 5009, []),
    # A WRITE after it would take the samples back from the workset.
    ("SPE READ RECALL of no file", ["read a.keb"], (["spe"], "read recall zzq", ["quitspe"]), 1301,
     ["spe", "whiten", "quitspe"]),
    ("QUITSPE with a word", ["read a.keb"], (["spe", "cor"], "quitspe zzq", ["writecor cor.keb", "quitspe"]), 1001,
     []),
    ("SPE with a word", ["read a.keb"], "spe zzq", 1001, ["lh kstnm"]),
    # A check over every file runs before any file changes.
    ("LOWPASS above the Nyquist of file 2", ["read a.keb slow.keb"], "lowpass corner 20", 1611, ["lowpass"]),
    ("BANDPASS above the Nyquist of file 2", ["read a.keb slow.keb"], "bandpass corners 2 20", 1611,
     ["bandpass"]),
    ("MARKTIMES with O undefined in file 2", ["read a.keb noo.keb"], "marktimes distance 0", 1336,
     ["marktimes"]),
    ("INTERPOLATE BEGIN past the data", [AB], "interpolate delta 0.02 begin 1e30", 2005, ["interpolate"]),
    ("CONVERT of a file that is not there", [AB], "convert zzq", 108, []),
    # The name of a refused WRITENN is not kept for the next one.
    ("WRITENN of files of two lengths", ["read a.keb short.keb"], "writenn out.nn", 2801, ["writenn"]),
    ("CONVERT without an input", [AB], "convert keb", 108, []),
    # Settings that show only in a frame, a later command or where a file goes.
    ("KGF PREFIX and NUMBER then a word", [AB], "kgf prefix abc number 7 zzq", 1001, ["begindevices kgf", "plot", "enddevices kgf"]),
    ("VSPACE then a word", [AB], "vspace 0.3 zzq", 1001, ["begindevices kgf", "plot", "enddevices kgf"]),
    ("ZLEVELS RANGE then a word", ["read grid.keb", "zlevels list 1 2 4 8"], "zlevels range 5 6 zzq", 1001, ["begindevices kgf", "contour", "enddevices kgf"]),
    ("ZLINES LIST then a word", ["read grid.keb"], "zlines list 2 3 zzq", 1001, ["begindevices kgf", "contour", "enddevices kgf"]),
    ("ZLABELS ON then a word", ["read grid.keb"], "zlabels on zzq", 1001, ["begindevices kgf", "contour", "enddevices kgf"]),
    ("ZTICKS ON then a word", ["read grid.keb"], "zticks on zzq", 1001, ["begindevices kgf", "contour", "enddevices kgf"]),
    ("TAPER WIDTH then a word", [AB], "taper width 0.5 zzq", 1001, ["taper"]),
    ("WRITECSS DIR with a name too long", [AB], "writecss dir sub/ " + "n" * 200, 916,
     ["write dir sub/ w1.keb w2.keb", "writecss set"]),
    ("MERGE ROLLBACK without a list", [AB, "writecss set", "readcss set.wfdisc", "mul 2"], "merge rollback", 1803,
     ["writecss out"]),
    ("WRITESP ROLLBACK of no spectrum", [AB, "writecss set", "readcss set.wfdisc", "mul 2"], "writesp rollback", 1305,
     ["writecss out"]),
    ("WRITESTACK ROLLBACK of no sum", [AB, "writecss set", "readcss set.wfdisc", "mul 2"],
     (["sss"], "writestack rollback", ["quitsss"]), 5113, ["writecss out"]),
    # The values of the stack's entries change only with the whole line.
    ("CHANGESTACK REVERSED then an infinite distance", [AB],
     (["sss", "addstack a.keb", "addstack b.keb"], "changestack 2 reversed distance inf", ["liststack", "timewindow 0 1.9", "sumstack", "writestack s.keb", "quitsss"]),
     1001, []),
    ("CHANGESTACK WEIGHT then a NaN delay", [AB],
     (["sss", "addstack a.keb", "addstack b.keb"], "changestack 2 weight 2 delay nan", ["liststack", "timewindow 0 1.9", "sumstack", "writestack s.keb", "quitsss"]),
     1001, []),
    ("ADDSTACK of a file with a NaN weight", [AB],
     (["sss", "addstack a.keb"], "addstack b.keb weight nan", ["liststack", "timewindow 0 1.9", "sumstack", "writestack s.keb", "quitsss"]), 1001, []),
    # The sub-process reads one file: a read of two keeps memory and what it
    # computed.
    ("SPE READ of two files", ["read a.keb"],
     (["spe", "cor", "pds"], "read a.keb b.keb", ["writecor cor.keb", "writespe spe.keb", "quitspe"]), 5002, []),
    # The Nyquist frequency is named before the corner is placed against it.
    ("LOWPASS at four times the Nyquist", ["read one.keb"], "lowpass corner 2", 1611, ["lowpass"]),
    ("HIGHPASS at twice the Nyquist", ["read one.keb"], "highpass corner 1", 1611, ["highpass"]),
    ("BANDPASS at twice the Nyquist", ["read one.keb"], "bandpass corners 1 5", 1611, ["bandpass"]),
]


def run(folder, lines):
    p = subprocess.run([KEB], input="\n".join(lines) + "\nquit\n", cwd=folder, capture_output=True,
                       text=True, errors="replace", timeout=120,
                       env=dict(os.environ, KEBAUX=AUX, DISPLAY="", HOME=folder))
    return p.stdout + p.stderr


def snapshot(folder, prefix, count):
    out = []
    for k in range(count):
        path = os.path.join(folder, "%s%d.keb" % (prefix, k))
        out.append(open(path, "rb").read() if os.path.exists(path) else None)
    return out


def made(folder):
    """The files a run left in the folder: the bytes of traces and frames,
    the sizes of the rest (rows written by the workset carry the time they
    were written)."""
    out = {}
    for top, _, names in os.walk(folder):
        for n in names:
            path = os.path.join(top, n)
            whole = n.endswith((".keb", ".kgf"))
            out[os.path.relpath(path, folder)] = open(path, "rb").read() if whole else os.path.getsize(path)
    return out


def session(setup, line, probe, count=2):
    """What the line prints, what the probe prints, memory before the line,
    after it and after the probe, and the files the run left, in a folder of
    its own."""
    folder = tempfile.mkdtemp(prefix="kebrefused")
    try:
        os.mkdir(os.path.join(folder, "sub"))
        for fname, fields in FILES.items():
            kebfixture.write(os.path.join(folder, fname), fields)
        lines = list(setup)
        lines.append("write " + " ".join("xb%d.keb" % k for k in range(count)))
        lines.append("message 'XXLINE'")
        if isinstance(line, tuple):
            # What the lines after it inside the sub-process print is probed
            # too: HELP of a word without a page marks where they begin
            # (the sub-process has no MESSAGE).
            lines += line[0] + ([line[1]] if line[1] else []) + ["help xxafter"] + line[2]
        elif line:
            lines.append(line)
        lines.append("message 'XXPROBE'")
        lines.append("write " + " ".join("xa%d.keb" % k for k in range(count)))
        lines += probe
        lines.append("message 'XXEND'")
        lines.append("write " + " ".join("xp%d.keb" % k for k in range(count)))
        text = run(folder, lines)
        cut = text.find("xxafter") if isinstance(line, tuple) else text.find("XXPROBE")
        said = text[text.find("XXLINE"):cut]
        probed = text[cut:]
        return said, probed, [snapshot(folder, "x" + s, count) for s in "bap"], made(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def check(case):
    """The failures of one case."""
    name, setup, refused, number, probe = case
    failures = []
    # The files the first line of the setup reads.
    count = len(setup[0].split()) - 1
    said, probed, (before, after, probe_files), left = session(setup, refused, probe, count)
    # The run without the line (but what is around it).
    bare = (refused[0], None, refused[2]) if isinstance(refused, tuple) else None
    _, base_probed, (_, base_after, base_files), base_left = session(setup, bare, probe, count)
    if None in before:
        failures.append("%s: memory before the line was not written" % name)
    wanted = "ERROR" if number is None else "ERROR %4d" % number if number < 1000 else "ERROR %d" % number
    if wanted not in said:
        failures.append("%s: %r does not print %s:\n%s" % (name, refused, wanted, said))
    # Lines around it (entering a sub-process and what is done there) may
    # change memory themselves: then memory is as it is without the line.
    if after != (base_after if bare else before):
        failures.append("%s: %r changed memory" % (name, refused))
    if probed != base_probed:
        failures.append("%s: after %r the probe prints\n%s\nand without it\n%s"
                        % (name, refused, probed, base_probed))
    if probe_files != base_files:
        failures.append("%s: after %r the probe leaves other files in memory" % (name, refused))
    if left != base_left:
        differ = sorted(set(left.items()) ^ set(base_left.items()))
        failures.append("%s: after %r the run leaves other files: %s"
                        % (name, refused, sorted({path for path, _ in differ})))
    return failures


def main():
    # Each case runs in folders of its own: four at a time.
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        failures = [f for found in pool.map(check, CASES) for f in found]
    for f in failures:
        print(f)
    print("%d cases, %d failures" % (len(CASES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
