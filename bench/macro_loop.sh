#!/usr/bin/env bash
# Benchmark of macro loops: one macro runs 100,000 iterations of a loop body
# of a few commands (an IF whose block is skipped, a MESSAGE with loop
# variables substituted, the ENDDO that moves the macro file back), and the
# rate is reported in executed macro lines per second. The same loop written
# for python3 and tclsh is timed beside it, and KEB's time is printed as a
# ratio to each. Times are CPU times (user + system) of the whole process,
# the median of several runs, so that a loaded machine skews them less.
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

# cpu_median NAME COMMAND...: runs the command (standard input "quit", output
# into $work/NAME.out) RUNS times and prints the median of its CPU seconds;
# stops when its output lacks the 100,000 loop lines.
cpu_median() {
  local name="$1" times=() r got
  shift
  for ((r = 0; r < runs; ++r)); do
    echo quit | /usr/bin/time -f '%U %S' -o "$work/$name.time" "$@" >"$work/$name.out"
    got=$(grep -c '^ [0-9]' "$work/$name.out" || true)
    if [[ "$got" -ne 100000 ]]; then
      echo "macro_loop: $name printed $got loop lines, not 100000" >&2
      exit 1
    fi
    times+=("$(awk '{ print $1 + $2 }' "$work/$name.time")")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

cd "$work"
keb_t=$(KEBAUX="${KEBAUX:-$top/kebaux}" cpu_median keb "$keb" loop)
# The interpreter itself, not a version manager's wrapper script around it.
python=$(python3 -c 'import sys; print(sys.executable)')
py_t=$(cpu_median python "$python" loop.py)
if command -v tclsh >/dev/null; then
  tcl_t=$(cpu_median tcl tclsh loop.tcl)
else
  tcl_t=""
fi
awk -v k="$keb_t" -v p="$py_t" -v t="$tcl_t" -v n="$lines" -v r="$runs" 'BEGIN {
  printf "macro loop: 100000 iterations, %d lines in %.3f s CPU (median of %d): %.0f lines per second\n", n, k, r, n / k
  printf "python3: %.3f s CPU, KEB/python3 = %.2f\n", p, k / p
  if (t != "") printf "tclsh: %.3f s CPU, KEB/tclsh = %.2f\n", t, k / t
  else print "tclsh: not installed"
}'
