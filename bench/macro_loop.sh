#!/usr/bin/env bash
# Benchmark of macro loops, two of them:
# - the plain loop: one macro runs 100,000 iterations of a loop body of a
#   few commands (an IF whose block is skipped, a MESSAGE with loop
#   variables substituted, the ENDDO that moves the macro file back), and
#   the rate is reported in executed macro lines per second;
# - the blackboard loop: 20,000 WHILE passes of SETBB with the inline
#   functions ADD, MULTIPLY, DIVIDE and INTEGER and a header value
#   (&1,delta&), six lines a pass.
# The same loops written for python3 and tclsh are timed beside them, and
# KEB's time is printed as a ratio to each: like for like, each side a
# whole run of the same loop (start-up, the loop, the output written to a
# file, the exit). The blackboard loop has a third twin, a Tcl loop that
# keeps its values as text the way the blackboard does (each result
# formatted as the inline function formats it, stored as SETBB stores a
# long number, read back from the text). Times are CPU times (user +
# system) of the whole process, the median of several runs, so that a
# loaded machine skews them less. The method is the first line of the
# output.
#
# Usage: bench/macro_loop.sh [path-to-keb]
# Without a path the program is built in Release form (build.sh).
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

# The blackboard loop: WHILE, four SETBB and ENDDO a pass.
cat >"$work/bbloop" <<'MACRO'
funcgen impulse npts 100 delta 0.01
setbb n 0
while %n% lt 20000
  setbb n (add %n% 1)
  setbb x (multiply %n% 2.5)
  setbb y (divide %x% &1,delta&)
  setbb k (integer %y%)
enddo
message "done %n% %x% %y% %k%"
MACRO
cat >"$work/bbloop.py" <<'PY'
delta = 0.01
n = 0
while n < 20000:
    n = n + 1
    x = n * 2.5
    y = x / delta
    k = int(y)
print(f" done {n} {x} {y} {k}")
PY
cat >"$work/bbloop.tcl" <<'TCL'
set delta 0.01
set n 0
while {$n < 20000} {
    set n [expr {$n + 1}]
    set x [expr {$n * 2.5}]
    set y [expr {$x / $delta}]
    set k [expr {int($y)}]
}
puts " done $n $x $y $k"
TCL
# The text-faithful form: every result is made as its inline function
# writes it ("%16.7E", INTEGER's "%16ld", without the blanks before it),
# the header value fetched as text ("%#16.6e") on each pass, every value
# kept as that text and every operand read back from it.
cat >"$work/bbloop_text.tcl" <<'TCL'
set n 0
while {$n < 20000} {
    set delta [string trim [format %#16.6e 0.01]]
    set n [string trim [format %16.7E [expr {$n + 1}]]]
    set x [string trim [format %16.7E [expr {$n * 2.5}]]]
    set y [string trim [format %16.7E [expr {$x / $delta}]]]
    set k [string trim [format %16ld [expr {wide($y + 1e-30)}]]]
}
puts " done $n $x $y $k"
TCL
bblines=$((20000 * 6 + 1 + 4))

# cpu_run NAME CHECK COMMAND...: runs the command once, pinned to core CORE
# as every benchmark's runs are (standard input "quit", output into
# $work/NAME.out) and appends its CPU seconds (user + system, from the
# kernel's account of the child, common.sh's timer) to $work/NAME.times,
# its user and system seconds to the table printed at the end; stops when
# its output fails the check (a function of the output file).
clock="the kernel's account of the child"
cpu_run() {
  local name="$1" check="$2" u s f
  shift 2
  echo quit | "$work/cpu_run" "$work/$name.time" taskset -c "$core" "$@" >"$work/$name.out"
  "$check" "$name" || exit 1
  read -r u s f _ <"$work/$name.time"
  printf '%s\t%s\t%s\t%s\n' "$name" "$u" "$s" "$f" >>"$work/cpu.log"
  awk -v u="$u" -v s="$s" 'BEGIN { printf "%.6f\n", u + s }' >>"$work/$name.times"
}
# The plain loop printed its 100,000 loop lines.
loop_done() {
  local got
  got=$(grep -c '^ [0-9]' "$work/$1.out" || true)
  [[ "$got" -eq 100000 ]] || { echo "macro_loop: $1 printed $got loop lines, not 100000" >&2; return 1; }
}
# The blackboard loop ended after 20,000 passes.
bbloop_done() {
  awk '$1 == "done" && $2 + 0 == 20000 { found = 1 } END { exit !found }' "$work/$1.out" ||
    { echo "macro_loop: $1 did not end after 20000 passes:" >&2; cat "$work/$1.out" >&2; return 1; }
}
# median NAME: the median of the seconds in $work/NAME.times.
median() {
  sort -g "$work/$1.times" | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

cd "$work"
echo "method: whole run against whole run: the same loops (100,000 passes of a plain loop; 20,000 passes of blackboard arithmetic) as a KEB macro, a python3 script and a tclsh script (and for the blackboard loop a tclsh script that keeps its values as text as the blackboard does), each a whole process from start to exit with its output to a file, pinned to core $core; CPU time (user + system, measured by $clock), runs interleaved (every program once, then again in the opposite order), median of $runs runs each; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
# The interpreter itself, not a version manager's wrapper script around it.
python=$(python3 -c 'import sys; print(sys.executable)')
havetcl=$(command -v tclsh >/dev/null && echo yes || echo no)
# Each round runs them all, so that a change in the machine's load falls
# on all of them alike, each round in the opposite order to the last.
runs_of_round=(keb python tcl kebbb pythonbb tclbb tclbbtext)
for ((r = 0; r < runs; ++r)); do
  order=("${runs_of_round[@]}")
  ((r % 2 == 0)) || order=($(printf '%s\n' "${runs_of_round[@]}" | tac))
  for name in "${order[@]}"; do
    case "$name" in
      keb) KEBAUX="${KEBAUX:-$top/kebaux}" cpu_run keb loop_done "$keb" loop ;;
      python) cpu_run python loop_done "$python" -B loop.py ;;
      tcl) if [[ "$havetcl" == yes ]]; then cpu_run tcl loop_done tclsh loop.tcl; fi ;;
      kebbb) KEBAUX="${KEBAUX:-$top/kebaux}" cpu_run kebbb bbloop_done "$keb" bbloop ;;
      pythonbb) cpu_run pythonbb bbloop_done "$python" -B bbloop.py ;;
      tclbb) if [[ "$havetcl" == yes ]]; then cpu_run tclbb bbloop_done tclsh bbloop.tcl; fi ;;
      tclbbtext) if [[ "$havetcl" == yes ]]; then cpu_run tclbbtext bbloop_done tclsh bbloop_text.tcl; fi ;;
    esac
  done
done
awk -v k="$(median keb)" -v p="$(median python)" -v t="$([[ $havetcl == yes ]] && median tcl)" \
  -v n="$lines" -v r="$runs" 'BEGIN {
  printf "macro loop: 100000 iterations, %d lines in %.4f s CPU (median of %d): %.0f lines per second\n", n, k, r, n / k
  printf "  python3: %.4f s CPU, KEB/python3 = %.2f\n", p, k / p
  if (t != "") printf "  tclsh: %.4f s CPU, KEB/tclsh = %.2f\n", t, k / t
  else print "  tclsh: not installed"
}'
awk -v k="$(median kebbb)" -v p="$(median pythonbb)" -v t="$([[ $havetcl == yes ]] && median tclbb)" \
  -v x="$([[ $havetcl == yes ]] && median tclbbtext)" -v n="$bblines" -v r="$runs" 'BEGIN {
  printf "blackboard loop: 20000 passes, %d lines in %.4f s CPU (median of %d): %.0f lines per second\n", n, k, r, n / k
  printf "  python3: %.4f s CPU, KEB/python3 = %.2f\n", p, k / p
  if (t != "") {
    printf "  tclsh: %.4f s CPU, KEB/tclsh = %.2f\n", t, k / t
    printf "  tclsh keeping text as the blackboard does: %.4f s CPU, KEB/text-faithful tclsh = %.2f\n", x, k / x
  } else print "  tclsh: not installed"
}'
