#!/usr/bin/env python3
"""Lines that would destroy data, as one table: each is refused with its
numbered message (the number, and the range or the values it names), and
every file in memory is byte for byte as it was (written before and after
the refused line). Raw counts (8e6 plus noise) at two sampling rates, a
spectrum, and a trace with a zero where LOG meets it.

    refusals_data.py KEB KEBAUX
"""
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "sessions"))
import kebfixture  # noqa: E402

KEB, AUX = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])

rng = np.random.default_rng(122)
COUNTS = (8e6 + 10 * rng.standard_normal(1000)).astype(np.float32)
BIG = (1e37 * rng.standard_normal(200)).astype(np.float32)
WITHZERO = np.abs(rng.standard_normal(200)).astype(np.float32)
WITHZERO[50] = 0.0


def data(values):
    return "DATA=" + ",".join(repr(float(v)) for v in values)


FILES = {
    "a.keb": ["DELTA=0.01", "B=1", data(COUNTS)],
    "b.keb": ["DELTA=0.02", "B=0", data(COUNTS[:500])],
    "big.keb": ["DELTA=0.01", data(BIG)],
    "zero.keb": ["DELTA=0.01", data(WITHZERO)],
    "anmo.keb": ["DELTA=0.05", "KSTNM=ANMO", "KCMPNM=BHZ", "KNETWK=IU", "KHOLE=00", "NZYEAR=1999", "NZJDAY=100",
                 "NZHOUR=12", "NZMIN=0", "NZSEC=0", "NZMSEC=0", data(COUNTS)],
}
# A RESP file whose every numerator count is far beyond an int.
with open(os.path.join(HERE, "..", "response", "data", "RESP.IU.ANMO.00.BHZ")) as f:
    RESP = "".join(line[:line.index(":") + 1] + "  1e152\n" if line.startswith("B054F07") else line for line in f)
TEXTS = {"huge.resp": RESP}
AB = ["read a.keb b.keb"]
A = ["read a.keb"]
ELEVEN = " ".join(["b 0 1"] * 11)

# name, what is read and done first, the refused line (a list: lines of a
# sub-process around it), what the refusal prints.
CASES = [
    ("LOWPASS C1 TRANBW 1e16", AB, ["lowpass c1 corner 2 npoles 10 tranbw 1e16"],
     ["ERROR 1001", "Allowed range is:         0.01          10"]),
    ("HIGHPASS C1 TRANBW 0", AB, ["highpass c1 corner 2 tranbw 0"], ["ERROR 1001", "Allowed range is:"]),
    ("BANDPASS C1 TRANBW 1e16", AB, ["bandpass c1 corners 1 2 tranbw 1e16"], ["ERROR 1001", "Allowed range is:"]),
    ("BANDREJECT C2 TRANBW 0", AB, ["bandreject c2 corners 1 2 tranbw 0"], ["ERROR 1001", "Allowed range is:"]),
    ("LOWPASS CORNER 1e-30", AB, ["lowpass corner 1e-30"], ["ERROR 1612", "1e-30 is too low for DELTA 0.01 of a.keb"]),
    ("KHRONHITE 1e-30", AB, ["khronhite 1e-30"], ["ERROR 1612", "1e-30 is too low for DELTA 0.01 of a.keb"]),
    ("BANDPASS CORNERS 1e-30 2e-30", AB, ["bandpass corners 1e-30 2e-30"], ["ERROR 1612", "1e-30 is too low"]),
    ("TRANSFER FREQLIMITS below 0", AB, ["transfer from none to none freqlimits -5 -4 -3 -2"],
     ["ERROR 2120", "a.keb 0.097656 50"]),
    ("TRANSFER FREQLIMITS above Nyquist", AB, ["transfer from none to none freqlimits 30 31 32 33"],
     ["ERROR 2120", "b.keb 0.048828 25"]),
    ("TRANSFER FREQLIMITS tiny", AB, ["transfer from none to none freqlimits 1e-30 2e-30 3e-30 4e-30"],
     ["ERROR 2120", "a.keb"]),
    ("INTERPOLATE BEGIN -1e30", AB, ["interpolate delta 0.01 begin -1e30"], ["ERROR 2019", "-1e+30 2147483647"]),
    ("FUNCGEN IMPSTRING 0", AB, ["funcgen impstring 0 n 100"], ["ERROR 1043", "N: 100"]),
    ("FUNCGEN IMPSTRING 99999 and 0", AB, ["funcgen impstring 99999 0 n 100"], ["ERROR 1043", "N: 100"]),
    ("SPECTROGRAM CWNUMBER 1e30", A, ["spectrogram cwnumber 1e30"],
     ["ERROR 2903", "CWNUMBER 2147483647 outside 1 to 200"]),
    ("SCALLOP CWNUMBER 1e30", A, ["scallop cwnumber 1e30"], ["ERROR 2903", "CWNUMBER 2147483647 outside 1 to 200"]),
    ("SPECTROGRAM YMIN above YMAX", A, ["spectrogram ymin 40 ymax 10"], ["ERROR 2908", "40 10"]),
    ("SPE COR NUMBER 1e30", A, ["spe", "cor number 1e30", "quitspe"], ["ERROR 5008", "2147483647 1000"]),
    ("CORRELATE LENGTH 1e30", ["read a.keb a.keb"], ["correlate length 1e30"],
     ["ERROR 2025", "LENGTH 1e+30 makes windows"]),
    ("CONVOLVE LENGTH 1e30", ["read a.keb a.keb"], ["convolve length 1e30"], ["ERROR 2025", "LENGTH 1e+30"]),
    ("CORRELATE LENGTH -1", ["read a.keb a.keb"], ["correlate length -1"], ["ERROR 1001", "Allowed range is:"]),
    ("INITIALIZE with a word", AB, ["init zzq"], ["ERROR 1001", "ILLEGAL OPTION:"]),
    ("SSS ZEROSTACK with a word", AB, ["sss", "zerostack zzq", "quitsss"], ["ERROR 1001", "ILLEGAL OPTION:"]),
    ("MUL to infinity", AB, ["mul 1e38"], ["ERROR 2018", "a.keb"]),
    ("DIV to infinity", AB, ["div 1e-40"], ["ERROR 2018", "a.keb"]),
    ("ADD to infinity", ["read big.keb"], ["add 3.4e38"], ["ERROR 2018", "big.keb"]),
    ("SUB to infinity", ["read big.keb"], ["sub 3.4e38"], ["ERROR 2018", "big.keb"]),
    ("SQR to infinity", ["read big.keb"], ["sqr"], ["ERROR 2018", "big.keb"]),
    ("EXP to infinity", AB, ["exp"], ["ERROR 2018", "a.keb"]),
    ("LOG of a zero", ["read zero.keb"], ["log"], ["ERROR 2018", "zero.keb"]),
    ("RQ to infinity", ["read a.keb", "fft"], ["rq q 100 r 1e30 c 3"], ["ERROR 2018", "a.keb"]),
    ("RQ R -10", ["read a.keb", "fft"], ["rq r -10"], ["ERROR 1001", "Allowed range is:"]),
    ("KHRONHITE -2", AB, ["khronhite -2"], ["ERROR 1612", "not above 0"]),
    ("KHRONHITE 0", AB, ["khronhite 0"], ["ERROR 1612", "not above 0"]),
    ("KHRONHITE above a Nyquist", AB, ["khronhite 40"], ["ERROR 1611", "40 25"]),
    ("RGLITCHES THRESHOLD -1", AB, ["rglitches method absolute threshold -1"], ["ERROR 1001", "1e-30"]),
    ("RGLITCHES THRESH2 3", AB, ["rglitches method runavg thresh2 3"], ["ERROR 1001", "Allowed range is:"]),
    ("MARKPTP LENGTH 0", AB, ["markptp length 0"], ["ERROR 1001", "Allowed range is:"]),
    ("MARKPTP LENGTH -1", AB, ["markptp length -1"], ["ERROR 1001", "Allowed range is:"]),
    ("DECIMATE 2.5", AB, ["decimate 2.5"], ["ERROR 1001", "NEED A INTEGER VARIABLE:"]),
    ("TRAVELTIME DEPTH 7000", AB, ["sss", "traveltime depth 7000", "quitsss"], ["ERROR 5129", "7000 800"]),
    ("CUTIM of 11 windows", AB, ["cutim " + ELEVEN], ["ERROR 1408", "limit is 10"]),
    ("RESP count 1e152", ["read anmo.keb"], ["transfer from evalresp fname huge.resp to none"],
     ["ERROR 2118", "huge.resp, line", "the declared number 1e152 is not a count from 0 to 2147483647"]),
    ("WILD SINGLE %", AB, ["wild single %"], ["ERROR 1001", "CHARACTER CANNOT BE CHOSEN"]),
    ("WRITEGSE SOURCE of 21 characters", AB, ["writegse source abcdefghijklmnopqrstu"],
     ["ERROR 1001", "TEXT LONGER THAN 20 CHARACTERS:"]),
    ("CLOSEMAT with a word", AB, ["closemat zzq"], ["ERROR 1001", "ILLEGAL OPTION:"]),
    ("SSS INCREMENTSTACK with a word", AB, ["sss", "incrementstack zzq", "quitsss"], ["ERROR 1001", "ILLEGAL OPTION:"]),
    ("SSS window beyond memory", A, ["sss", "timewindow 0 1e9", "sumstack", "quitsss"],
     ["ERROR  301", "stack window 0 1e+09 at interval 0.01 needs 4e+11 bytes"]),
]

MARK = "message 'the refused line follows'"
failures = 0


def check(ok, what):
    global failures
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures += 1


def one(case):
    name, setup, refused, says = case
    work = tempfile.mkdtemp()
    try:
        for fname, fields in FILES.items():
            kebfixture.write(os.path.join(work, fname), fields)
        for fname, text in TEXTS.items():
            with open(os.path.join(work, fname), "w") as f:
                f.write(text)
        nfiles = len(setup[0].split()) - 1
        before = " ".join("before%d.keb" % i for i in range(nfiles))
        after = " ".join("after%d.keb" % i for i in range(nfiles))
        lines = ["bd kgf"] + setup + ["write " + before, MARK] + refused + [MARK, "write " + after, "quit"]
        env = dict(os.environ, KEBAUX=AUX, KEBGRAPHICSDEVICE="kgf")
        env.pop("DISPLAY", None)
        try:
            r = subprocess.run([KEB], input=("\n".join(lines) + "\n").encode(), capture_output=True, cwd=work,
                               env=env, timeout=120)
        except subprocess.TimeoutExpired:
            return [(False, "%s: the program did not end within 120 s" % name)]
        out = r.stdout.decode("latin-1") + r.stderr.decode("latin-1")
        said = (out.split("the refused line follows") + ["", ""])[1]
        results = [(all(s in said for s in says), "%s: refused, saying %s%s" % (name, says, "" if all(
            s in said for s in says) else ":\n" + said))]
        same = all(open(os.path.join(work, "before%d.keb" % i), "rb").read() ==
                   open(os.path.join(work, "after%d.keb" % i), "rb").read()
                   if os.path.exists(os.path.join(work, "after%d.keb" % i)) else False for i in range(nfiles))
        results.append((same, "%s: every file in memory as it was" % name))
        return results
    finally:
        subprocess.run(["rm", "-rf", work])


def main():
    with ThreadPoolExecutor(max_workers=4) as pool:
        for results in pool.map(one, CASES):
            for ok, what in results:
                check(ok, what)
    print("%d passed, %d failed" % (2 * len(CASES) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
