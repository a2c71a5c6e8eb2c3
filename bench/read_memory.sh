#!/usr/bin/env bash
# Benchmark of the memory the readers take: FILES traces of NPTS samples
# (written by Python; 200 and 1000000 unless set, SIZE=small for 20 of
# 100000) as KEB files, as one CSS 3.0 flat set, as one GSE 2.0 message
# (written by KEB's WRITEGSE) and as PC-SUDS files; each read in a run of
# its own under common.sh's timer, pinned to one core (CORE), the runs taken
# in turn RUNS (5) times, each round in the opposite order to the last.
# Prints for READ, READCSS, READGSE and READSUDS the medians of the peak
# resident size, with the size of the samples, their ratio and the limit
# 1.2 x samples + 30 MB (the peak of a run that only starts and quits is the
# constant part), and beside them of the run's CPU time (user + system), its
# system time and share, its minor page faults and its CPU time as a ratio
# to READ's (the same samples). Beside them, the same figures for a plain C
# program reading the same KEB files (read_files.c), all into one huge-page
# area and each into a block from malloc: what the bytes cost.
# Not part of the tests.
#
#   bench/read_memory.sh [KEB-BINARY]
#
# Without a binary it builds a Release one (build.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
method "peak resident size of each reading run against 1.2 x samples + 30 MB; beside it the whole run's CPU and system seconds and minor page faults (the kernel's account of each child), each CPU time as a ratio to READ's, beside READ a plain C reader of the same files; every run pinned to core $core, the runs taken in turn, each round in the opposite order to the last, medians of $runs; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
if [[ "${SIZE:-}" == small ]]; then
  files="${FILES:-20}"
  npts="${NPTS:-100000}"
else
  files="${FILES:-200}"
  npts="${NPTS:-1000000}"
fi

reader_sets "$files" "$npts"

# One pinned run (in $work) of KEB with the given input line (its own name
# "keb"), or of the C reader in the given mode, timed by common.sh's timer;
# prints "PEAK-KB CPU-SECONDS SYSTEM-SECONDS MINOR-FAULTS".
measure() {
  if [[ "$1" == keb ]]; then
    printf '%s\nquit\n' "$2" |
      (cd "$work" && KEBAUX="$top/kebaux" "$work/cpu_run" "$work/time.log" taskset -c "$core" "$keb" >"$work/keb.log")
    if grep -q ERROR "$work/keb.log"; then
      echo "KEB failed on: $2" >&2
      grep -B3 ERROR "$work/keb.log" >&2
      exit 1
    fi
  else
    (cd "$work" && "$work/cpu_run" "$work/time.log" taskset -c "$core" ./read_files "$2" keb/*.keb >/dev/null)
  fi
  awk '{ printf "%d %.4f %.4f %d\n", $5, $1 + $2, $2, $3 }' "$work/time.log"
}

# The page cache holds the files, so that every read finds them there.
cat "$work"/keb/* "$work"/css/* "$work"/gse/* "$work"/suds/* >/dev/null
c_anchor read_files
# The runs: a name, then "keb LINE" or "c MODE". The C reader reads the same
# KEB files as READ the plain way, each into a block from malloc and all
# into one area advised for huge pages: what the bytes cost (no limit).
# Each round takes the runs in the opposite order to the round before: a
# run that asks for huge pages right after one that freed many small pages
# pays for their compaction, so the malloc reader, last in one round, is
# first in the next, and no run always follows it.
names=("start-up only" "READ (KEB files)" "C reader (pool)" "READCSS (flat set)" "READGSE (one message)"
       "READSUDS (files)" "C reader (malloc)")
kinds=("keb|" "keb|read dir keb/ *.keb" "c|pool" "keb|readcss css/set.wfdisc" "keb|readgse gse/set.msg"
       "keb|readsuds dir suds/ *.sud" "c|malloc")
declare -A peak cpu sys faults
for ((r = 0; r < runs; ++r)); do
  order=("${!kinds[@]}")
  ((r % 2 == 0)) || order=($(printf '%s\n' "${order[@]}" | tac))
  for i in "${order[@]}"; do
    IFS='|' read -r kind what <<<"${kinds[$i]}"
    read -r p c s f < <(measure "$kind" "$what")
    peak[$i]+="$p " cpu[$i]+="$c " sys[$i]+="$s " faults[$i]+="$f "
  done
done
med() { median $1; }
data_kb=$((files * npts * 4 / 1024))
start_kb=$(med "${peak[0]}")
echo "$files traces of $npts samples: samples $((data_kb / 1024)) MB, start-up peak $((start_kb / 1024)) MB"
printf '  %-22s %10s %10s %8s %10s %7s %7s %6s %10s %8s\n' command "peak MB" "limit MB" peak/data verdict "CPU s" "sys s" "sys %" "minor flt" CPU/READ
read_cpu=$(med "${cpu[1]}")
for i in "${!kinds[@]}"; do
  ((i == 0)) && continue
  awk -v name="${names[$i]}" -v kb="$(med "${peak[$i]}")" -v data="$data_kb" -v cpu="$(med "${cpu[$i]}")" \
    -v sys="$(med "${sys[$i]}")" -v faults="$(med "${faults[$i]}")" -v c="${kinds[$i]%%|*}" -v read="$read_cpu" 'BEGIN {
    share = cpu > 0 ? 100 * sys / cpu : 0
    if (c == "c") {
      printf "  %-22s %10s %10s %8s %10s %7.3f %7.3f %6.1f %10d %8.2f\n", name, "", "", "", "", cpu, sys, share, faults,
             cpu / read
      exit
    }
    limit = 1.2 * data + 30 * 1024
    verdict = kb < limit ? "below" : "ABOVE"
    printf "  %-22s %10.1f %10.1f %8.3f %10s %7.3f %7.3f %6.1f %10d %8.2f\n", name, kb / 1024, limit / 1024, kb / data,
           verdict, cpu, sys, share, faults, cpu / read }'
done
