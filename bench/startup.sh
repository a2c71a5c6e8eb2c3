#!/usr/bin/env bash
# Benchmark of start-up: the program started with "quit" on standard input,
# timed from the start of the process to its end (its tables and auxiliary
# files read, the banner and the prompt printed, QUIT run). Two interpreters
# started the same way and told to leave at once are the anchors: tclsh
# ("exit") and python3 -S ("pass", without the site module). The three are
# run in turn, RUNS times each (default 20), so that a loaded machine slows
# each alike; the medians of the wall-clock times are printed with KEB's
# ratio to each anchor, then those of the CPU times (less skewed by a loaded
# machine), and the shared libraries the program loads before its first
# prompt are counted.
#
# Usage: bench/startup.sh [path-to-keb]
# Without a path the program is built in Release form (build.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-20}"
method "whole = KEB started with QUIT against tclsh and python3 -S started and told to leave, whole processes in turn, medians of $runs"
need_package tcl
# The interpreter itself, not a version manager's wrapper script around it.
python=$(python3 -c 'import sys; print(sys.executable)')
tclsh=$(command -v tclsh)
export KEBAUX="${KEBAUX:-$top/kebaux}"
cd "$work"

# One run of a command with the given line on its standard input: appends
# its wall-clock and CPU (user + system) milliseconds to the arrays named
# first and second, as bash's own `time` measures them (no process is
# started to read a clock).
one_run() {
  local -n wall="$1" cpu="$2"
  local line="$3" t
  shift 3
  t=$( { TIMEFORMAT='%3R %3U %3S'; time printf '%s\n' "$line" | "$@" >"$work/out" 2>&1; } 2>&1 )
  wall+=("$(awk '{ print $1 * 1000 }' <<<"$t")")
  cpu+=("$(awk '{ print ($2 + $3) * 1000 }' <<<"$t")")
}
median() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }

keb_w=() keb_c=() tcl_w=() tcl_c=() py_w=() py_c=()
for ((r = 0; r < runs; ++r)); do
  one_run keb_w keb_c quit "$keb"
  if ! grep -q 'KEB> ' "$work/out"; then
    echo "startup: KEB did not reach its prompt:" >&2
    cat "$work/out" >&2
    exit 1
  fi
  one_run tcl_w tcl_c exit "$tclsh"
  one_run py_w py_c pass "$python" -S
done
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
