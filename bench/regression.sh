#!/usr/bin/env bash
# Benchmark of KEB against an earlier KEB: the everyday table run by the
# current checkout's Release build ("now") and by a Release build of an
# earlier commit ("then"), whole runs of the same lines on the same files,
# the two sides in alternating order, to catch the next regression before a
# submission. The earlier commit is checked out from a local clone made in
# the scratch directory (outside the checkout, which is only read) and built
# there, and both are removed at the end; with EARLIER_KEB set to a Release
# binary built from that commit, nothing is built and that binary runs
# (with the auxiliary files of the commit's checkout).
#
# The table: READ+WRITE of a day at 100 Hz and of 1000 files of 10,000
# samples, READ, READCSS, READGSE and READSUDS of FILES (200) traces of
# NPTS (100,000) samples, READSUDS of 1000 short files, 1000 FFT RLIM and
# IFFT pairs of 4096 samples in a macro, and on a day (DAY, 8,640,000
# samples): BANDPASS of two passes, TRANSFER from poles and zeros, SMOOTH
# MEAN, INTERPOLATE, MERGE of two days; 100 lines handed to the shell; a
# macro loop of 100,000 passes. Each row prints the two medians of RUNS (5)
# pinned whole runs (CPU seconds, user + system), their ratio now/then
# (above 1: slower now) and the median minor page faults of each side;
# after the table, the user and system seconds of every run.
#
# Then, where valgrind is installed, the instructions (callgrind) of a whole
# run of each side on the cheap rows whose cost is the program's own: the
# blackboard macro of 2,000 passes, the macro loop of 4,000 passes,
# READ+WRITE of the 1000 short files, and 200 CUTIMs and 200 WRITECSSs
# over memory read from CSS tables of five traces of 400 samples (the cost
# of the hold of memory and the workset around each). The count does not move with the
# load (the same binary on the same lines counts the same to within 0.1 %),
# so it can judge what a loaded machine's seconds cannot.
#
# The script exits with status 1 when a command is slower now beyond noise:
# - a counted row whose instructions now exceed then's by more than
#   COUNT_NOISE (1 %: ten times the count's own spread, a sixth of the
#   smallest rise worth a look, 6 %);
# - a timed row whose median is more than TIME_NOISE (1.10) times then's
#   and whose every run now took longer than every run then (on a shared
#   machine one side's runs alone swing by a fifth or more, so the median
#   alone would cry wolf; five runs a side or more that do not overlap in
#   alternating order do not come of the load: by chance one time in 252;
#   with fewer runs the seconds judge nothing).
# COUNT=0 leaves the counts out.
#
#   bench/regression.sh EARLIER-COMMIT [KEB-BINARY]
#
# Without a binary the current checkout is built in Release form (build.sh).
# The earlier build takes JOBS (2) compilers at a time. Not part of the tests.
# Smaller sets for a quick look: e.g. DAY=1000000 FILES=20 RUNS=3.
set -euo pipefail
usage="usage: $(basename "$0") EARLIER-COMMIT [KEB-BINARY]"
earlier="${1:?$usage}"
shift
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
files="${FILES:-200}"
npts="${NPTS:-100000}"
day="${DAY:-8640000}"

commit=$(git -C "$top" rev-parse --verify "$earlier^{commit}") || { echo "$usage" >&2; exit 1; }
then_src="$work/earlier"
# A clone with --no-checkout, then a detached checkout of the commit: the
# repository the bench runs in gets no worktree, ref or lock of its own.
{ git clone --quiet --no-checkout --no-hardlinks "$top" "$then_src" &&
  git -C "$then_src" checkout --quiet --detach "$commit"; } >/dev/null 2>&1 ||
  { echo "$(basename "$0"): cannot check out $earlier" >&2; exit 1; }
if [[ -n "${EARLIER_KEB:-}" ]]; then
  before="$(realpath "$EARLIER_KEB")"
else
  cmake -S "$then_src" -B "$work/earlier-build" -DCMAKE_BUILD_TYPE=Release -DKEB_TESTS=OFF >/dev/null
  cmake --build "$work/earlier-build" --target keb -j"${JOBS:-2}" >"$work/earlier-build.log" 2>&1 ||
    { echo "$(basename "$0"): the build of $earlier failed:" >&2; tail -20 "$work/earlier-build.log" >&2; exit 1; }
  before="$work/earlier-build/keb"
fi
now="$keb"

method "whole = a whole run of the current KEB ($(git -C "$top" rev-parse --short HEAD), $now) against one of KEB at $earlier ($(git -C "$top" rev-parse --short "$commit")) on the same lines and files, pinned to core $core, CPU s (user + system), order alternated, medians of $runs, minor page faults the medians of each side; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# The files: a day of noise and its continuation, the readers' sets, short
# files, a day's pole-zero file, and the macros.
noise_files 1 "$day" "$work" stations
printf 'read f0000.keb\nch b %s\nwrite next.keb\nquit\n' "$(awk -v n="$day" 'BEGIN { print n / 100 }')" |
  (cd "$work" && KEBAUX="$top/kebaux" "$now" >"$work/keb.log")
reader_sets 1000 10000
mv "$work/keb" "$work/short"
mv "$work/suds" "$work/short-suds"
rm -rf "$work/css" "$work/gse"
reader_sets "$files" "$npts"
mkdir -p "$work/fft"
noise_files 1 4096 "$work/fft"
printf 'CONSTANT 6.0e8\nZEROS 2\nPOLES 5\n-0.037 0.037\n-0.037 -0.037\n-251.3 0\n-131.0 467.3\n-131.0 -467.3\n' >"$work/pz"
printf 'do i from 1 to 10\n  do j from 1 to 100\n    fft rlim\n    ifft\n  enddo\nenddo\n' >"$work/pairs"
printf 'do i from 1 to 10\n  do j from 1 to 10\n    do k from 1 to 40\n      if $k$ eq 0\n        message "never"\n      endif\n      message "$i$ $j$ $k$"\n    enddo\n  enddo\nenddo\n' >"$work/loop-short"
printf 'funcgen impulse npts 100 delta 0.01\nsetbb n 0\nwhile %%n%% lt 2000\n  setbb n (add %%n%% 1)\n  setbb x (multiply %%n%% 2.5)\n  setbb y (divide %%x%% &1,delta&)\n  setbb k (integer %%y%%)\nenddo\nmessage "done %%n%% %%x%% %%y%% %%k%%"\n' >"$work/bbloop"
printf 'do i from 1 to 100\n  do j from 1 to 25\n    do k from 1 to 40\n      if $k$ eq 0\n        message "never"\n      endif\n      message "$i$ $j$ $k$"\n    enddo\n  enddo\nenddo\n' >"$work/loop"
# Five traces of 400 samples as CSS tables, for the counted CUTIM and
# WRITECSS rows (over memory read from them).
mkdir -p "$work/css5"
noise_files 5 400 "$work/css5" stations
printf 'read dir css5/ *.keb\nwritecss css5/set\nquit\n' | (cd "$work" && KEBAUX="$top/kebaux" "$now" >>"$work/keb.log")
grep -q ERROR "$work/keb.log" && { cat "$work/keb.log" >&2; exit 1; }
cat "$work"/*.keb "$work"/short/* "$work"/short-suds/* >/dev/null
shell=""
for ((i = 0; i < 100; ++i)); do shell+="true\n"; done

# The rows: a name, then KEB's lines (printf %b escapes; QUIT added).
rows=(
  "READ+WRITE a day|read f0000.keb\nwrite dir out/ over"
  "READ+WRITE 1000 x 10^4|wild echo off\nread dir short/ *.keb\nwrite dir out/ over"
  "READ $files x $npts|read dir keb/ *.keb"
  "READCSS $files x $npts|readcss css/set.wfdisc"
  "READGSE $files x $npts|readgse gse/set.msg"
  "READSUDS $files x $npts|readsuds dir suds/ *.sud"
  "READSUDS 1000 x 10^4|readsuds dir short-suds/ *.sud"
  "1000 FFT+IFFT pairs, macro|read fft/f00.keb\nmacro pairs"
  "BANDPASS 2 passes, a day|read f0000.keb\nbandpass butter npoles 4 corners 0.1 2 passes 2"
  "TRANSFER POLEZERO, a day|read f0000.keb\ntransfer from polezero subtype pz to none freqlimits 0.005 0.01 40 45"
  "SMOOTH MEAN 128, a day|read f0000.keb\nsmooth mean halfwid 128"
  "INTERPOLATE 0.004, a day|read f0000.keb\ninterpolate delta 0.004"
  "MERGE two days|read f0000.keb\nmerge next.keb"
  "100 shell lines (true)|$shell"
  "macro loop, 100000 passes|macro loop"
)
# One pinned whole run of the lines by the program (with the auxiliary
# files of its own checkout), labelled; prints the CPU seconds and the
# minor page faults.
side() {
  local seconds
  rm -rf "$work/out" && mkdir "$work/out"
  seconds=$(top="$4" keb="$1" cpu_label="$2" keb_whole "$3")
  [[ -n "$seconds" ]] || exit 1
  echo "$seconds $(cut -d' ' -f3 "$work/cpu")"
}
slower=()
printf '%-32s %9s %9s %9s %12s %12s\n' run "now s" "then s" now/then "now faults" "then faults"
for row in "${rows[@]}"; do
  name="${row%%|*}" lines="${row#*|}"
  n=() b=() nf=() bf=()
  for ((r = 0; r < runs; ++r)); do
    order=(now then)
    ((r % 2 == 0)) || order=(then now)
    for s in "${order[@]}"; do
      if [[ $s == now ]]; then
        read -r t f < <(side "$now" "now: $name" "$lines" "$top")
        n+=("$t") nf+=("$f")
      else
        read -r t f < <(side "$before" "then: $name" "$lines" "$then_src")
        b+=("$t") bf+=("$f")
      fi
    done
  done
  nn=$(median "${n[@]}") bb=$(median "${b[@]}")
  printf '%-32s %9.3f %9.3f %9s %12d %12d\n' "$name" "$nn" "$bb" "$(ratio "$nn" "$bb")" "$(median "${nf[@]}")" \
    "$(median "${bf[@]}")"
  fastest=$(printf '%s\n' "${n[@]}" | sort -g | head -1) slowest=$(printf '%s\n' "${b[@]}" | sort -g | tail -1)
  if ((runs >= 5)) && awk -v n="$nn" -v b="$bb" -v f="$fastest" -v s="$slowest" -v t="${TIME_NOISE:-1.10}" \
    'BEGIN { exit !(n > t * b && f > s) }'; then
    slower+=("$name (CPU s, every run slower)")
  fi
done

# Instructions of one whole run of each side (callgrind), the cheap rows.
if [[ "${COUNT:-1}" != 0 ]] && command -v valgrind >/dev/null; then
  counted=(
    "blackboard macro, 2000 passes|macro bbloop"
    "macro loop, 4000 passes|macro loop-short"
    "READ+WRITE 1000 x 10^4|wild echo off\nread dir short/ *.keb\nwrite dir out/ over"
    "CUTIM x 200, CSS 5 x 400|readcss css5/set.wfdisc$(printf '\\ncutim b 0 e 0%.0s' {1..200})"
    "WRITECSS x 200, CSS 5 x 400|readcss css5/set.wfdisc\nmul 2$(printf '\\nwritecss out/s%.0s' {1..200})"
  )
  # instructions PROGRAM SOURCE-TOP LINES: the instructions of a whole run.
  instructions() {
    rm -rf "$work/out" && mkdir "$work/out"
    printf '%b\nquit\n' "$3" >"$work/lines"
    (cd "$work" && KEBAUX="$2/kebaux" valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" \
      <"$work/lines" >/dev/null 2>"$work/callgrind.log")
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.log"
  }
  printf '\n%-32s %14s %14s %9s\n' "run (instructions)" now then now/then
  for row in "${counted[@]}"; do
    name="${row%%|*}" lines="${row#*|}"
    ni=$(instructions "$now" "$top" "$lines") bi=$(instructions "$before" "$then_src" "$lines")
    [[ -n "$ni" && -n "$bi" ]] || { echo "$(basename "$0"): callgrind gave no count for $name" >&2; exit 1; }
    printf '%-32s %14d %14d %9s\n' "$name" "$ni" "$bi" "$(awk -v k="$ni" -v a="$bi" 'BEGIN { printf "%.3f", k / a }')"
    if awk -v n="$ni" -v b="$bi" -v t="${COUNT_NOISE:-0.01}" 'BEGIN { exit !(n > (1 + t) * b) }'; then
      slower+=("$name (instructions)")
    fi
  done
fi
if ((${#slower[@]} > 0)); then
  # The seconds of every run first (the exit below skips them).
  cpu_summary
  printf '%s: slower now beyond noise:\n' "$(basename "$0")" >&2
  printf '  %s\n' "${slower[@]}" >&2
  exit 1
fi
