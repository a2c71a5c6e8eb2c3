#!/usr/bin/env bash
# Benchmark of lines handed to the shell: a whole KEB run of 100 lines that
# are no command of the program (so the dispatcher checks each command word
# of the line and hands the line to the shell), against a whole run of a
# shell that starts "sh -c LINE" for each of the same 100 lines. Two sets:
# the builtin "true" alone, and a three-stage pipeline of programs found on
# PATH. CPU time (user + system, the children included) of pinned whole
# runs, the two sides in alternating order, medians of RUNS (default 5).
#
# Usage: bench/shell_lines.sh [path-to-keb]
# Without a path the program is built in Release form (build.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
method "whole = a KEB run of 100 shell lines against a shell running sh -c for each of them, pinned, CPU of the process and its children, order alternated, medians of $runs; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for set in "true" "printf x | cat | wc -c >/dev/null"; do
  lines=""
  for ((i = 0; i < 100; ++i)); do lines+="$set\n"; done
  printf '%s\n' "$set" >"$work/line"
  read -r k a < <(whole_pair "$lines" /bin/sh -c 'line=$(cat "$1"); i=0; while [ $i -lt 100 ]; do sh -c "$line"; i=$((i + 1)); done' sh "$work/line")
  printf '100 lines of "%s": KEB %.3f s, sh -c per line %.3f s, KEB/sh = %s\n' "$set" "$k" "$a" "$(ratio "$k" "$a")"
done
