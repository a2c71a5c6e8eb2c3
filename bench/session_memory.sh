#!/usr/bin/env bash
# Benchmark of the memory a session holds while trace memory and the
# workset share the samples: KEB is driven a line at a time and, whenever
# it prompts again, its resident size is read from /proc (VmRSS, and VmHWM
# for the peak so far). Each step prints the resident size as a ratio to
# the size of the samples. Three sessions on traces of NPTS samples
# (10000000 unless set):
#   1. read, ECHO, XLIM, COMMIT, MUL 2, COMMIT, ROLLBACK, TITLE (only MUL
#      may hold the file twice: memory's changed copy and the committed one);
#   2. read, then settings, a KGF plot, LISTHDR, WRITE (to out.keb: a bare
#      WRITE needs a write list), SETBB and a macro of these; its peak against the limit 1.2 x samples + 30 MB;
#   3. one file read and changed by MUL 2, a second one read after it with
#      READ MORE, then ROLLBACK and RECALLTRACE; its peak against the limit
#      1.7 x samples of the two files + 30 MB (MUL changes every file in
#      memory, so the second file comes after it; READ MORE commits);
#   4. two files read, MUL 3, ROLLBACK, MUL 5, RECALLTRACE (no limit).
# After sessions 3 and 4 the files WRITE made after ROLLBACK and RECALLTRACE
# are compared bit for bit with the committed samples.
# Not part of the tests.
#
#   bench/session_memory.sh [KEB-BINARY]
#
# Without a binary it builds a Release one (build.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
npts="${NPTS:-10000000}"

/usr/bin/python3 - "$top" "$work" "$npts" <<'PY'
import os, sys
import numpy as np
top, work, npts = sys.argv[1], sys.argv[2], int(sys.argv[3])
sys.path.insert(0, os.path.join(top, "tests", "sessions"))
import kebfixture
rng = np.random.default_rng(1)
for name in ("big", "a", "b"):
    x = rng.standard_normal(npts).astype(np.float32)
    h = kebfixture.fresh()
    h.update(NPTS=npts, DELTA=0.01, B=0.0, E=float(np.float32(0.01) * np.float32(npts - 1)),
             DEPMIN=float(x.min()), DEPMAX=float(x.max()), DEPMEN=float(x.mean()), KSTNM=name.upper())
    with open(os.path.join(work, name + ".keb"), "wb") as f:
        f.write(kebfixture.pack(h, []) + x.astype(">f4").tobytes())
PY
cat "$work"/*.keb >/dev/null
echo "method: one KEB run per session fed a line at a time; after each prompt VmRSS and VmHWM of the" \
  "process from /proc; ratios to the samples of the files read (4 bytes each); the WRITE output" \
  "after ROLLBACK and RECALLTRACE compared bit for bit with the committed samples"
cat >"$work/settings.m" <<'EOF'
xlim 0 10
title 'x'
fileid off
color red
begindevices kgf
plot
listhdr
write out.keb
setbb a 1
EOF

/usr/bin/python3 - "$keb" "$top/kebaux" "$work" "$npts" <<'PY'
import os, subprocess, sys
import numpy as np
keb, kebaux, work, npts = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
MB = 1024 * 1024

def status(pid):
    kb = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                kb[key] = int(value.split()[0])
    return kb["VmRSS"] * 1024, kb["VmHWM"] * 1024

def session(title, lines, files, factor):
    data = files * npts * 4
    print(f"{title} (samples {data / MB:.0f} MB)")
    p = subprocess.Popen([keb], cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         env=dict(os.environ, KEBAUX=kebaux), bufsize=0)
    seen = b""

    def prompt():
        nonlocal seen
        while not seen.endswith(b"KEB> "):
            chunk = p.stdout.read(65536)
            if not chunk:
                sys.exit(f"KEB ended early; last output: {seen[-400:]!r}")
            seen = (seen + chunk)[-4096:]
            if b"ERROR" in chunk:
                sys.exit(f"KEB failed: {seen[-400:]!r}")
        seen = b""

    prompt()
    rss, peak = status(p.pid)
    print(f"  {'start':<22} {rss / MB:8.1f} MB")
    for line in lines:
        p.stdin.write(line.encode() + b"\n")
        prompt()
        rss, hwm = status(p.pid)
        # VmHWM can lag a resident size read at the same moment.
        peak = max(peak, hwm, rss)
        print(f"  {line:<22} {rss / MB:8.1f} MB  {rss / data:5.2f} x samples")
    p.stdin.write(b"quit\n")
    p.stdin.close()
    p.stdout.read()
    p.wait()
    print(f"  peak {peak / MB:.1f} MB = {peak / data:.2f} x samples", end="")
    if factor is None:
        print()
        return
    limit = factor * data + 30 * MB
    verdict = "ok" if peak < limit else "OVER"
    print(f"; limit {factor} x samples + 30 MB = {limit / MB:.1f} MB: {verdict}")

session("1. the session of a new user", ["read big.keb", "echo on", "xlim 0 10", "commit", "mul 2", "commit",
                                         "rollback", "title 'x'"], 1, None)
session("2. settings, plot, listing, WRITE and a macro",
        ["read big.keb", "xlim 0 10", "title 'x'", "fileid off", "color red", "begindevices kgf", "plot",
         "listhdr", "write out.keb", "setbb a 1", "macro settings.m"], 1, 1.2)
session("3. MUL 2 on the first of two files",
        ["read a.keb", "mul 2", "read more b.keb", "rollback", "write r3a.keb r3b.keb", "recalltrace",
         "write t3a.keb t3b.keb"], 2, 1.7)
session("4. MUL 3 on both files, then ROLLBACK and RECALLTRACE",
        ["read a.keb", "read more b.keb", "mul 3", "rollback", "write r4a.keb r4b.keb", "mul 5", "recalltrace",
         "write t4a.keb t4b.keb"], 2, None)

# The samples ROLLBACK and RECALLTRACE gave back, bit for bit against the
# committed ones: in session 3 READ MORE committed MUL 2 (its default
# reconciliation), in session 4 nothing was committed after the reads.
def samples(name):
    with open(os.path.join(work, name), "rb") as f:
        f.seek(-4 * npts, os.SEEK_END)
        return np.frombuffer(f.read(), dtype=">f4")

a, b = samples("a.keb"), samples("b.keb")
print("committed samples given back:")
differ = False
for step, files, want in (("3. ROLLBACK", ("r3a", "r3b"), (a * np.float32(2), b)),
                          ("3. RECALLTRACE", ("t3a", "t3b"), (a * np.float32(2), b)),
                          ("4. ROLLBACK", ("r4a", "r4b"), (a, b)),
                          ("4. RECALLTRACE", ("t4a", "t4b"), (a, b))):
    same = all(np.array_equal(samples(f + ".keb").view(np.uint32), w.astype(">f4").view(np.uint32))
               for f, w in zip(files, want))
    print(f"  {step:<16} {'exact' if same else 'DIFFERENT'}")
    differ = differ or not same
if differ:
    sys.exit("ROLLBACK or RECALLTRACE gave samples other than the committed ones")
PY
