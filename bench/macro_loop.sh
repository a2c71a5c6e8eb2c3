#!/usr/bin/env bash
# Benchmark of macro loops: one macro runs 100,000 iterations of a loop body
# of a few commands (an IF whose block is skipped, a MESSAGE with loop
# variables substituted, the ENDDO that moves the macro file back), and the
# rate is reported in executed macro lines per second.
#
# Usage: bench/macro_loop.sh [path-to-keb]
# Without a path the program is built in Release form into build-bench/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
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
# Lines executed: per inner pass IF, ENDIF, MESSAGE, ENDDO (4); per middle
# pass the inner DO and the middle ENDDO (2); per outer pass the middle DO
# and the outer ENDDO (2); then the outer DO and the last MESSAGE.
lines=$((100000 * 4 + 2500 * 2 + 50 * 2 + 2))

cd "$work"
start=$(date +%s.%N)
last=$(echo quit | KEBAUX="${KEBAUX:-$top/kebaux}" "$keb" loop | grep -c '^ [0-9]' || true)
end=$(date +%s.%N)
if [[ "$last" -ne 100000 ]]; then
  echo "macro_loop: expected 100000 loop messages, got $last" >&2
  exit 1
fi
awk -v s="$start" -v e="$end" -v n="$lines" 'BEGIN {
  t = e - s
  printf "macro loop: 100000 iterations, %d lines in %.3f s: %.0f lines per second\n", n, t, n / t
}'
