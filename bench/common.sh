# Shared set-up of the benchmarks, sourced by each script after `set -euo
# pipefail`: `top` is the repository, `keb` the program (the script's first
# argument, or a Release build made in `bench_dir`), `work` a scratch
# directory removed on exit; then the helpers below.
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"
keb="${1:-}"
if [[ -z "$keb" ]]; then
  bench_build keb
  keb="$bench_dir/keb"
fi
keb="$(realpath "$keb")"
work="$(mktemp -d "${TMPDIR:-/tmp}/kebbench.XXXXXX")"
# On a script's success the user and system seconds of its timed runs are
# printed last (cpu_summary, below); then the script's own `bench_cleanup`
# runs, and the scratch directory goes, in any case.
bench_cleanup() { :; }
trap 'status=$?; ((status == 0)) && cpu_summary; bench_cleanup; rm -rf "$work"' EXIT

# FILES KEB files of NPTS samples (fixture arguments after them) written
# into $work/in by the session fixture, then read once into the page cache.
fixture_files() {
  python3 "$top/tests/sessions/kebfixture.py" many "$work/in" "$@"
  cat "$work"/in/* >/dev/null
}

# FILES KEB files DIR/f00.keb ... (DIR is $work unless given) of NPTS
# samples of Gaussian noise (one generator, seed 1, in file order) at 100
# samples a second, read once into the page cache. With a fourth word
# "stations" the files are f0000.keb ... with stations S0000 ..., channel
# BHZ, waveform ids 1 ... and distances from 10 km in steps of 0.5 km.
noise_files() {
  local dir="${3:-$work}"
  /usr/bin/python3 - "$top" "$dir" "$1" "$2" "${4:-}" <<'PY'
import os, sys
import numpy as np
top, work, files, npts, kind = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
sys.path.insert(0, os.path.join(top, "tests", "sessions"))
import kebfixture
rng = np.random.default_rng(1)
for i in range(files):
    x = rng.standard_normal(npts).astype(np.float32)
    h = kebfixture.fresh()
    h.update(NPTS=npts, DELTA=0.01, B=0.0, E=float(np.float32(0.01) * np.float32(npts - 1)),
             DEPMIN=float(x.min()), DEPMAX=float(x.max()), DEPMEN=float(x.mean()))
    name = f"f{i:02d}.keb"
    if kind == "stations":
        h.update(DIST=10.0 + 0.5 * i, KSTNM=f"S{i:04d}", KCMPNM="BHZ", NWFID=i + 1)
        name = f"f{i:04d}.keb"
    with open(os.path.join(work, name), "wb") as f:
        f.write(kebfixture.pack(h, []) + x.astype(">f4").tobytes())
PY
  cat "$dir"/*.keb >/dev/null
}

# The same FILES traces of NPTS samples of whole-number noise (one
# generator, seed 1) at 100 samples a second, stations S000 ..., channel
# BHZ, from 2000-01-01 12:00:00, in each form a reader takes: KEB files
# $work/keb/f0000.keb ..., one CSS 3.0 flat set $work/css/set.wfdisc, one
# GSE 2.0 message $work/gse/set.msg (written by KEB's WRITEGSE) and PC-SUDS
# files $work/suds/f0000.sud ...; the script stops if KEB fails.
reader_sets() {
  mkdir -p "$work/keb" "$work/css" "$work/gse" "$work/suds"
  /usr/bin/python3 - "$top" "$work" "$1" "$2" <<'PY'
import os, sys
import numpy as np
top, work, files, npts = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
sys.path.insert(0, os.path.join(top, "tests", "sessions"))
sys.path.insert(0, os.path.join(top, "tests", "formats"))
import kebfixture, css30, suds
rng = np.random.default_rng(1)
# Whole numbers, so that the integer GSE samples are the same values.
noise = np.round(1000.0 * rng.standard_normal(npts + files)).astype(np.float32)
start = 946728000.0  # 2000-01-01 12:00:00
lines = []
for k in range(files):
    x = noise[k:k + npts]
    sta, name = "S%03d" % k, "f%04d" % k
    h = kebfixture.fresh()
    h.update(NPTS=npts, DELTA=0.01, B=0.0, E=float(np.float32(0.01) * np.float32(npts - 1)),
             DEPMIN=float(x.min()), DEPMAX=float(x.max()), DEPMEN=float(x.mean()), KSTNM=sta, KCMPNM="BHZ",
             NWFID=k + 1, NZYEAR=2000, NZJDAY=1, NZHOUR=12, NZMIN=0, NZSEC=0, NZMSEC=0)
    with open(os.path.join(work, "keb", name + ".keb"), "wb") as f:
        f.write(kebfixture.pack(h, []) + x.astype(">f4").tobytes())
    with open(os.path.join(work, "css", name + ".w"), "wb") as f:
        f.write(x.astype(">f4").tobytes())
    lines.append(css30.line("wfdisc", sta=sta, chan="BHZ", time=start, wfid=k + 1, jdate=2000001,
                            endtime=start + 0.01 * (npts - 1), nsamp=npts, samprate=100.0, calib=1.0, calper=1.0,
                            dattype="t4", dir=".", dfile=name + ".w", foff=0, lddate="20000101"))
    dt = dict(sta=sta, comp=b"z", type=b"f", length=npts, rate=100.0, begin=start, net="NT")
    with open(os.path.join(work, "suds", name + ".sud"), "wb") as f:
        f.write(suds.record(7, dt, x.astype("<f4").tobytes()))
with open(os.path.join(work, "css", "set.wfdisc"), "w") as f:
    f.write("".join(lines))
PY
  printf 'read dir ../keb/ *.keb\nwritegse set.msg\nquit\n' |
    (cd "$work/gse" && XDG_STATE_HOME="$work" KEBAUX="$top/kebaux" "$keb") >"$work/keb.log"
  if grep -q ERROR "$work/keb.log"; then grep ERROR "$work/keb.log" >&2; exit 1; fi
}
# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Stops the script, with the line to run, unless the Debian package an
# anchor of a benchmark needs is installed (the anchors are not
# dependencies of KEB, and a benchmark installs nothing).
need_package() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed" && return
  echo "$(basename "$0") needs the Debian package $1: apt-get install -y $1" >&2
  exit 1
}

# Like-for-like figures. Every program run below is pinned to one core
# (CORE, the last one unless set) and timed by its CPU seconds, user and
# system apart, with its minor page faults: the kernel's account of the
# finished child (cpu_run.c), which a loaded machine skews less than the
# clock. The two sides of a comparison are run in alternating order (A B B A
# A B ...): on a machine whose huge pages are given on advice, a run right
# after one that freed many small pages pays for their compaction, so a
# fixed order would charge one side for the other's pages.
core="${CORE:-$(($(nproc) - 1))}"
gcc -O2 -o "$work/cpu_run" "$top/bench/cpu_run.c"
# The line that states a script's method, printed first.
method() { printf 'method: %s\n' "$*"; }
# CPU seconds (user + system) of one pinned run of the command after the
# input file (its standard input); the script stops with the run's output
# when it fails or, for KEB, prints an ERROR line. Each run's user and
# system seconds and minor faults are noted in $work/cpu.log under a label:
# `cpu_label` when set (e.g. `cpu_label="KEB day" keb_whole ...`), else
# KEB's first input line that is not empty and its number of lines, or the
# command's name and its first arguments.
pinned_cpu() {
  local input="$1" label u s f arg
  shift
  if ! (cd "$work" && "$work/cpu_run" "$work/cpu" taskset -c "$core" "$@" <"$input" >"$work/run.log" 2>&1) ||
    grep -q ERROR "$work/run.log"; then
    echo "$(basename "$0"): failed: $*" >&2
    cat "$work/run.log" >&2
    exit 1
  fi
  if [[ -n "${cpu_label:-}" ]]; then
    label="$cpu_label"
  elif [[ "$1" == "$keb" ]]; then
    label="KEB: $(grep -m1 . "$input" || true) ($(wc -l <"$input") lines)"
  else
    label="$(basename "$1")"
    for arg in "${@:2:3}"; do label+=" $(basename -- "$arg")"; done
    (($# > 4)) && label+=" ..."
  fi
  read -r u s f _ <"$work/cpu"
  printf '%s\t%s\t%s\t%s\n' "${label:0:60}" "$u" "$s" "$f" >>"$work/cpu.log"
  awk -v u="$u" -v s="$s" 'BEGIN { printf "%.4f\n", u + s }'
}
# The medians of the user and system seconds and minor faults of each label
# of $work/cpu.log, in the order first met, with the number of runs.
cpu_summary() {
  [[ -s "$work/cpu.log" ]] || return 0
  echo "user and system CPU s and minor page faults of the timed runs (medians; load average now: $(cut -d' ' -f1-3 /proc/loadavg)):"
  /usr/bin/python3 - "$work/cpu.log" <<'PY'
import sys
runs = {}
for line in open(sys.argv[1]):
    label, u, s, f = line.rstrip("\n").split("\t")
    runs.setdefault(label, []).append((float(u), float(s), int(f)))
med = lambda v: sorted(v)[(len(v) - 1) // 2]
print("  %-60s %4s %9s %9s %6s %10s" % ("run", "n", "user s", "sys s", "sys %", "minor flt"))
for label, r in runs.items():
    u, s, f = med([x[0] for x in r]), med([x[1] for x in r]), med([x[2] for x in r])
    print("  %-60s %4d %9.3f %9.3f %6.1f %10d" % (label, len(r), u, s, 100 * s / (u + s) if u + s > 0 else 0, f))
PY
}
# CPU seconds of a whole KEB run of the lines (printf %b escapes; QUIT is
# added).
keb_whole() {
  printf '%b\nquit\n' "$1" >"$work/lines"
  KEBAUX="$top/kebaux" pinned_cpu "$work/lines" "$keb"
}
# Median CPU seconds of RUNS whole runs of KEB on LINES and of the anchor
# command after them, in alternating order: "KEB anchor".
whole_pair() {
  local lines="$1" k=() a=() r
  shift
  for ((r = 0; r < runs; ++r)); do
    if ((r % 2 == 0)); then
      k+=("$(keb_whole "$lines")")
      a+=("$(pinned_cpu /dev/null "$@")")
    else
      a+=("$(pinned_cpu /dev/null "$@")")
      k+=("$(keb_whole "$lines")")
    fi
  done
  echo "$(median "${k[@]}") $(median "${a[@]}")"
}
# CPU seconds of one warm repetition of REPEAT inside one KEB run after
# SETUP: the median over RUNS of the runs of SETUP and REPEAT REPS + 1 times
# less those of SETUP and REPEAT once, over REPS.
keb_warm() {
  local setup="$1" repeat="$2" reps="$3" t=() one many body r i
  body=""
  for ((i = 0; i < reps; ++i)); do body+="$repeat\n"; done
  for ((r = 0; r < runs; ++r)); do
    keb_warm_once "$setup" "$repeat" "$body" "$reps" "$r"
    t+=("$warm_once")
  done
  median "${t[@]}"
}
# One run of each of keb_warm's two (in the order that the run number's
# parity gives), the seconds of one repetition left in `warm_once`.
keb_warm_once() {
  local one many
  if (($5 % 2 == 0)); then
    one=$(keb_whole "$1\n$2")
    many=$(keb_whole "$1\n$2\n$3")
  else
    many=$(keb_whole "$1\n$2\n$3")
    one=$(keb_whole "$1\n$2")
  fi
  warm_once=$(awk -v a="$many" -v b="$one" -v n="$4" 'BEGIN { printf "%.9f\n", (a - b) / n }')
}
# keb_warm SETUP REPEAT REPS and anchor_warm with the command after them,
# their runs interleaved in alternating order (KEB's pair, the anchor, the
# anchor, KEB's pair, ...): "KEB anchor", the medians of RUNS.
warm_pair() {
  local setup="$1" repeat="$2" reps="$3" k=() a=() body="" r i
  shift 3
  for ((i = 0; i < reps; ++i)); do body+="$repeat\n"; done
  for ((r = 0; r < runs; ++r)); do
    if ((r % 2 == 1)); then a+=("$(cd "$work" && taskset -c "$core" "$@")"); fi
    keb_warm_once "$setup" "$repeat" "$body" "$reps" "$r"
    k+=("$warm_once")
    if ((r % 2 == 0)); then a+=("$(cd "$work" && taskset -c "$core" "$@")"); fi
  done
  echo "$(median "${k[@]}") $(median "${a[@]}")"
}
# The Python anchors: a file of Python that defines setup() (the reading of
# the input, returning a state), work(state) (the command's work) and
# finish(state) (the writing of the output), run by /usr/bin/python3 as
#   py_anchor FILE whole         setup, work and finish once, a whole run;
#   py_anchor FILE warm REPS     setup, work once untimed, then REPS more,
#                                printing the median CPU seconds of one.
# `py_run` is that command as an array, for the helpers that run it pinned.
py_run=(/usr/bin/python3 "$top/bench/anchor_run.py")
py_anchor() {
  "${py_run[@]}" "$@"
}
# The median over RUNS of the seconds that an anchor's warm run prints (the
# command given, pinned, run in $work): e.g. `anchor_warm "${py_run[@]}"
# FILE warm REPS` or a C anchor's warm mode.
anchor_warm() {
  local r t=()
  for ((r = 0; r < runs; ++r)); do t+=("$(cd "$work" && taskset -c "$core" "$@")"); done
  median "${t[@]}"
}
# Compiles the C anchor bench/NAME.c (-O2 and any flags after the name)
# into $work/NAME.
c_anchor() {
  local name="$1"
  shift
  gcc -O2 -o "$work/$name" "$top/bench/$name.c" "$@"
}
# Stops the script unless the samples of the KEB files A and B (in $work
# unless absolute) have the same length and agree within TOL (1e-6) of the
# largest: an anchor's output checked against KEB's.
same_samples() {
  (cd "$work" && /usr/bin/python3 - "$1" "$2" "${3:-1e-6}" <<'PY') || { echo "$(basename "$0"): $1 and $2 differ" >&2; exit 1; }
import sys
import numpy as np
a, b = (np.frombuffer(open(p, "rb").read(), ">f4", offset=632).astype(np.float64) for p in sys.argv[1:3])
sys.exit(int(len(a) != len(b) or np.max(np.abs(a - b)) > float(sys.argv[3]) * np.max(np.abs(b))))
PY
}
# "KEB-SECONDS ANCHOR-SECONDS" as a ratio with two decimals.
ratio() { awk -v k="$1" -v a="$2" 'BEGIN { printf "%.2f", k / a }'; }
