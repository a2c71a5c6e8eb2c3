#!/usr/bin/env bash
# Benchmark of macro loops: one macro runs 100,000 iterations of a loop body
# of a few commands (an IF whose block is skipped, a MESSAGE with loop
# variables substituted, the ENDDO that moves the macro file back), and the
# rate is reported in executed macro lines per second. The same loop written
# for python3 and tclsh is timed beside it, and KEB's time is printed as a
# ratio to each: like for like, each side a whole run of the same loop
# (start-up, the loop, the output written to a file, the exit). Times are
# CPU times (user + system) of the whole process, the median of several
# runs, so that a loaded machine skews them less. The method is the first
# line of the output.
#
# Usage: bench/macro_loop.sh [path-to-keb]
# Without a path the program is built in Release form into build-bench/.
# RUNS (default 5) sets the number of runs of each program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
# 50 x 50 x 40 = 100,000 passes through the innermost body.
cat >"$work/loop" <<'MACRO'
do i from 1 to 50
  do j from 1 to 50
    do k from 1 to 40
      if $k$ eq 0
        message "never"
      endif
      message "$i$ $j$ $k$"
    enddo
  enddo
enddo
message "done $i$ $j$ $k$"
MACRO
cat >"$work/loop.py" <<'PY'
for i in range(1, 51):
    for j in range(1, 51):
        for k in range(1, 41):
            if k == 0:
                print(" never")
            print(f" {i} {j} {k}")
print(f" done {i} {j} {k}")
PY
cat >"$work/loop.tcl" <<'TCL'
for {set i 1} {$i <= 50} {incr i} {
    for {set j 1} {$j <= 50} {incr j} {
        for {set k 1} {$k <= 40} {incr k} {
            if {$k == 0} {
                puts " never"
            }
            puts " $i $j $k"
        }
    }
}
puts " done $i $j $k"
TCL
# Lines executed: per inner pass IF, ENDIF, MESSAGE, ENDDO (4); per middle
# pass the inner DO and the middle ENDDO (2); per outer pass the middle DO
# and the outer ENDDO (2); then the outer DO and the last MESSAGE.
lines=$((100000 * 4 + 2500 * 2 + 50 * 2 + 2))

# cpu_run NAME COMMAND...: runs the command once (standard input "quit",
# output into $work/NAME.out) and appends its CPU seconds to
# $work/NAME.times; stops when its output lacks the 100,000 loop lines.
cpu_run() {
  local name="$1" got
  shift
  echo quit | /usr/bin/time -f '%U %S' -o "$work/$name.time" "$@" >"$work/$name.out"
  got=$(grep -c '^ [0-9]' "$work/$name.out" || true)
  if [[ "$got" -ne 100000 ]]; then
    echo "macro_loop: $name printed $got loop lines, not 100000" >&2
    exit 1
  fi
  awk '{ print $1 + $2 }' "$work/$name.time" >>"$work/$name.times"
}
# median NAME: the median of the seconds in $work/NAME.times.
median() {
  sort -g "$work/$1.times" | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

cd "$work"
echo "method: whole run against whole run: the same 100,000-pass loop as a KEB macro, a python3 script and a tclsh script, each a whole process from start to exit with its output to a file; CPU time (user + system), runs interleaved (KEB, python3, tclsh, then again), median of $runs runs each"
# The interpreter itself, not a version manager's wrapper script around it.
python=$(python3 -c 'import sys; print(sys.executable)')
havetcl=$(command -v tclsh >/dev/null && echo yes || echo no)
# Each round runs all three, so that a change in the machine's load falls
# on all of them alike.
for ((r = 0; r < runs; ++r)); do
  KEBAUX="${KEBAUX:-$top/kebaux}" cpu_run keb "$keb" loop
  cpu_run python "$python" loop.py
  if [[ "$havetcl" == yes ]]; then cpu_run tcl tclsh loop.tcl; fi
done
keb_t=$(median keb)
py_t=$(median python)
tcl_t=""
if [[ "$havetcl" == yes ]]; then tcl_t=$(median tcl); fi
awk -v k="$keb_t" -v p="$py_t" -v t="$tcl_t" -v n="$lines" -v r="$runs" 'BEGIN {
  printf "macro loop: 100000 iterations, %d lines in %.3f s CPU (median of %d): %.0f lines per second\n", n, k, r, n / k
  printf "python3: %.3f s CPU, KEB/python3 = %.2f\n", p, k / p
  if (t != "") printf "tclsh: %.3f s CPU, KEB/tclsh = %.2f\n", t, k / t
  else print "tclsh: not installed"
}'
