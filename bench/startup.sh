#!/usr/bin/env bash
# Benchmark of start-up: the program started with "quit" on standard input,
# timed from the start of the process to its end (its tables and auxiliary
# files read, the banner and the prompt printed, QUIT run). Two interpreters
# started the same way and told to leave at once are the anchors: tclsh
# ("exit") and python3 -S ("pass", without the site module). The three are
# run in turn, RUNS times each (default 20), each round in the opposite
# order to the last, so that a loaded machine slows each alike; the medians of the wall-clock times are printed with KEB's
# ratio to each anchor, then those of the CPU times (less skewed by a loaded
# machine), and the shared libraries the program loads before its first
# prompt are counted.
#
# Usage: bench/startup.sh [path-to-keb]
# Without a path the program is built in Release form (build.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-20}"
method "whole = KEB started with QUIT against tclsh and python3 -S started and told to leave, whole processes in turn, order alternated, medians of $runs; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
need_package tcl
# The interpreter itself, not a version manager's wrapper script around it.
python=$(python3 -c 'import sys; print(sys.executable)')
tclsh=$(command -v tclsh)
export KEBAUX="${KEBAUX:-$top/kebaux}"
cd "$work"

# One run of a command with the given line on its standard input: appends
# its wall-clock, user and system milliseconds to the arrays NAME_w, NAME_u
# and NAME_s, as bash's own `time` measures them (no process is started to
# read a clock).
one_run() {
  local -n wall="$1_w" user="$1_u" sys="$1_s"
  local line="$2" t
  shift 2
  t=$( { TIMEFORMAT='%3R %3U %3S'; time printf '%s\n' "$line" | "$@" >"$work/out" 2>&1; } 2>&1 )
  wall+=("$(awk '{ print $1 * 1000 }' <<<"$t")")
  user+=("$(awk '{ print $2 * 1000 }' <<<"$t")")
  sys+=("$(awk '{ print $3 * 1000 }' <<<"$t")")
}
median() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }

keb_w=() keb_u=() keb_s=() tcl_w=() tcl_u=() tcl_s=() py_w=() py_u=() py_s=()
for ((r = 0; r < runs; ++r)); do
  # KEB first in one round, last in the next.
  order=(keb tcl py)
  ((r % 2 == 0)) || order=(py tcl keb)
  for side in "${order[@]}"; do
    case "$side" in
      keb)
        one_run keb quit "$keb"
        if ! grep -q 'KEB> ' "$work/out"; then
          echo "startup: KEB did not reach its prompt:" >&2
          cat "$work/out" >&2
          exit 1
        fi ;;
      tcl) one_run tcl exit "$tclsh" ;;
      py) one_run py pass "$python" -S ;;
    esac
  done
done
# CPU milliseconds (user + system) of each run.
cpu_of() {
  local -n u="$1_u" s="$1_s"
  local i
  for i in "${!u[@]}"; do awk -v a="${u[$i]}" -v b="${s[$i]}" 'BEGIN { print a + b }'; done
}
keb_c=($(cpu_of keb)) tcl_c=($(cpu_of tcl)) py_c=($(cpu_of py))
# The libraries mapped when the prompt is printed: the loader's list of
# the objects it loads before the program runs (ld.so itself, the vDSO
# and the program aside).
libs=$(printf 'quit\n' | LD_TRACE_LOADED_OBJECTS=1 "$keb" | grep -c '=>' || true)
awk -v k="$(median "${keb_w[@]}")" -v t="$(median "${tcl_w[@]}")" -v p="$(median "${py_w[@]}")" \
    -v kc="$(median "${keb_c[@]}")" -v tc="$(median "${tcl_c[@]}")" -v pc="$(median "${py_c[@]}")" \
    -v r="$runs" -v n="$libs" 'BEGIN {
  printf "start-up to the prompt and QUIT: %.1f ms (median of %d runs; CPU %.1f ms), %d shared libraries loaded at start besides the loader\n", k, r, kc, n
  printf "tclsh: %.1f ms (CPU %.1f ms), KEB/tclsh = %.2f (CPU %.2f)\n", t, tc, k / t, kc / tc
  printf "python3 -S: %.1f ms (CPU %.1f ms), KEB/python3 = %.2f (CPU %.2f)\n", p, pc, k / p, kc / pc
}'
printf 'user and system ms (medians): KEB %s and %s, tclsh %s and %s, python3 -S %s and %s; load average now: %s\n' \
  "$(median "${keb_u[@]}")" "$(median "${keb_s[@]}")" "$(median "${tcl_u[@]}")" "$(median "${tcl_s[@]}")" \
  "$(median "${py_u[@]}")" "$(median "${py_s[@]}")" "$(cut -d' ' -f1-3 /proc/loadavg)"
