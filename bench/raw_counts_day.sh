#!/usr/bin/env bash
# Benchmark of the commands whose sums, recursions and means run in double
# on raw counts: READ, RMEAN, INT, RMS and BANDPASS (4 poles, 1-5 Hz, two
# passes) of a day at 100 samples a second (8,640,000 samples of 1e6 plus
# noise; NPTS to change), each against another build of KEB given as the
# second argument (the anchor: a build from before a change, to show what
# the change costs). Both sides do the same work on the same file.
# Two figures for each command:
#   whole: a run that starts, reads the day, runs the command and leaves
#     (for READ: reads and leaves);
#   warm: the command repeated inside one run (the run with REPS + 1 less
#     the run with one, over REPS), after a READ of the day.
# CPU seconds, pinned to one core, medians of RUNS (5); the two builds run
# in alternating order (new, old, old, new, ...). Not part of the tests.
#
#   bench/raw_counts_day.sh KEB-BINARY OTHER-KEB-BINARY
set -euo pipefail
other="${2:?usage: raw_counts_day.sh KEB-BINARY OTHER-KEB-BINARY}"
other="$(realpath "$other")"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
new="$keb"
runs="${RUNS:-5}"
npts="${NPTS:-8640000}"
reps="${REPS:-3}"

/usr/bin/python3 - "$top" "$work/day.keb" "$npts" <<'PY'
import os, sys
import numpy as np
top, path, npts = sys.argv[1], sys.argv[2], int(sys.argv[3])
sys.path.insert(0, os.path.join(top, "tests", "sessions"))
import kebfixture
x = (1e6 + 10 * np.random.default_rng(1).standard_normal(npts)).astype(np.float32)
h = kebfixture.fresh()
h.update(NPTS=npts, DELTA=0.01, B=0.0, E=float(np.float32(0.01) * np.float32(npts - 1)),
         DEPMIN=float(x.min()), DEPMAX=float(x.max()), DEPMEN=float(x.mean()))
with open(path, "wb") as f:
    f.write(kebfixture.pack(h, []) + x.astype(">f4").tobytes())
PY
cat "$work/day.keb" >/dev/null

method "CPU s pinned to core $core, medians of $runs runs, the two builds in alternating order;" \
  "warm: (run with $reps + 1 repetitions less run with one) / $reps; load average $(cut -d' ' -f1-3 /proc/loadavg)"
# One figure of one side: `side BUILD KIND SETUP REPEAT r` leaves the CPU
# seconds in `figure`.
side() {
  local build="$1" kind="$2" setup="$3" repeat="$4" r="$5" name
  name=$([[ "$build" == "$new" ]] && echo new || echo other)
  keb="$build"
  if [[ "$kind" == whole ]]; then
    figure=$(cpu_label="$name whole: $repeat" keb_whole "$setup\n$repeat")
  else
    local body="" i
    for ((i = 0; i < reps; ++i)); do body+="$repeat\n"; done
    cpu_label="$name warm: $repeat" keb_warm_once "$setup" "$repeat" "$body" "$reps" "$r"
    figure="$warm_once"
  fi
}
# The ratio, or "-" when the other side's figure is not above zero (a warm
# difference lost in the noise).
share() { awk -v k="$1" -v a="$2" 'BEGIN { if (a > 0) printf "%.2f", k / a; else printf "-" }'; }
printf '%-44s %10s %10s %7s\n' "command" "this s" "other s" "ratio"
for kind in whole warm; do
  for cmd in "read day.keb" rmean int rms "bandpass butter corners 1 5 npoles 4 passes 2"; do
    setup="read day.keb"
    repeat="$cmd"
    if [[ "$cmd" == "read day.keb" ]]; then
      [[ "$kind" == whole ]] && setup="" || setup="read day.keb"
    fi
    a=() b=()
    for ((r = 0; r < runs; ++r)); do
      if ((r % 2 == 0)); then
        side "$new" "$kind" "$setup" "$repeat" "$r"; a+=("$figure")
        side "$other" "$kind" "$setup" "$repeat" "$r"; b+=("$figure")
      else
        side "$other" "$kind" "$setup" "$repeat" "$r"; b+=("$figure")
        side "$new" "$kind" "$setup" "$repeat" "$r"; a+=("$figure")
      fi
    done
    ma=$(median "${a[@]}")
    mb=$(median "${b[@]}")
    printf '%-44s %10.4f %10.4f %7s\n' "$kind: ${cmd:0:38}" "$ma" "$mb" "$(share "$ma" "$mb")"
  done
done
keb="$new"
