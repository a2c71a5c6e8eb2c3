#!/usr/bin/env bash
# Benchmark of CONTOUR's full path (ZLINES LIST 1 2, ZTICKS ON, ZLABELS ON,
# 20 levels) on a smooth random grid of 512 x 600 drawn on the KGF device,
# against skimage.measure.find_contours for the same 20 levels on the same
# grid in the same run. Not part of the tests.
#
#   bench/contour.sh [KEB-BINARY]
#
# Warm on both sides: KEB's figure is one CONTOUR repeated inside one run
# (the run with REPS + 1 less the run with one, over REPS; CPU seconds
# pinned to one core, median of RUNS (3)); scikit-image's is the median CPU
# seconds of REPS repetitions after its import and one untimed, in a run
# of its own pinned alike; the two sides' runs alternate in order.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"

/usr/bin/python3 - "$top" "$work" <<'PY'
import os, sys
import numpy as np
from scipy.ndimage import gaussian_filter
top, work = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(top, "tests", "sessions"))
import kebfixture
rng = np.random.default_rng(1)
z = gaussian_filter(rng.standard_normal((600, 512)), 12).astype(np.float32)
np.save(os.path.join(work, "grid.npy"), z)
h = kebfixture.fresh()
h.update(NPTS=z.size, DELTA=1.0, B=0.0, E=float(z.size - 1), IFTYPE=51, NXSIZE=512, NYSIZE=600,
         XMINIMUM=0.0, XMAXIMUM=511.0, YMINIMUM=0.0, YMAXIMUM=599.0, KSTNM="GRID", KCMPNM="Z", NWFID=1,
         DEPMIN=float(z.min()), DEPMAX=float(z.max()), DEPMEN=float(z.mean()))
with open(os.path.join(work, "f00.keb"), "wb") as f:
    f.write(kebfixture.pack(h, []) + z.astype(">f4").tobytes())
PY
reps="${REPS:-3}"
method "warm = CONTOUR repeated inside one KEB run (the run with REPS + 1 less the run with one, over REPS; CPU s pinned to core $core, medians of $runs) against find_contours repeated inside the Python process (the median CPU s of REPS after one untimed), the two sides run in alternating order; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
# The anchor: find_contours at the 20 levels, once untimed, then REPS times:
# the median CPU seconds of one.
cat >"$work/contour_anchor.py" <<'PY'
import sys, time
import numpy as np
from skimage import measure
z = np.load(sys.argv[1]).astype(np.float64)
lo, hi = float(np.float32(z.min())), float(np.float32(z.max()))
levels = [lo + i * (hi - lo) / 19 for i in range(20)]
t = []
for _ in range(int(sys.argv[2]) + 1):
    t0 = time.process_time()
    for v in levels:
        measure.find_contours(z, v)
    t.append(time.process_time() - t0)
t = sorted(t[1:])
print(t[(len(t) - 1) // 2])
PY
read -r tk sk < <(warm_pair "read f00.keb\nsetdevice kgf\nzlines list 1 2\nzticks on\nzlabels on" "contour" "$reps" \
  /usr/bin/python3 "$work/contour_anchor.py" "$work/grid.npy" "$reps")
printf 'CONTOUR full path, 512 x 600, 20 levels (KGF): %.3f s   skimage find_contours: %.3f s   ratio %.2f\n' \
  "$tk" "$sk" "$(awk -v a="$tk" -v b="$sk" 'BEGIN { print a / b }')"
